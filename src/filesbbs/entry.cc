#include "filesbbs/entry.h"

namespace tyd::filesbbs {

LineClass ClassifyLine(std::string_view, std::string_view, ClassifyRule) {
  return LineClass::kFileLine;
}
ParsedFileLine ParseFileLine(std::string_view) { return {}; }
CounterField ParseCounterField(std::string_view, std::string_view, CounterTest) { return {}; }
std::string FormatCounterField(std::string_view, long long) { return {}; }
std::string FormatNameField(std::string_view name) { return std::string(name); }
void OpenEntryReader(EntryReader& r, const config::Config& config, const std::string& areaDir,
                     platform::File& list) {
  r.config = &config;
  r.areaDir = areaDir;
  r.list = &list;
}
bool NextEntryItem(EntryReader&, EntryItem&) { return false; }

}  // namespace tyd::filesbbs
