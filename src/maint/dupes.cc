#include "maint/dupes.h"

#include <algorithm>
#include <new>
#include <string_view>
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
#include "platform/file_facts.h"
#include "platform/file.h"
#include "platform/system.h"

namespace tyd::maint {

namespace {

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

// Room for one more entry with a name of nameLength characters.
bool RoomForEntry(const DupeList& list, std::size_t nameLength) {
  if (list.entries.size() == list.entries.capacity()) {
    std::size_t grown = std::max<std::size_t>(16, list.entries.capacity() * 2);
    if (!CanAllocate(grown * sizeof(DupeCandidate))) return false;
  }
  return nameLength == 0 || CanAllocate(2 * nameLength);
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

AreaIndex ReadAreaIndex(config::Config& config) {
  AreaIndex index;
  platform::File& file = config.areaListFile;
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
bool FindAreaPart(const AreaIndex& index, const DupeCandidate& e, AreaPart& part) {
  if (e.areaIndex < 1 || static_cast<std::size_t>(e.areaIndex) > index.blocks.size()) return false;
  const config::AreaDef& block = index.blocks[e.areaIndex - 1];
  if (e.subIndex == 0) {
    part = {&block.name, &block.path};
    return true;
  }
  if (e.subIndex < 1 || e.subIndex > config::kMaxSubAreas) return false;
  const config::SubArea& sub = block.subAreas[e.subIndex - 1];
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

void WriteEntryLines(const config::Config& config, platform::File& out,
                     const std::vector<std::string>& block, const DupeCandidate& e,
                     const AreaIndex& areas, const std::string& groupNumber, DateTexts& dates,
                     lists::TildeValues& values) {
  static const std::string kEmpty;
  AreaPart part{&kEmpty, &kEmpty};
  FindAreaPart(areas, e, part);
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
  for (const std::string& line : block)
    filesbbs::WriteTextLine(out, lists::FillTildeFields(line, values));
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

// The groups of equal content, with the hash cache read before and written
// after; files that could not be read get their message and take no part.
std::vector<DupeGroup> ContentGroups(config::Config& config, const DupeList& list,
                                     const AreaIndex& areas) {
  static const std::string kEmpty;
  std::vector<ContentFile> files;
  files.reserve(list.entries.size());
  for (const DupeCandidate& e : list.entries) {
    AreaPart part{&kEmpty, &kEmpty};
    FindAreaPart(areas, e, part);
    files.push_back({*part.path, e.name, e.facts});
  }
  HashCache cache = LoadHashCache(config.hashCache);
  const std::size_t cachedBefore = cache.files.size();
  ContentStats stats;
  platform::ConsoleWrite(kBlank78 + "Checking file contents\r");
  std::vector<DupeGroup> groups = FindContentGroups(files, cache, stats);
  for (const auto& [entry, rc] : stats.failed) {
    filesbbs::ErrorLine("Can't read " + std::string(files[entry].dir) + list.entries[entry].name +
                        " ! Error: " + std::to_string(rc) + LineEnd());
  }
  if (stats.cacheChanged || cachedBefore != cache.files.size()) {
    const int rc = SaveHashCache(cache, config.workDir, config.hashCache);
    if (rc != 0) {
      filesbbs::ErrorLine("Can't write hash cache " + config.hashCache + " ! Error: " +
                          std::to_string(rc) + LineEnd());
    }
  }
  if (platform::IsOpen(config.runLog)) {
    filesbbs::WriteTimeStamp(config.runLog);
    filesbbs::WriteLog(config.runLog, "Content compared: " + std::to_string(stats.compared) +
                                          " files, " + std::to_string(stats.read) + " read, " +
                                          std::to_string(stats.cached) + " from hash cache\r\n");
  }
  return groups;
}

void RunSearch(config::Config& config, DupeList& list, std::int64_t total, DupeRule rule,
               const std::vector<std::string>& block, platform::File& out, Search& search) {
  std::vector<DupeGroup> groups;
  if (!search.done) {
    search.areas = ReadAreaIndex(config);
    if (rule == DupeRule::kContent) {
      groups = ContentGroups(config, list, search.areas);
    } else {
      std::vector<std::string_view> names;
      names.reserve(list.entries.size());
      for (const DupeCandidate& e : list.entries) names.push_back(e.name);
      groups = FindDupeGroups(names, rule == DupeRule::kFullName);
    }
    search.done = true;
  }
  std::size_t next = 0;
  const std::size_t n = list.entries.size();
  std::string progress;
  DateTexts dates;
  lists::TildeValues values;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    progress = kBlank78;
    progress += Percent(static_cast<std::int64_t>(i), total);
    progress += "% Checking file name: ";
    progress += list.entries[i].name;
    progress += '\r';
    platform::ConsoleWrite(progress);
    if (next >= groups.size() || groups[next].head != i) continue;
    const DupeGroup& g = groups[next++];
    ++search.groupNumber;
    WriteEntryLines(config, out, block, list.entries[g.head], search.areas,
                    std::to_string(search.groupNumber), dates, values);
    for (std::uint32_t m : g.members) {
      list.entries[m].flagged = true;
      ++search.count;
      WriteEntryLines(config, out, block, list.entries[m], search.areas, "", dates, values);
    }
  }
}

bool IsMarker(std::string_view line, std::string_view marker) {
  return filesbbs::UpperAscii(filesbbs::TrimSpacesView(line)) == marker;
}

}  // namespace

int LoadDupeCandidates(config::Config& config, DupeList& list, const std::string& areaDir,
                       const std::string& listPath, int areaIndex, int subIndex) {
  platform::ConsoleWrite(kBlank78 + "Loading files from: " + areaDir + "\r");
  if (!CanAllocate(kFreeBeforeLoading)) {
    MemoryMessage();
    return 0;
  }
  platform::File in;
  int rc = platform::OpenRead(listPath, in);
  if (rc != 0) {
    filesbbs::ErrorLine("Can't open/create " + listPath + " ! Error: " + std::to_string(rc) +
                        LineEnd());
    return 0;
  }
  // One read of the list gives the names of its file lines and every
  // description; then the files are looked up together.
  DescriptionScan scan;
  scan.prefix = config.addLongDesc;
  std::vector<std::string> names;
  std::string line;
  while (filesbbs::ReadTextLine(in, line)) {
    ScanDescriptionLine(scan, line);
    if ((!line.empty() && line[0] == ' ') || filesbbs::BeginsWithPrefix(line, config.addLongDesc)) continue;
    std::string_view name = std::string_view(line).substr(0, line.find(' '));
    name = name.substr(0, filesbbs::kMaxText);
    if (name.empty()) continue;  // an empty name is never found
    names.emplace_back(name);
  }
  filesbbs::CloseOrDie(in);
  std::vector<platform::FileFacts> facts;
  platform::FindNormalFiles(areaDir, names, facts);
  int count = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!facts[k].normalFile) continue;
    if (!RoomForEntry(list, names[k].size())) {
      MemoryMessage();
      break;
    }
    DupeCandidate e;
    e.name = filesbbs::UpperAscii(names[k]);
    e.areaIndex = areaIndex;
    e.subIndex = subIndex;
    e.facts = facts[k];
    e.description = DescriptionOf(scan, e.name);
    list.entries.push_back(std::move(e));
    ++count;
  }
  return count;
}

void SortDupeCandidates(DupeList& list) {
  static constexpr char kSpinner[] = "|/-\\|/-\\";
  platform::ConsoleWrite(kBlank78 + "Sort filelist: |\r");
  std::string step = "Sort filelist: |\r";
  for (std::size_t k = 0; k < list.entries.size(); ++k) {
    step[15] = kSpinner[k % 8];
    platform::ConsoleWrite(step);
  }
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

std::int64_t WriteDupeReport(config::Config& config, DupeList& list, std::int64_t loaded,
                             DupeRule rule) {
  platform::File out;
  int rc = platform::Create(config.dupeFile, out);
  if (rc != 0) {
    filesbbs::ErrorLine("Can''t create dupe list! Error:" + std::to_string(rc) + LineEnd());
    list.entries.clear();
    return 0;
  }
  platform::File tpl;
  rc = platform::OpenRead(config.dupeTemplate, tpl);
  if (rc != 0) {
    filesbbs::CloseOrDie(out);
    filesbbs::ErrorLine("Can''t open dupelist template! Error:" + std::to_string(rc) + LineEnd());
    list.entries.clear();
    return 0;
  }
  SortDupeCandidates(list);
  const std::int64_t total = loaded > 0 ? loaded : 1;
  Search search;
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
  return search.count;
}

}  // namespace tyd::maint
