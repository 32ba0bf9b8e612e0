#include "intake/new_file_scan.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "intake/archive_description.h"
#include "intake/describe.h"
#include "intake/diz_text.h"
#include "platform/console.h"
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

using DirId = DirIdentity;

bool Contains(const std::vector<DirId>& dirs, const DirId& id) {
  return std::find(dirs.begin(), dirs.end(), id) != dirs.end();
}

// True for "<stem>.BK<digits>", the backups of the list named list.
bool IsBackupOf(std::string_view upper, std::string_view list) {
  const std::string_view stem = list.substr(0, list.rfind('.'));
  if (upper.size() < stem.size() + 4 || upper.substr(0, stem.size()) != stem ||
      upper.substr(stem.size(), 3) != ".BK") {
    return false;
  }
  std::string_view digits = upper.substr(stem.size() + 3);
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The files that TYD itself writes into one area directory, as the scan of
// that directory for one list sees them.
struct OwnFiles {
  std::vector<std::string> lists;  // upper case: this list and others kept here
  bool areaPages = false;          // an area's HTML page goes here
  bool indexPages = false;         // the HTML index and the page of new files go here
  std::string pageExt;             // "." and HTMLEXTENTION, upper case

  OwnFiles(const config::Config& config, const BoardFiles* board, const std::string& areaDir,
           const std::string& listPath) {
    DirId area;
    if (!platform::DirectoryIdentity(areaDir.empty() ? "." : areaDir, &area.first, &area.second)) {
      return;
    }
    DirId listDir;
    const std::string dir = DirectoryOf(listPath);
    if (platform::DirectoryIdentity(dir, &listDir.first, &listDir.second) && listDir == area) {
      lists.push_back(UpperName(std::string_view(listPath).substr(dir == "." ? 0 : dir.size())));
    }
    if (board == nullptr) return;
    const PlacedList from{area.first, area.second, {}};
    for (auto it = std::lower_bound(board->lists.begin(), board->lists.end(), from);
         it != board->lists.end() && it->device == area.first && it->inode == area.second; ++it) {
      lists.push_back(it->name);
    }
    if (config.makeHtml) {
      areaPages = Contains(board->areaPageDirs, area);
      indexPages = Contains(board->indexPageDirs, area);
      pageExt = "." + UpperName(config.htmlExtension);
    }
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
    if (filesbbs::IsListWorkName(upper)) return true;  // work files of a rewrite
    for (const std::string& list : lists) {
      if (upper == list || IsBackupOf(upper, list)) return true;
    }
    return IsPage(upper);
  }
};

void ReportCreateError(int code, const std::string& name) {
  filesbbs::ErrorLine("Can't create temporary file! Error: " + std::to_string(code) +
                      filesbbs::FileNamed(name) + std::string(filesbbs::kConsoleLineEnd));
}

}  // namespace

