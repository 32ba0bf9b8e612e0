// FILES.BBS line grammar.
//
// A file line holds the file name up to the first blank, then the
// description. A name shorter than 12 characters is followed by blanks up to
// column 13, so the description of a short name starts in column 14; the
// reader skips those columns whatever they hold (never past the end of the
// line). The description may open with a download counter field framed by
// the first and last characters of the counter template DLCOUNTER, for
// example "[05]" for the template "[00]". Lines that begin with the
// continuation prefix ADDLONGDESC carry the rest of the description of the
// file line above them; empty lines and lines that begin with a blank are
// kept as they stand.
#include "filesbbs/entry.h"

#include <cstdint>

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::filesbbs {
namespace {

// The date text of a file: the files of a list share few days, so the text
// of the last day formatted is kept.
const std::string& DateTextOf(const platform::DateTime& t, const std::string& format) {
  struct LastDate {
    int day = -1, month = -1, year = -1;
    std::string format;
    std::string text;
  };
  thread_local LastDate last;
  if (t.day != last.day || t.month != last.month || t.year != last.year || format != last.format) {
    last.day = t.day;
    last.month = t.month;
    last.year = t.year;
    last.format = format;
    last.text = Cut255(FormatDate(t.day, t.month, t.year, format));
  }
  return last.text;
}

constexpr std::size_t kNameColumns = 12;

// A signed decimal 16-bit number, leading blanks allowed, nothing after the
// digits. False for anything else, out-of-range values included.
bool ParseSigned16(std::string_view s, int* value) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  const std::optional<int> n = ParseDecimalIn(s, -32768, 32767);
  if (n) *value = *n;
  return n.has_value();
}

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && line.substr(0, prefix.size()) == prefix;
}

void AppendCapped(std::string& s, std::string_view more) {
  if (s.size() >= kMaxDescription) return;
  std::size_t room = kMaxDescription - s.size();
  s.append(more.substr(0, room));
}

// Builds the entry of a file line: name, description, counter, and what the
// area directory says about the file.
void StartEntry(EntryReader& r, std::string_view line, FileEntry& e) {
  const EntrySettings& cfg = r.settings;
  ParsedFileLine parsed = ParseFileLine(line);
  e = FileEntry();
  std::string_view desc = line.substr(parsed.descStart);
  CounterField counter;
  if (!cfg.dlCounter.empty())
    counter = ParseCounterField(desc, cfg.dlCounter, CounterTest::kStrict);
  if (counter.present) {
    e.counterText = Cut255(counter.fieldText);
    e.downloads = counter.hasValue ? counter.value : -1;
    e.description.assign(counter.rest.substr(0, kMaxDescription));
  } else {
    e.description.assign(desc.substr(0, kMaxDescription));
  }

  platform::DirEntry found;
  if (!platform::FindNormalFile(r.areaDir + parsed.name, &found)) {
    e.offline = true;
    e.dateText = cfg.fileNotFound;
    e.size = SizeTally();
    e.isNew = false;
    ErrorLineConsoleOnly("File not found: " + platform::ConsoleSafe(r.areaDir + parsed.name) +
                         std::string(kConsoleLineEnd));
  } else {
    platform::DateTime t = platform::UnpackDateTime(found.packedTime);
    e.dateText = DateTextOf(t, cfg.dateFormat);
    e.size = TallyFromBytes(found.size);
    e.isNew = IsNewFile(cfg.newFiles, found);
    e.packedTime = found.packedTime;
    e.diskName = std::move(found.name);
  }

  std::string name = Cut255(parsed.name);
  if (cfg.nameCase == NameCase::kUpper) {
    name = UpperAscii(name);
  } else if (cfg.nameCase == NameCase::kLower) {
    name = LowerAscii(name);
  }
  e.name = std::move(name);
}

}  // namespace

bool IsNewFile(const NewFileRule& rule, const platform::DirEntry& found) {
  std::uint32_t packed = rule.byArrival ? found.arrivalTime : found.packedTime;
  platform::DateTime t = platform::UnpackDateTime(packed);
  return DaysOld(t.day, t.month, t.year) <= rule.days;
}

bool BeginsWithPrefix(std::string_view line, std::string_view prefix) {
  return !prefix.empty() && line.substr(0, prefix.size()) == prefix;
}

LineClass ClassifyLine(std::string_view line, std::string_view prefix, ClassifyRule rule) {
  if (rule == ClassifyRule::kScan) {
    if (line.empty()) return LineClass::kPassThrough;
    if (!prefix.empty() && line[0] == prefix[0]) return LineClass::kContinuation;
    if (line[0] == ' ') return LineClass::kPassThrough;
    return LineClass::kFileLine;
  }
  if (!prefix.empty() && StartsWith(line, prefix)) return LineClass::kContinuation;
  if (line.empty() || line[0] == ' ') return LineClass::kPassThrough;
  return LineClass::kFileLine;
}

