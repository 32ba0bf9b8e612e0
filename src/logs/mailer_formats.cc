/*
 * Recognizes completed file sends in log lines of seven formats, one reader per format, and holds
 * the helpers for request paths and user agent patterns. FindMailerFormat gives the table row that
 * carries a format's reader. A reader tests length and fixed separators first, then the date
 * fields and the words that mark a send, and writes *out only after the last check, so a refused
 * line leaves *out as it was. The target and agent are views into the caller's line, which must
 * outlive them. Nothing is remembered between lines.
 */
#include "logs/mailer_formats.h"

#include <cstring>
#include <tuple>

namespace tyd::logs {
namespace {

// Only a to z change, whatever the locale; bytes above 127 pass through untouched.
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Two characters at `at`: two digits, or a blank and a digit.
bool Field2(std::string_view s, std::size_t at, int* v) {
  if (at + 2 > s.size()) return false;
  const char a = s[at], b = s[at + 1];
  if (!IsDigit(b)) return false;
  if (a == ' ') {
    *v = b - '0';
  } else if (IsDigit(a)) {
    *v = (a - '0') * 10 + (b - '0');
  } else {
    return false;
  }
  return true;
}

// Exactly n digits, with no leading blank allowed, unlike Field2. *v is set only on success, and
// the calls here ask for 2 or 4 digits, far within the range of int.
bool Digits(std::string_view s, std::size_t at, std::size_t n, int* v) {
  if (at + n > s.size()) return false;
  int r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsDigit(s[at + i])) return false;
    r = r * 10 + (s[at + i] - '0');
  }
  *v = r;
  return true;
}

// An English month name of three letters, any case: 1..12, 0 for none.
int MonthAt(std::string_view s, std::size_t at) {
  static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  if (at + 3 > s.size()) return 0;
  const char m[3] = {Upper(s[at]), Upper(s[at + 1]), Upper(s[at + 2])};
  // Comparing only at multiples of three keeps a run across two names, such as ANF, from matching.
  // DEC sits at offset 33, so i is 11 and the result 12.
  for (int i = 0; i < 12; ++i) {
    if (kMonths.compare(static_cast<std::size_t>(i) * 3, 3, m, 3) == 0) return i + 1;
  }
  return 0;
}

// HH:MM:SS at `at`.
bool TimeAt(std::string_view s, std::size_t at, Stamp* st) {
  // The length test must come first, since the separators are then read by index. A failure can
  // leave some fields already written, which is why the readers pass a local Stamp and copy it out
  // at the end.
  return at + 8 <= s.size() && s[at + 2] == ':' && s[at + 5] == ':' && Field2(s, at, &st->hour) &&
         Field2(s, at + 3, &st->minute) && Field2(s, at + 6, &st->second);
}

bool StartsWith(std::string_view s, std::size_t at, std::string_view what) {
  // substr throws for a position beyond the end, so `at` is tested before it is used.
  return at <= s.size() && s.substr(at).starts_with(what);
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The message of a line whose program tag ends in "]" and a separator
// (binkd "[pid] ", qico "tty[pid]: ", bforce "ident[pid] "), searched from
// `from`; npos when there is none.
std::size_t AfterPidTag(std::string_view s, std::size_t from, std::string_view close) {
  std::size_t at = s.find(close, from);
  return at == std::string_view::npos ? at : at + close.size();
}

// Whether " OK: " (any case) occurs in the line from `from` on: every ":"
// is a candidate, found with memchr.
bool HasOkMark(std::string_view line, std::size_t from) {
  const char* begin = line.data();
  const char* end = begin + line.size();
  const char* p = begin + from;
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, ':', static_cast<std::size_t>(end - p)));
    if (p == nullptr) return false;
    // The two bounds keep p[-3] and p[1] inside the line. Both blanks belong to the mark, so
    // "OK:1200" is passed over and the search goes on to the next colon.
    if (p - begin >= 3 && p + 1 < end && p[1] == ' ' && p[-3] == ' ' && Upper(p[-2]) == 'O' &&
        Upper(p[-1]) == 'K') {
      return true;
    }
    ++p;
  }
  return false;
}

