#include "maint/area_discovery.h"

namespace tyd::maint {

int FindNewAreas(config::Config&, const std::string&) { return 0; }
void ExportAreaList(config::Config&, const std::string&) {}

}  // namespace tyd::maint
