#include "intake/new_file_scan.h"

#include <algorithm>
#include <vector>

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "intake/describe.h"
#include "platform/dir.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::intake {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kNameColumns = 12;

struct NewName {
  std::string name;   // as the directory gives it
  std::string upper;  // a-z upper-cased: the sort and insertion key
};

bool IsFileLine(std::string_view line, const config::Config& config) {
  return filesbbs::ClassifyLine(line, config.addLongDesc, filesbbs::ClassifyRule::kScan) ==
         filesbbs::LineClass::kFileLine;
}

// The comparison key of a name: upper-cased, without one trailing dot (a
// name written without extension). A name found on disk gets the same key,
// so that a host file named with a trailing dot matches its own entry.
std::string NameKey(std::string_view name) {
  std::string key = filesbbs::UpperAscii(name);
  if (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

// The name a file line gives: the text before its first blank, as a key.
std::string ListedName(std::string_view line) { return NameKey(line.substr(0, line.find(' '))); }

// Why a name cannot stand in a file line, or empty when it can. Its entry
// would not be read back as naming the file (the name field ends at a
// blank, the line at a line break; a line that begins like a continuation
// line is none), so every later scan would take the file in again.
std::string UnlistableReason(const std::string& name, const std::string& prefix) {
  if (name.find_first_of(" \r\n") != std::string::npos) return "with a blank in its name";
  if (!prefix.empty() && name[0] == prefix[0]) return "whose name begins like a continuation line";
  return "";
}

void ReportCreateError(int code, const std::string& name) {
  filesbbs::ErrorLine("Can't create temporary file! Error: " + std::to_string(code) +
                      filesbbs::FileNamed(name) + std::string(filesbbs::kConsoleLineEnd));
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
  filesbbs::WriteText(out, head);
  bool endsWithLineEnd = nameLineEnded;

  std::string dizPath = config.workDir + kDizName;
  platform::File diz;
  // The extracted FILE_ID.DIZ is read only as a regular file of its own: an
  // archive may carry a symbolic link of that name pointing at any file of
  // the machine, which would otherwise be published in the lists.
  bool described = DescribeNewFile(config, areaDir + name, name) &&
                   platform::IsRegularFileNoFollow(dizPath) &&
                   platform::OpenRead(dizPath, diz) == platform::kOk;
  if (!described) {
    if (nameLineEnded) filesbbs::WriteText(out, config.addLongDesc);
    filesbbs::WriteText(out, config.noDescription);
    filesbbs::WriteText(out, kCrLf);
    DeleteDiz(config);
    return;
  }

  std::string line;
  bool first = true;
  while (filesbbs::ReadTextLine(diz, line)) {
    line += kCrLf;
    std::string text = FilterLine(line, config.filterTable);
    if (text.size() <= 2) continue;
    bool prefixed = first ? nameLineEnded : !oneLineDescriptions;
    if (prefixed) filesbbs::WriteText(out, config.addLongDesc);
    filesbbs::WriteText(out, text);
    endsWithLineEnd = text.size() >= 2 && text.compare(text.size() - 2, 2, kCrLf) == 0;
    if (oneLineDescriptions) {
      filesbbs::WriteText(out, " ");
      endsWithLineEnd = false;
    }
    first = false;
  }
  if (!endsWithLineEnd) filesbbs::WriteText(out, kCrLf);
  platform::Close(diz);
  DeleteDiz(config);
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
    ReportCreateError(rc, listPath);
    return 0;
  }

  // A list that is itself named FILES.$$$ gets another work name, so that
  // creating the work file cannot truncate it.
  const std::string workList = filesbbs::ListWorkPath(listPath);
  const std::string probe = config.workDir + "FILES.TMP";
  platform::File out;
  platform::File probeFile;
  const std::string* failed = &workList;
  rc = platform::Create(workList, out);
  if (rc == platform::kOk) {
    failed = &probe;
    rc = platform::Create(probe, probeFile);
    if (rc != platform::kOk) {
      platform::Close(out);
      platform::Delete(workList);
    }
  }
  if (rc != platform::kOk) {
    platform::Close(list);
    ReportCreateError(rc, *failed);
    return 0;
  }

  std::vector<platform::DirEntry> entries;
  platform::FindEntries(areaDir, "*.*",
                        platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                            platform::kAttrArchive,
                        entries);
  std::vector<NewName> names;
  names.reserve(entries.size());
  for (platform::DirEntry& e : entries) {
    if (e.attr & platform::kAttrDirectory) continue;
    if (IsExcluded(e.name, config.excludeFiles)) continue;
    names.push_back({std::move(e.name), {}});
  }
  entries.clear();

  // First pass: the names the list holds, sorted for lookup.
  std::vector<std::string> listed;
  std::string line;
  while (filesbbs::ReadTextLine(list, line)) {
    if (IsFileLine(line, config)) listed.push_back(ListedName(line));
  }
  std::sort(listed.begin(), listed.end());
  std::vector<NewName> fresh;
  for (NewName& n : names) {
    if (std::binary_search(listed.begin(), listed.end(), NameKey(n.name))) continue;
    n.upper = filesbbs::UpperAscii(n.name);
    std::string reason = UnlistableReason(n.name, config.addLongDesc);
    if (!reason.empty()) {
      filesbbs::ErrorLine("Can't add a file " + reason + ": " + n.name +
                          std::string(filesbbs::kConsoleLineEnd));
      continue;
    }
    fresh.push_back(std::move(n));
  }
  names.clear();
  listed.clear();

  if (fresh.empty()) {
    platform::Close(list);
    platform::Close(out);
    platform::Delete(workList);
    platform::Close(probeFile);
    platform::Delete(probe);
    return 0;
  }
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const NewName& a, const NewName& b) { return a.upper < b.upper; });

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
