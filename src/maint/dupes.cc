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
  // By content: the list's text, for the descriptions of the entries
  // built later; nameOf then gives the files found and to be looked up,
  // and their names are in upper case.
  std::string text;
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
  std::vector<std::uint32_t> firstEntry;            // of each part, numbered over all parts
  std::size_t entries = 0;                          // files found in them
  SizeTally sizes;                                  // of the files found
  // The hash cache, read on a thread of its own while the lists load.
  platform::File cacheFile;
  std::thread cacheReader;
  HashCache cache;
  bool cacheForeign = false;
  ~ContentParts() {
    if (cacheReader.joinable()) cacheReader.join();
  }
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
std::unique_ptr<ContentParts> KeepEntriesToCompare(const config::Config& config,
                                                   platform::File& log, const std::string& workDir,
                                                   DupeList& list, const AreaIndex& areas) {
  static const std::string kEmpty;
  std::unique_ptr<ContentParts> content = std::move(list.contentParts);
  if (!content) content = std::make_unique<ContentParts>();
  const std::vector<std::unique_ptr<PendingPart>>& parts = content->parts;
  // The shared entries in list order, each with its part and its place
  // among the part's files found.
  const std::vector<std::uint32_t> sharedOf = SharedEntries(content->sizes);
  struct Place {
    std::uint32_t part;
    std::uint32_t k;
  };
  std::vector<Place> places;
  places.reserve(sharedOf.size());
  std::vector<ContentFile> files;
  files.reserve(sharedOf.size());
  {
    std::size_t p = 0;
    AreaPart where{&kEmpty, &kEmpty};
    std::size_t whereOf = parts.size();
    for (std::uint32_t entry : sharedOf) {
      while (p + 1 < parts.size() && content->firstEntry[p + 1] <= entry) ++p;
      if (whereOf != p) {
        where = {&kEmpty, &kEmpty};
        FindAreaPart(areas, parts[p]->areaIndex, parts[p]->subIndex, where);
        whereOf = p;
      }
      const std::uint32_t k = parts[p]->nameOf[entry - content->firstEntry[p]];
      places.push_back({static_cast<std::uint32_t>(p), k});
      files.push_back({*where.path, parts[p]->names[k], parts[p]->facts[k]});
    }
  }
  const OtherFiles others = [&](const std::function<void(const platform::FileFacts&)>& visit) {
    std::size_t next = 0;
    std::uint32_t entry = 0;
    for (const auto& part : parts) {
      for (std::uint32_t k : part->nameOf) {
        if (next < sharedOf.size() && sharedOf[next] == entry) {
          ++next;
        } else {
          visit(part->facts[k]);
        }
        ++entry;
      }
    }
  };
  if (content->cacheReader.joinable()) {
    content->cacheReader.join();
  } else {
    OpenHashCache(config.hashCache, content->cacheFile);
    content->cache = ReadHashCache(content->cacheFile, &content->cacheForeign);
  }
  HashCache cache = std::move(content->cache);
  const bool foreign = content->cacheForeign;
  if (foreign) {
    filesbbs::ErrorLine("Hash cache " + config.hashCache +
                        " is no hash cache: not used and not written" + LineEnd());
  }
  const std::size_t cachedBefore = cache.files.size();
  ContentStats stats;
  platform::ConsoleWrite(kBlank78 + "Checking file contents\r");
  const std::vector<ContentDigest> digests = DigestsOfShared(files, others, cache, stats);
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
  // The entries with a known digest, in list order; the parts they come
  // from, each with the range of its entries.
  std::size_t known = 0;
  for (const ContentDigest& d : digests) known += d.known ? 1 : 0;
  list.entries.clear();
  list.entries.reserve(known);
  struct Range {
    std::uint32_t part;
    std::size_t begin, end;
  };
  std::vector<Range> ranges;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!digests[i].known) continue;
    const PendingPart& part = *parts[places[i].part];
    if (ranges.empty() || ranges.back().part != places[i].part)
      ranges.push_back({places[i].part, list.entries.size(), list.entries.size()});
    DupeCandidate& e = list.entries.emplace_back();
    e.name = part.names[places[i].k];
    e.areaIndex = part.areaIndex;
    e.subIndex = part.subIndex;
    e.facts = files[i].facts;
    e.digest = digests[i].digest;
    ++ranges.back().end;
  }
  // The descriptions, one scan of the kept lines of each part, the parts
  // on several threads.
  std::atomic<std::size_t> nextRange{0};
  auto describe = [&]() {
    for (std::size_t r; (r = nextRange.fetch_add(1)) < ranges.size();) {
      const PendingPart& part = *parts[ranges[r].part];
      DescriptionScan scan;
      scan.prefix = *part.prefix;
      scan.onlyListed = true;
      for (std::size_t k = ranges[r].begin; k < ranges[r].end; ++k)
        scan.names.try_emplace(list.entries[k].name);
      std::string_view line;
      for (std::size_t pos = 0; filesbbs::NextTextLine(part.text, pos, line);)
        ScanDescriptionLine(scan, line);
      for (std::size_t k = ranges[r].begin; k < ranges[r].end; ++k)
        list.entries[k].description = DescriptionOf(scan, list.entries[k].name);
    }
  };
  {
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>({8, std::max(1u, std::thread::hardware_concurrency()),
                               std::max<std::size_t>(1, ranges.size() / 4)}));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(describe);
    describe();
    for (std::thread& t : pool) t.join();
  }
  return content;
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

