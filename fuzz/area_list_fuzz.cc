// libFuzzer target for the area list (DIRECTORYLIST) and the URL and icon
// tables: the input is read block by block as an area list, every area and
// sub-area path is looked up in a URL table read from the same bytes, and
// every name in an icon table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/area_list.h"
#include "config/url_table.h"
#include "filesbbs/codepage.h"
#include "filesbbs/line_io.h"
#include "filesbbs/text.h"
#include "fuzz_support.h"

namespace {

// An area block naming a code page the system does not know stops the run
// ("Error in parameter CODEPAGE"), which would end the fuzzer: such input
// is passed over, found line by line as the area list reader finds it.
bool StopsTheRun(const std::string& name) {
  tyd::platform::File f;
  if (tyd::platform::OpenRead(name, f) != 0) return false;
  std::string raw;
  bool stops = false;
  while (!stops && tyd::filesbbs::ReadTextFileLine(f, raw)) {
    const std::string line = tyd::filesbbs::TrimSpaces(tyd::filesbbs::ExpandTabs(raw));
    const std::size_t blank = line.find(' ');
    if (line.empty() || line[0] == ';' || blank == std::string::npos) continue;
    if (tyd::filesbbs::UpperAscii(std::string_view(line).substr(0, blank)) != "CODEPAGE") continue;
    const std::string value = tyd::filesbbs::TrimSpaces(std::string_view(line).substr(blank + 1));
    stops = tyd::filesbbs::FindCodePage(value) == nullptr;
  }
  tyd::platform::Close(f);
  return stops;
}

}  // namespace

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

  if (StopsTheRun(name)) return 0;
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
