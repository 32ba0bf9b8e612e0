#include "maint/dupes.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "config/area_list.h"
#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "lists/tilde_fields.h"
#include "maint/dupe_content.h"
#include "maint/dupe_descriptions.h"
#include "maint/dupe_hash_cache.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_facts.h"
#include "platform/system.h"

namespace tyd::maint {

struct PendingPart {
  platform::File list;  // open for reading
  platform::DirLookup lookup;
  const std::string* prefix = nullptr;  // the continuation prefix
  int areaIndex = 0;
  int subIndex = 0;
  bool byContent = false;  // kept as names and facts, see DupeList::byContent
  // Filled by ReadPart.
  std::vector<std::string> names;  // of the file lines, as written
  std::vector<platform::FileFacts> facts;
  std::vector<char> marked;  // to be looked up by the resolver
  // The entries of the files found, and of those still to be looked up, in
  // list order; nameOf gives the index of each one's name.
  std::vector<DupeCandidate> entries;
  std::vector<std::uint32_t> nameOf;
  // By content: the list's lines one after the other (where each ends),
  // for the descriptions of the entries built later; nameOf then gives the
  // files found and to be looked up, and their names are in upper case.
  std::string text;
  std::vector<std::size_t> lineEnds;
  bool anyMarked = false;
  int readError = 0;   // the list could not be read: ends the run on the main thread
  bool ready = false;  // ReadPart is done (under the queue's lock)
};

// Parts in the order of the calls; workers take them in that order and the
// walk's thread appends them from the front as they become ready.
struct LoadQueue {
  std::mutex lock;
  std::condition_variable toRead;  // a part was queued, or the workers are to stop
  std::condition_variable read;    // a part became ready
  std::deque<std::unique_ptr<PendingPart>> parts;
  std::size_t taken = 0;  // parts[0, taken) were taken by a worker
  bool stop = false;
  std::vector<std::thread> workers;
};

struct ContentParts {
  std::vector<std::unique_ptr<PendingPart>> parts;  // in loading order
  std::size_t entries = 0;                          // files found in them
};

namespace {

constexpr std::size_t kPendingParts = 64;

constexpr std::string_view kMemoryMessage = "No enough memory! Strange!";
constexpr std::size_t kFreeBeforeLoading = 5000;

const std::string kBlank78 = "\r" + std::string(78, ' ') + "\r";

std::string LineEnd() { return std::string(filesbbs::kConsoleLineEnd); }

// True when a block of `bytes` can be had from the heap now. The system
// has ample memory; the check stands where a small heap would have run out,
// so that a failing allocation gives the memory message instead of ending
// the run.
bool CanAllocate(std::size_t bytes) {
  void* p = ::operator new(bytes, std::nothrow);
  if (p == nullptr) return false;
  ::operator delete(p);
  return true;
}

void MemoryMessage() { filesbbs::ErrorLine(std::string(kMemoryMessage) + LineEnd()); }

// The area parts of the area list, read once per report.
struct AreaPart {
  const std::string* name;
  const std::string* path;
};

struct AreaIndex {
  std::vector<config::AreaDef> blocks;  // the blocks that have a PATH, in order
};

AreaIndex ReadAreaIndex(const config::Config& config, platform::File& file) {
  AreaIndex index;
  if (!platform::IsOpen(file)) return index;
  int rc = platform::Seek(file, 0);
  if (rc != 0) platform::RuntimeError(rc);
  config::AreaDef area;
  while (!config::AtEndOfFile(file)) {
    config::ReadAreaBlock(config, file, area);
    if (!area.path.empty()) index.blocks.push_back(area);
  }
  return index;
}

// The area part of an entry; false when the area list no longer has it.
bool FindAreaPart(const AreaIndex& index, int areaIndex, int subIndex, AreaPart& part) {
  if (areaIndex < 1 || static_cast<std::size_t>(areaIndex) > index.blocks.size()) return false;
  const config::AreaDef& block = index.blocks[areaIndex - 1];
  if (subIndex == 0) {
    part = {&block.name, &block.path};
    return true;
  }
  if (subIndex < 1 || subIndex > config::kMaxSubAreas) return false;
  const config::SubArea& sub = block.subAreas[subIndex - 1];
  if (sub.path.empty()) return false;
  part = {&sub.name, &sub.path};
  return true;
}

// The date field of the files reported: most share a few days, so each
// packed date is formatted once.
struct DateTexts {
  std::uint32_t packedDay = 0xFFFFFFFF;
  std::string text;
};

void AppendEntryLines(const config::Config& config, std::string& out,
                      const std::vector<std::string>& block, const DupeCandidate& e,
                      const AreaIndex& areas, const std::string& groupNumber, DateTexts& dates,
                      lists::TildeValues& values) {
  static const std::string kEmpty;
  AreaPart part{&kEmpty, &kEmpty};
  FindAreaPart(areas, e.areaIndex, e.subIndex, part);
  const std::uint32_t packed = platform::PackedLocalTime(e.facts.mtimeSeconds);
  if (packed >> 16 != dates.packedDay) {
    const platform::DateTime t = platform::UnpackDateTime(packed);
    dates.packedDay = packed >> 16;
    dates.text = std::string(
        filesbbs::TrimSpacesView(filesbbs::FormatDate(t.day, t.month, t.year, config.dateFormat)));
  }
  lists::SetField(values, 'A', *part.name);
  lists::SetField(values, 'P', *part.path);
  lists::SetField(values, 'N', groupNumber);
  lists::SetField(values, 'F', e.name);
  lists::SetField(values, 'O', e.description);
  lists::SetField(values, 'S', std::to_string(e.facts.size), true);
  lists::SetField(values, 'D', dates.text);
  for (const std::string& line : block) {
    out += lists::FillTildeFields(line, values);
    out += "\r\n";
  }
}

std::string Percent(std::int64_t i, std::int64_t total) {
  const std::int64_t p = (i * 200 + total) / (2 * total);
  std::string s = std::to_string(p);
  if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
  return s;
}

// One search at a "%FILESTART" of the template. The groups are found once;
// a later search of the same report finds every duplicate reported already
// and writes nothing.
struct Search {
  bool done = false;
  AreaIndex areas;
  int groupNumber = 0;
  std::int64_t count = 0;
};

// The search by content compares only the entries whose size another entry
// shares: their digests are taken (the hash cache read before and written
// after) and only their entries are built, with the descriptions from the
// lines kept of their lists. Files that could not be read get their
// message and take no part.
void KeepEntriesToCompare(const config::Config& config, platform::File& log,
                          const std::string& workDir, DupeList& list, const AreaIndex& areas) {
  static const std::string kEmpty;
  std::vector<std::unique_ptr<PendingPart>> parts;
  std::size_t total = 0;
  if (list.contentParts) {
    parts = std::move(list.contentParts->parts);
    total = list.contentParts->entries;
    list.contentParts.reset();
  }
  std::vector<ContentFile> files;
  files.reserve(total);
  for (const auto& part : parts) {
    AreaPart where{&kEmpty, &kEmpty};
    FindAreaPart(areas, part->areaIndex, part->subIndex, where);
    for (std::uint32_t k : part->nameOf)
      files.push_back({*where.path, part->names[k], part->facts[k]});
  }
  bool foreign = false;
  HashCache cache = LoadHashCache(config.hashCache, &foreign);
  if (foreign) {
    filesbbs::ErrorLine("Hash cache " + config.hashCache +
                        " is no hash cache: not used and not written" + LineEnd());
  }
  const std::size_t cachedBefore = cache.files.size();
  ContentStats stats;
  platform::ConsoleWrite(kBlank78 + "Checking file contents\r");
  const std::vector<ContentDigest> digests = ContentDigests(files, cache, stats);
  for (const auto& [entry, rc] : stats.failed) {
    filesbbs::ErrorLine(
        "Can't read " +
        platform::ConsoleSafe(std::string(files[entry].dir) + std::string(files[entry].name)) +
        " ! Error: " + std::to_string(rc) + LineEnd());
  }
  if (!foreign && (stats.cacheChanged || cachedBefore != cache.files.size())) {
    const int rc = SaveHashCache(cache, workDir, config.hashCache);
    if (rc != 0) {
      filesbbs::ErrorLine("Can't write hash cache " + config.hashCache +
                          " ! Error: " + std::to_string(rc) + LineEnd());
    }
  }
  if (platform::IsOpen(log)) {
    filesbbs::WriteTimeStamp(log);
    filesbbs::WriteLog(log, "Content compared: " + std::to_string(stats.compared) + " files, " +
                                std::to_string(stats.read) + " read, " +
                                std::to_string(stats.cached) + " from hash cache\r\n");
  }
  std::size_t known = 0;
  for (const ContentDigest& d : digests) known += d.known ? 1 : 0;
  list.entries.clear();
  list.entries.reserve(known);
  std::size_t i = 0;
  for (const auto& part : parts) {
    const std::size_t first = list.entries.size();
    DescriptionScan scan;
    scan.prefix = *part->prefix;
    scan.onlyListed = true;
    for (std::uint32_t k : part->nameOf) {
      const ContentDigest& d = digests[i++];
      if (!d.known) continue;
      DupeCandidate& e = list.entries.emplace_back();
      e.name = part->names[k];
      e.areaIndex = part->areaIndex;
      e.subIndex = part->subIndex;
      e.facts = part->facts[k];
      e.digest = d.digest;
      scan.names.try_emplace(e.name);
    }
    if (first == list.entries.size()) continue;
    const std::string_view text = part->text;
    std::size_t begin = 0;
    for (std::size_t end : part->lineEnds) {
      ScanDescriptionLine(scan, text.substr(begin, end - begin));
      begin = end;
    }
    for (std::size_t k = first; k < list.entries.size(); ++k)
      list.entries[k].description = DescriptionOf(scan, list.entries[k].name);
  }
}

void RunSearch(const config::Config& config, DupeList& list, std::int64_t total, DupeRule rule,
               const std::vector<std::string>& block, platform::File& out, Search& search) {
  std::vector<DupeGroup> groups;
  if (!search.done) {
    if (rule == DupeRule::kContent) {
      std::vector<std::uint64_t> sizes;
      std::vector<const Digest*> digests;
      for (const DupeCandidate& e : list.entries) {
        sizes.push_back(e.facts.size);
        digests.push_back(&e.digest);
      }
      groups = GroupByContent(sizes, digests);
    } else {
      std::vector<std::string_view> names;
      names.reserve(list.entries.size());
      for (const DupeCandidate& e : list.entries) names.push_back(e.name);
      groups = FindDupeGroups(names, rule == DupeRule::kFullName);
    }
    search.done = true;
  }
  // Which group each entry heads, numbered in list order; the lines are
  // then made in parallel, a window of pieces at a time, and written in
  // order.
  const std::size_t n = list.entries.size();
  constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;
  std::vector<std::uint32_t> headOf(n, kNoGroup);
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    headOf[groups[g].head] = g;
    for (std::uint32_t m : groups[g].members) list.entries[m].flagged = true;
    search.count += static_cast<std::int64_t>(groups[g].members.size());
  }
  const int firstNumber = search.groupNumber;
  search.groupNumber += static_cast<int>(groups.size());
  struct Piece {
    std::string console;
    std::string lines;
  };
  constexpr std::size_t kPieceEntries = 2048;
  const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<Piece> pieces(threads * 2);
  const std::size_t last = n > 0 ? n - 1 : 0;  // the last entry has no successor to check
  for (std::size_t window = 0; window < last; window += pieces.size() * kPieceEntries) {
    std::atomic<std::size_t> nextPiece{0};
    auto work = [&]() {
      DateTexts dates;
      lists::TildeValues values;
      for (std::size_t p; (p = nextPiece.fetch_add(1)) < pieces.size();) {
        Piece& piece = pieces[p];
        piece.console.clear();
        piece.lines.clear();
        const std::size_t begin = window + p * kPieceEntries;
        const std::size_t end = std::min(last, begin + kPieceEntries);
        for (std::size_t i = begin; i < end; ++i) {
          piece.console += kBlank78;
          piece.console += Percent(static_cast<std::int64_t>(i), total);
          piece.console += "% Checking file name: ";
          piece.console += platform::ConsoleSafe(list.entries[i].name);
          piece.console += '\r';
          if (headOf[i] == kNoGroup) continue;
          const DupeGroup& g = groups[headOf[i]];
          AppendEntryLines(config, piece.lines, block, list.entries[g.head], search.areas,
                           std::to_string(firstNumber + 1 + headOf[i]), dates, values);
          for (std::uint32_t m : g.members) {
            AppendEntryLines(config, piece.lines, block, list.entries[m], search.areas, "", dates,
                             values);
          }
        }
      }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (const Piece& piece : pieces) {
      platform::ConsoleWrite(piece.console);
      filesbbs::WriteText(out, piece.lines);
    }
  }
}

// The lines of one part are read, its descriptions found and its files
// looked up on a worker thread; what needs the name resolver (opening the
// list, the directory, names in another case) is done on the main thread.
void ReadPart(PendingPart& part) {
  DescriptionScan scan;
  scan.prefix = *part.prefix;
  std::string line;
  while (filesbbs::ReadTextLine(part.list, line, &part.readError)) {
    if (part.byContent) {
      part.text += line;
      part.lineEnds.push_back(part.text.size());
    } else {
      ScanDescriptionLine(scan, line);
    }
    if ((!line.empty() && line[0] == ' ') || filesbbs::BeginsWithPrefix(line, *part.prefix))
      continue;
    std::string_view name = std::string_view(line).substr(0, line.find(' '));
    name = name.substr(0, filesbbs::kMaxText);
    if (name.empty()) continue;  // an empty name is never found
    part.names.emplace_back(name);
  }
  platform::Close(part.list);  // a list open for reading closes without error
  if (part.readError != 0) return;
  platform::StatNames(part.lookup, part.names, part.facts, part.marked);
  for (std::size_t k = 0; k < part.names.size(); ++k) {
    if (!part.facts[k].normalFile && !part.marked[k]) continue;
    part.anyMarked = part.anyMarked || part.marked[k];
    if (part.byContent) {
      if (!part.marked[k]) part.names[k] = filesbbs::UpperAscii(part.names[k]);
      part.nameOf.push_back(static_cast<std::uint32_t>(k));
      continue;
    }
    DupeCandidate& e = part.entries.emplace_back();
    e.name = filesbbs::UpperAscii(part.names[k]);
    e.areaIndex = part.areaIndex;
    e.subIndex = part.subIndex;
    e.facts = part.facts[k];
    e.description = DescriptionOf(scan, e.name);
    part.nameOf.push_back(static_cast<std::uint32_t>(k));
  }
}

// Room for the entries of one more part.
bool RoomForPart(const DupeList& list, const PendingPart& part) {
  const std::size_t wanted = list.entries.size() + part.entries.size();
  if (wanted > list.entries.capacity()) {
    const std::size_t grown = std::max(wanted, list.entries.capacity() * 2);
    if (!CanAllocate(grown * sizeof(DupeCandidate))) return false;
  }
  std::size_t names = 0;
  for (const DupeCandidate& e : part.entries) names += e.name.size();
  return names == 0 || CanAllocate(2 * names);
}

// Appends one part that ReadPart is done with; false when memory ran out.
bool AppendPart(DupeList& list, std::unique_ptr<PendingPart>& held) {
  PendingPart& part = *held;
  if (part.readError != 0) platform::RuntimeError(part.readError);
  if (part.byContent) {
    if (part.anyMarked) platform::LookUpMarked(part.lookup, part.names, part.marked, part.facts);
    std::size_t kept = 0;
    for (std::uint32_t k : part.nameOf) {
      if (!part.facts[k].normalFile) continue;
      if (part.marked[k]) part.names[k] = filesbbs::UpperAscii(part.names[k]);
      part.nameOf[kept++] = k;
    }
    part.nameOf.resize(kept);
    if (!CanAllocate(kept * sizeof(ContentFile) + 1)) {
      MemoryMessage();
      list.outOfMemory = true;
      return false;
    }
    if (!list.contentParts) list.contentParts = std::make_unique<ContentParts>();
    list.contentParts->entries += kept;
    list.contentParts->parts.push_back(std::move(held));
    return true;
  }
  if (part.anyMarked) {
    // Names not there in their own spelling, looked up by the resolver;
    // what is no normal file then is dropped.
    platform::LookUpMarked(part.lookup, part.names, part.marked, part.facts);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < part.entries.size(); ++k) {
      const platform::FileFacts& facts = part.facts[part.nameOf[k]];
      if (!facts.normalFile) continue;
      part.entries[k].facts = facts;
      if (kept != k) part.entries[kept] = std::move(part.entries[k]);
      ++kept;
    }
    part.entries.resize(kept);
  }
  if (!RoomForPart(list, part)) {
    MemoryMessage();
    list.outOfMemory = true;
    return false;
  }
  if (list.entries.empty()) {
    list.entries = std::move(part.entries);
  } else {
    list.entries.insert(list.entries.end(), std::make_move_iterator(part.entries.begin()),
                        std::make_move_iterator(part.entries.end()));
  }
  return true;
}

void Work(LoadQueue& q) {
  std::unique_lock<std::mutex> hold(q.lock);
  for (;;) {
    q.toRead.wait(hold, [&] { return q.stop || q.taken < q.parts.size(); });
    if (q.taken >= q.parts.size()) return;  // stopped, nothing left
    PendingPart* part = q.parts[q.taken++].get();
    hold.unlock();
    ReadPart(*part);
    hold.lock();
    part->ready = true;
    q.read.notify_all();
  }
}

// Appends the ready parts at the front; with `wait` also waits for the
// front one until fewer than `keep` parts are left.
void AppendReadyParts(DupeList& list, std::size_t keep) {
  LoadQueue& q = *list.queue;
  for (;;) {
    std::unique_ptr<PendingPart> part;
    {
      std::unique_lock<std::mutex> hold(q.lock);
      if (q.parts.empty()) return;
      if (!q.parts.front()->ready) {
        if (q.parts.size() < keep) return;
        q.read.wait(hold, [&] { return q.parts.front()->ready; });
      }
      part = std::move(q.parts.front());
      q.parts.pop_front();
      --q.taken;
    }
    if (!list.outOfMemory) AppendPart(list, part);
  }
}

bool IsMarker(std::string_view line, std::string_view marker) {
  return filesbbs::UpperAscii(filesbbs::TrimSpacesView(line)) == marker;
}

}  // namespace

