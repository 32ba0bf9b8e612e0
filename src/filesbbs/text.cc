#include "filesbbs/text.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/system.h"

namespace tyd::filesbbs {

const char* const kMonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// February always has 28 days: leap years are not counted anywhere.
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Target codes for the 75 recoded codes of code page 866: 128..175 and
// 224..250, in that order. The 64 letters go to the same letter of the
// target set; 240..250 (Yo, the Ukrainian and Belarusian letters and three
// signs) to the nearest code there.
constexpr unsigned char kWinTable[75] = {
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210,
    211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229,
    230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248,
    249, 250, 251, 252, 253, 254, 255, 168, 184, 170, 186, 175, 191, 178, 179, 175, 191, 250};
constexpr unsigned char kKoiTable[75] = {
    225, 226, 247, 231, 228, 229, 246, 250, 233, 234, 235, 236, 237, 238, 239, 240, 242, 243, 244,
    245, 230, 232, 227, 254, 251, 253, 255, 249, 248, 252, 224, 241, 193, 194, 215, 199, 196, 197,
    214, 218, 201, 202, 203, 204, 205, 206, 207, 208, 210, 211, 212, 213, 198, 200, 195, 222, 219,
    221, 223, 217, 216, 220, 192, 209, 179, 163, 180, 164, 183, 167, 182, 166, 183, 167, 138};

// Replaces the first occurrence of token in s; false when it does not occur.
bool ReplaceFirst(std::string& s, std::string_view token, std::string_view value) {
  std::size_t at = s.find(token);
  if (at == std::string::npos) return false;
  s.replace(at, token.size(), value);
  return true;
}

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return s;
}

const char* MonthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month] : ""; }

void CarryUnits(SizeTally& t) {
  if (t.units >= 1000) {
    t.thousands += t.units / 1000;
    t.units %= 1000;
  }
}

// Line 1 of a wrapped text: its length in text (the line is text[0, len)).
std::size_t FirstLineLength(std::string_view text, std::size_t width) {
  std::size_t crlf = text.find("\r\n");
  std::string_view candidate =
      crlf != std::string_view::npos ? text.substr(0, crlf) : text.substr(0, width + 1);
  if (candidate.size() <= width) return candidate.size();
  // Look back from character number `width` (1-based) to character number 2
  // for a character that may end a line; it stays on the line.
  for (std::size_t p = width; p >= 2; --p) {
    unsigned char c = static_cast<unsigned char>(candidate[p - 1]);
    if (!IsWordChar(c) && !IsDigit(c)) return p;
  }
  return width;  // one long word: a hard cut
}

void WriteOrDie(platform::File& f, std::string_view s) {
  if (int rc = platform::Write(f, s); rc != 0) platform::RuntimeError(rc);
}

}  // namespace

std::string Cut255(std::string_view s) { return std::string(s.substr(0, kMaxText)); }

