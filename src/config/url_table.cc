/*
 * Reads two-column text files into lists of key and value, and picks an icon for a file name from
 * such a list. LoadUrlTable and LoadIconTable share one path: empty the table, open the file, let
 * ReadTable append the usable lines, close it. For lookups, PrepareIcons splits and upper-cases
 * the masks once, and IconForPrepared tries them in file order.
 */
#include "config/url_table.h"

#include <string_view>

#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/system.h"

namespace tyd::config {
namespace {

void LoadTable(const std::string& name, const char* what, std::vector<config::TableRecord>& table) {
  table.clear();
  platform::File f;
  int rc = platform::OpenRead(name, f);
  if (rc != 0) {
    // The doubled apostrophe is the system's own message text.
    filesbbs::ErrorLine(std::string("Can''t open ") + what + " file! Error:" + std::to_string(rc) +
                        filesbbs::FileNamed(name) + std::string(filesbbs::kConsoleLineEnd));
    platform::ConsoleWrite(filesbbs::kConsoleLineEnd);
    platform::Exit(1);
  }
  ReadTable(f, what, table);
  platform::Close(f);
}

}  // namespace

// Appends to `table` without emptying it; LoadTable does that beforehand.
void ReadTable(platform::File& file, const char* what, std::vector<config::TableRecord>& table) {
  std::string line;
  long number = 0;
  while (filesbbs::ReadTextFileLine(file, line)) {
    ++number;
    // Trimming first means that a space found below has text on both sides, so neither key nor
    // value is empty.
    std::string text = filesbbs::TrimSpaces(filesbbs::ExpandTabs(line));
    std::size_t space = text.find(' ');
    if (space == std::string::npos) {
      filesbbs::ErrorLine("Line " + std::to_string(number) + " from " + what + " file ignored!" +
                          std::string(filesbbs::kConsoleLineEnd));
      continue;
    }
    table.push_back({text.substr(0, space), filesbbs::TrimSpaces(text.substr(space + 1))});
  }
}

void LoadUrlTable(config::Config& config) { LoadTable(config.parseFile, "URL", config.urlTable); }

void LoadIconTable(config::Config& config) {
  // Cleared before the early return, so that no older records survive an empty name.
  config.iconTable.clear();
  if (config.iconFile.empty()) return;
  LoadTable(config.iconFile, "icon", config.iconTable);
}

std::vector<IconMasks> PrepareIcons(const std::vector<config::TableRecord>& iconTable) {
  std::vector<IconMasks> icons;
  for (const config::TableRecord& record : iconTable) {
    IconMasks m;
    m.icon = record.key;
    std::string masks = filesbbs::UpperAscii(filesbbs::TrimSpaces(record.value));
    std::size_t from = 0;
    while (from < masks.size()) {
      std::size_t end = masks.find(' ', from);
      if (end == std::string::npos) end = masks.size();
      // Runs of spaces separate masks; they hold no empty mask.
      if (end > from) m.masks.push_back(masks.substr(from, end - from));
      from = end + 1;
    }
    icons.push_back(std::move(m));
  }
  return icons;
}

// The result refers into `icons` or to a static empty string, so `icons` must outlive its use.
const std::string& IconForPrepared(const std::vector<IconMasks>& icons,
                                   const std::string& fileName) {
  static const std::string kNone;
  if (icons.empty()) return kNone;
  // The masks are upper case already; the name is put in upper case once,
  // on the stack when it fits (this runs for every row of every page).
  char buffer[256];
  std::string longName;
  char* upper = buffer;
  if (fileName.size() > sizeof buffer) {
    longName.resize(fileName.size());
    upper = longName.data();
  }
  for (std::size_t i = 0; i < fileName.size(); ++i) {
    const char c = fileName[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // The buffer has no closing zero; the view carries the length, so a name of exactly 256 bytes
  // still fits.
  const std::string_view nameView(upper, fileName.size());
  for (const IconMasks& record : icons) {
    for (const std::string& mask : record.masks) {
      if (mask == "*") return record.icon;
      // The length test keeps the subtraction from wrapping. For `FILE.ZIP` and `.ZIP`, 8 - 4 = 4,
      // so the last four characters are compared.
      if (nameView.size() >= mask.size() &&
          filesbbs::MatchUpperListMask(nameView.substr(nameView.size() - mask.size()), mask)) {
        return record.icon;
      }
    }
  }
  return kNone;
}

std::string IconFor(const config::Config& config, const std::string& fileName) {
  // The returned string is copied before the temporary list is destroyed.
  return IconForPrepared(PrepareIcons(config.iconTable), fileName);
}

}  // namespace tyd::config