void LoadDupeCandidates(const config::Config& config, DupeList& list, const std::string& areaDir,
                        const std::string& listPath, int areaIndex, int subIndex) {
  platform::ConsoleWrite(kBlank78 + "Loading files from: " + platform::ConsoleSafe(areaDir) + "\r");
  if (list.outOfMemory || !CanAllocate(kFreeBeforeLoading)) {
    MemoryMessage();
    return;
  }
  auto part = std::make_unique<PendingPart>();
  int rc = platform::OpenRead(listPath, part->list);
  if (rc != 0) {
    filesbbs::ErrorLine("Can't open/create " + platform::ConsoleSafe(listPath) + " ! Error: " +
                        std::to_string(rc) + filesbbs::FileNamed(listPath) + LineEnd());
    return;
  }
  part->lookup = platform::PrepareLookup(areaDir);
  part->prefix = &config.addLongDesc;
  part->areaIndex = areaIndex;
  part->subIndex = subIndex;
  part->byContent = list.byContent;
  if (!list.queue) {
    list.queue = std::make_unique<LoadQueue>();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < std::min(cores, 8u); ++t)
      list.queue->workers.emplace_back(Work, std::ref(*list.queue));
  }
  {
    std::lock_guard<std::mutex> hold(list.queue->lock);
    list.queue->parts.push_back(std::move(part));
  }
  list.queue->toRead.notify_one();
  // Few lists are held open at a time.
  AppendReadyParts(list, kPendingParts);
}

