// The re-read of placeholder descriptions. The list is read line by line
// into a pending entry: an entry line starts one (a named entry line: a
// name before the first blank and a description after it; a nameless one:
// empty, or one to three leading blanks), continuation lines (the prefix)
// and indented lines (four blanks) add their text to its description, and
// every line is held with the entry until the next named entry is decided.
// Lines under a nameless entry stay held and go with the next named entry.
// A decided entry whose description (without a leading download counter)
// begins with the old description is dropped with its held lines; the
// others are copied. The new file scan then takes the dropped entries'
// files in again with fresh descriptions.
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
#include "platform/console.h"
#include "platform/file.h"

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
  if (!counterTemplate.empty() && !d.empty() && d[0] == counterTemplate.front()) {
    std::size_t close = d.find(counterTemplate.back());
    if (close != std::string_view::npos) d = d.substr(close + 1);
  }
  return filesbbs::TrimSpacesView(d);
}

void Decide(const config::Config& config, const std::string& areaDir, const std::string& old,
            Pending& p, Rewrite& rw) {
  std::string_view d = ComparedDescription(p.description, config.dlCounter);
  if (d.substr(0, old.size()) == old) {
    platform::SetColor(filesbbs::kColorLightRed);
    platform::ConsoleWrite("\r" + std::string(78, ' ') + "\r\rRemoving file:" + areaDir + p.name +
                           LineEnd());
    platform::SetColor(filesbbs::kColorWhite);
  } else {
    for (const std::string& line : p.lines) PutLine(rw, line);
  }
  p.lines.clear();
}

}  // namespace

int RegetDescriptions(config::Config& config, const std::string& areaDir,
                      const std::string& listPath, const std::string& oldDescription,
                      bool sortFiles, bool longDescOneLine) {
  Rewrite rw;
  // A list name with a drive and no directory ("C:FILES.BBS") gets its
  // work file in the current directory here.
  if (!filesbbs::BeginListRewrite(listPath, rw)) {
    return 0;
  }
  const std::string& prefix = config.addLongDesc;
  Pending p;
  std::string line;
  while (filesbbs::ReadListLine(rw, line)) {
    if (filesbbs::BeginsWithPrefix(line, prefix)) {
      AddToDescription(p, std::string_view(line).substr(prefix.size()));
    } else if (line.compare(0, kIndent.size(), kIndent) == 0) {
      // An indented line stays with the entry being read.
      AddToDescription(p, std::string_view(line).substr(kIndent.size()));
    } else {
      if (p.named) Decide(config, areaDir, oldDescription, p, rw);
      p.description.clear();
      p.named = !line.empty() && line[0] != ' ';
      p.name.clear();
      if (p.named) {
        std::size_t space = line.find(' ');
        p.name = line.substr(0, space);
        if (space != std::string::npos) {
          AddToDescription(p, filesbbs::TrimSpacesView(std::string_view(line).substr(space + 1)));
        }
      }
    }
    p.lines.push_back(rw.raw);
  }
  if (p.named) Decide(config, areaDir, oldDescription, p, rw);
  // Lines after the last named entry have no entry of their own: kept.
  for (const std::string& held : p.lines) PutLine(rw, held);

  // When the replacement fails the work file goes and the list keeps its old
  // content whole; the scan then finds nothing to take in again.
  filesbbs::FinishListRewrite(rw);
  return intake::ScanNewFiles(config, areaDir, listPath, sortFiles, longDescOneLine);
}

}  // namespace tyd::maint