std::string TrimSpaces(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string_view TrimSpacesView(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Spaces(int n) { return std::string(std::max(n, 0), ' '); }

std::string PadRight(std::string_view s, int w) {
  std::size_t width = std::max(w, 0);
  std::string r(s.substr(0, width));
  r.append(width - r.size(), ' ');
  return r;
}

std::string PadLeft(std::string_view s, int w) {
  std::size_t width = std::max(w, 0);
  std::string r(s.substr(0, width));
  r.insert(0, width - r.size(), ' ');
  return r;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

// The positions up to the length the text had on entry are examined; each
// TAB there becomes four blanks, and the blanks it inserts use up positions.
// A TAB pushed beyond that length by earlier insertions stays a TAB.
std::string ExpandTabs(std::string_view s) {
  std::string r;
  const std::size_t examined = s.size();
  std::size_t pos = 0;  // examined position in the growing text
  std::size_t j = 0;    // next character of s
  while (pos < examined && j < s.size() && r.size() < kMaxText) {
    char c = s[j++];
    if (c == '\t') {
      r.append(4, ' ');
      pos += 4;
    } else {
      r.push_back(c);
      ++pos;
    }
  }
  if (r.size() < kMaxText) r.append(s.substr(j, kMaxText - r.size()));
  return Cut255(r);
}

std::string ToSlashes(std::string_view s) {
  std::string r(s);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

bool IsWordChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 239);
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::optional<std::int64_t> ParseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto kCap = static_cast<std::uint64_t>(kDecimalCap);
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(kCap, value * 10 + static_cast<std::uint64_t>(c - '0'));
  }
  const auto n = static_cast<std::int64_t>(value);
  return negative ? -n : n;
}

std::optional<int> ParseDecimalIn(std::string_view s, int lo, int hi) {
  std::optional<std::int64_t> n = ParseDecimal(s);
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return static_cast<int>(*n);
}

// A star takes the first occurrence of the character after it in the name
// and never tries a later one, so "*.ZIP" does not match "A.B.ZIP".
bool MatchListMask(std::string_view name, std::string_view mask) {
  return MatchUpperListMask(UpperAscii(name), UpperAscii(mask));
}

bool MatchUpperListMask(std::string_view name, std::string_view mask) {
  const std::size_t n = name.size();
  const std::size_t m = mask.size();
  std::size_t i = 0;
  std::size_t j = 0;
  bool result = true;
  while (i < m && result) {
    if (mask[i] == '*') {
      ++i;
      if (i >= m) {
        j = n;
      } else {
        while (j < n && name[j] != mask[i]) ++j;
        if (j >= n) result = false;
      }
    } else if (mask[i] == '?') {
      ++i;
      ++j;
      if (j >= n && i < m) result = false;
    } else if (j < n && name[j] == mask[i]) {
      ++i;
      ++j;
    } else {
      result = false;
    }
  }
  if (j < n) result = false;
  return result;
}

std::string WrapLine(std::string_view text, int width, int k) {
  constexpr std::size_t kMaxWrapText = 3071;
  text = text.substr(0, std::min(text.find('\0'), kMaxWrapText));
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  for (int line = 1; line < k && !text.empty(); ++line) {
    text.remove_prefix(FirstLineLength(text, w));
    if (text.starts_with("\r\n")) text.remove_prefix(2);
    if (text.starts_with(' ')) text.remove_prefix(1);
  }
  return std::string(text.substr(0, FirstLineLength(text, w)));
}

std::string_view FirstWrappedLine(std::string_view text, int width) {
  constexpr std::size_t kMaxWrapText = 3071;
  text = text.substr(0, std::min(text.find('\0'), kMaxWrapText));
  return text.substr(0, FirstLineLength(text, static_cast<std::size_t>(std::max(width, 0))));
}

// Values above 255 keep their low byte: each step is taken modulo 256,
// which leaves the low byte of the full value.
int ParseCharCode(std::string_view in) {
  const std::string s = TrimSpaces(in);
  if (s.empty()) return 0;
  if (s[0] == 'x') {
    int value = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      char c = s[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return 0;
      }
      value = (value * 16 + digit) % 256;
    }
    return value;
  }
  if (s[0] == '\'') return s.size() > 1 ? static_cast<unsigned char>(s[1]) : 0;
  int value = 0;
  for (char c : s) {
    if (!IsDigit(static_cast<unsigned char>(c))) return 0;
    value = (value * 10 + (c - '0')) % 256;
  }
  return value;
}

void RecodeCyrillic(std::string& z, int target) {
  const unsigned char* table = target == 1 ? kWinTable : target == 2 ? kKoiTable : nullptr;
  if (table == nullptr) return;
  for (char& ch : z) {
    if (ch == '\0') break;  // the text ends at a zero byte
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 128 && c <= 175) {
      ch = static_cast<char>(table[c - 128]);
    } else if (c >= 224 && c <= 250) {
      ch = static_cast<char>(table[c - 224 + 48]);
    }
  }
}

std::string StripQuotes(std::string_view s) {
  std::string r = TrimSpaces(s);
  if (!r.empty() && (r[0] == '\'' || r[0] == '"') && r.back() == r[0]) {
    if (r.size() == 1) return {};
    return r.substr(1, r.size() - 2);
  }
  return r;
}

int DayCount(int day, int month, int year) {
  int count = (year - 1980) * 365 + day;
  for (int m = 1; m < std::min(month, 13); ++m) count += kMonthLengths[m - 1];
  return count;
}

int DaysOld(int day, int month, int year) {
  if (day == 0 || month == 0 || year == 0) return 9999;
  const platform::DateTime now = platform::Now();
  int days = DayCount(now.day, now.month, now.year) - DayCount(day, month, year);
  return std::clamp(days, -32768, 32767);
}

std::string FormatDate(int day, int month, int year, std::string_view format) {
  if (day == 0 || month == 0 || year == 0) {
    const platform::DateTime now = platform::Now();
    day = now.day;
    month = now.month;
    year = now.year;
  }
  std::string yearText = std::to_string(year);
  if (yearText.size() < 4) yearText.insert(0, 4 - yearText.size(), ' ');
  if (format.empty()) {
    return Cut255(TwoDigits(day) + " " + MonthName(month) + " " + TrimSpaces(yearText));
  }
  // A token that is missing leaves the format as it is.
  std::string s(format);
  ReplaceFirst(s, "DD", TwoDigits(day));
  if (!ReplaceFirst(s, "MM", TwoDigits(month))) ReplaceFirst(s, "NNN", MonthName(month));
  if (!ReplaceFirst(s, "YYYY", yearText)) ReplaceFirst(s, "YY", yearText.substr(2, 2));
  return Cut255(s);
}