std::int64_t FinishDupeLoading(DupeList& list) {
  if (list.queue) {
    AppendReadyParts(list, 1);
    {
      std::lock_guard<std::mutex> hold(list.queue->lock);
      list.queue->stop = true;
    }
    list.queue->toRead.notify_all();
    for (std::thread& t : list.queue->workers) t.join();
    list.queue.reset();
  }
  const std::size_t kept = list.contentParts ? list.contentParts->entries : 0;
  return static_cast<std::int64_t>(list.entries.size() + kept);
}

DupeList::DupeList() = default;
DupeList::~DupeList() { FinishDupeLoading(*this); }

void SortDupeCandidates(DupeList& list) {
  static constexpr char kSpinner[] = "|/-\\|/-\\";
  std::string spinner = kBlank78 + "Sort filelist: |\r";
  std::string step = "Sort filelist: |\r";
  for (std::size_t k = 0; k < list.entries.size(); ++k) {
    step[15] = kSpinner[k % 8];
    spinner += step;
    if (spinner.size() >= 65536) {
      platform::ConsoleWrite(spinner);
      spinner.clear();
    }
  }
  platform::ConsoleWrite(spinner);
  // Equal names in the reverse of their loading order: each taken entry
  // goes before the first one that is not smaller. The first 8 bytes of
  // each name, read as one number, settle most comparisons.
  struct Key {
    std::uint64_t head;
    std::uint32_t index;
  };
  std::vector<Key> keys(list.entries.size());
  for (std::uint32_t k = 0; k < keys.size(); ++k) {
    const std::string& name = list.entries[k].name;
    std::uint64_t head = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      head = head << 8 | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
    }
    keys[k] = {head, k};
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
    if (x.head != y.head) return x.head < y.head;
    const int c = list.entries[x.index].name.compare(list.entries[y.index].name);
    return c != 0 ? c < 0 : x.index > y.index;
  });
  std::vector<DupeCandidate> sorted;
  sorted.reserve(keys.size());
  for (const Key& k : keys) sorted.push_back(std::move(list.entries[k.index]));
  list.entries = std::move(sorted);
  platform::ConsoleWrite(kBlank78);
}

