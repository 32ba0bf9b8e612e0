// The new file scan: files found in an area directory that its FILES.BBS
// does not name are taken into the list with a description.
//
// A scan reads the list twice. The first pass strikes every name the list
// already holds off the names found on disk; when none is left the list is
// not touched at all. Otherwise the second pass copies the list into
// "FILES.$$$" beside it, inserting each new entry before the first file line
// whose name sorts after it (or appending them all), and the result is put
// in place of the list in one step.
#ifndef TYD_INTAKE_NEW_FILE_SCAN_H_
#define TYD_INTAKE_NEW_FILE_SCAN_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::intake {

// Returns the number of entries added (0 when nothing was added or the scan
// failed). areaDir ends with a backslash.
int ScanNewFiles(config::Config& config, const std::string& areaDir, const std::string& listPath,
                 bool insertInNameOrder, bool oneLineDescriptions);

// True when a mask of the comma-separated EXCLUDEFILES value matches name.
bool IsExcluded(std::string_view name, std::string_view excludeFiles);

// Writes one complete new entry for the file `name` of areaDir to out: the
// name field, the counter and line breaks by the layout settings, then the
// lines of FILE_ID.DIZ (or the NODESCRIPTION text), ending with CR LF.
// An archive's outcome made ahead on another thread is passed as ready.
void WriteNewEntry(config::Config& config, const std::string& areaDir, const std::string& name,
                   platform::File& out, bool oneLineDescriptions,
                   struct ArchiveOutcome* ready = nullptr);

// Replaces every character c of text by table[c] and drops those whose entry
// is 0.
std::string FilterLine(std::string_view text, const std::array<unsigned char, 256>& table);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_NEW_FILE_SCAN_H_
