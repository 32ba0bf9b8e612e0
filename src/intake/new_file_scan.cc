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

// The names that the file lines of a list give, sorted, read from its
// start (the file position is left at its end).
std::vector<std::string> ListedNames(platform::File& list, const config::Config& config) {
  std::vector<std::string> listed;
  std::string raw, line;
  while (filesbbs::ReadPhysicalLine(list, raw, line)) {
    if (IsFileLine(line, config)) listed.push_back(ListedName(line));
  }
  std::sort(listed.begin(), listed.end());
  return listed;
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
    rc = platform::OpenAppendOrCreate(listPath, created);
    if (rc == platform::kOk) {
      platform::Close(created);
      rc = platform::OpenRead(listPath, list);
    }
  }
  if (rc == platform::kOk) rc = platform::CheckCreatable(filesbbs::ListWorkPath(listPath));
  if (rc != platform::kOk) {
    platform::Close(list);
    ReportCreateError(rc);
    return 0;
  }

  const std::string probe = config.workDir + "FILES.TMP";
  platform::File probeFile;
  rc = platform::Create(probe, probeFile);
  if (rc != platform::kOk) {
    platform::Close(list);
    ReportCreateError(rc);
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
    // A work file of a list rewrite (one a killed run left behind) is no upload.
    if (filesbbs::IsListWorkName(e.name)) continue;
    if (IsExcluded(e.name, config.excludeFiles)) continue;
    names.push_back({std::move(e.name), {}});
  }
  entries.clear();

  // First look: the names the list holds, sorted for lookup.
  std::vector<std::string> listed = ListedNames(list, config);
  platform::Close(list);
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
    platform::Close(probeFile);
    platform::Delete(probe);
    return 0;
  }
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const NewName& a, const NewName& b) { return a.upper < b.upper; });

  // Every new entry is made once, into a work file of its own; the rewrite
  // of the list copies them in, also when it has to be done again because
  // another program changed the list meanwhile.
  const std::string made = config.workDir + "FILES.ADD";
  platform::File madeFile;
  rc = platform::Create(made, madeFile);
  if (rc != platform::kOk) {
    platform::Close(probeFile);
    platform::Delete(probe);
    ReportCreateError(rc);
    return 0;
  }
  std::vector<std::int64_t> ends;
  for (const NewName& n : fresh) {
    WriteNewEntry(config, areaDir, n.name, madeFile, oneLineDescriptions);
    ends.push_back(platform::Tell(madeFile));
  }
  filesbbs::CloseOrDie(madeFile);
  rc = platform::OpenRead(made, madeFile);
  if (rc != platform::kOk) platform::RuntimeError(rc);

  int added = 0;
  std::string entryText;
  auto putEntry = [&](filesbbs::ListRewrite& rw, std::size_t i) {
    const std::int64_t begin = i == 0 ? 0 : ends[i - 1];
    entryText.resize(static_cast<std::size_t>(ends[i] - begin));
    std::size_t got = 0;
    int err = platform::Seek(madeFile, begin);
    if (err == platform::kOk) err = platform::Read(madeFile, entryText.data(), entryText.size(), &got);
    if (err == platform::kOk && got != entryText.size()) err = platform::kDiskReadError;
    if (err != platform::kOk) filesbbs::AbandonListRewrite(rw, err);
    filesbbs::PutText(rw, entryText);
    ++added;
  };
  // Copy the list, new entries in place; a file that the list names by now
  // (another program listed it meanwhile) is not added again.
  rc = filesbbs::RewriteList(listPath, [&](filesbbs::ListRewrite& rw) {
    added = 0;
    std::vector<std::string> now = ListedNames(rw.list, config);
    int err = platform::Seek(rw.list, 0);
    if (err != platform::kOk) filesbbs::AbandonListRewrite(rw, err);
    auto take = [&](std::size_t i) {
      return !std::binary_search(now.begin(), now.end(), NameKey(fresh[i].name));
    };
    std::size_t next = 0;
    std::string line;
    while (filesbbs::ReadListLine(rw, line)) {
      if (insertInNameOrder && next < fresh.size() && IsFileLine(line, config)) {
        std::string name = ListedName(line);
        for (; next < fresh.size() && fresh[next].upper < name; ++next) {
          if (take(next)) putEntry(rw, next);
        }
      }
      filesbbs::CopyListLine(rw);
    }
    for (; next < fresh.size(); ++next) {
      if (take(next)) putEntry(rw, next);
    }
  });

  platform::Close(madeFile);
  platform::Delete(made);
  platform::Close(probeFile);
  platform::Delete(probe);
  return rc == platform::kOk ? added : 0;
}

}  // namespace tyd::intake
