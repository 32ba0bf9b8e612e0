// The area list: one block of keyword lines per file area. Each line is
// prepared by ExpandTabs and trimming; then an empty line ends the block
// once it has a PATH (before that it is skipped), a line beginning with ";"
// is a comment, a line without a blank is skipped, and any other line is a
// keyword (upper-cased, up to the first blank) with its trimmed value.
// Unknown keywords and values the area cannot use are passed over without
// a message. Only the current block is ever held in memory.
#include "config/area_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "filesbbs/codepage.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::config {
namespace {

using filesbbs::Cut255;
using filesbbs::TrimSpaces;
using filesbbs::UpperAscii;

bool IsSlash(char c) { return c == '\\' || c == '/'; }

// A directory held for joining ends with a separator; a backslash is added
// when it does not.
std::string AsDirectory(std::string_view dir) {
  std::string d = Cut255(dir);
  if (d.empty() || !IsSlash(d.back())) d.push_back('\\');
  return Cut255(d);
}

// Upper-cased for comparison, with "/" and "\" alike.
char Folded(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c == '/' ? '\\' : c;
}

bool StartsWithFolded(std::string_view path, std::string_view prefix) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Folded(path[i]) != Folded(prefix[i])) return false;
  }
  return true;
}

const TableRecord* FirstMatch(const std::vector<TableRecord>& urlTable, std::string_view path) {
  for (const TableRecord& record : urlTable) {
    if (StartsWithFolded(path, record.key)) return &record;
  }
  return nullptr;
}

// A decimal number with an optional sign; anything else gives 0. Values far
// outside the 16-bit range saturate, so they too match no level.
int ParseAreaLevel(std::string_view s) {
  constexpr std::int64_t kCap = std::numeric_limits<int>::max();
  const std::optional<std::int64_t> n = filesbbs::ParseDecimal(s);
  return n ? static_cast<int>(std::clamp(*n, -kCap, kCap)) : 0;
}

// YES sets, NO clears, anything else leaves the switch as it was.
void SetSwitch(bool& flag, std::string_view value) {
  std::string v = UpperAscii(value);
  if (v == "YES") {
    flag = true;
  } else if (v == "NO") {
    flag = false;
  }
}

// "dir[,list[,name]]", each field exactly as it stands between the commas.
void AddSubArea(AreaDef& area, int& used, std::string_view value) {
  if (used >= kMaxSubAreas) return;
  std::size_t c1 = value.find(',');
  std::string_view dir = value.substr(0, c1);
  // An empty directory would become the root directory; such an entry is
  // not taken (an empty path would also end the list of sub-areas).
  if (dir.empty()) return;
  SubArea& sub = area.subAreas[used++];
  sub.path = AsDirectory(dir);
  if (c1 == std::string_view::npos) {
    sub.filesBbs = Cut255(sub.path + "FILES.BBS");
    return;
  }
  std::string_view rest = value.substr(c1 + 1);
  std::size_t c2 = rest.find(',');
  std::string_view list = rest.substr(0, c2);
  sub.filesBbs = list.empty() ? Cut255(sub.path + "FILES.BBS") : Cut255(list);
  std::string_view name = c2 == std::string_view::npos ? std::string_view() : rest.substr(c2 + 1);
  sub.name = name.empty() ? area.name : Cut255(name);
}

void ApplyKeyword(AreaDef& area, int& subAreas, std::string_view keyword, std::string_view value) {
  if (keyword == "NAME") {
    area.name = Cut255(value);
  } else if (keyword == "PATH") {
    area.path = AsDirectory(value);
    if (area.filesBbs.empty()) area.filesBbs = Cut255(area.path + "FILES.BBS");
  } else if (keyword == "FILESBBS") {
    area.filesBbs = Cut255(value);
  } else if (keyword == "HTMLPATH") {
    area.htmlPath = AsDirectory(value);
  } else if (keyword == "HTMLINDEX") {
    area.htmlIndex = Cut255(value);
  } else if (keyword == "AREATEMPLATE") {
    area.areaTemplate = Cut255(value);
  } else if (keyword == "AREALEVEL") {
    area.areaLevel = ParseAreaLevel(value);
  } else if (keyword == "SORTFILES") {
    SetSwitch(area.sortFiles, value);
  } else if (keyword == "ADDNEWFILES") {
    SetSwitch(area.addNewFiles, value);
  } else if (keyword == "LONGDESCONELINE") {
    SetSwitch(area.longDescOneLine, value);
  } else if (keyword == "DLCOUNTERINCREASE") {
    SetSwitch(area.dlCounterIncrease, value);
  } else if (keyword == "DELETEOFFLINE") {
    SetSwitch(area.deleteOffline, value);
  } else if (keyword == "CHECKDUPE") {
    SetSwitch(area.checkDupe, value);
  } else if (keyword == "ADD") {
    AddSubArea(area, subAreas, value);
  } else if (keyword == "CODEPAGE") {
    area.codePage = filesbbs::FindCodePage(value);
    if (area.codePage == nullptr) filesbbs::FatalStop("Error in parameter CODEPAGE");
  }
}

