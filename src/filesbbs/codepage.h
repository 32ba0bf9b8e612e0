// Code pages of the texts of an area (names, descriptions, area names), and
// their conversion to UTF-8 for the outputs that TYD writes in UTF-8. The
// lists themselves are never converted: FILES.BBS and the text lists keep
// their bytes.
#ifndef TYD_FILESBBS_CODEPAGE_H_
#define TYD_FILESBBS_CODEPAGE_H_

#include <string>
#include <string_view>

namespace tyd::filesbbs {

// One code page: its name as written in TYD.INI and TYD.DIR ("437",
// "KOI8-R", "ISO-8859-5", "UTF-8"), and for an 8-bit page the code points of
// the bytes 0x80..0xFF (0 where the page leaves a byte undefined). UTF-8 has
// no table.
struct CodePage {
  const char* name = nullptr;
  const char32_t* high = nullptr;
};

// The code page a setting names, compared without regard to case; "CP866"
// and "IBM866" are read as "866", "KOI8R" as "KOI8-R", "ISO8859-1" and
// "LATIN1" as "ISO-8859-1", "UTF8" as "UTF-8". Null for an unknown name.
const CodePage* FindCodePage(std::string_view value);
// CP437, the code page of a board that names none.
const CodePage& DefaultCodePage();
bool IsUtf8Page(const CodePage& page);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Appends the code point as UTF-8.
void AppendCodePoint(char32_t cp, std::string& out);

// Appends text, written in page, as UTF-8. Bytes below 0x80 stay as they
// are; a byte the page leaves undefined becomes U+FFFD. Text in the UTF-8
// page is copied when the whole text is well-formed; otherwise it is taken
// as CP437 (a DOS description in a UTF-8 area), so nothing is lost and the
// output stays valid.
void AppendAsUtf8(const CodePage& page, std::string_view text, std::string& out);
std::string ToUtf8(const CodePage& page, std::string_view text);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_CODEPAGE_H_
