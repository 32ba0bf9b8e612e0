// The re-read of placeholder descriptions. The list is read line by line
// into a pending entry: an entry line starts one (a named entry line: a
// name before the first blank and a description after it; a nameless one:
// empty, or one to three leading blanks), continuation lines (the prefix)
// and indented lines (four blanks) add their text to its description, and
// every line is held with the entry until the next named entry is decided.
// Lines under a nameless entry stay held and go with the next named entry.
//
// A decided entry whose description (without a leading download counter)
// begins with the old description is re-described in place when its file
// is there: the lines held before it, its name line up to the description
// (the counter field as it stood) and its indented lines stay; the
// description text and the continuation lines (and an indented line that
// begins the description) are replaced by the file's fresh description. When its file is gone the
// entry is dropped with its held lines. Files of the area that the list does not name are taken in
// as by the new file scan. All of it is one rewrite of the list: a first pass decides, a second one
// writes.
#include "maint/reget.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "intake/new_file_scan.h"
#include "maint/offline_guard.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::maint {

namespace {

constexpr std::size_t kMaxPendingDescription = 3071;
constexpr std::string_view kIndent = "    ";

std::string LineEnd() { return std::string(filesbbs::kConsoleLineEnd); }

struct Pending {
  bool named = false;
  std::string name;
  std::string description;
  std::vector<std::string> lines;  // the entry buffer
  std::size_t nameLine = 0;        // index of the named entry line in lines
};

void AddToDescription(Pending& p, std::string_view text) {
  std::size_t room =
      kMaxPendingDescription - std::min(kMaxPendingDescription, p.description.size());
  p.description.append(text.substr(0, room));
}

using Rewrite = filesbbs::ListRewrite;
using filesbbs::PutLine;

// The description as compared: a leading download counter (up to and
// including the first occurrence of the template's last character) dropped
// when the description begins with the template's first character, then
// blanks removed at both ends.
std::string_view ComparedDescription(std::string_view d, const std::string& counterTemplate) {
  const std::size_t close = filesbbs::CounterFieldClose(d, counterTemplate);
  if (close != std::string_view::npos) d = d.substr(close + 1);
  return filesbbs::TrimSpacesView(d);
}

// Where the description text of a named entry line begins: after the name,
// the blanks, a leading download counter (as compared) and the blanks after
// it. The line's size when the name line holds no description text.
std::size_t DescriptionStart(std::string_view line, const std::string& counterTemplate) {
  std::size_t at = line.find(' ');
  if (at == std::string_view::npos) return line.size();
  auto skipBlanks = [&](std::size_t from) {
    std::size_t b = line.find_first_not_of(' ', from);
    return b == std::string_view::npos ? line.size() : b;
  };
  at = skipBlanks(at);
  const std::size_t close = filesbbs::CounterFieldClose(line.substr(at), counterTemplate);
  if (close != std::string_view::npos) at = skipBlanks(at + close + 1);
  return at;
}

// Reads the list from its start into pending entries: onEntry(pending) for
// every named entry, in order, then onTail(lines) for the lines after the
// last one.
template <typename OnEntry, typename OnTail>
void ReadEntries(Rewrite& rw, const std::string& prefix, OnEntry onEntry, OnTail onTail) {
  int rc = platform::Seek(rw.list, 0);
  if (rc != 0) filesbbs::AbandonListRewrite(rw, rc);
  Pending p;
  std::string line;
  while (filesbbs::ReadListLine(rw, line)) {
    if (filesbbs::BeginsWithPrefix(line, prefix)) {
      AddToDescription(p, std::string_view(line).substr(prefix.size()));
    } else if (line.compare(0, kIndent.size(), kIndent) == 0) {
      // An indented line stays with the entry being read.
      AddToDescription(p, std::string_view(line).substr(kIndent.size()));
    } else {
      if (p.named) {
        onEntry(p);
        p.lines.clear();
      }
      p.description.clear();
      p.named = !line.empty() && line[0] != ' ';
      p.name.clear();
      if (p.named) {
        std::size_t space = line.find(' ');
        p.name = line.substr(0, space);
        p.nameLine = p.lines.size();
        if (space != std::string::npos) {
          AddToDescription(p, filesbbs::TrimSpacesView(std::string_view(line).substr(space + 1)));
        }
      }
    }
    // Held whole: a line longer than the block is written back unchanged.
    p.lines.push_back(rw.raw);
  }
  if (p.named) {
    onEntry(p);
    p.lines.clear();
  }
  // Lines after the last named entry have no entry of their own: kept.
  onTail(p.lines);
}

enum class Verdict : unsigned char { kKeep, kRedescribe, kRemove };

bool IsScanFileLine(std::string_view line, const config::Config& config) {
  return filesbbs::ClassifyLine(line, config.addLongDesc, filesbbs::ClassifyRule::kScan) ==
         filesbbs::LineClass::kFileLine;
}

// Writes the list's lines to the work file; with insert in name order, the
// new entries of files never listed go before the first file line whose
// name sorts after them, as the new file scan places them.
struct Output {
  const config::Config& config;
  const intake::IntakeRun& run;
  const std::string& areaDir;
  Rewrite& rw;
  const std::vector<intake::NewName>& fresh;
  bool insertInNameOrder;
  bool oneLine;
  std::size_t next = 0;
  int added = 0;