// A quoted field of a web server line at `at` (which holds the opening
// quote): its text without the quotes and the position after the closing
// quote. A backslash escapes the next character.
bool QuotedAt(std::string_view s, std::size_t at, std::string_view* text, std::size_t* end) {
  if (at >= s.size() || s[at] != '"') return false;
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      // Steps over the character after the backslash, so an escaped quote does not end the field;
      // the backslash itself stays in *text.
      ++i;
    } else if (s[i] == '"') {
      *text = s.substr(at + 1, i - at - 1);
      *end = i + 1;
      return true;
    }
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One position of a pattern against one character: a plain character, "?"
// or a set. *len receives the length of the pattern element.
bool ElementMatches(std::string_view p, std::size_t at, char c, std::size_t* len) {
  const char pc = p[at];
  if (pc == '?') {
    *len = 1;
    return true;
  }
  if (pc == '[') {
    std::size_t i = at + 1;
    bool negate = false;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
      negate = true;
      ++i;
    }
    // A "]" in first place, also after "!" or "^", is a member of the set and not its end.
    const std::size_t first = i;
    bool hit = false;
    for (; i < p.size() && (p[i] != ']' || i == first); ++i) {
      char lo = Upper(p[i]), hi = lo;
      // A range takes three characters: i moves two here and one in the loop. A "-" right before
      // the closing bracket is a plain member.
      if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
        hi = Upper(p[i + 2]);
        i += 2;
      }
      const char u = Upper(c);
      if (u >= lo && u <= hi) hit = true;
    }
    if (i < p.size()) {
      *len = i - at + 1;
      // For [!a-c] against "B" the range is A to C, hit and negate are both true, and the result
      // is no match, with *len 6.
      return hit != negate;
    }
    // No closing bracket: the "[" is an ordinary character.
  }
  *len = 1;
  return Upper(pc) == Upper(c);
}

}  // namespace

bool IsLater(const Stamp& a, const Stamp& b) {
  // The first differing field decides, and equal stamps give false both ways. A stamp with year 0
  // ranks below one that has a real year, whatever its month.
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) >
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

// The columns are fixed: day at 0, month at 3, the time from 6 to 13, the tag from 15. The minimum
// of 18 covers the highest index read in the shape test, 17.
bool ReadTmailLine(std::string_view line, SentLine* out) {
  // Cheap shape tests first: most lines of a log fail here.
  if (line.size() < 18 || line[2] != '/' || line[8] != ':' || line[11] != ':' ||
      Upper(line[16]) != 'S' || line[17] != '-') {
    return false;
  }
  Stamp s;
  // Stamp starts out with 1980, so a format without a year has to set 0 itself.
  s.year = 0;
  if (!Field2(line, 0, &s.day) || !Field2(line, 3, &s.month) || !Field2(line, 6, &s.hour) ||
      !Field2(line, 9, &s.minute) || !Field2(line, 12, &s.second)) {
    return false;
  }
  if (!HasOkMark(line, 0)) return false;
  // From column 15 the first word is the tag and the second the name: in "+S-Sent FILE.ZIP 1234"
  // the first blank ends the tag and the next one ends FILE.ZIP. Two blanks after the tag give an
  // empty target, and the line still counts as a send.
  std::string_view rest = line.substr(15);
  std::size_t space = rest.find(' ');
  if (space != std::string_view::npos) rest.remove_prefix(space + 1);
  std::size_t end = rest.find(' ');
  out->stamp = s;
  out->target = end == std::string_view::npos ? std::string_view() : rest.substr(0, end);
  out->agent = {};
  return true;
}

bool ReadBinkdLine(std::string_view line, SentLine* out) {
  // "+ 25 Dec 14:03:24 [12586] sent: PATH (SIZE, CPS, ADDRESS)"
  if (line.size() < 26 || line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[17] != ' ' ||
      line[18] != '[') {
    return false;
  }
  std::size_t msg = AfterPidTag(line, 19, "] ");
  if (msg == std::string_view::npos || !StartsWith(line, msg, "sent: ")) return false;
  Stamp s;
  s.year = 0;
  s.month = MonthAt(line, 5);
  if (s.month == 0 || !Field2(line, 2, &s.day) || !TimeAt(line, 9, &s)) return false;
  std::string_view tail = TrimRight(line.substr(msg + 6));
  // The last " (" opens the size and address, so a path that holds " (" itself stays whole.
  // tail.back() is reached only when " (" was found, hence with a tail that is not empty.
  std::size_t open = tail.rfind(" (");
  if (open == std::string_view::npos || open == 0 || tail.back() != ')') return false;
  out->stamp = s;
  out->target = tail.substr(0, open);
  out->agent = {};
  return true;
}

