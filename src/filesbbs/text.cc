#include "filesbbs/text.h"

namespace tyd::filesbbs {

const char* const kMonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Cut255(std::string_view s) { return std::string(s.substr(0, kMaxText)); }
std::string TrimSpaces(std::string_view s) { return std::string(s); }
void TrimSpacesInPlace(std::string&) {}
std::string Spaces(int n) { return std::string(n > 0 ? n : 0, ' '); }
std::string PadRight(std::string_view s, int) { return std::string(s); }
std::string PadLeft(std::string_view s, int) { return std::string(s); }
std::string Center(std::string_view s, int) { return std::string(s); }
std::string UpperAscii(std::string_view s) { return std::string(s); }
std::string LowerAscii(std::string_view s) { return std::string(s); }
std::string ExpandTabs(std::string_view s) { return std::string(s); }
int LastPos(std::string_view, std::string_view) { return 0; }
std::string ToSlashes(std::string_view s) { return std::string(s); }
bool IsWordChar(unsigned char) { return false; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool MatchMask(std::string_view, std::string_view) { return false; }
std::string WrapLine(std::string_view, int, int) { return {}; }
int ParseCharCode(std::string_view) { return 0; }
void RecodeCyrillic(std::string&, int) {}
std::string StripQuotes(std::string_view s) { return std::string(s); }
int DaysOld(int, int, int) { return 9999; }
std::string FormatDate(int, int, int, std::string_view) { return {}; }
SizeTally TallyFromBytes(std::uint64_t) { return {}; }
void AddBytes(SizeTally&, std::uint64_t) {}
void AddTally(SizeTally&, const SizeTally&) {}
std::string FormatSize(const SizeTally&, char, int) { return {}; }
bool ReadTextFileLine(platform::File&, std::string& line) {
  line.clear();
  return false;
}
void WriteTimeStamp(platform::File&) {}
void WriteDateStamp(platform::File&) {}
void WriteLog(platform::File&, std::string_view) {}

}  // namespace tyd::filesbbs