  void NewEntry(const std::string& name) {
    bool ended = false;
    std::string head = intake::NewEntryHead(config, name, &ended);
    const std::string text =
        head + intake::NewDescription(config, run, areaDir, name, head.size(), ended, oneLine);
    filesbbs::PutText(rw, text);
    filesbbs::DeferLogLine(rw, "New entry added to " + rw.listPath + " (area " + areaDir + "):");
    filesbbs::DeferLogLines(rw, filesbbs::kLogLineCame, text);
    ++added;
  }
  void Before(std::string_view line) {
    if (!insertInNameOrder || next >= fresh.size() || !IsScanFileLine(line, config)) return;
    const std::string key = intake::ListedName(line);
    while (next < fresh.size() && fresh[next].upper < key) NewEntry(fresh[next++].name);
  }
  void Line(std::string_view line) {
    Before(line);
    PutLine(rw, line);
  }
  void Rest() {
    while (next < fresh.size()) NewEntry(fresh[next++].name);
  }
};

std::string WithSeparator(const std::string& dir) {
  if (dir.empty() || platform::IsSeparator(dir.back())) return dir;
  return dir + "\\";
}

// One pass of the rewrite: the verdicts, then the new list into the work
// file. Returns the entries re-described and added, or -1 when the list is
// to stay as it is (the guard keeps it, or there is nothing to change); the
// rewrite is then given up. The names of the entries removed go into
// *removedNames, to be shown once the new list has replaced the old one.
int RegetPass(const config::Config& config, const intake::IntakeRun& run, const std::string& dir,
              const std::string& listPath, const std::string& oldDescription, bool sortFiles,
              bool longDescOneLine, const GuardedArea& guarded, Rewrite& rw,
              std::vector<std::string>* removedNames) {
  const std::string& prefix = config.addLongDesc;
  removedNames->clear();

  // First reading: the verdict on every entry, and the names the list keeps.
  std::vector<Verdict> verdicts;
  std::vector<std::string> listed;
  long long removed = 0;
  long long redescribed = 0;
  auto keepNames = [&](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      if (IsScanFileLine(l, config)) listed.push_back(intake::ListedName(l));
    }
  };
  ReadEntries(
      rw, prefix,
      [&](const Pending& p) {
        Verdict v = Verdict::kKeep;
        std::string_view d = ComparedDescription(p.description, config.dlCounter);
        if (d.substr(0, oldDescription.size()) == oldDescription) {
          platform::DirEntry found;
          v = platform::FindNormalFile(dir + p.name, &found) ? Verdict::kRedescribe
                                                             : Verdict::kRemove;
        }
        verdicts.push_back(v);
        if (v == Verdict::kRemove) {
          ++removed;
        } else {
          if (v == Verdict::kRedescribe) ++redescribed;
          keepNames(p.lines);
        }
      },
      keepNames);
  if (!RemovalWithinGuard(config, *run.log, guarded, removed,
                          static_cast<long long>(verdicts.size()))) {
    filesbbs::CancelListRewrite(rw);
    return -1;
  }
  const std::vector<intake::NewName> fresh =
      intake::UnlistedFiles(config, run.board, dir, listPath, listed);
  listed.clear();
  if (removed == 0 && redescribed == 0 && fresh.empty()) {
    // Nothing to change: the list is left as it is, byte for byte.
    filesbbs::CancelListRewrite(rw);
    return -1;
  }

