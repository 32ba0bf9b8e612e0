#include "maint/area_discovery.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "config/area_list.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/walk.h"

namespace tyd::maint {
namespace {

constexpr int kMaxExclusions = 50;
constexpr int kMaxBodyLines = 20;
constexpr std::size_t kTailBytes = 512;

const std::string kBlank78(78, ' ');

std::string Decimal(long long v) { return std::to_string(v); }

void LogTimeStamped(platform::File& log, std::string_view text) {
  filesbbs::WriteTimeStamp(log);
  filesbbs::WriteLog(log, text);
}

bool EndsWithSeparator(std::string_view s) { return !s.empty() && platform::IsSeparator(s.back()); }

std::vector<std::string> ReadExclusions(const std::string& name) {
  std::vector<std::string> out;
  platform::File f;
  if (platform::OpenRead(name, f) != platform::kOk) return out;
  std::string line;
  while (static_cast<int>(out.size()) < kMaxExclusions && filesbbs::ReadTextFileLine(f, line)) {
    std::string entry = filesbbs::TrimSpaces(filesbbs::UpperAscii(filesbbs::ExpandTabs(line)));
    if (!entry.empty() && entry[0] == ';') continue;
    out.push_back(ComparableDir(entry));
  }
  platform::Close(f);
  return out;
}

// A directory name that can stand in a line of the area list: no blank and
// no byte below 32.
bool UsableName(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  return true;
}

// True when name, upper-cased (a-z), is upper (itself upper case).
bool SameUpper(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool HasLowerAz(std::string_view name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

struct DirIdentityHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& k) const {
    return std::hash<std::uint64_t>()(k.second * 1000003u ^ k.first);
  }
};

// The walk holds each directory open while it lists it and opens the
// directories below it by name relative to it; entries are taken by the
// type their directory records, so a walk costs about one open and one
// listing per directory, with a status call only for links.
struct Walk {
  std::vector<AreaCandidate>* candidates;
  std::string root;
  std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, DirIdentityHash> seen;
  // The listing of each depth, kept from one directory to the next, and
  // which of its entries stand behind another of the same upper-cased name.
  struct Level {
    std::vector<platform::WalkEntry> entries;
    std::vector<bool> behind;
    std::unordered_map<std::string, std::size_t> firstOfUpper;
  };
  std::deque<Level> levels;

  // True the first time a directory is reached.
  bool FirstVisit(const platform::WalkDir& d) { return seen.insert({d.device, d.inode}).second; }

  // A directory's path names it upper-cased, and an upper-cased name stands
  // for the first entry in byte order that has it: an entry behind another
  // of the same upper-cased name is reached as that one. A name without a-z
  // comes first among its spellings, so only a listing with such names needs
  // the table.
  static void MarkBehind(Level& level) {
    level.behind.assign(level.entries.size(), false);
    bool lower = false;
    for (const platform::WalkEntry& e : level.entries) {
      if (HasLowerAz(e.name)) {
        lower = true;
        break;
      }
    }
    if (!lower) return;
    level.firstOfUpper.clear();
    for (std::size_t i = 0; i < level.entries.size(); ++i) {
      auto [it, fresh] = level.firstOfUpper.emplace(filesbbs::UpperAscii(level.entries[i].name), i);
      if (!fresh) level.behind[i] = true;
    }
  }

