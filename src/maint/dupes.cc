#include "maint/dupes.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "config/area_list.h"
#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "lists/tilde_fields.h"
#include "maint/dupe_descriptions.h"
#include "platform/console.h"
#include "platform/dir.h"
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
  std::string name;
  std::string path;
  std::string list;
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
    part = {block.name, block.path, block.filesBbs};
    return true;
  }
  if (e.subIndex < 1 || e.subIndex > config::kMaxSubAreas) return false;
  const config::SubArea& sub = block.subAreas[e.subIndex - 1];
  if (sub.path.empty()) return false;
  part = {sub.name, sub.path, sub.filesBbs};
  return true;
}

// What the report knows of the reported files: their area parts and the
// descriptions from one read of each list.
struct ReportData {
  AreaIndex areas;
  // list name -> (upper name -> description)
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> descriptions;
};

void GatherDescriptions(const config::Config& config, const DupeList& list,
                        const std::vector<DupeGroup>& groups, ReportData& data) {
  std::unordered_map<std::string, std::vector<std::string>> wanted;
  auto want = [&](std::uint32_t k) {
    AreaPart part;
    if (FindAreaPart(data.areas, list.entries[k], part))
      wanted[part.list].push_back(list.entries[k].name);
  };
  for (const DupeGroup& g : groups) {
    want(g.head);
    for (std::uint32_t m : g.members) want(m);
  }
  for (auto& [listName, names] : wanted) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    data.descriptions[listName] = LookupDescriptions(config.addLongDesc, names, listName);
  }
}

void WriteEntryLines(const config::Config& config, platform::File& out,
                     const std::vector<std::string>& block, const DupeCandidate& e,
                     const ReportData& data, const std::string& groupNumber) {
  AreaPart part;
  const bool known = FindAreaPart(data.areas, e, part);
  std::string description;
  platform::DirEntry found;
  bool exists = false;
  if (known) {
    auto list = data.descriptions.find(part.list);
    if (list != data.descriptions.end()) {
      auto d = list->second.find(e.name);
      if (d != list->second.end()) description = d->second;
    }
    exists = platform::FindNormalFile(part.path + e.name, &found);
  }
  std::string date = "00-00-00";
  std::string size = "0";
  if (exists) {
    const platform::DateTime t = platform::UnpackDateTime(found.packedTime);
    date = std::string(
        filesbbs::TrimSpacesView(filesbbs::FormatDate(t.day, t.month, t.year, config.dateFormat)));
    size = std::to_string(found.size);
  }
  lists::TildeValues values;
  lists::SetField(values, 'A', part.name);
  lists::SetField(values, 'P', part.path);
  lists::SetField(values, 'N', groupNumber);
  lists::SetField(values, 'F', e.name);
  lists::SetField(values, 'O', description);
  lists::SetField(values, 'S', size, true);
  lists::SetField(values, 'D', date);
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
  std::vector<DupeGroup> groups;
  ReportData data;
  int groupNumber = 0;
  std::int64_t count = 0;
};

void RunSearch(config::Config& config, DupeList& list, std::int64_t total, bool byFullName,
               const std::vector<std::string>& block, platform::File& out, Search& search) {
  std::vector<DupeGroup> groups;
  if (!search.done) {
    std::vector<std::string_view> names;
    names.reserve(list.entries.size());
    for (const DupeCandidate& e : list.entries) names.push_back(e.name);
    groups = FindDupeGroups(names, byFullName);
    search.data.areas = ReadAreaIndex(config);
    GatherDescriptions(config, list, groups, search.data);
    search.done = true;
  }
  std::size_t next = 0;
  const std::size_t n = list.entries.size();
  std::string progress;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    progress = kBlank78;
    progress += Percent(static_cast<std::int64_t>(i), total);
    progress += "% Checking file name: ";
    progress += platform::ConsoleSafe(list.entries[i].name);
    progress += '\r';
    platform::ConsoleWrite(progress);
    if (next >= groups.size() || groups[next].head != i) continue;
    const DupeGroup& g = groups[next++];
    ++search.groupNumber;
    WriteEntryLines(config, out, block, list.entries[g.head], search.data,
                    std::to_string(search.groupNumber));
    for (std::uint32_t m : g.members) {
      list.entries[m].flagged = true;
      ++search.count;
      WriteEntryLines(config, out, block, list.entries[m], search.data, "");
    }
  }
}

bool IsMarker(std::string_view line, std::string_view marker) {
  return filesbbs::UpperAscii(filesbbs::TrimSpacesView(line)) == marker;
}

}  // namespace

int LoadDupeCandidates(config::Config& config, DupeList& list, const std::string& areaDir,
                       const std::string& listPath, int areaIndex, int subIndex) {
  platform::ConsoleWrite(kBlank78 + "Loading files from: " + platform::ConsoleSafe(areaDir) + "\r");
  if (!CanAllocate(kFreeBeforeLoading)) {
    MemoryMessage();
    return 0;
  }
  platform::File in;
  int rc = platform::OpenRead(listPath, in);
  if (rc != 0) {
    filesbbs::ErrorLine("Can't open/create " + platform::ConsoleSafe(listPath) +
                        " ! Error: " + std::to_string(rc) + LineEnd());
    return 0;
  }
  int count = 0;
  std::string line;
  while (filesbbs::ReadTextLine(in, line)) {
    if ((!line.empty() && line[0] == ' ') || filesbbs::BeginsWithPrefix(line, config.addLongDesc))
      continue;
    std::string_view name = std::string_view(line).substr(0, line.find(' '));
    name = name.substr(0, filesbbs::kMaxText);
    if (name.empty()) continue;  // an empty name is never found
    platform::DirEntry found;
    if (!platform::FindNormalFile(areaDir + std::string(name), &found)) continue;
    if (!RoomForEntry(list, name.size())) {
      MemoryMessage();
      break;
    }
    list.entries.push_back({filesbbs::UpperAscii(name), areaIndex, subIndex, false});
    ++count;
  }
  filesbbs::CloseOrDie(in);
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
  // goes before the first one that is not smaller.
  std::vector<std::uint32_t> order(list.entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    int c = list.entries[x].name.compare(list.entries[y].name);
    return c != 0 ? c < 0 : x > y;
  });
  std::vector<DupeCandidate> sorted;
  sorted.reserve(order.size());
  for (std::uint32_t k : order) sorted.push_back(std::move(list.entries[k]));
  list.entries = std::move(sorted);
  platform::ConsoleWrite(kBlank78);
}

std::int64_t WriteDupeReport(config::Config& config, DupeList& list, std::int64_t loaded,
                             bool byFullName) {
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
    RunSearch(config, list, total, byFullName, block, out, search);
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
