// libFuzzer target for the area list (DIRECTORYLIST) and the URL and icon
// tables: the input is read block by block as an area list, every area and
// sub-area path is looked up in a URL table read from the same bytes, and
// every name in an icon table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/area_list.h"
#include "config/url_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tyd::config::Config config;
  tyd::fuzz::ResetConfig(config);
  const std::string name = tyd::fuzz::PutScratchFile("TYD.DIR", tyd::fuzz::AsText(data, size));

  tyd::platform::File table;
  if (tyd::platform::OpenRead(name, table) != 0) return 0;
  tyd::config::ReadTable(table, "URL", config.urlTable);
  tyd::platform::Seek(table, 0);
  tyd::config::ReadTable(table, "icon", config.iconTable);
  tyd::platform::Close(table);

  tyd::platform::File areaList;
  if (tyd::platform::OpenRead(name, areaList) != 0) return 0;
  tyd::config::AreaDef area;
  for (int blocks = 0; blocks < 10000 && !tyd::config::AtEndOfFile(areaList); ++blocks) {
    tyd::config::ReadAreaBlock(config, areaList, area);
    tyd::config::UrlOfPath(config.urlTable, area.path);
    tyd::config::PathBelowUrlRoot(config.urlTable, area.path);
    tyd::config::IconFor(config, area.filesBbs);
    for (const tyd::config::SubArea& sub : area.subAreas) {
      if (sub.path.empty()) break;
      tyd::config::UrlOfPath(config.urlTable, sub.path);
      tyd::config::IconFor(config, sub.name);
    }
  }
  tyd::platform::Close(areaList);
  return 0;
}
