/*
 * Checks the name lookup, the conversion of 8-bit pages, the CP437 fallback for malformed UTF-8
 * and the validity test itself. Expected texts are UTF-8 literals, while the input bytes are
 * written as escapes.
 */
#include "filesbbs/codepage.h"

#include <gtest/gtest.h>

namespace tyd::filesbbs {
namespace {

TEST(CodePage, NamesOfTheSettingAndTheirOtherSpellings) {
  const struct {
    const char* value;
    const char* name;  // null: unknown
  } cases[] = {
      {"437", "437"},
      {"cp866", "866"},
      {"IBM850", "850"},
      {"1251", "1251"},
      {"windows-1252", "1252"},
      {"koi8-r", "KOI8-R"},
      {"KOI8U", "KOI8-U"},
      {"ISO-8859-5", "ISO-8859-5"},
      {"iso8859-15", "ISO-8859-15"},
      {"ISO8859-2", "ISO-8859-2"},
      {"latin1", "ISO-8859-1"},
      {"utf8", "UTF-8"},
      {"UTF-8", "UTF-8"},
      {"ISO-8859-12", nullptr},
      {"437X", nullptr},
      {"", nullptr},
      {"EBCDIC", nullptr},
  };
  for (const auto& c : cases) {
    const CodePage* page = FindCodePage(c.value);
    if (c.name == nullptr) {
      EXPECT_EQ(page, nullptr) << c.value;
    } else {
      // ASSERT leaves the test on a null page; EXPECT would go on and dereference it in the next
      // line.
      ASSERT_NE(page, nullptr) << c.value;
      EXPECT_STREQ(page->name, c.name) << c.value;
    }
  }
}

TEST(CodePage, Cp437BoxDrawingBecomesTheUnicodeBoxCharacters) {
  // A frame line of a FILE_ID.DIZ: top left double corner, double bar, top
  // right; a shaded block and a full block.
  EXPECT_EQ(ToUtf8(DefaultCodePage(), "\xC9\xCD\xCD\xBB \xB0\xDB"), "╔══╗ ░█");
  // Bytes below 0x80 come back unchanged, the tab included.
  EXPECT_EQ(ToUtf8(DefaultCodePage(), "plain text\t1"), "plain text\t1");
}

TEST(CodePage, EightBitPagesConvertByTheirOwnTable) {
  // The same word is spelled with different bytes in the next three cases, so using the wrong
  // page's table would show at once.
  EXPECT_EQ(ToUtf8(*FindCodePage("866"), "\x8F\xE0\xA8\xA2\xA5\xE2"), "Привет");
  EXPECT_EQ(ToUtf8(*FindCodePage("1251"), "\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(ToUtf8(*FindCodePage("KOI8-R"), "\xF0\xD2\xC9\xD7\xC5\xD4"), "Привет");
  EXPECT_EQ(ToUtf8(*FindCodePage("ISO-8859-1"), "caf\xE9"), "café");
  EXPECT_EQ(ToUtf8(*FindCodePage("1252"), "\x80"), "€");
  // A byte the page leaves undefined.
  EXPECT_EQ(ToUtf8(*FindCodePage("1252"), "a\x81z"), "a\xEF\xBF\xBDz");
}

TEST(CodePage, Utf8TextIsKeptAndMalformedBytesAreTakenAsCp437) {
  const CodePage& utf8 = *FindCodePage("UTF-8");
  EXPECT_EQ(ToUtf8(utf8, "café Лицензия"), "café Лицензия");
  // C9 announces a two-byte sequence, but CD is no continuation byte, so the text is read as
  // CP437.
  EXPECT_EQ(ToUtf8(utf8, "\xC9\xCD\xBB"), "╔═╗");
  // E9 followed by a blank is malformed. The fallback is CP437, where E9 is the Greek theta, and
  // not Latin-1, where it would be an accented e.
  EXPECT_EQ(ToUtf8(utf8, "caf\xE9 \xC9\xCD\xBB"), "caf\u0398 ╔═╗");
  // Mixes a cut-off sequence, a lead byte out of range, an overlong form and a surrogate; only the
  // validity of the output is checked.
  EXPECT_TRUE(IsValidUtf8(ToUtf8(utf8, "a\xE2\x82 \xF5\xC0\x80 \xED\xA0\x80")));
}

// The malformed cases cover a missing continuation byte, overlong forms of two and three bytes, a
// surrogate, a value just above U+10FFFF and a byte that UTF-8 never uses.
TEST(CodePage, Utf8Validity) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},
      {"ascii", true},
      {"caf\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xFF", false},
      {"caf\xE9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace tyd::filesbbs