bool IsExcluded(std::string_view name, std::string_view excludeFiles) {
  while (!excludeFiles.empty()) {
    std::size_t comma = excludeFiles.find(',');
    std::string mask = filesbbs::TrimSpaces(excludeFiles.substr(0, comma));
    if (!mask.empty() && filesbbs::MatchListMask(name, mask)) return true;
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

void WriteNewEntry(const config::Config& config, const IntakeRun& run, const std::string& areaDir,
                   const std::string& name, platform::File& out, bool oneLineDescriptions,
                   ArchiveOutcome* ready) {
  bool nameLineEnded = false;
  std::string head = NewEntryHead(config, name, &nameLineEnded);
  filesbbs::WriteText(out, head + NewDescription(config, run, areaDir, name, head.size(),
                                                 nameLineEnded, oneLineDescriptions, ready));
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

std::string NewDescription(const config::Config& config, const IntakeRun& run,
                           const std::string& areaDir, const std::string& name,
                           std::size_t headSize, bool nameLineEnded, bool oneLineDescriptions,
                           ArchiveOutcome* ready) {
  std::string out;

  std::string bytes;
  if (!DescribeNewFile(config, run, areaDir + name, name, &bytes, ready)) {
    if (nameLineEnded) out += config.addLongDesc;
    out += config.noDescription;
    out += kCrLf;
    return out;
  }
  out += DescriptionText(DizLines(bytes, config.filterTable), config.addLongDesc, headSize,
                         nameLineEnded, oneLineDescriptions);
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

void NoteBoardList(BoardFiles& board, const std::string& listPath) {
  const std::string dir = DirectoryOf(listPath);
  PlacedList placed;
  if (!platform::DirectoryIdentity(dir, &placed.device, &placed.inode)) return;
  placed.name = UpperName(std::string_view(listPath).substr(dir == "." ? 0 : dir.size()));
  board.lists.push_back(std::move(placed));
}

std::vector<NewName> UnlistedFiles(const config::Config& config, const BoardFiles* board,
                                   const std::string& areaDir, const std::string& listPath,
                                   std::vector<std::string>& listed) {
  std::vector<platform::DirEntry> entries;
  platform::FindEntries(areaDir, "*.*",
                        platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                            platform::kAttrArchive,
                        entries);
  const OwnFiles own(config, board, areaDir, listPath);
  std::sort(listed.begin(), listed.end());
  std::vector<NewName> fresh;
  for (platform::DirEntry& e : entries) {
    if (PassedOverByScan(e) || own.Holds(e.name)) continue;
    if (IsExcluded(e.name, config.excludeFiles)) continue;
    if (std::binary_search(listed.begin(), listed.end(), NameKey(e.name))) continue;
    std::string reason = UnlistableReason(e.name, config.addLongDesc);
    if (!reason.empty()) {
      filesbbs::ErrorLine("Can't add a file " + reason + ": " + platform::ConsoleSafe(e.name) +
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

namespace {

// Makes the descriptions of archives ahead of the scan's writing, on worker
// threads. The scan still writes every entry, console line and log line
// itself, in name order, taking each archive's outcome when it reaches its
// entry; so the list, the console and the log are those of a run on one
// thread.
struct DescriptionPool {
  const config::Config* config = nullptr;
  std::vector<std::string> fullPaths;  // per new name; empty: nothing to make ahead
  std::vector<std::string> commands;
  std::vector<ArchiveOutcome> outcomes;
  std::vector<char> made;
  std::size_t next = 0;     // the next job a worker takes
  std::size_t reached = 0;  // the entry the scan is writing
  bool stopping = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread> workers;
};

// Jobs taken at most this far ahead of the entry being written, so the
// outcomes waiting stay few.
constexpr std::size_t kLookAhead = 64;

void WorkerLoop(DescriptionPool& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  while (true) {
    pool.changed.wait(lock, [&] {
      return pool.stopping ||
             (pool.next < pool.fullPaths.size() && pool.next < pool.reached + kLookAhead);
    });
    if (pool.stopping) return;
    std::size_t job = pool.next++;
    if (pool.fullPaths[job].empty()) continue;
    lock.unlock();
    ArchiveOutcome outcome = DescribeArchive(*pool.config, pool.commands[job], pool.fullPaths[job]);
    lock.lock();
    pool.outcomes[job] = std::move(outcome);
    pool.made[job] = 1;
    pool.changed.notify_all();
  }
}

int IntakeThreads(const config::Config& config) {
  if (config.intakeThreads > 0) return config.intakeThreads;
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u));
}

// Starts the workers when more than one thread is wanted and at least two
// new files are archives.
void StartPool(DescriptionPool& pool, const config::Config& config, const std::string& areaDir,
               const std::vector<std::string>& names) {
  int threads = IntakeThreads(config);
  if (threads <= 1) return;
  pool.config = &config;
  pool.fullPaths.assign(names.size(), "");
  pool.commands.assign(names.size(), "");
  std::size_t archives = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string fullPath = areaDir + names[i];
    const config::UnpackCommand* u = ChooseUnpacker(config, fullPath);
    if (u == nullptr) continue;
    pool.commands[i] = config.os2Build ? u->os2Command : u->dosCommand;
    pool.fullPaths[i] = std::move(fullPath);
    ++archives;
  }
  if (archives < 2) {
    pool.fullPaths.clear();
    return;
  }
  pool.outcomes.resize(names.size());
  pool.made.assign(names.size(), 0);
  for (int t = 0; t < threads && static_cast<std::size_t>(t) < archives; ++t) {
    pool.workers.emplace_back(WorkerLoop, std::ref(pool));
  }
}

void StopPool(DescriptionPool& pool) {
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.stopping = true;
  }
  pool.changed.notify_all();
  for (std::thread& t : pool.workers) t.join();
  pool.workers.clear();
}

// The outcome made ahead for new name i, or null when it is made when its
// entry is written (no pool, or no archive).
ArchiveOutcome* TakeOutcome(DescriptionPool& pool, std::size_t i) {
  if (pool.workers.empty() || pool.fullPaths[i].empty()) return nullptr;
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.reached = i;
  pool.changed.notify_all();
  pool.changed.wait(lock, [&] { return pool.made[i] != 0; });
  ArchiveOutcome* outcome = &pool.outcomes[i];
  // An outcome that ends the run: no worker may still be busy then.
  if (outcome->fatal != 0) {
    lock.unlock();
    StopPool(pool);
  }
  return outcome;
}

}  // namespace

int ScanNewFiles(const config::Config& config, const IntakeRun& run, const std::string& areaDir,
                 const std::string& listPath, bool insertInNameOrder, bool oneLineDescriptions) {
  platform::File list;
  int rc = platform::OpenRead(listPath, list);
  if (rc == platform::kFileNotFound) {
    // Only a missing list is created; a list that exists but cannot be read
    // is never truncated.
    rc = filesbbs::CreateMissingList(listPath);
    if (rc == platform::kOk) rc = platform::OpenRead(listPath, list);
  }
  // The message names the list, or its work file when only that failed.
  const std::string workList = filesbbs::ListWorkPath(listPath);
  const std::string* failed = &listPath;
  if (rc == platform::kOk) {
    failed = &workList;
    rc = platform::CheckCreatable(workList);
  }
  if (rc != platform::kOk) {
    platform::Close(list);
    ReportCreateError(rc, *failed);
    return 0;
  }

  const std::string probe = run.workDir + "FILES.TMP";
  platform::File probeFile;
  rc = platform::Create(probe, probeFile);
  if (rc != platform::kOk) {
    platform::Close(list);
    ReportCreateError(rc, probe);
    return 0;
  }

  // First look: the names the list holds.
  std::vector<std::string> listed = ListedNames(list, config);
  platform::Close(list);
  std::vector<NewName> fresh = UnlistedFiles(config, run.board, areaDir, listPath, listed);
  listed.clear();

  if (fresh.empty()) {
    platform::Close(probeFile);
    platform::Delete(probe);
    return 0;
  }
  // Every new entry is made once, into a work file of its own; the rewrite
  // of the list copies them in, also when it has to be done again because
  // another program changed the list meanwhile. The descriptions of archives
  // may be made ahead on several threads.
  const std::string made = run.workDir + "FILES.ADD";
  platform::File madeFile;
  rc = platform::Create(made, madeFile);
  if (rc != platform::kOk) {
    platform::Close(probeFile);
    platform::Delete(probe);
    ReportCreateError(rc, made);
    return 0;
  }
  std::vector<std::int64_t> ends;
  {
    DescriptionPool pool;
    std::vector<std::string> freshNames;
    freshNames.reserve(fresh.size());
    for (const NewName& n : fresh) freshNames.push_back(n.name);
    StartPool(pool, config, areaDir, freshNames);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      WriteNewEntry(config, run, areaDir, fresh[i].name, madeFile, oneLineDescriptions,
                    TakeOutcome(pool, i));
      ends.push_back(platform::Tell(madeFile));
    }
    StopPool(pool);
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
    if (err == platform::kOk)
      err = platform::Read(madeFile, entryText.data(), entryText.size(), &got);
    if (err == platform::kOk && got != entryText.size()) err = platform::kDiskReadError;
    if (err != platform::kOk) filesbbs::AbandonListRewrite(rw, err);
    filesbbs::PutText(rw, entryText);
    filesbbs::DeferLogLine(rw, "New entry added to " + listPath + " (area " + areaDir + "):");
    filesbbs::DeferLogLines(rw, filesbbs::kLogLineCame, entryText);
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
