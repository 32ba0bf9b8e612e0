// Area discovery (-F) and the export of the area list (-X).
#ifndef TYD_MAINT_AREA_DISCOVERY_H_
#define TYD_MAINT_AREA_DISCOVERY_H_

#include <string>

#include "config/config.h"

namespace tyd::maint {

// Appends blocks for directories below rootDir that hold a FILES.BBS and are
// no area yet. Returns the number of new areas.
int FindNewAreas(config::Config& config, const std::string& rootDir);
// Writes the area list through the export template into exportFile.
void ExportAreaList(config::Config& config, const std::string& exportFile);

}  // namespace tyd::maint

#endif  // TYD_MAINT_AREA_DISCOVERY_H_
