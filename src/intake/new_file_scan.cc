#include "intake/new_file_scan.h"

#include <algorithm>
#include <vector>

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "intake/describe.h"
#include "intake/diz_text.h"
#include "platform/dir.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::intake {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kNameColumns = 12;

bool IsFileLine(std::string_view line, const config::Config& config) {
  return filesbbs::ClassifyLine(line, config.addLongDesc, filesbbs::ClassifyRule::kScan) ==
         filesbbs::LineClass::kFileLine;
}

// Why a name cannot stand in a file line, or empty when it can. Its entry
// would not be read back as naming the file (the name field ends at a
// blank, the line at a line break; a line that begins like a continuation
// line is none), so every later scan would take the file in again.
std::string UnlistableReason(const std::string& name, const std::string& prefix) {
  if (name.find_first_of(" \r\n") != std::string::npos) return "with a blank in its name";
  if (!prefix.empty() && name[0] == prefix[0]) return "whose name begins like a continuation line";
  return "";
}

std::string UpperName(std::string_view s) { return filesbbs::UpperAscii(s); }

// The directory part of a name (up to its last separator, a drive without
// one kept), or "." for a name without either.
std::string DirectoryOf(const std::string& name) {
  std::size_t cut = 0;
  if (name.size() >= 2 && name[1] == ':') cut = 2;
  for (std::size_t i = cut; i < name.size(); ++i) {
    if (platform::IsSeparator(name[i])) cut = i + 1;
  }
  return cut == 0 ? std::string(".") : name.substr(0, cut);
}

using DirId = std::pair<std::uint64_t, std::uint64_t>;

bool Contains(const std::vector<DirId>& dirs, const DirId& id) {
  return std::find(dirs.begin(), dirs.end(), id) != dirs.end();
}

// The files that TYD itself writes into one area directory, as the scan of
// that directory for one list sees them.
struct OwnFiles {
  std::string listName;     // upper case; empty when the list lies elsewhere
  std::string listStem;     // the list's name up to its last dot, upper case
  bool areaPages = false;   // an area's HTML page goes here
  bool indexPages = false;  // the HTML index and the page of new files go here
  std::string pageExt;      // "." and HTMLEXTENTION, upper case

  OwnFiles(const config::Config& config, const std::string& areaDir, const std::string& listPath) {
    DirId area;
    if (!platform::DirectoryIdentity(areaDir.empty() ? "." : areaDir, &area.first, &area.second)) {
      return;
    }
    DirId listDir;
    const std::string dir = DirectoryOf(listPath);
    if (platform::DirectoryIdentity(dir, &listDir.first, &listDir.second) && listDir == area) {
      listName = UpperName(std::string_view(listPath).substr(dir == "." ? 0 : dir.size()));
      listStem = listName.substr(0, listName.rfind('.'));
    }
    if (config.makeHtml) {
      areaPages = Contains(config.areaPageDirs, area);
      indexPages = Contains(config.indexPageDirs, area);
      pageExt = "." + UpperName(config.htmlExtension);
    }
  }

  // "BK" and one or more digits after the list's stem and a dot.
  bool IsListBackup(std::string_view upper) const {
    if (listName.empty() || upper.size() < listStem.size() + 4 ||
        upper.substr(0, listStem.size()) != listStem || upper.substr(listStem.size(), 3) != ".BK") {
      return false;
    }
    std::string_view digits = upper.substr(listStem.size() + 3);
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
  }

  bool IsPage(std::string_view upper) const {
    if (!(areaPages || indexPages) || upper.size() <= pageExt.size() ||
        upper.substr(upper.size() - pageExt.size()) != pageExt) {
      return false;
    }
    std::string_view stem = upper.substr(0, upper.size() - pageExt.size());
    if (indexPages && (stem == "INDEX0" || stem == "NEW")) return true;
    if (!areaPages || stem.substr(0, 5) != "INDEX") return false;
    return stem.substr(5).find_first_not_of("0123456789") == std::string_view::npos;
  }

  bool Holds(const std::string& name) const {
    const std::string upper = UpperName(name);
    if (upper == "FILES.$$$" || upper == "FILES.$$1") return true;  // work files of a rewrite
    if (!listName.empty() && (upper == listName || IsListBackup(upper))) return true;
    return IsPage(upper);
  }
};