  // Second reading: the new list.
  Output out{config, run, dir, rw, fresh, sortFiles, longDescOneLine};
  std::size_t index = 0;
  ReadEntries(
      rw, prefix,
      [&](const Pending& p) {
        // An entry the first reading did not see is kept.
        const Verdict v = index < verdicts.size() ? verdicts[index++] : Verdict::kKeep;
        if (v == Verdict::kKeep) {
          for (const std::string& l : p.lines) out.Line(l);
          return;
        }
        if (v == Verdict::kRemove) {
          removedNames->push_back(p.name);
          std::string gone;
          for (const std::string& l : p.lines) gone += l + "\r\n";
          filesbbs::DeferLogLine(rw,
                                 "Offline entry removed from " + listPath + " (area " + dir + "):");
          filesbbs::DeferLogLines(rw, filesbbs::kLogLineGone, gone);
          return;
        }
        for (std::size_t i = 0; i < p.nameLine; ++i) out.Line(p.lines[i]);
        const std::string& nameLine = p.lines[p.nameLine];
        out.Before(nameLine);
        const std::size_t start = DescriptionStart(nameLine, config.dlCounter);
        const bool ended = start >= nameLine.size();
        std::string came = ended ? nameLine + "\r\n" : nameLine.substr(0, start);
        came += intake::NewDescription(config, run, dir, p.name, ended ? 0 : start, ended,
                                       longDescOneLine);
        filesbbs::PutText(rw, came);
        std::string gone = nameLine + "\r\n";
        ++out.added;
        // Indented lines are the list keeper's own and stay below the entry,
        // except an indented line that begins the description (nothing but
        // blanks on the name line and the continuation lines above it): it
        // held the old text and is replaced with the rest.
        bool textSeen = !ended;
        for (std::size_t i = p.nameLine + 1; i < p.lines.size(); ++i) {
          const std::string& l = p.lines[i];
          if (filesbbs::BeginsWithPrefix(l, prefix)) {
            textSeen = textSeen ||
                       !filesbbs::TrimSpacesView(std::string_view(l).substr(prefix.size())).empty();
            gone += l + "\r\n";
            continue;
          }
          if (!textSeen && !filesbbs::TrimSpacesView(l).empty()) {
            textSeen = true;
            gone += l + "\r\n";
            continue;
          }
          out.Line(l);
        }
        filesbbs::DeferLogLine(rw, "Entry described anew in " + listPath + " (area " + dir + "):");
        filesbbs::DeferLogLines(rw, filesbbs::kLogLineGone, gone);
        filesbbs::DeferLogLines(rw, filesbbs::kLogLineCame, came);
      },
      [&](const std::vector<std::string>& tail) {
        for (const std::string& l : tail) out.Line(l);
      });
  out.Rest();
  return out.added;
}

}  // namespace

int RegetDescriptions(const config::Config& config, const intake::IntakeRun& run,
                      const std::string& areaDir, const std::string& listPath,
                      const std::string& oldDescription, bool sortFiles, bool longDescOneLine,
                      const std::string& areaName) {
  const std::string dir = WithSeparator(areaDir);
  const GuardedArea guarded{areaName, dir, listPath};
  if (!AreaDirectoryReadable(*run.log, guarded)) return 0;
  Rewrite rw;
  // A list name with a drive and no directory ("C:FILES.BBS") gets its
  // work file in the current directory here.
  if (!filesbbs::BeginListRewrite(listPath, rw)) return 0;
  std::vector<std::string> removedNames;
  for (;;) {
    const int added = RegetPass(config, run, dir, listPath, oldDescription, sortFiles,
                                longDescOneLine, guarded, rw, &removedNames);
    if (added < 0) return 0;
    // A list another program changed meanwhile is read and decided anew.
    const int rc = filesbbs::FinishListPass(rw, rw.pass < filesbbs::kMaxRewritePasses);
    if (rc == filesbbs::kRewriteAgain) continue;
    if (rc != 0) return 0;
    // Shown only for a list that was replaced, once each.
    for (const std::string& name : removedNames) {
      platform::SetColor(filesbbs::kColorLightRed);
      platform::ConsoleWrite("\r" + std::string(78, ' ') +
                             "\r\rRemoving file:" + platform::ConsoleSafe(dir + name) + LineEnd());
      platform::SetColor(filesbbs::kColorWhite);
    }
    return added;
  }
}

}  // namespace tyd::maint