std::int64_t WriteDupeReport(const config::Config& config, platform::File& areaList,
                             platform::File& log, const std::string& workDir, DupeList& list,
                             std::int64_t loaded, DupeRule rule) {
  platform::File out;
  int rc = platform::Create(config.dupeFile, out);
  if (rc != 0) {
    filesbbs::ErrorLine("Can''t create dupe list! Error:" + std::to_string(rc) +
                        filesbbs::FileNamed(config.dupeFile) + LineEnd());
    list.entries.clear();
    list.contentParts.reset();
    return 0;
  }
  platform::File tpl;
  rc = platform::OpenRead(config.dupeTemplate, tpl);
  if (rc != 0) {
    filesbbs::CloseOrDie(out);
    filesbbs::ErrorLine("Can''t open dupelist template! Error:" + std::to_string(rc) +
                        filesbbs::FileNamed(config.dupeTemplate) + LineEnd());
    list.entries.clear();
    list.contentParts.reset();
    return 0;
  }
  Search search;
  search.areas = ReadAreaIndex(config, areaList);
  if (rule == DupeRule::kContent) {
    KeepEntriesToCompare(config, log, workDir, list, search.areas);
    loaded = static_cast<std::int64_t>(list.entries.size());
  }
  SortDupeCandidates(list);
  const std::int64_t total = loaded > 0 ? loaded : 1;
  std::vector<std::string> block;
  std::string line;
  while (filesbbs::ReadTextFileLine(tpl, line)) {
    if (!IsMarker(line, "%FILESTART")) {
      filesbbs::WriteTextLine(out, line);
      continue;
    }
    // A second block's lines follow the first block's.
    while (filesbbs::ReadTextFileLine(tpl, line) && !IsMarker(line, "%FILEEND"))
      block.push_back(line);
    RunSearch(config, list, total, rule, block, out, search);
  }
  filesbbs::WriteTextLine(out, "");
  filesbbs::CloseOrDie(tpl);
  filesbbs::CloseOrDie(out);
  platform::ConsoleWrite(kBlank78);
  list.entries.clear();
  list.entries.shrink_to_fit();
  list.contentParts.reset();
  return search.count;
}

}  // namespace tyd::maint