ParsedFileLine ParseFileLine(std::string_view line) {
  ParsedFileLine p;
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    p.name = std::string(TrimSpacesView(line));
    p.descStart = line.size();
    return p;
  }
  p.name = std::string(TrimSpacesView(line.substr(0, space)));
  // A short name is padded with blanks up to column 14; only those blanks
  // are skipped, so a description that a foreign tool wrote after a single
  // blank is kept whole.
  std::size_t start = space + 1;
  std::size_t column14 = space < kNameColumns ? start + (kNameColumns - space) : start;
  while (start < column14 && start < line.size() && line[start] == ' ') ++start;
  p.descStart = start;
  return p;
}

std::size_t CounterFieldClose(std::string_view text, std::string_view counterTemplate,
                              std::size_t searchFrom) {
  if (counterTemplate.empty() || text.empty() || text[0] != counterTemplate.front()) {
    return std::string_view::npos;
  }
  return text.find(counterTemplate.back(), searchFrom);
}

CounterField ParseCounterField(std::string_view description, std::string_view counterTemplate,
                               CounterTest test) {
  CounterField c;
  if (test == CounterTest::kStrict) {
    const std::size_t n = counterTemplate.size();
    std::size_t close = CounterFieldClose(description, counterTemplate);
    if (close == std::string_view::npos || close + 1 != n) return c;
    c.present = true;
    c.fieldText = std::string(description.substr(0, n));
    if (n >= 2) c.hasValue = ParseSigned16(description.substr(1, n - 2), &c.value);
    if (!c.hasValue) c.value = -1;
    c.rest = n + 1 < description.size() ? std::string(description.substr(n + 1)) : std::string();
    return c;
  }
  std::string_view d = TrimSpacesView(description);
  std::size_t close = CounterFieldClose(d, counterTemplate);
  if (close == std::string_view::npos) return c;
  c.present = true;
  c.fieldText = std::string(d.substr(0, close + 1));
  if (close >= 1) c.hasValue = ParseSigned16(d.substr(1, close - 1), &c.value);
  if (!c.hasValue) c.value = -1;
  c.rest = std::string(d.substr(close + 1));
  return c;
}

std::string FormatCounterField(std::string_view counterTemplate, long long value) {
  if (counterTemplate.empty()) return {};
  std::string digits = std::to_string(value);
  const long long minDigits = static_cast<long long>(counterTemplate.size()) - 2;
  if (static_cast<long long>(digits.size()) < minDigits) {
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  std::string out;
  out.reserve(digits.size() + 2);
  out.push_back(counterTemplate.front());
  out += digits;
  out.push_back(counterTemplate.back());
  return out;
}

std::string FormatNameField(std::string_view name) {
  std::string out(name);
  if (out.size() <= kNameColumns) {
    out.resize(kNameColumns + 1, ' ');
  } else {
    out.push_back(' ');
  }
  return out;
}

void OpenEntryReader(EntryReader& r, const EntrySettings& settings, const std::string& areaDir,
                     platform::File& list) {
  r.settings = settings;
  r.areaDir = areaDir;
  if (!r.areaDir.empty() && !platform::IsSeparator(r.areaDir.back())) r.areaDir.push_back('\\');
  r.list = &list;
  r.hasPending = false;
  r.pending = FileEntry();
  r.atEnd = false;
  r.lineBuffer.clear();
}

bool NextEntryItem(EntryReader& r, EntryItem& item) {
  const std::string& prefix = r.settings.addLongDesc;
  for (;;) {
    if (r.atEnd || !ReadTextLine(*r.list, r.lineBuffer)) {
      r.atEnd = true;
      if (!r.hasPending) return false;
      item.kind = EntryItem::kEntry;
      item.line.clear();
      item.pendingIsNew = false;
      item.entry = std::move(r.pending);
      r.pending = FileEntry();
      r.hasPending = false;
      return true;
    }
    const std::string& line = r.lineBuffer;
    switch (ClassifyLine(line, prefix, ClassifyRule::kBuild)) {
      case LineClass::kContinuation:
        if (r.hasPending) {
          std::string& d = r.pending.description;
          if (!d.empty()) AppendCapped(d, "\r\n");
          AppendCapped(d, std::string_view(line).substr(prefix.size()));
        }
        continue;
      case LineClass::kPassThrough:
        item.kind = EntryItem::kPassThrough;
        item.line = line;
        item.pendingIsNew = r.hasPending && r.pending.isNew;
        return true;
      case LineClass::kFileLine:
        if (r.hasPending) {
          item.kind = EntryItem::kEntry;
          item.line.clear();
          item.pendingIsNew = false;
          item.entry = std::move(r.pending);
          StartEntry(r, line, r.pending);
          return true;
        }
        StartEntry(r, line, r.pending);
        r.hasPending = true;
        continue;
    }
  }
}

}  // namespace tyd::filesbbs
