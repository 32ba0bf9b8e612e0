/*
 * Turns the mailer state and the run journal into text and back, working only on bytes in memory
 * and leaving file access to the caller. Both formats share AppendStateLines for writing and
 * ParseStateLine for reading, so a change to a state line must be made in both and affects the
 * journal too. Parsing cuts the input into views on the caller's bytes, and strings are copied out
 * only when a field is stored. A damaged text leaves the result empty, not half filled.
 */
#include "maint/mailer_state.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tyd::maint {
namespace {

constexpr std::string_view kStateHead = "TYD mailer log state 1";
constexpr std::string_view kJournalHead = "TYD mailer log journal 1";

// Clamping keeps each field at its fixed width, since a minus sign or an extra digit would break
// the 14 characters ParseStamp insists on.
std::string StampText(bool has, const logs::Stamp& s) {
  if (!has) return "-";
  char buf[32];
  auto clamp = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", clamp(s.year, 0, 9999),
                clamp(s.month, 0, 99), clamp(s.day, 0, 99), clamp(s.hour, 0, 99),
                clamp(s.minute, 0, 99), clamp(s.second, 0, 99));
  return buf;
}

// For "-" only *has is written and *s keeps what it held; on failure neither is touched.
bool ParseStamp(std::string_view t, bool* has, logs::Stamp* s) {
  if (t == "-") {
    *has = false;
    return true;
  }
  // The length test makes the fixed offsets below valid. Calendar ranges are not tested, so
  // whatever StampText can write, even month 99, reads back.
  if (t.size() != 14 ||
      !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (t[at + i] - '0');
    return v;
  };
  s->year = num(0, 4);
  s->month = num(4, 2);
  s->day = num(6, 2);
  s->hour = num(8, 2);
  s->minute = num(10, 2);
  s->second = num(12, 2);
  *has = true;
  return true;
}

// Succeeds only when the whole text is one number that fits T: "12x", a leading blank and an
// overflowing value all fail.
template <typename T>
bool ParseNumber(std::string_view t, T* v) {
  if (t.empty()) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), *v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// The first `n` blank-separated words of a line, and the rest (which may
// hold blanks) as the last word.
bool SplitWords(std::string_view line, std::size_t n, std::vector<std::string_view>* words) {
  // With n = 3, "1 2 a b" gives "1", "2" and "a b". Two blanks in a row give an empty word, which
  // ParseNumber and ParseStamp then refuse.
  words->clear();
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
      if (i + 1 != n) return false;
      words->push_back(line);
      return true;
    }
    // Tested before the cut, so the last word keeps its blanks; this is why file and list names
    // stand last on their lines.
    if (i + 1 == n) {
      words->push_back(line);
      return true;
    }
    words->push_back(line.substr(0, blank));
    line.remove_prefix(blank + 1);
  }
  return true;
}

// The lines of a text; an unfinished last line (no LF) is left out when
// `wholeOnly`.
std::vector<std::string_view> Lines(std::string_view text, bool wholeOnly) {
  // The results point into `text`, which must outlive them. A final LF adds no empty line after
  // it.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      if (!wholeOnly) out.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text.remove_prefix(lf + 1);
  }
  return out;
}

// An empty token is written as "-" to keep the word count. Token and format must hold no blanks,
// or the words after them shift when read back. LOG lines must directly follow their STREAM line,
// because that order alone ties them together.
void AppendStateLines(const MailerState& state, std::string* out) {
  *out += "RUN " + (state.token.empty() ? std::string("-") : state.token) + " " +
          StampText(state.hasRun, state.run) + "\r\n";
  for (const StreamState& s : state.streams) {
    *out += "STREAM " + StampText(s.hasFloor, s.floor) + " " + s.format + " " + s.file + "\r\n";
    for (const LogFileState& l : s.logs) {
      *out += "LOG " + std::to_string(l.device) + " " + std::to_string(l.inode) + " " +
              std::to_string(l.offset) + " " + std::to_string(l.headLength) + " " +
              std::to_string(l.headHash) + " " + StampText(l.hasLast, l.last) + " " + l.name +
              "\r\n";
    }
  }
}