SizeTally TallyFromBytes(std::uint64_t n) {
  SizeTally t;
  t.thousands = static_cast<std::int64_t>(n / 1000);
  t.units = static_cast<std::int32_t>(n % 1000);
  return t;
}

void AddTally(SizeTally& tally, const SizeTally& other) {
  tally.thousands += other.thousands;
  tally.units += other.units;
  CarryUnits(tally);
}

namespace {

std::string Megabytes(const SizeTally& t, const std::string& thousands) {
  if (thousands.size() >= 4) {
    const std::size_t len = thousands.size();
    return thousands.substr(0, len - 3) + "." + thousands[len - 3] + "M";
  }
  if (t.thousands != 0) {
    std::string padded = std::string(3 - thousands.size(), '0') + thousands;
    return std::string("0.") + padded[0] + "M";
  }
  return "0.0M";
}

}  // namespace

std::string FormatSize(const SizeTally& tally, char unit, int width) {
  const std::string t = std::to_string(tally.thousands);
  const std::string u = std::to_string(tally.units);
  std::string text;
  switch (unit) {
    case 'B':
      if (tally.thousands == 0) {
        text = u;
      } else {
        text = t + std::string(u.size() < 3 ? 3 - u.size() : 0, '0') + u;
      }
      break;
    case 'K':
      text = t + "K";
      break;
    case 'M':
      text = Megabytes(tally, t);
      break;
    default:
      if (tally.thousands == 0) {
        text = u;
      } else if (tally.thousands <= 1000) {
        text = t + "K";
      } else {
        text = Megabytes(tally, t);
      }
      break;
  }
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

// Reads pieces through the file's own buffer and seeks back to the byte
// after the LF, so a line costs a copy of at most one piece more than its
// length. Only the first kMaxText + 1 bytes are kept (one more than the cut,
// so a CR at the end of a line of exactly kMaxText characters is seen).
bool ReadTextFileLine(platform::File& f, std::string& line) {
  line.clear();
  constexpr std::size_t kPiece = 512;
  char piece[kPiece];
  bool any = false;
  char last = '\0';       // the last byte of the line before the LF
  std::size_t total = 0;  // length of the whole line
  for (;;) {
    const std::int64_t start = platform::Tell(f);
    std::size_t got = 0;
    if (int rc = platform::Read(f, piece, kPiece, &got); rc != 0) platform::RuntimeError(rc);
    if (got == 0) break;
    any = true;
    const char* lf = static_cast<const char*>(std::memchr(piece, '\n', got));
    const std::size_t len = lf != nullptr ? static_cast<std::size_t>(lf - piece) : got;
    if (line.size() <= kMaxText) line.append(piece, std::min(len, kMaxText + 1 - line.size()));
    if (len > 0) last = piece[len - 1];
    total += len;
    if (lf != nullptr) {
      if (int rc = platform::Seek(f, start + static_cast<std::int64_t>(len + 1)); rc != 0) {
        platform::RuntimeError(rc);
      }
      break;
    }
  }
  if (total > 0 && last == '\r' && total <= kMaxText + 1) line.pop_back();
  if (line.size() > kMaxText) line.resize(kMaxText);
  return any;
}

namespace {

// A log line written by a thread whose console output is captured goes
// into the log when the capture is replayed, so the log keeps the order of
// the console; its time stamp is the time it was made.
void WriteLogText(platform::File& log, std::string text) {
  if (platform::CurrentConsoleCapture() == nullptr) return WriteOrDie(log, text);
  platform::RunInConsoleOrder([&log, text = std::move(text)] { WriteOrDie(log, text); });
}

}  // namespace

void WriteTimeStamp(platform::File& log) {
  const platform::DateTime now = platform::Now();
  WriteLogText(log, "#    " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" +
                        TwoDigits(now.second) + "   ");
}

void WriteDateStamp(platform::File& log) {
  const platform::DateTime now = platform::Now();
  WriteLogText(log, "# " + TwoDigits(now.day) + " " + MonthName(now.month) + " " +
                        std::to_string(now.year) + "   ");
}

void WriteLog(platform::File& log, std::string_view s) {
  if (platform::CurrentConsoleCapture() == nullptr) return WriteOrDie(log, s);
  WriteLogText(log, std::string(s));
}

}  // namespace tyd::filesbbs
