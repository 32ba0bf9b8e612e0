#include "intake/new_file_scan.h"

namespace tyd::intake {

int ScanNewFiles(config::Config&, const std::string&, const std::string&, bool, bool) { return 0; }

}  // namespace tyd::intake