  // Lists the open directory dir, whose path is path; records what the
  // directory holds into *here (none for the root) and walks its
  // subdirectories.
  void Collect(const platform::WalkDir& dir, const std::string& path, std::size_t depth,
               AreaCandidate* here) {
    if (levels.size() <= depth) levels.emplace_back();
    Level& level = levels[depth];
    const std::vector<platform::WalkEntry>& entries = level.entries;
    if (platform::ListWalkDir(dir, level.entries) != platform::kOk) return;
    MarkBehind(level);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const platform::WalkEntry& e = entries[i];
      if (here != nullptr && SameUpper(e.name, "DIR.BBS")) here->hasDirBbs = true;
      if (e.type != platform::EntryType::kDirectory && e.type != platform::EntryType::kLink) {
        if (here != nullptr && e.type == platform::EntryType::kFile) NoteFilesBbs(dir, e, here);
        continue;
      }
      // Hidden directories and names with blanks or control bytes are no
      // areas, nor is anything below them (a line break in a name would
      // become a keyword line of the area list).
      if (e.name.empty() || e.name[0] == '.' || !UsableName(e.name)) continue;
      bool link = e.type == platform::EntryType::kLink;
      if (link) {
        // A link counts as what it leads to.
        platform::EntryType target = platform::TypeFollowingLink(dir, e.name);
        if (target == platform::EntryType::kFile && here != nullptr) NoteFilesBbs(dir, e, here);
        if (target != platform::EntryType::kDirectory) continue;
      }
      if (level.behind[i]) continue;
      // Paths beyond 255 characters cannot be written into the area list.
      std::string sub = path + filesbbs::UpperAscii(e.name) + "\\";
      if (sub.size() > filesbbs::kMaxText) continue;
      platform::WalkDir child;
      platform::SubdirResult opened = platform::SubdirResult::kLink;
      if (!link) opened = platform::OpenWalkSubdir(dir, e.name, false, &child);
      if (opened == platform::SubdirResult::kLink) {
        // A symbolic link that leads out of the root is not followed.
        if (!platform::DirectoryWithin(sub, root)) continue;
        opened = platform::OpenWalkSubdir(dir, e.name, true, &child);
      }
      if (opened == platform::SubdirResult::kNone) continue;
      if (!FirstVisit(child)) {
        platform::CloseWalkDir(child);
        continue;
      }
      std::size_t index = candidates->size();
      candidates->push_back({sub, false, false});
      platform::ConsoleWrite("\r" + kBlank78 +
                             "\rGetting directory: " + platform::ConsoleSafe(sub) + "\r");
      AreaCandidate found;
      if (child.handle >= 0) Collect(child, sub, depth + 1, &found);
      platform::CloseWalkDir(child);
      (*candidates)[index].hasFilesBbs = found.hasFilesBbs;
      (*candidates)[index].hasDirBbs = found.hasDirBbs;
    }
  }

  // Whether a file or link entry is the directory's FILES.BBS: a regular
  // file, reached through a link or not, of that name in any case.
  static void NoteFilesBbs(const platform::WalkDir& dir, const platform::WalkEntry& e,
                           AreaCandidate* here) {
    if (!here->hasFilesBbs && SameUpper(e.name, "FILES.BBS") &&
        platform::TypeFollowingLink(dir, e.name) == platform::EntryType::kFile) {
      here->hasFilesBbs = true;
    }
  }
};

// What must go before the first appended block so that it starts a block of
// its own: a line end when the list's last line has none, and an empty line
// when its last line is not empty (a block is only closed by an empty line).
std::string SeparatorBeforeAppend(const std::string& name) {
  platform::File f;
  if (platform::OpenRead(name, f) != platform::kOk) return "";
  std::int64_t size = 0;
  std::string tail;
  if (platform::Size(f, &size) == platform::kOk && size > 0) {
    std::int64_t from = size > static_cast<std::int64_t>(kTailBytes) ? size - kTailBytes : 0;
    if (platform::Seek(f, from) == platform::kOk) {
      char buf[kTailBytes];
      std::size_t got = 0;
      while (platform::Read(f, buf, sizeof buf, &got) == platform::kOk && got > 0) {
        tail.append(buf, got);
      }
    }
  }
  platform::Close(f);
  if (tail.empty()) return "";
  std::string out;
  std::string_view t = tail;
  if (t.back() != '\n') {
    out = "\r\n";
  } else {
    t.remove_suffix(1);
    if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
  }
  std::string_view last;
  std::size_t lf = t.rfind('\n');
  if (lf != std::string_view::npos) {
    last = t.substr(lf + 1);
  } else if (static_cast<std::int64_t>(tail.size()) == size) {
    last = t;
  } else {
    return out + "\r\n";  // a last line longer than the tail read is not empty
  }
  if (!filesbbs::TrimSpaces(filesbbs::ExpandTabs(last)).empty()) out += "\r\n";
  return out;
}

void ReopenAreaList(const config::Config& config, platform::File& areaList) {
  platform::Close(areaList);
  int rc = platform::OpenRead(config.directoryList, areaList);
  if (rc != platform::kOk) platform::RuntimeError(rc);
}

std::size_t FindNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::size_t j = 0;
    while (j < needle.size()) {
      char c = hay[i + j];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != needle[j]) break;
      ++j;
    }
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string ReplaceFirstNoCase(std::string_view text, std::string_view token,
                               std::string_view with) {
  std::size_t at = FindNoCase(text, token);
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out += with;
  out += text.substr(at + token.size());
  return out;
}

}  // namespace

