// Small operations on 8-bit texts, dates and byte counts that every
// subsystem uses. Texts are std::string of bytes; operations whose result is
// a short text cut it at kMaxText characters.
#ifndef TYD_FILESBBS_TEXT_H_
#define TYD_FILESBBS_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tyd::platform {
struct File;
}

namespace tyd::filesbbs {

constexpr std::size_t kMaxText = 255;

// Cuts s to at most kMaxText characters.
std::string Cut255(std::string_view s);

std::string TrimSpaces(std::string_view s);   // only ' ' counts, not TAB
void TrimSpacesInPlace(std::string& s);
std::string Spaces(int n);
std::string PadRight(std::string_view s, int w);
std::string PadLeft(std::string_view s, int w);
std::string Center(std::string_view s, int w);
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
std::string ExpandTabs(std::string_view s);
int LastPos(std::string_view sub, std::string_view s);  // 1-based, 0 = none
std::string ToSlashes(std::string_view s);
bool IsWordChar(unsigned char c);
bool IsDigit(unsigned char c);
bool MatchMask(std::string_view name, std::string_view mask);
// Line k (k >= 1) of text (at most 3071 characters are looked at) wrapped at
// width; an exhausted text gives an empty line.
std::string WrapLine(std::string_view text, int width, int k);
int ParseCharCode(std::string_view s);  // 0..255 (low byte of larger values)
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
void AddBytes(SizeTally& tally, std::uint64_t n);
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
