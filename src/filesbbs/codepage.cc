/*
 * Finds code pages by loosely spelled names and converts text from them to UTF-8. The first call
 * of PageTable() builds the list of pages and, in the same pass, the UTF-8 bytes of their upper
 * halves; the two arrays run in parallel, so a page's address gives the index of its bytes.
 * AppendAsUtf8 copies from those bytes and encodes character by character for a page from outside
 * the list. Pages handed out stay valid for the whole run.
 */
#include "filesbbs/codepage.h"

#include <cstddef>

namespace tyd::filesbbs {
namespace {

struct CodePageRow {
  const char* name;
  const char32_t* high;
};

#include "filesbbs/codepage_tables.inc"

// Kept apart from the 8-bit pages: the null table is what marks it as UTF-8.
constexpr CodePage kUtf8Page{"UTF-8", nullptr};

// Changes ASCII letters only and ignores the locale, so bytes from 0x80 up pass through as they
// are.
char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  }
  return true;
}

// The spelling of a code page name that the table uses: upper case, the
// usual prefixes and missing hyphens of other programs' spellings mended.
std::string CanonicalName(std::string_view value) {
  std::string s;
  for (char c : value) s += UpperByte(c);
  // A prefix is dropped only when a digit follows it: "CP866" becomes "866", while "CP" alone
  // stays and matches no page.
  for (std::string_view prefix : {"CP", "IBM", "WINDOWS-", "WINDOWS"}) {
    if (s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0 &&
        s[prefix.size()] >= '0' && s[prefix.size()] <= '9') {
      s.erase(0, prefix.size());
      break;
    }
  }
  if (s == "UTF8") return "UTF-8";
  if (s == "KOI8R") return "KOI8-R";
  if (s == "KOI8U") return "KOI8-U";
  if (s == "LATIN1") return "ISO-8859-1";
  // The two hyphens are mended in turn, so this line must come before the next: "ISO88591" becomes
  // "ISO-88591" here and "ISO-8859-1" below.
  if (s.compare(0, 7, "ISO8859") == 0) s.insert(3, "-");
  if (s.compare(0, 8, "ISO-8859") == 0 && s.size() > 8 && s[8] != '-') s.insert(8, "-");
  return s;
}

constexpr std::size_t kRows = sizeof(kCodePageRows) / sizeof(kCodePageRows[0]);

// The UTF-8 bytes of the high half of one page, made once per run, so a
// conversion copies bytes instead of encoding each character anew.
struct Utf8High {
  // Four bytes hold any code point in UTF-8. There is no closing zero, so the length must be read
  // with the bytes.
  char bytes[128][4];
  unsigned char length[128];
};

// The tables hold zeros until PageTable() has run, so readers must go through that first.
Utf8High* Utf8Tables() {
  static Utf8High tables[kRows];
  return tables;
}

const CodePage* PageTable() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const CodePage* table = [] {
    static CodePage pages[kRows];
    for (std::size_t i = 0; i < kRows; ++i) {
      pages[i] = {kCodePageRows[i].name, kCodePageRows[i].high};
      Utf8High& t = Utf8Tables()[i];
      for (int c = 0; c < 128; ++c) {
        std::string u;
        const char32_t cp = kCodePageRows[i].high[c];
        // Without this swap an undefined byte would come out as a NUL character.
        AppendCodePoint(cp == 0 ? 0xFFFD : cp, u);
        t.length[c] = static_cast<unsigned char>(u.size());
        for (std::size_t k = 0; k < u.size(); ++k) t.bytes[c][k] = u[k];
      }
    }
    return pages;
  }();
  return table;
}

// The prepared table of a page of PageTable(), or null.
const Utf8High* Utf8TableOf(const CodePage& page) {
  const CodePage* pages = PageTable();
  // A copy of a page lies outside the array and gets null, as does the UTF-8 page.
  if (&page < pages || &page >= pages + kRows) return nullptr;
  return &Utf8Tables()[&page - pages];
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  char32_t cp;
  // C0 and C1 could only begin overlong forms, so two-byte sequences start at C2 and need no
  // overlong test later.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this test also keeps the reads below
  // in bounds.
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 gives 0x03, then 0x03 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, ED A0 80 to the
  // surrogate D800 and F4 90 80 80 to 0x110000.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace

const CodePage* FindCodePage(std::string_view value) {
  const std::string name = CanonicalName(value);
  // UTF-8 is not in the page list, so it has to be answered before the search.
  if (name == "UTF-8") return &kUtf8Page;
  const CodePage* pages = PageTable();
  for (std::size_t i = 0; i < kRows; ++i) {
    if (SameName(pages[i].name, name)) return &pages[i];
  }
  return nullptr;
}

// The default is the first row of the included table, so that row must keep its place.
const CodePage& DefaultCodePage() { return PageTable()[0]; }

bool IsUtf8Page(const CodePage& page) { return page.high == nullptr; }

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// For example U+20AC takes the three-byte branch and gives E2 82 AC. The value is not checked, so
// the caller must keep out surrogates and anything above U+10FFFF.
void AppendCodePoint(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendAsUtf8(const CodePage& page, std::string_view text, std::string& out) {
  const char32_t* high = page.high;
  if (high == nullptr) {
    // The text is judged as a whole before anything is appended. One malformed byte sends all of
    // it through CP437, including sequences that were well-formed by themselves.
    if (IsValidUtf8(text)) {
      out.append(text);
      return;
    }
    high = DefaultCodePage().high;
  }
  // After the fallback, high no longer equals page.high, and the prepared bytes must then be those
  // of the default page.
  const Utf8High* table = Utf8TableOf(high == page.high ? page : DefaultCodePage());
  if (table != nullptr) {
    std::size_t i = 0;
    while (i < text.size()) {
      // Plain ASCII is appended in one piece, then the high bytes one by one. Either part may be
      // empty but not both, so each round moves forward.
      std::size_t run = i;
      while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
      out.append(text.data() + i, run - i);
      for (i = run; i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80; ++i) {
        const auto c = static_cast<unsigned char>(text[i]) - 0x80;
        out.append(table->bytes[c], table->length[c]);
      }
    }
    return;
  }
  // Reached for an 8-bit page that is not an element of the list; the result is the same, only
  // encoded anew for each character.
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      const char32_t cp = high[c - 0x80];
      AppendCodePoint(cp == 0 ? 0xFFFD : cp, out);
    }
  }
}

std::string ToUtf8(const CodePage& page, std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  AppendAsUtf8(page, text, out);
  return out;
}

}  // namespace tyd::filesbbs
