// The editing commands share one frame: the list is read line by line, the
// lines kept or changed go to a work file beside the list ("FILES.$$$" in
// the list's own directory, so that putting it in place is a rename within
// one file system), and the finished work file replaces the list. The list
// itself is never deleted or truncated: until the replacement it holds its
// old content, afterwards the new one.
//
// A file line is a line that is not empty, does not begin with a blank and
// does not begin with the whole continuation prefix. An entry is a file line
// with the lines below it up to the next line that ends the entry.
#include "maint/editing.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "maint/offline_guard.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::maint {
namespace {

using filesbbs::ClassifyLine;
using filesbbs::ClassifyRule;
using filesbbs::LineClass;

constexpr int kDeleteLineWidth = 79;

using Rewrite = filesbbs::ListRewrite;
using filesbbs::CopyListLine;
using filesbbs::PutLine;

std::string WithSeparator(const std::string& dir) {
  if (dir.empty() || platform::IsSeparator(dir.back())) return dir;
  return dir + "\\";
}

bool ReadLine(Rewrite& rw, std::string& line) { return filesbbs::ReadListLine(rw, line); }

// A line that the block reader sees otherwise than it stands in the list
// (longer than the block, or holding a zero byte) is never rebuilt or
// dropped for what it looks like: it is copied whole.
bool IsIrregular(const Rewrite& rw, const std::string& line) { return line != rw.raw; }

bool IsFileLine(std::string_view line, const std::string& prefix) {
  return ClassifyLine(line, prefix, ClassifyRule::kRewrite) == LineClass::kFileLine;
}

// Lines that go with the entry above them when it is dropped.
bool BelongsToEntry(std::string_view line, const std::string& prefix) {
  if (line.empty()) return false;
  return line[0] == ' ' ||
         ClassifyLine(line, prefix, ClassifyRule::kRewrite) == LineClass::kContinuation;
}

std::string_view NameOf(std::string_view line) {
  std::size_t space = line.find(' ');
  return space == std::string_view::npos ? line : line.substr(0, space);
}

// Shown once the list without the entry has replaced the old one.
void ReportDeleted(Rewrite& rw, const std::string& areaDir, std::string_view name) {
  std::string text = "Delete file: " + platform::ConsoleSafe(areaDir + std::string(name));
  if (text.size() < kDeleteLineWidth) text.resize(kDeleteLineWidth, ' ');
  text += filesbbs::kConsoleLineEnd;
  filesbbs::DeferErrorLine(rw, text);
}

// The offline guard of -D: the area it names and the run log its refusals
// go into.
struct Guard {
  const std::string& areaName;
  platform::File& log;
};

// The frame of -D and -DF: an entry whose file line `drop` accepts goes,
// with its continuation and indented lines; everything else is copied.
// With a guard (-D) the area's directory must be readable and the share of
// entries removed within OFFLINEGUARD, else the list stays as it was and
// no removal is shown.
// Each entry removed goes into the run log whole, under a line that names
// the list, the area and `why`, so that the log can give it back.
template <typename DropTest>
int DeleteEntries(const config::Config& config, const std::string& areaDir,
                  const std::string& listPath, DropTest drop, std::string_view why,
                  const Guard* guard = nullptr) {
  const std::string dir = WithSeparator(areaDir);
  const GuardedArea area{guard ? guard->areaName : "", dir, listPath};
  if (guard && !AreaDirectoryReadable(guard->log, area)) return 0;
  const std::string& prefix = config.addLongDesc;
  Rewrite rw;
  if (!filesbbs::BeginListRewrite(listPath, rw)) return 0;
  for (;;) {
    int count = 0;
    long long entries = 0;
    std::string line;
    bool have = ReadLine(rw, line);
    while (have) {
      if (!IsFileLine(line, prefix)) {
        CopyListLine(rw);
        have = ReadLine(rw, line);
        continue;
      }
      ++entries;
      std::string_view name = NameOf(line);
      if (!drop(dir, name)) {
        CopyListLine(rw);
        have = ReadLine(rw, line);
        continue;
      }
      ReportDeleted(rw, dir, name);
      ++count;
      std::string gone = rw.raw + "\r\n";
      for (;;) {
        have = ReadLine(rw, line);
        if (!have || !BelongsToEntry(line, prefix)) break;
        gone += rw.raw;
        gone += "\r\n";
      }
      filesbbs::DeferLogLine(
          rw, std::string(why) + " removed from " + listPath + " (area " + dir + "):");
      filesbbs::DeferLogLines(rw, filesbbs::kLogLineGone, gone);
    }
    if (guard && !RemovalWithinGuard(config, guard->log, area, count, entries)) {
      filesbbs::CancelListRewrite(rw);
      return 0;
    }
    const int rc = filesbbs::FinishListPass(rw, rw.pass < filesbbs::kMaxRewritePasses);
    if (rc == filesbbs::kRewriteAgain) continue;
    return rc == 0 ? count : 0;
  }
}

// One entry of the sort: its upper-cased name in the key store and its
// lines, as they will be written, in the text store.
struct SortEntry {
  std::uint64_t textBegin = 0;
  std::uint64_t textEnd = 0;
  std::uint64_t keyBegin = 0;
  std::uint32_t keyLen = 0;
  std::uint64_t firstLine = 0;  // its first line in the list, from 0
  std::uint64_t lines = 0;
};

// For a preview: the entries that keep their order relative to each other
// (the longest run of the sorted entries increasing in their old order)
// stand unchanged, with the lines above the first entry; the others moved.
void KeepUnmoved(Rewrite& rw, const std::vector<SortEntry>& sorted, std::uint64_t headLines) {
  if (rw.kept.empty()) return;  // no preview: nothing to mark
  for (std::uint64_t i = 0; i < headLines; ++i) filesbbs::KeepLine(rw, i);
  std::vector<std::size_t> tails;  // per run length, the entry ending the best run
  std::vector<std::size_t> before(sorted.size(), static_cast<std::size_t>(-1));
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    auto pos = std::lower_bound(tails.begin(), tails.end(), i, [&](std::size_t t, std::size_t k) {
      return sorted[t].firstLine < sorted[k].firstLine;
    });
    if (pos != tails.begin()) before[i] = *(pos - 1);
    if (pos == tails.end()) {
      tails.push_back(i);
    } else {
      *pos = i;
    }
  }
  if (tails.empty()) return;
  for (std::size_t i = tails.back(); i != static_cast<std::size_t>(-1); i = before[i]) {
    for (std::uint64_t l = 0; l < sorted[i].lines; ++l) {
      filesbbs::KeepLine(rw, sorted[i].firstLine + l);
    }
  }
}

}  // namespace

