#include "maint/area_discovery.h"

#include <cstdint>
#include <set>
#include <unordered_map>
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

namespace tyd::maint {
namespace {

constexpr int kMaxExclusions = 50;
constexpr int kMaxBodyLines = 20;
constexpr std::size_t kTailBytes = 512;

const std::string kBlank78(78, ' ');

std::string Decimal(long long v) { return std::to_string(v); }

void LogTimeStamped(config::Config& config, std::string_view text) {
  filesbbs::WriteTimeStamp(config.runLog);
  filesbbs::WriteLog(config.runLog, text);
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

struct Walk {
  std::vector<AreaCandidate>* candidates;
  std::string root;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;

  // True the first time a directory is reached; a directory whose identity
  // cannot be taken is walked (the path length bounds such a walk).
  bool FirstVisit(const std::string& dir) {
    std::uint64_t dev = 0, ino = 0;
    if (!platform::DirectoryIdentity(dir, &dev, &ino)) return true;
    return seen.insert({dev, ino}).second;
  }

  // Lists dir; records whether it holds FILES.BBS into *hasFilesBbs and walks
  // its subdirectories.
  void Collect(const std::string& dir, bool* hasFilesBbs) {
    std::vector<platform::DirEntry> entries;
    if (platform::FindEntries(dir, "*.*", platform::kAttrDirectory, entries) != platform::kOk) {
      return;
    }
    for (const platform::DirEntry& e : entries) {
      if ((e.attr & platform::kAttrDirectory) == 0) {
        if (hasFilesBbs != nullptr &&
            (e.attr & (platform::kAttrHidden | platform::kAttrSystem)) == 0 &&
            filesbbs::UpperAscii(e.name) == "FILES.BBS") {
          *hasFilesBbs = true;
        }
        continue;
      }
      // Hidden directories and names with blanks or control bytes are no
      // areas, nor is anything below them (a line break in a name would
      // become a keyword line of the area list); paths beyond 255
      // characters cannot be written into the area list.
      if (e.name.empty() || e.name[0] == '.' || !UsableName(e.name)) continue;
      std::string path = dir + filesbbs::UpperAscii(e.name) + "\\";
      if (path.size() > filesbbs::kMaxText) continue;
      // A symbolic link that leads out of the root is not followed.
      if (!platform::DirectoryWithin(path, root)) continue;
      if (!FirstVisit(path)) continue;
      std::size_t index = candidates->size();
      candidates->push_back({path, false});
      platform::ConsoleWrite("\r" + kBlank78 +
                             "\rGetting directory: " + platform::ConsoleSafe(path) + "\r");
      bool has = false;
      Collect(path, &has);
      (*candidates)[index].hasFilesBbs = has;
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

void ReopenAreaList(config::Config& config) {
  platform::Close(config.areaListFile);
  int rc = platform::OpenRead(config.directoryList, config.areaListFile);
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
  Walk walk;
  walk.candidates = &candidates;
  walk.root = dir;
  walk.FirstVisit(dir);
  walk.Collect(dir, nullptr);
}

std::string MakeAreaName(const config::Config& config, const std::string& dir) {
  for (char source : config.makeNameOrder) {
    std::string name;
    switch (source) {
      case 'D': {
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

int FindNewAreas(config::Config& config, const std::string& rootDir) {
  LogTimeStamped(config, "Finding new areas at path " + rootDir + "\r\n");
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
  int rc = platform::Seek(config.areaListFile, 0);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  config::AreaDef area;
  while (!config::AtEndOfFile(config.areaListFile)) {
    config::ReadAreaBlock(config, config.areaListFile, area);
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
    filesbbs::WriteTextLine(out, "Name\t" + MakeAreaName(config, c.path));
    filesbbs::WriteTextLine(out, "");
  }
  platform::ConsoleWrite("\r" + kBlank78 + std::string(filesbbs::kConsoleLineEnd));
  filesbbs::CloseOrDie(out);
  ReopenAreaList(config);

  LogTimeStamped(config, "Total areas added: " + Decimal(count) + "\r\n");
  return count;
}

std::string FillExportLine(std::string_view bodyLine, std::string_view path,
                           std::string_view name) {
  std::string line = ReplaceFirstNoCase(bodyLine, "&PATHAREA", path);
  return filesbbs::Cut255(ReplaceFirstNoCase(line, "&NAMEAREA", name));
}

void ExportAreaList(config::Config& config, const std::string& templateName) {
  LogTimeStamped(config, "Exporting areas using template " + templateName + "\r\n");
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
    int rc = platform::Seek(config.areaListFile, 0);
    if (rc != platform::kOk) platform::RuntimeError(rc);
    std::string name, path;
    while (filesbbs::ReadTextFileLine(config.areaListFile, line)) {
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
  int rc = platform::Seek(config.areaListFile, 0);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  LogTimeStamped(config, "Total areas exported:" + Decimal(count) + "\r\n");
}

}  // namespace tyd::maint