// Reads the rest of a file into `text`; a read error is kept in *error.
void ReadWhole(platform::File& f, std::string& text, int* error) {
  constexpr std::size_t kChunk = 65536;
  text.clear();
  for (;;) {
    const std::size_t at = text.size();
    text.resize(at + kChunk);
    std::size_t got = 0;
    const int rc = platform::Read(f, text.data() + at, kChunk, &got);
    text.resize(at + got);
    if (rc != 0) {
      *error = rc;
      return;
    }
    if (got == 0) return;
  }
}

// The lines of one part are read, its descriptions found and its files
// looked up on a worker thread; what needs the name resolver (opening the
// list, the directory, names in another case) is done on the main thread.
void ReadPart(PendingPart& part) {
  DescriptionScan scan;
  scan.prefix = *part.prefix;
  // The list is read whole and cut into lines in memory. By content its
  // text is kept for the descriptions of the entries built later.
  thread_local std::string listText;
  std::string& text = part.byContent ? part.text : listText;
  ReadWhole(part.list, text, &part.readError);
  std::string_view line;
  for (std::size_t pos = 0; part.readError == 0 && filesbbs::NextTextLine(text, pos, line);) {
    if (!part.byContent) ScanDescriptionLine(scan, line);
    if ((!line.empty() && line[0] == ' ') || filesbbs::BeginsWithPrefix(line, *part.prefix))
      continue;
    std::string_view name = line.substr(0, line.find(' '));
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
    if (!list.contentParts) list.contentParts = std::make_unique<ContentParts>();
    ContentParts& content = *list.contentParts;
    // The size table doubles when it is half full.
    const std::size_t table = content.sizes.slots.size();
    const std::size_t grown = 2 * (content.sizes.used + kept) > table ? 2 * table + 1024 : 0;
    if (!CanAllocate(kept * sizeof(ContentFile) + grown * sizeof(SizeTally::Slot) + 1)) {
      MemoryMessage();
      list.outOfMemory = true;
      return false;
    }
    const auto first = static_cast<std::uint32_t>(content.entries);
    for (std::size_t j = 0; j < kept; ++j) {
      TallySize(content.sizes, part.facts[part.nameOf[j]].size,
                first + static_cast<std::uint32_t>(j));
    }
    content.entries += kept;
    content.firstEntry.push_back(first);
    content.parts.push_back(std::move(held));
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
        if (q.taken < q.parts.size()) {
          // Rather than wait, this thread reads a part no worker has taken.
          PendingPart* next = q.parts[q.taken++].get();
          hold.unlock();
          ReadPart(*next);
          hold.lock();
          next->ready = true;
          continue;
        }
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
  if (list.byContent && !list.contentParts) {
    // The hash cache is read while the lists load.
    list.contentParts = std::make_unique<ContentParts>();
    ContentParts& content = *list.contentParts;
    OpenHashCache(config.hashCache, content.cacheFile);
    content.cacheReader = std::thread(
        [&content] { content.cache = ReadHashCache(content.cacheFile, &content.cacheForeign); });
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
  // By content, what was kept of the lists is freed on a thread of its own
  // while the report is made.
  struct Discard {
    std::thread thread;
    ~Discard() {
      if (thread.joinable()) thread.join();
    }
  } discard;
  if (rule == DupeRule::kContent) {
    discard.thread =
        std::thread([held = KeepEntriesToCompare(config, log, workDir, list,
                                                 search.areas)]() mutable { held.reset(); });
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