// One line of the state part; false when it is not one.
bool ParseStateLine(std::string_view line, MailerState* state, bool* bad) {
  // True means the keyword was known, even if the rest was malformed; that is reported through
  // *bad, so callers must look at both.
  std::vector<std::string_view> w;
  if (line.starts_with("RUN ")) {
    if (!SplitWords(line.substr(4), 2, &w) || w.size() != 2 ||
        !ParseStamp(w[1], &state->hasRun, &state->run)) {
      *bad = true;
    } else {
      state->token = w[0] == "-" ? std::string() : std::string(w[0]);
    }
    return true;
  }
  if (line.starts_with("STREAM ")) {
    StreamState s;
    if (!SplitWords(line.substr(7), 3, &w) || w.size() != 3 ||
        !ParseStamp(w[0], &s.hasFloor, &s.floor)) {
      *bad = true;
    } else {
      s.format = std::string(w[1]);
      s.file = std::string(w[2]);
      state->streams.push_back(std::move(s));
    }
    return true;
  }
  if (line.starts_with("LOG ")) {
    LogFileState l;
    // A LOG line attaches to the last stream read, so one that comes before any STREAM line is an
    // error.
    if (state->streams.empty() || !SplitWords(line.substr(4), 7, &w) || w.size() != 7 ||
        !ParseNumber(w[0], &l.device) || !ParseNumber(w[1], &l.inode) ||
        !ParseNumber(w[2], &l.offset) || !ParseNumber(w[3], &l.headLength) ||
        !ParseNumber(w[4], &l.headHash) || !ParseStamp(w[5], &l.hasLast, &l.last)) {
      *bad = true;
    } else {
      l.name = std::string(w[6]);
      state->streams.back().logs.push_back(std::move(l));
    }
    return true;
  }
  return false;
}

}  // namespace

std::uint32_t DecodeStateBytes(std::string_view bytes) {
  unsigned char b[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    b[i] = static_cast<unsigned char>(bytes[i]);
  std::uint32_t time = b[0] | (b[1] << 8);
  std::uint32_t date = b[2] | (b[3] << 8);
  return (date << 16) | time;
}

std::string EncodeStateBytes(std::uint32_t packed) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((packed >> (8 * i)) & 0xFF);
  return out;
}

// Example: 0x58210000 has date word 0x5821, giving year 1980 + 44, month 1, day 1, at 00:00:00.
logs::Stamp UnpackStamp(std::uint32_t packed) {
  std::uint32_t time = packed & 0xFFFF;
  std::uint32_t date = packed >> 16;
  logs::Stamp s;
  s.year = 1980 + static_cast<int>(date >> 9);
  s.month = static_cast<int>((date >> 5) & 0x0F);
  s.day = static_cast<int>(date & 0x1F);
  s.hour = static_cast<int>(time >> 11);
  s.minute = static_cast<int>((time >> 5) & 0x3F);
  s.second = static_cast<int>(time & 0x1F) * 2;
  return s;
}

// Years before 1980 give 0 and years after 2107 are held at 2107, the last that seven bits reach.
// The masks keep a field out of its neighbour's bits. Seconds are stored halved, so 59 comes back
// as 58.
std::uint32_t PackStamp(const platform::DateTime& t) {
  if (t.year < 1980) return 0;
  std::uint32_t date = (static_cast<std::uint32_t>(std::min(t.year - 1980, 127)) << 9) |
                       (static_cast<std::uint32_t>(t.month & 0x0F) << 5) |
                       static_cast<std::uint32_t>(t.day & 0x1F);
  std::uint32_t time = (static_cast<std::uint32_t>(t.hour & 0x1F) << 11) |
                       (static_cast<std::uint32_t>(t.minute & 0x3F) << 5) |
                       static_cast<std::uint32_t>((t.second / 2) & 0x1F);
  return (date << 16) | time;
}

bool ParseMailerState(std::string_view bytes, MailerState* state) {
  *state = MailerState{};
  // Length alone picks the form, so an empty file is also taken as the old form, with packed value
  // 0.
  if (bytes.size() <= 4) {
    state->present = true;
    state->oldForm = true;
    state->hasRun = true;
    state->run = UnpackStamp(DecodeStateBytes(bytes));
    return true;
  }
  // Unlike in the journal, a last line without LF still counts here.
  std::vector<std::string_view> lines = Lines(bytes, false);
  if (lines.empty() || lines[0] != kStateHead) return false;
  bool bad = false;
  for (std::size_t i = 1; i < lines.size() && !bad; ++i) {
    if (lines[i].empty()) continue;
    if (!ParseStateLine(lines[i], state, &bad)) bad = true;
  }
  if (bad) {
    *state = MailerState{};
    return false;
  }
  state->present = true;
  return true;
}