void ApplyEndOfBlock(const Config& config, AreaDef& area) {
  if (area.htmlIndex.empty()) {
    // The link to the area's own page directory follows the disk, as the
    // links to its files do.
    area.htmlIndex = config.makeIndexesTogether
                         ? config.htmlIndex
                         : DirectoryLink(config.urlTable, platform::OnDiskSpelling(area.path));
  }
  if (config.makeIndexesTogether) area.htmlPath = config.htmlPath;
  if (area.htmlPath.empty()) area.htmlPath = area.path;
}

}  // namespace

bool AtEndOfFile(platform::File& file) {
  const std::int64_t at = platform::Tell(file);
  char c;
  std::size_t got = 0;
  if (int rc = platform::Read(file, &c, 1, &got); rc != 0) platform::RuntimeError(rc);
  if (got == 0) return true;
  if (int rc = platform::Seek(file, at); rc != 0) platform::RuntimeError(rc);
  return false;
}

void ReadAreaBlock(const Config& config, platform::File& file, AreaDef& area) {
  area = AreaDef{};
  area.areaTemplate = config.areaTemplate;
  area.sortFiles = config.sortFiles;
  area.addNewFiles = config.addNewFiles;
  area.longDescOneLine = config.longDescOneLine;
  area.dlCounterIncrease = config.dlCounterIncrease;
  area.codePage = config.codePage;
  int subAreas = 0;
  bool havePath = false;
  std::string raw;
  while (filesbbs::ReadTextFileLine(file, raw)) {
    const std::string line = TrimSpaces(filesbbs::ExpandTabs(raw));
    if (line.empty()) {
      if (havePath) break;
      continue;
    }
    if (line[0] == ';') continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string keyword = UpperAscii(std::string_view(line).substr(0, blank));
    const std::string value = TrimSpaces(std::string_view(line).substr(blank + 1));
    ApplyKeyword(area, subAreas, keyword, value);
    if (keyword == "PATH") havePath = true;
  }
  ApplyEndOfBlock(config, area);
}

std::string UrlOfPath(const std::vector<TableRecord>& urlTable, const std::string& path) {
  const TableRecord* match = FirstMatch(urlTable, path);
  if (match == nullptr) return filesbbs::ToSlashes(path);
  std::string url = filesbbs::ToSlashes(match->value + path.substr(match->key.size()));
  // A URL prefix ending in "/" joined to a rest that begins with a separator
  // gives one "/".
  const std::size_t at = match->value.size();
  if (at >= 1 && at < url.size() && url[at - 1] == '/' && url[at] == '/') url.erase(at, 1);
  return url;
}

bool UrlTableMatches(const std::vector<TableRecord>& urlTable, const std::string& path) {
  return FirstMatch(urlTable, path) != nullptr;
}

void AppendPercentEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= ' ' || c >= 127 || c == '%' || c == '#' || c == '?' || c == '"' || c == '\'') {
      out.append(text.data() + from, i - from);
      const char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      out.append(escape, 3);
      from = i + 1;
    }
  }
  out.append(text.data() + from, text.size() - from);
}

std::string PercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendPercentEncoded(out, text);
  return out;
}

std::string DirectoryLink(const std::vector<TableRecord>& urlTable, const std::string& diskDir) {
  const TableRecord* match = FirstMatch(urlTable, diskDir);
  std::string head = match == nullptr ? std::string() : filesbbs::ToSlashes(match->value);
  std::string rest = filesbbs::ToSlashes(
      std::string_view(diskDir).substr(match == nullptr ? 0 : match->key.size()));
  if (!head.empty() && head.back() == '/' && !rest.empty() && rest[0] == '/') rest.erase(0, 1);
  return head + PercentEncode(rest);
}

std::string PathBelowUrlRoot(const std::vector<TableRecord>& urlTable, const std::string& path) {
  const TableRecord* match = FirstMatch(urlTable, path);
  if (match == nullptr) return {};
  std::string_view rest = std::string_view(path).substr(match->key.size());
  if (!rest.empty() && IsSlash(rest[0])) rest.remove_prefix(1);
  return filesbbs::ToSlashes(rest);
}

}  // namespace tyd::config