bool ReadQicoLine(std::string_view line, SentLine* out) {
  // "25 Dec 26 14:03:24 tcpip[4242]: sent: NAME, 20000 bytes, 20000 cps [ok]"
  if (line.size() < 28 || line[2] != ' ' || line[6] != ' ' || line[9] != ' ' || line[18] != ' ') {
    return false;
  }
  std::size_t msg = AfterPidTag(line, 19, "]: ");
  if (msg == std::string_view::npos || !StartsWith(line, msg, "sent: ")) return false;
  std::string_view tail = TrimRight(line.substr(msg + 6));
  if (!tail.ends_with("[ok]")) return false;
  Stamp s;
  int yy = 0;
  s.month = MonthAt(line, 3);
  if (s.month == 0 || !Field2(line, 0, &s.day) || !Digits(line, 7, 2, &yy) ||
      !TimeAt(line, 10, &s)) {
    return false;
  }
  // Two-digit years all fall in this century: 26 becomes 2026.
  s.year = 2000 + yy;
  // The name ends at the first ", " that a byte count follows.
  for (std::size_t at = tail.find(", "); at != std::string_view::npos;
       at = tail.find(", ", at + 1)) {
    // The name may contain ", " itself. In "A, B.ZIP, 20000 bytes" the comma at 1 is followed by B
    // and no digit, so the search moves on to the comma at 8, and the name is "A, B.ZIP".
    std::size_t d = at + 2;
    while (d < tail.size() && IsDigit(tail[d])) ++d;
    if (d > at + 2 && StartsWith(tail, d, " bytes")) {
      if (at == 0) return false;
      out->stamp = s;
      out->target = tail.substr(0, at);
      out->agent = {};
      return true;
    }
  }
  return false;
}

bool ReadBforceLine(std::string_view line, SentLine* out) {
  // "Dec 25 14:03:24 bforce.tcpip[4242] sent: "NAME" 20000 [ok]: ..."
  if (line.size() < 24 || line[3] != ' ' || line[6] != ' ' || line[15] != ' ') return false;
  std::size_t msg = AfterPidTag(line, 16, "] ");
  if (msg == std::string_view::npos || !StartsWith(line, msg, "sent: \"")) return false;
  Stamp s;
  s.year = 0;
  s.month = MonthAt(line, 0);
  if (s.month == 0 || !Field2(line, 4, &s.day) || !TimeAt(line, 7, &s)) return false;
  const std::size_t name = msg + 7;
  // The name ends at a quote followed by a blank, so a quote followed by anything else stays part
  // of it.
  std::size_t close = line.find("\" ", name);
  if (close == std::string_view::npos || close == name) return false;
  std::size_t d = close + 2;
  const std::size_t digits = d;
  while (d < line.size() && IsDigit(line[d])) ++d;
  if (d == digits || !StartsWith(line, d, " [ok]")) return false;
  out->stamp = s;
  out->target = line.substr(name, close - name);
  out->agent = {};
  return true;
}

bool ReadArgusLine(std::string_view line, SentLine* out) {
  // "  25-Dec-2026 14:03:24 20000 CPS, Sent 'NAME'"
  if (line.size() < 30 || line[1] != ' ' || line[4] != '-' || line[8] != '-' || line[13] != ' ') {
    return false;
  }
  // Column 22 is just behind the time. Searching from there, and not at a fixed place, lets the
  // speed before "Sent" vary or be absent; text after the closing quote is ignored.
  std::size_t sent = line.find("Sent '", 22);
  if (sent == std::string_view::npos) return false;
  Stamp s;
  s.month = MonthAt(line, 5);
  if (s.month == 0 || !Field2(line, 2, &s.day) || !Digits(line, 9, 4, &s.year) ||
      !TimeAt(line, 14, &s)) {
    return false;
  }
  const std::size_t name = sent + 6;
  std::size_t close = line.find('\'', name);
  if (close == std::string_view::npos || close == name) return false;
  out->stamp = s;
  out->target = line.substr(name, close - name);
  out->agent = {};
  return true;
}