// The part of an opened description file that is used: its first
// kDizMaxBytes bytes. A read error ends the run.
std::string ReadDizBytes(platform::File& diz) {
  std::string bytes(kDizMaxBytes, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    std::size_t got = 0;
    int rc = platform::Read(diz, bytes.data() + have, bytes.size() - have, &got);
    if (rc != platform::kOk) platform::RuntimeError(rc);
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return bytes;
}

void ReportCreateError(int code) {
  filesbbs::ErrorLine("Can't create temporary file! Error: " + std::to_string(code) +
                      std::string(filesbbs::kConsoleLineEnd));
}

}  // namespace

bool IsExcluded(std::string_view name, std::string_view excludeFiles) {
  while (!excludeFiles.empty()) {
    std::size_t comma = excludeFiles.find(',');
    std::string mask = filesbbs::TrimSpaces(excludeFiles.substr(0, comma));
    if (!mask.empty() && filesbbs::MatchMask(name, mask)) return true;
    if (comma == std::string_view::npos) break;
    excludeFiles.remove_prefix(comma + 1);
  }
  return false;
}

std::string FilterLine(std::string_view text, const std::array<unsigned char, 256>& table) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char mapped = table[static_cast<unsigned char>(c)];
    if (mapped != 0) out.push_back(static_cast<char>(mapped));
  }
  return out;
}

void WriteNewEntry(config::Config& config, const std::string& areaDir, const std::string& name,
                   platform::File& out, bool oneLineDescriptions) {
  bool nameLineEnded = false;
  std::string head = NewEntryHead(config, name, &nameLineEnded);
  filesbbs::WriteText(out, head + NewDescription(config, areaDir, name, head.size(), nameLineEnded,
                                                 oneLineDescriptions));
}

std::string NewEntryHead(const config::Config& config, const std::string& name, bool* lineEnded) {
  std::string head = name;
  if (head.size() < kNameColumns) head.append(kNameColumns - head.size(), ' ');
  head += ' ';
  bool nameLineEnded = false;
  if (name.size() > kNameColumns && config.longNameSkipLine) {
    head += config.dlCounter;
    head += kCrLf;
    nameLineEnded = true;
  } else if (config.dlCounterSkipLine) {
    if (!config.dlCounter.empty()) {
      head += config.dlCounter;
      head += kCrLf;
      nameLineEnded = true;
    }
  } else {
    head += config.dlCounter;
    head += ' ';
  }
  *lineEnded = nameLineEnded;
  return head;
}

std::string NewDescription(config::Config& config, const std::string& areaDir,
                           const std::string& name, std::size_t headSize, bool nameLineEnded,
                           bool oneLineDescriptions) {
  std::string out;

  std::string dizPath = config.workDir + kDizName;
  platform::File diz;
  // The extracted FILE_ID.DIZ is read only as a regular file of its own: an
  // archive may carry a symbolic link of that name pointing at any file of
  // the machine, which would otherwise be published in the lists.
  bool described = DescribeNewFile(config, areaDir + name, name) &&
                   platform::IsRegularFileNoFollow(dizPath) &&
                   platform::OpenRead(dizPath, diz) == platform::kOk;
  if (!described) {
    if (nameLineEnded) out += config.addLongDesc;
    out += config.noDescription;
    out += kCrLf;
    DeleteDiz(config);
    return out;
  }

  std::string bytes = ReadDizBytes(diz);
  out += DescriptionText(DizLines(bytes, config.filterTable), config.addLongDesc, headSize,
                         nameLineEnded, oneLineDescriptions);
  platform::Close(diz);
  DeleteDiz(config);
  return out;
}

bool PassedOverByScan(const platform::DirEntry& entry) {
  if (entry.attr & (platform::kAttrDirectory | platform::kAttrHidden | platform::kAttrSystem)) {
    return true;
  }
  return platform::IsNullDevice(entry.name);
}