int DeleteOfflineEntries(const config::Config& config, platform::File& log,
                         const std::string& areaDir, const std::string& listPath,
                         const std::string& areaName) {
  const Guard guard{areaName, log};
  return DeleteEntries(
      config, areaDir, listPath,
      [](const std::string& dir, std::string_view name) {
        platform::DirEntry found;
        return !platform::FindNormalFile(dir + std::string(name), &found);
      },
      "Offline entry", &guard);
}

int DeleteEntriesByMask(const config::Config& config, const std::string& areaDir,
                        const std::string& listPath, const std::string& mask) {
  return DeleteEntries(
      config, areaDir, listPath,
      [&mask](const std::string&, std::string_view name) {
        return filesbbs::MatchListMask(filesbbs::TrimSpacesView(name), mask);
      },
      "Entry matching " + mask);
}

int AddOrDeleteCounters(const config::Config& config, const std::string& areaDir,
                        const std::string& listPath, bool add) {
  (void)areaDir;  // the counters live in the list alone
  const std::string& prefix = config.addLongDesc;
  const std::string& tmpl = config.dlCounter;
  int count = 0;
  const int rc = filesbbs::RewriteList(listPath, [&](Rewrite& rw) {
    count = 0;
    std::string line;
    while (ReadLine(rw, line)) {
      if (tmpl.empty() || !IsFileLine(line, prefix) || IsIrregular(rw, line)) {
        CopyListLine(rw);
        continue;
      }
      std::string_view text = line;
      std::size_t space = text.find(' ');
      std::string_view name = space == std::string_view::npos ? text : text.substr(0, space);
      std::string_view desc = space == std::string_view::npos
                                  ? std::string_view()
                                  : filesbbs::TrimSpacesView(text.substr(space + 1));
      filesbbs::CounterField field =
          filesbbs::ParseCounterField(desc, tmpl, filesbbs::CounterTest::kLoose);
      if (add == field.present) {
        CopyListLine(rw);
        continue;
      }
      std::string out = filesbbs::FormatNameField(name);
      if (add) {
        out += tmpl;
        out += ' ';
        out += desc;
      } else {
        out += field.rest;
      }
      PutLine(rw, out);
      ++count;
    }
    if (count > 0) {
      filesbbs::DeferLogLine(rw,
                             std::string(add ? "DLCounter added to " : "DLCounter removed from ") +
                                 std::to_string(count) + " entries of " + listPath);
    }
  });
  return rc == 0 ? count : 0;
}

