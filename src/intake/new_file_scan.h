// The new file scan: files found in an area directory that its FILES.BBS
// does not name are taken into the list with a description.
#ifndef TYD_INTAKE_NEW_FILE_SCAN_H_
#define TYD_INTAKE_NEW_FILE_SCAN_H_

#include <string>

#include "config/config.h"

namespace tyd::intake {

// Returns the number of entries added (0 when nothing was added or the scan
// failed). areaDir ends with a backslash.
int ScanNewFiles(config::Config& config, const std::string& areaDir, const std::string& listPath,
                 bool insertInNameOrder, bool oneLineDescriptions);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_NEW_FILE_SCAN_H_
