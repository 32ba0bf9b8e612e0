// libFuzzer target for the configuration file: every line of the input goes
// through the line grammar of TYD.INI (a bad value gives its message, never
// a stop here), through the unknown-key test and as a filter table line.
// Then the settings it made are put through the checks that need no files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_loader.h"
#include "filesbbs/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tyd::config::Config config;
  tyd::fuzz::ResetConfig(config);
  std::string_view rest = tyd::fuzz::AsText(data, size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    tyd::config::ConfigLineError(config, line);
    tyd::config::UnknownKeyOf(line);
    tyd::config::ApplyFilterLine(config, line);
    tyd::filesbbs::ParseCharCode(line);
  }
  // What the settings feed: the date pattern and the exclusion masks.
  tyd::filesbbs::FormatDate(5, 6, 1998, config.dateFormat);
  tyd::filesbbs::MatchListMask("FILE_ID.DIZ", config.excludeFiles);
  return 0;
}