std::string ComparableDir(std::string_view path) {
  std::string out = filesbbs::UpperAscii(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

void CollectDirectories(const std::string& dir, std::vector<AreaCandidate>& candidates) {
  platform::WalkDir top;
  if (platform::OpenWalkDir(dir, &top) != platform::kOk) return;
  Walk walk;
  walk.candidates = &candidates;
  walk.root = dir;
  walk.FirstVisit(top);
  walk.Collect(top, dir, 0, nullptr);
  platform::CloseWalkDir(top);
}

std::string MakeAreaName(const config::Config& config, const std::string& dir, bool dirBbsThere) {
  for (char source : config.makeNameOrder) {
    std::string name;
    switch (source) {
      case 'D': {
        if (!dirBbsThere) break;
        platform::File f;
        if (platform::OpenRead(dir + "DIR.BBS", f) == platform::kOk) {
          filesbbs::ReadTextFileLine(f, name);
          platform::Close(f);
        }
        break;
      }
      case 'U':
        name = config::PathBelowUrlRoot(config.urlTable, dir);
        if (!name.empty() && name.back() == '/') name.pop_back();
        break;
      case 'P': {
        std::string_view p = dir;
        if (EndsWithSeparator(p)) p.remove_suffix(1);
        std::size_t cut = p.size();
        while (cut > 0 && !platform::IsSeparator(p[cut - 1])) --cut;
        name = std::string(p.substr(cut));
        break;
      }
      default:
        break;
    }
    if (!name.empty()) return name;
  }
  return "";
}

int FindNewAreas(const config::Config& config, platform::File& areaList, platform::File& log,
                 const std::string& rootDir) {
  LogTimeStamped(log, "Finding new areas at path " + rootDir + "\r\n");
  const std::vector<std::string> exclusions = ReadExclusions(config.excludeList);

  std::string root = filesbbs::UpperAscii(filesbbs::TrimSpaces(rootDir));
  if (!EndsWithSeparator(root)) root += '\\';
  std::vector<AreaCandidate> candidates;
  CollectDirectories(root, candidates);

  // Existing areas leave the candidate list: the PATH of a block with a name,
  // and the sub-areas (ADD) of every block, so that no directory is listed
  // twice.
  std::unordered_map<std::string, std::size_t> byDir;
  byDir.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    byDir.emplace(ComparableDir(candidates[i].path), i);
  std::vector<bool> removed(candidates.size(), false);
  auto remove = [&](const std::string& path) {
    auto it = byDir.find(ComparableDir(path));
    if (it != byDir.end()) {
      removed[it->second] = true;
      byDir.erase(it);
    }
  };
  int rc = platform::Seek(areaList, 0);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  config::AreaDef area;
  while (!config::AtEndOfFile(areaList)) {
    config::ReadAreaBlock(config, areaList, area);
    if (!area.name.empty() && !area.path.empty()) remove(area.path);
    for (const config::SubArea& sub : area.subAreas) {
      if (sub.path.empty()) break;
      remove(sub.path);
    }
  }

  platform::File out;
  rc = filesbbs::OpenListAppend(config.directoryList, out);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  std::string separator = SeparatorBeforeAppend(config.directoryList);
  int count = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (removed[i]) continue;
    const AreaCandidate& c = candidates[i];
    platform::ConsoleWrite("\r" + kBlank78 + "\rProcessing area: " + platform::ConsoleSafe(c.path) +
                           "\r");
    const std::string key = ComparableDir(c.path);
    bool excluded = false;
    for (const std::string& x : exclusions) {
      if (x == key) {
        excluded = true;
        break;
      }
    }
    if (excluded || !c.hasFilesBbs) continue;
    ++count;
    if (!separator.empty()) {
      filesbbs::WriteText(out, separator);
      separator.clear();
    }
    filesbbs::WriteText(out, ";New area added ");
    filesbbs::WriteDateStamp(out);
    filesbbs::WriteTimeStamp(out);
    filesbbs::WriteTextLine(out, "");
    filesbbs::WriteTextLine(out, "Path\t" + c.path);
    filesbbs::WriteTextLine(out, "Name\t" + MakeAreaName(config, c.path, c.hasDirBbs));
    filesbbs::WriteTextLine(out, "");
  }
  platform::ConsoleWrite("\r" + kBlank78 + std::string(filesbbs::kConsoleLineEnd));
  filesbbs::CloseOrDie(out);
  ReopenAreaList(config, areaList);

  LogTimeStamped(log, "Total areas added: " + Decimal(count) + "\r\n");
  return count;
}

std::string FillExportLine(std::string_view bodyLine, std::string_view path,
                           std::string_view name) {
  std::string line = ReplaceFirstNoCase(bodyLine, "&PATHAREA", path);
  return filesbbs::Cut255(ReplaceFirstNoCase(line, "&NAMEAREA", name));
}

void ExportAreaList(platform::File& areaList, platform::File& log,
                    const std::string& templateName) {
  LogTimeStamped(log, "Exporting areas using template " + templateName + "\r\n");
  platform::File tmpl;
  if (platform::OpenRead(templateName, tmpl) != platform::kOk) {
    platform::ConsoleWrite("Can't load open file " + templateName +
                           filesbbs::FileNamed(templateName) +
                           std::string(filesbbs::kConsoleLineEnd));
    return;
  }

  platform::File out;
  bool haveOutput = false;
  bool bodySinceFile = false;
  std::vector<std::string> body;
  std::string line;
  while (static_cast<int>(body.size()) < kMaxBodyLines && filesbbs::ReadTextFileLine(tmpl, line)) {
    if (!line.empty() && line[0] == ';') {
      if (haveOutput && !bodySinceFile) filesbbs::WriteTextLine(out, line);
      continue;
    }
    std::string key = filesbbs::TrimSpaces(filesbbs::UpperAscii(filesbbs::ExpandTabs(line)));
    if (key.rfind("&FILE ", 0) == 0) {
      std::string outName = filesbbs::TrimSpaces(
          std::string_view(filesbbs::TrimSpaces(filesbbs::ExpandTabs(line))).substr(6));
      // A later "&FILE " line names a new output; the one before is finished.
      if (haveOutput) filesbbs::CloseOrDie(out);
      haveOutput = false;
      int rc = platform::Create(outName, out);
      if (rc != platform::kOk) {
        filesbbs::ErrorLine("Can't create file " + outName + " Error:" + Decimal(rc) +
                            filesbbs::FileNamed(outName) + std::string(filesbbs::kConsoleLineEnd));
        platform::Close(tmpl);
        return;
      }
      haveOutput = true;
      bodySinceFile = false;
      continue;
    }
    body.push_back(line);
    bodySinceFile = true;
  }
  platform::Close(tmpl);

  int count = 0;
  if (haveOutput) {
    int rc = platform::Seek(areaList, 0);
    if (rc != platform::kOk) platform::RuntimeError(rc);
    std::string name, path;
    while (filesbbs::ReadTextFileLine(areaList, line)) {
      std::string expanded = filesbbs::ExpandTabs(line);
      if (filesbbs::TrimSpaces(expanded).empty() && !name.empty() && !path.empty()) {
        for (const std::string& b : body)
          filesbbs::WriteTextLine(out, FillExportLine(b, path, name));
        name.clear();
        path.clear();
        ++count;
        continue;
      }
      std::size_t space = expanded.find(' ');
      if (expanded.empty() || expanded[0] == ';' || space == std::string::npos) continue;
      std::string keyword = filesbbs::UpperAscii(std::string_view(expanded).substr(0, space));
      std::string value = filesbbs::TrimSpaces(std::string_view(expanded).substr(space + 1));
      if (keyword == "NAME") {
        name = value;
      } else if (keyword == "PATH") {
        path = value;
      }
    }
    filesbbs::CloseOrDie(out);
  }
  int rc = platform::Seek(areaList, 0);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  LogTimeStamped(log, "Total areas exported:" + Decimal(count) + "\r\n");
}

}  // namespace tyd::maint
