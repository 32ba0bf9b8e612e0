// Small operations on 8-bit texts, dates and byte counts that every
// subsystem uses. Texts are std::string of bytes. The trimming, padding,
// case and slash operations and WrapLine keep texts of any length whole
// (descriptions and rendered lines are longer than 255); ExpandTabs and
// FormatDate cut their result at kMaxText characters, and whoever holds a
// 255-character text (settings, area list fields, names) cuts it with Cut255
// where it takes the text in.
#ifndef TYD_FILESBBS_TEXT_H_
#define TYD_FILESBBS_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tyd::platform {
struct File;
}

namespace tyd::filesbbs {

constexpr std::size_t kMaxText = 255;

// Cuts s to at most kMaxText characters.
std::string Cut255(std::string_view s);

std::string TrimSpaces(std::string_view s);  // only ' ' counts, not TAB
// The same as a view into s, without a copy.
std::string_view TrimSpacesView(std::string_view s);
std::string Spaces(int n);
std::string PadRight(std::string_view s, int w);
std::string PadLeft(std::string_view s, int w);
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
// Examines the positions up to the length s has on entry; a TAB there
// becomes four blanks, and the blanks it inserts use up examined positions,
// so a TAB pushed past that length stays a TAB. Cut at kMaxText.
std::string ExpandTabs(std::string_view s);
std::string ToSlashes(std::string_view s);
bool IsWordChar(unsigned char c);
bool IsDigit(unsigned char c);
// The one reader of decimal numbers in texts (settings, area lists, level
// lists, counter fields, statistics columns): an optional sign and at least
// one digit, nothing else (callers trim what their format allows around
// it). Empty for any other text. A magnitude beyond kDecimalCap saturates
// there, so no text can overflow; each caller then checks its own range.
constexpr std::int64_t kDecimalCap = 1000000000000000000;  // 10^18
std::optional<std::int64_t> ParseDecimal(std::string_view s);
// ParseDecimal within [lo, hi]; empty outside.
std::optional<int> ParseDecimalIn(std::string_view s, int lo, int hi);
// The mask rule of the lists and settings (-DF masks, EXCLUDEFILES, the
// unpacker extensions, the icon masks): * and ? without regard to case of
// a-z. A star takes the first occurrence of the character after it and
// never a later one, so "A.B.ZIP" does not match "*.ZIP". (Directory
// listings follow the rule of DOS file searches instead, a star trying
// every length and "*.*" matching every name: platform::FindEntries.)
bool MatchListMask(std::string_view name, std::string_view mask);
// The same for a name and a mask already in upper case.
bool MatchUpperListMask(std::string_view name, std::string_view mask);
// Line k (k >= 1) of text (up to its first zero byte, at most 3071
// characters are looked at) wrapped at width; an exhausted text gives an
// empty line. Line 1 is the text before the first CR LF, or else its first
// width + 1 characters; when that is longer than width it ends after the
// last character among numbers 2..width that is neither a word character
// nor a digit, or else at width (a hard cut). Line k > 1: line 1 of what is
// left after removing k - 1 lines, each with a CR LF and then one blank that
// follow it.
std::string WrapLine(std::string_view text, int width, int k);
// Line 1 of WrapLine, as a part of text.
std::string_view FirstWrappedLine(std::string_view text, int width);
// After trimming: "x" and hexadecimal digits (either case; any other
// character gives 0), an apostrophe and the character itself, or decimal
// digits; anything else, and the empty text, is 0. Codes above 255 keep
// their low byte.
int ParseCharCode(std::string_view s);
// Target 0 = none, 1 = WIN (cp1251), 2 = KOI (KOI8-R); in place.
void RecodeCyrillic(std::string& z, int target);
// Trims blanks; then a text that begins and ends with an apostrophe, or with
// a double quote, loses its first and last character (a lone quote becomes
// empty).
std::string StripQuotes(std::string_view s);

// Dates. DayCount: (year - 1980) * 365 + day + the lengths of the months
// before month (February always 28 days). DaysOld: today's count minus the
// date's, clamped to the signed 16-bit range; 9999 when a part is 0.
// FormatDate: an empty format gives "05 Jun 1998"; otherwise the first "DD",
// then "MM" (or else "NNN"), then "YYYY" (or else "YY") are replaced; a
// token that is missing leaves the format as it is. A part of 0 means today.
int DayCount(int day, int month, int year);
int DaysOld(int day, int month, int year);
std::string FormatDate(int day, int month, int year, std::string_view format);
extern const char* const kMonthNames[13];  // 1..12

// A non-negative byte count as thousands and units (0..999).
struct SizeTally {
  std::int64_t thousands = 0;
  std::int32_t units = 0;
};
SizeTally TallyFromBytes(std::uint64_t n);
void AddTally(SizeTally& tally, const SizeTally& other);
// unit: 'B', 'K', 'M' or anything else for 'F'. Padded on the left to width;
// a longer text is not cut.
std::string FormatSize(const SizeTally& tally, char unit, int width);

// Reads one line of a text file (configuration, area list, templates,
// tables): up to LF, a CR before it dropped, cut at kMaxText characters (the
// rest of a longer line is skipped). False at end of file. A read error ends
// the run with the run-time I/O error report.
bool ReadTextFileLine(platform::File& f, std::string& line);

// Log stamps and plain log text; write errors end the run (RuntimeError).
void WriteTimeStamp(platform::File& log);
void WriteDateStamp(platform::File& log);
void WriteLog(platform::File& log, std::string_view s);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_TEXT_H_