int SortFilesBbs(const config::Config& config, const std::string& areaDir,
                 const std::string& listPath) {
  (void)areaDir;  // the sort looks at the list alone
  const std::string& prefix = config.addLongDesc;
  filesbbs::RewriteList(listPath, [&](Rewrite& rw) {
    // One pass over the list: every line goes into the text store as it will
    // be written (with CR LF); each file line opens an entry that runs up to
    // the next file line. Lines above the first file line stay on top.
    std::string text;
    std::string keys;
    std::vector<SortEntry> entries;
    std::int64_t size = 0;
    if (platform::Size(rw.list, &size) == 0 && size > 0) {
      text.reserve(static_cast<std::size_t>(size) + static_cast<std::size_t>(size / 16) + 64);
    }
    std::string line;
    std::uint64_t lineNo = 0;
    while (ReadLine(rw, line)) {
      if (IsFileLine(line, prefix)) {
        if (!entries.empty()) {
          entries.back().textEnd = text.size();
          entries.back().lines = lineNo - entries.back().firstLine;
        }
        SortEntry e;
        e.firstLine = lineNo;
        e.textBegin = text.size();
        e.keyBegin = keys.size();
        std::string_view name = NameOf(line);
        e.keyLen = static_cast<std::uint32_t>(name.size());
        for (char c : name) keys.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
        entries.push_back(e);
      }
      text += rw.raw;
      text += "\r\n";
      ++lineNo;
    }
    if (!entries.empty()) {
      entries.back().textEnd = text.size();
      entries.back().lines = lineNo - entries.back().firstLine;
    }
    const std::uint64_t headLines = entries.empty() ? lineNo : entries.front().firstLine;
    const std::size_t headEnd = entries.empty() ? text.size() : entries.front().textBegin;

    // Equal names keep their order in the list.
    std::stable_sort(entries.begin(), entries.end(),
                     [&keys](const SortEntry& a, const SortEntry& b) {
                       std::string_view ka(keys.data() + a.keyBegin, a.keyLen);
                       std::string_view kb(keys.data() + b.keyBegin, b.keyLen);
                       return ka < kb;
                     });

    std::string_view all = text;
    filesbbs::PutText(rw, all.substr(0, headEnd));
    for (const SortEntry& e : entries)
      filesbbs::PutText(rw, all.substr(e.textBegin, e.textEnd - e.textBegin));
    KeepUnmoved(rw, entries, headLines);
    // Logged only when the order changed (a list already in order stays).
    filesbbs::DeferLogLine(
        rw, "Sorted " + listPath + " (" + std::to_string(entries.size()) + " entries)");
  });
  return 0;
}

int DeleteBlankLines(const config::Config& config, const std::string& listPath) {
  (void)config;
  filesbbs::RewriteList(listPath, [&](Rewrite& rw) {
    std::string line;
    long long dropped = 0;
    while (ReadLine(rw, line)) {
      if (line.find_first_not_of(' ') == std::string::npos && !IsIrregular(rw, line)) {
        ++dropped;
        continue;
      }
      CopyListLine(rw);
    }
    if (dropped > 0) {
      filesbbs::DeferLogLine(
          rw, "Empty lines removed from " + listPath + ": " + std::to_string(dropped));
    }
  });
  return 0;
}

}  // namespace tyd::maint