std::string FormatMailerState(const MailerState& state) {
  std::string out(kStateHead);
  out += "\r\n";
  AppendStateLines(state, &out);
  return out;
}

// Counts and list names come out in hash order, so equal journals may differ in text; the parser
// does not depend on that order within a layer.
std::string FormatJournalHead(const Journal& journal) {
  std::string out(kJournalHead);
  out += "\r\n";
  AppendStateLines(journal.pending, &out);
  for (const SentLayer& layer : journal.layers) {
    out += "LAYER\r\n";
    for (const auto& [name, n] : layer.sent.counts) {
      out += "SENT " + std::to_string(n) + " " + name + "\r\n";
    }
    for (const auto& [key, n] : layer.sent.byPath) {
      out += "PATH " + std::to_string(n) + " " + key + "\r\n";
    }
    for (const std::string& list : layer.done) out += "HAS " + list + "\r\n";
  }
  out += "END\r\n";
  return out;
}

bool ParseJournal(std::string_view bytes,
                  bool (*identityOf)(const std::string&, std::uint64_t*, std::uint64_t*),
                  Journal* journal) {
  *journal = Journal{};
  // A line cut off while being appended could name the wrong list, so only lines ended by LF are
  // used.
  std::vector<std::string_view> lines = Lines(bytes, true);
  if (lines.empty() || lines[0] != kJournalHead) return false;
  bool bad = false, ended = false;
  std::vector<std::string_view> w;
  // Lines after "END" apply to every layer, and by then no more layers can be added.
  auto allDone = [&](const std::string& list) {
    for (SentLayer& l : journal->layers) l.done.insert(list);
  };
  for (std::size_t i = 1; i < lines.size() && !bad; ++i) {
    std::string_view line = lines[i];
    if (!ended) {
      if (line == "END") {
        ended = true;
      } else if (line == "LAYER") {
        journal->layers.emplace_back();
      } else if (line.starts_with("SENT ") || line.starts_with("PATH ")) {
        std::int64_t n = 0;
        if (journal->layers.empty() || !SplitWords(line.substr(5), 2, &w) || w.size() != 2 ||
            !ParseNumber(w[0], &n)) {
          bad = true;
        } else {
          // Repeated names in a layer are summed: 2 and 3 for one name make 5.
          SentFileList& s = journal->layers.back().sent;
          (line[0] == 'S' ? s.counts : s.byPath)[std::string(w[1])] += n;
        }
      } else if (line.starts_with("HAS ")) {
        if (journal->layers.empty()) {
          bad = true;
        } else {
          journal->layers.back().done.insert(std::string(line.substr(4)));
        }
      } else if (!ParseStateLine(line, &journal->pending, &bad)) {
        bad = true;
      }
      continue;
    }
    // After "END" a malformed or unknown line is skipped and does not spoil the journal, as the
    // head is already complete.
    if (line.starts_with("DONE ")) {
      allDone(std::string(line.substr(5)));
    } else if (line.starts_with("DOING ")) {
      std::uint64_t dev = 0, ino = 0, haveDev = 0, haveIno = 0;
      if (SplitWords(line.substr(6), 3, &w) && w.size() == 3 && ParseNumber(w[0], &dev) &&
          ParseNumber(w[1], &ino)) {
        std::string list(w[2]);
        // A differing identity means the new list was not put in place, so the list stays open for
        // the sends.
        if (identityOf(list, &haveDev, &haveIno) && haveDev == dev && haveIno == ino) allDone(list);
      }
    }
  }
  if (bad || !ended) {
    *journal = Journal{};
    return false;
  }
  journal->pending.present = true;
  return true;
}

// Passing an earlier result as the seed continues that hash, so data can be hashed in pieces.
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (char c : bytes) {
    // The cast stops a negative char from being sign-extended into the upper bits, which would
    // make the hash depend on the platform's char.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace tyd::maint