std::string NameKey(std::string_view name) {
  std::string key = filesbbs::UpperAscii(name);
  if (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

std::string ListedName(std::string_view line) { return NameKey(line.substr(0, line.find(' '))); }

std::vector<NewName> UnlistedFiles(const config::Config& config, const std::string& areaDir,
                                   const std::string& listPath, std::vector<std::string>& listed) {
  std::vector<platform::DirEntry> entries;
  platform::FindEntries(areaDir, "*.*",
                        platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                            platform::kAttrArchive,
                        entries);
  const OwnFiles own(config, areaDir, listPath);
  std::sort(listed.begin(), listed.end());
  std::vector<NewName> fresh;
  for (platform::DirEntry& e : entries) {
    if (PassedOverByScan(e) || own.Holds(e.name)) continue;
    if (IsExcluded(e.name, config.excludeFiles)) continue;
    if (std::binary_search(listed.begin(), listed.end(), NameKey(e.name))) continue;
    std::string reason = UnlistableReason(e.name, config.addLongDesc);
    if (!reason.empty()) {
      filesbbs::ErrorLine("Can't add a file " + reason + ": " + e.name +
                          std::string(filesbbs::kConsoleLineEnd));
      continue;
    }
    NewName n{std::move(e.name), {}};
    n.upper = filesbbs::UpperAscii(n.name);
    fresh.push_back(std::move(n));
  }
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const NewName& a, const NewName& b) { return a.upper < b.upper; });
  return fresh;
}

int ScanNewFiles(config::Config& config, const std::string& areaDir, const std::string& listPath,
                 bool insertInNameOrder, bool oneLineDescriptions) {
  platform::File list;
  int rc = platform::OpenRead(listPath, list);
  if (rc == platform::kFileNotFound) {
    // Only a missing list is created; a list that exists but cannot be read
    // is never truncated.
    platform::File created;
    rc = platform::Create(listPath, created);
    if (rc == platform::kOk) {
      platform::Close(created);
      rc = platform::OpenRead(listPath, list);
    }
  }
  if (rc != platform::kOk) {
    ReportCreateError(rc);
    return 0;
  }

  // A list that is itself named FILES.$$$ gets another work name, so that
  // creating the work file cannot truncate it.
  const std::string workList = filesbbs::ListWorkPath(listPath);
  const std::string probe = config.workDir + "FILES.TMP";
  platform::File out;
  platform::File probeFile;
  rc = platform::Create(workList, out);
  if (rc == platform::kOk) {
    rc = platform::Create(probe, probeFile);
    if (rc != platform::kOk) {
      platform::Close(out);
      platform::Delete(workList);
    }
  }
  if (rc != platform::kOk) {
    platform::Close(list);
    ReportCreateError(rc);
    return 0;
  }

  // First pass: the names the list holds.
  std::vector<std::string> listed;
  std::string line;
  while (filesbbs::ReadTextLine(list, line)) {
    if (IsFileLine(line, config)) listed.push_back(ListedName(line));
  }
  std::vector<NewName> fresh = UnlistedFiles(config, areaDir, listPath, listed);
  listed.clear();

  if (fresh.empty()) {
    platform::Close(list);
    platform::Close(out);
    platform::Delete(workList);
    platform::Close(probeFile);
    platform::Delete(probe);
    return 0;
  }

  // Second pass: copy the list, new entries in place.
  rc = platform::Seek(list, 0);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  int added = 0;
  std::size_t next = 0;
  while (filesbbs::ReadTextLine(list, line)) {
    if (insertInNameOrder && next < fresh.size() && IsFileLine(line, config)) {
      std::string name = ListedName(line);
      while (next < fresh.size() && fresh[next].upper < name) {
        WriteNewEntry(config, areaDir, fresh[next].name, out, oneLineDescriptions);
        ++next;
        ++added;
      }
    }
    filesbbs::WriteTextLine(out, line);
  }
  for (; next < fresh.size(); ++next) {
    WriteNewEntry(config, areaDir, fresh[next].name, out, oneLineDescriptions);
    ++added;
  }

  platform::Close(list);
  filesbbs::CloseOrDie(out);
  platform::ReplaceFile(workList, listPath);
  platform::Close(probeFile);
  platform::Delete(probe);
  return added;
}

}  // namespace tyd::intake