bool ReadBtxeLine(std::string_view line, SentLine* out) {
  // "+ 25 Dec 14:03:24.17 BINK Sent-Z/32 C:\FILES\GAMES\DOOM.ZIP"
  if (line.size() < 33 || line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[17] != '.' ||
      line[20] != ' ' || !StartsWith(line, 21, "BINK Sent-")) {
    return false;
  }
  Stamp s;
  s.year = 0;
  s.month = MonthAt(line, 5);
  // The hundredths only have to be two digits; Stamp has no field for them.
  int hundredths = 0;
  if (s.month == 0 || !Field2(line, 2, &s.day) || !TimeAt(line, 9, &s) ||
      !Digits(line, 18, 2, &hundredths)) {
    return false;
  }
  // Column 31 is just behind "BINK Sent-", so this finds the end of that word whatever follows the
  // dash, such as Z/32 or H. All the text after the blank is the path, inner blanks included.
  std::size_t space = line.find(' ', 31);
  if (space == std::string_view::npos) return false;
  std::string_view path = TrimRight(line.substr(space + 1));
  if (path.empty()) return false;
  out->stamp = s;
  out->target = path;
  out->agent = {};
  return true;
}

bool ReadHttpLine(std::string_view line, SentLine* out) {
  // HOST IDENT USER [25/Dec/2026:14:03:24 +0100] "GET PATH HTTP/1.1" 200 SIZE "REFERER" "AGENT"
  std::size_t open = line.find(" [");
  if (open == std::string_view::npos) return false;
  const std::size_t t = open + 2;
  // 25/Dec/2026:14:03:24 is 20 characters long. The zone offset behind it is skipped and not
  // applied, so the stamp keeps the clock time the server wrote.
  if (t + 20 > line.size() || line[t + 2] != '/' || line[t + 6] != '/' || line[t + 11] != ':') {
    return false;
  }
  Stamp s;
  s.month = MonthAt(line, t + 3);
  if (s.month == 0 || !Field2(line, t, &s.day) || !Digits(line, t + 7, 4, &s.year) ||
      !TimeAt(line, t + 12, &s)) {
    return false;
  }
  std::size_t close = line.find(']', t + 20);
  if (close == std::string_view::npos || !StartsWith(line, close, "] \"GET ")) return false;
  const std::size_t path = close + 7;
  std::size_t pathEnd = path;
  while (pathEnd < line.size() && line[pathEnd] != ' ' && line[pathEnd] != '"') ++pathEnd;
  if (pathEnd == path) return false;
  // The end of the request: the first unescaped quote.
  std::size_t q = pathEnd;
  while (q < line.size() && line[q] != '"') q += line[q] == '\\' ? 2 : 1;
  // A backslash at the very end moves q one past the size, hence ">=". The blank after 200 is part
  // of the test: it refuses 2000, just as 206 and 404 are refused.
  if (q >= line.size() || !StartsWith(line, q, "\" 200 ")) return false;
  std::size_t at = q + 6;
  while (at < line.size() && line[at] != ' ') ++at;  // the size
  std::string_view agent;
  std::string_view referer;
  std::size_t end = 0;
  // The referer is read only to find where the agent starts. A line that lacks these fields is
  // still a send, with an empty agent.
  if (at + 1 < line.size() && line[at + 1] == '"' && QuotedAt(line, at + 1, &referer, &end) &&
      end + 1 < line.size() && line[end] == ' ' && line[end + 1] == '"') {
    std::size_t agentEnd = 0;
    if (!QuotedAt(line, end + 1, &agent, &agentEnd)) agent = {};
  }
  out->stamp = s;
  out->target = line.substr(path, pathEnd - path);
  out->agent = agent;
  return true;
}

