#include "config/area_list.h"

namespace tyd::config {

bool AtEndOfFile(platform::File&) { return true; }
void ReadAreaBlock(const Config&, platform::File&, AreaDef& area) { area = AreaDef{}; }
std::string UrlOfPath(const std::vector<TableRecord>&, const std::string& path) { return path; }
std::string PathBelowUrlRoot(const std::vector<TableRecord>&, const std::string&) { return {}; }

}  // namespace tyd::config