// Cuts, then decodes, then resolves components, and the order matters. *path is empty after every
// refusal.
bool DecodeRequestPath(std::string_view raw, std::string* path) {
  path->clear();
  // An absolute URL ("http://host/path") keeps only its path.
  if (std::size_t scheme = raw.find("://");
      scheme != std::string_view::npos && raw.find('/') > scheme) {
    std::size_t slash = raw.find('/', scheme + 3);
    raw = slash == std::string_view::npos ? std::string_view("/") : raw.substr(slash);
  }
  // Done before decoding, so that an encoded %3F or %23 remains part of the path and does not
  // start a query.
  if (std::size_t cut = raw.find_first_of("?#"); cut != std::string_view::npos) {
    raw = raw.substr(0, cut);
  }
  if (raw.empty() || raw[0] != '/') return false;
  std::string decoded;
  decoded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // %20 gives 2 * 16 + 0 = 32, a blank. An escape without two hex digits stays as written, so
    // "%zz%2" comes through unchanged. Decoded text is not decoded again.
    if (c == '%' && i + 2 < raw.size()) {
      int hi = HexValue(raw[i + 1]), lo = HexValue(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '\\') return false;
    decoded.push_back(c);
  }
  // Components: "." is dropped, ".." removes the one before it.
  std::size_t start = 1;
  // Components are split after decoding, so %2e%2e acts as "..". *path is either empty or a run of
  // "/name" parts without a final slash: cutting at its last slash drops exactly one part, and
  // finding no slash means ".." at the root. "/files/./games//../doom.zip" goes through /files,
  // /files/games and /files to /files/doom.zip.
  while (start <= decoded.size()) {
    std::size_t slash = decoded.find('/', start);
    if (slash == std::string::npos) slash = decoded.size();
    std::string_view comp(decoded.data() + start, slash - start);
    if (comp == "..") {
      std::size_t back = path->rfind('/');
      if (back == std::string::npos) return false;
      path->resize(back);
    } else if (!comp.empty() && comp != ".") {
      path->push_back('/');
      path->append(comp);
    }
    start = slash + 1;
  }
  if (path->empty()) path->push_back('/');
  return true;
}

bool MatchAgentPattern(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0;
  std::size_t starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    std::size_t len = 1;
    if (pi < p.size() && p[pi] == '*') {
      // The star matches nothing at first; where the pattern goes on and where the text stood are
      // kept for a retry.
      starP = ++pi;
      starS = si;
    } else if (pi < p.size() && ElementMatches(p, pi, s[si], &len)) {
      pi += len;
      ++si;
    } else if (starP != std::string_view::npos) {
      // The latest star takes one more character and the rest is tried again: "*ab" on "aab" fails
      // at the second a, restarts there and matches. Earlier stars need no retry, since the latest
      // one can already take up whatever they would.
      pi = starP;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Pattern left over after the text is used up means no match: "Wget/1.2?" still wants a
  // character after "wget/1.2".
  return pi == p.size();
}

namespace {

constexpr std::size_t kShortLine = 255;
constexpr std::size_t kLongLine = 8192;

// Names must be in upper case, because FindMailerFormat folds only the caller's text. The target
// kind has to agree with what the row's reader puts into SentLine::target.
constexpr MailerFormat kMailerFormats[] = {
    {"TMAIL", ReadTmailLine, SentTarget::kName, kShortLine},
    {"BINKD", ReadBinkdLine, SentTarget::kPath, kLongLine},
    {"QICO", ReadQicoLine, SentTarget::kName, kLongLine},
    {"BFORCE", ReadBforceLine, SentTarget::kName, kLongLine},
    {"ARGUS", ReadArgusLine, SentTarget::kName, kLongLine},
    {"BTXE", ReadBtxeLine, SentTarget::kPath, kLongLine},
    {"HTTP", ReadHttpLine, SentTarget::kUrl, kLongLine},
};

}  // namespace

const MailerFormat* FindMailerFormat(std::string_view name) {
  for (const MailerFormat& f : kMailerFormats) {
    // Equal length comes first, so that BINK does not find BINKD and f.name[i] stays in range. The
    // pointer returned is to a static row and stays valid.
    if (f.name.size() != name.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && Upper(name[i]) == f.name[i]) ++i;
    if (i == name.size()) return &f;
  }
  return nullptr;
}

}  // namespace tyd::logs
