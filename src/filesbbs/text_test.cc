/*
 * Pins down the text, date and size helpers of text.h, mostly with tables of inputs and expected
 * results in which the odd rows matter most. Each loop streams the failing input into the message,
 * so a broken row can be found without a debugger. Line reading is tested through a fixture that
 * writes given bytes to a file in a test directory and opens it for ReadTextFileLine. The log
 * stamps go the other way: they are written to a file, which is closed and then read back. Where a
 * result depends on the clock, the expectation is derived from platform::Now or only the fixed
 * characters are compared.
 */
#include "filesbbs/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/test_dir.h"

namespace tyd::filesbbs {
namespace {

TEST(Spaces, GivesThatManyBlanks) {
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(-2), "");
}

// Both forms run over one table, so the copying and the view version cannot drift apart. The 5000
// letters at the end show that trimming does not cut at kMaxText.
TEST(TrimSpaces, OnlyBlanksCount) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"  ab c  ", "ab c"}, {"\tab\t", "\tab\t"}, {" \tx ", "\tx"}, {"    ", ""}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSpaces(c.input), c.expected) << c.input;
    EXPECT_EQ(TrimSpacesView(c.input), c.expected) << c.input;
  }
  EXPECT_EQ(TrimSpaces(" " + std::string(5000, 'a') + " "), std::string(5000, 'a'));
}

// A text that is too long keeps its first characters on either side: PadLeft of "abcdefg" to 3 is
// "abc", not "efg". A negative width acts as 0.
TEST(Pad, FillOrCutToTheWidth) {
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("abcdefg", 3), "abc");
  EXPECT_EQ(PadLeft("ab", 5), "   ab");
  EXPECT_EQ(PadLeft("abcdefg", 3), "abc");
  EXPECT_EQ(PadLeft("ab", -1), "");
}

TEST(CaseChange, OnlyAsciiLettersChange) {
  // Holds the codes 1 to 255 in order, so code c stands at index c - 1. Bytes from 128 up are
  // included to show that national letters keep their case.
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string upper = UpperAscii(all);
  std::string lower = LowerAscii(all);
  for (int c = 1; c < 256; ++c) {
    char ch = static_cast<char>(c);
    EXPECT_EQ(upper[c - 1], (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : ch) << c;
    EXPECT_EQ(lower[c - 1], (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : ch) << c;
  }
}

// In "\t\t\t" the entry length is 3, so positions 0 to 2 are examined. The first TAB fills
// positions 0 to 3 with blanks, which leaves the other two at 4 and 5, out of reach.
TEST(ExpandTabs, OnlyPositionsOfTheEntryLengthAreExamined) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"\t\t\t", "    \t\t"}, {"a\tb", "a    b"},     {"ab\t\t", "ab    \t"},
      {"\tx\t", "    x\t"},   {"no tabs", "no tabs"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandTabs(c.input), c.expected) << c.input;
  // The result is cut at 255 characters.
  EXPECT_EQ(ExpandTabs(std::string(200, '\t')), std::string(200, ' ') + std::string(55, '\t'));
  // Of the 200 TABs above, 50 become the 200 blanks that use up the examined positions and 150
  // remain; the cut at 255 then keeps 55 of them. A text without a TAB is cut just the same.
  EXPECT_EQ(ExpandTabs(std::string(300, 'a')), std::string(255, 'a'));
}

TEST(Slashes, BackslashesBecomeSlashes) { EXPECT_EQ(ToSlashes("C:\\FILES\\A\\"), "C:/FILES/A/"); }

TEST(CharClasses, WordCharsAndDigits) {
  for (int c = 0; c < 256; ++c) {
    // The range 128 to 239 is taken whole, so the codes 176 to 223, which RecodeCyrillic leaves
    // alone, also count as word characters. Digits are a class of their own; WrapLine needs both
    // tests to decide where a line may end.
    bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 239);
    EXPECT_EQ(IsWordChar(static_cast<unsigned char>(c)), word) << c;
    EXPECT_EQ(IsDigit(static_cast<unsigned char>(c)), c >= '0' && c <= '9') << c;
  }
}

TEST(ParseDecimal, SignAndDigitsOnlyAndSaturating) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"+12", 12},
      {"-32768", -32768},
      {"007", 7},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"--1", std::nullopt},
      {"999999999999999999", 999999999999999999},
      {"99999999999999999999999999", kDecimalCap},
      {"-99999999999999999999999999", -kDecimalCap},
  };
  // The row of eighteen nines is 10^18 - 1, the largest value below the cap, and must come back
  // exact; the longer rows stop at the cap with their sign kept.
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
  EXPECT_EQ(ParseDecimalIn("32767", -32768, 32767), 32767);
  EXPECT_EQ(ParseDecimalIn("32768", -32768, 32767), std::nullopt);
  // The saturated value lies outside the range, so the answer is empty and not the upper bound
  // 100.
  EXPECT_EQ(ParseDecimalIn("99999999999999999999", 0, 100), std::nullopt);
}

TEST(MatchListMask, StarTakesTheFirstOccurrence) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"FILE.ZIP", "*.zip", true},
      {"A.B.ZIP", "*.ZIP", false},
      {"AB", "A?*", false},
      {"A", "A?", true},
      {"ABC", "A?C", true},
      {"ABC", "A?", false},
      {"file.zip", "*", true},
      {"", "*", true},
      {"", "", true},
      {"A", "", false},
      {"ABC", "ABC", true},
      {"ABCD", "ABC", false},
      {"ABC", "ABCD", false},
      {"X.TXT", "*.ZIP", false},
      {"READ.ME", "R*.*", true},
      {"ARJ.EXE", "*R*", true},
      {"ABAC", "*AC", false},
      {"A.ZIP", "?.ZIP", true},
      {"\x8E.ZIP", "\x8E*", true},
  };
  // For "A.B.ZIP" the star stops at the first dot, and then "B" fails against "Z"; "ABAC" fails on
  // "*AC" in the same way. Two rows differ from reading ? as exactly one character and * as any
  // run: "A" matches "A?", and "AB" does not match "A?*". A change to the matcher must keep them.
  for (const Case& c : cases) {
    EXPECT_EQ(MatchListMask(c.name, c.mask), c.match) << c.name << " / " << c.mask;
  }
}

TEST(WrapLine, BreaksAfterTheLastNonWordCharacter) {
  const std::string text = "ab cd ef";
  // The first width + 1 = 5 characters are "ab cd", one too many. The last break among characters
  // 2 to 4 is the blank at number 3, and it stays at the end of the line.
  EXPECT_EQ(WrapLine(text, 4, 1), "ab ");
  EXPECT_EQ(WrapLine(text, 4, 2), "cd ");
  EXPECT_EQ(WrapLine(text, 4, 3), "ef");
  EXPECT_EQ(WrapLine(text, 4, 4), "");
  EXPECT_EQ(WrapLine("abcdefghij", 4, 1), "abcd");
  EXPECT_EQ(WrapLine("abcdefghij", 4, 2), "efgh");
  EXPECT_EQ(WrapLine("abcdefghij", 4, 3), "ij");
  // Digits hold a word together, other characters end a line.
  EXPECT_EQ(WrapLine("12,45678", 5, 1), "12,");
  // The hyphen is character 2, the earliest place where a line may break.
  EXPECT_EQ(WrapLine("a-bcdef", 5, 1), "a-");
  // The character at width + 1 is not looked at: a blank there still cuts.
  EXPECT_EQ(WrapLine("abcd efgh", 4, 1), "abcd");
  EXPECT_EQ(WrapLine("abcd efgh", 4, 2), "efgh");
}

TEST(WrapLine, LineEndsAndZeroBytes) {
  const std::string text = "one\r\ntwo three\r\n four";
  EXPECT_EQ(WrapLine(text, 20, 1), "one");
  EXPECT_EQ(WrapLine(text, 20, 2), "two three");
  // After the CR LF one blank is dropped.
  EXPECT_EQ(WrapLine(text, 20, 3), "four");
  EXPECT_EQ(WrapLine(text, 20, 4), "");
  // A line before CR LF that is longer than the width is wrapped too.
  EXPECT_EQ(WrapLine("aaa bbb\r\nc", 5, 1), "aaa ");
  EXPECT_EQ(WrapLine("aaa bbb\r\nc", 5, 2), "bbb");
  EXPECT_EQ(WrapLine("aaa bbb\r\nc", 5, 3), "c");
  // The length 5 is passed because a plain literal would already end at the zero byte, and
  // WrapLine would never see it.
  EXPECT_EQ(WrapLine(std::string("ab\0cd", 5), 10, 1), "ab");
  EXPECT_EQ(WrapLine("", 10, 1), "");
  EXPECT_EQ(WrapLine("abc", 0, 1), "");
  // Only 3071 characters are looked at.
  EXPECT_EQ(WrapLine(std::string(3071, 'a') + "b", 5000, 1), std::string(3071, 'a'));
}

TEST(ParseCharCode, DecimalHexAndQuoted) {
  struct Case {
    const char* input;
    int code;
  } cases[] = {
      {"x41", 65}, {"x4g", 0},   {"'A", 65},   {"65", 65}, {"abc", 0},   {"X41", 0},   {"", 0},
      {"   ", 0},  {" 65 ", 65}, {"x", 0},     {"'", 0},   {"x7f", 127}, {"x7F", 127}, {"xff", 255},
      {"256", 0},  {"321", 65},  {"x141", 65}, {"-5", 0},  {"6a", 0},    {"'AB", 65},
  };
  // "321" and "x141" are the same number, and 321 - 256 leaves 65; "256" leaves 0. One bad
  // character spoils the whole number, as in "x4g" and "6a", while after an apostrophe only the
  // next character counts.
  for (const Case& c : cases) EXPECT_EQ(ParseCharCode(c.input), c.code) << c.input;
}

TEST(RecodeCyrillic, LettersAndSignsOfCodePage866) {
  // A, YA, a, p, r, ya, then 240..250.
  const std::string cp866 = "\x80\x9F\xA0\xAF\xE0\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA";
  // Recoding works in place, so each target starts from its own copy. In both targets 244 and 248
  // give one code, and so do 245 and 249, so the signs cannot be mapped back.
  std::string win = cp866;
  RecodeCyrillic(win, 1);
  EXPECT_EQ(win, "\xC0\xDF\xE0\xEF\xF0\xFF\xA8\xB8\xAA\xBA\xAF\xBF\xB2\xB3\xAF\xBF\xFA");
  std::string koi = cp866;
  RecodeCyrillic(koi, 2);
  EXPECT_EQ(koi, "\xE1\xF1\xC1\xD0\xD2\xD1\xB3\xA3\xB4\xA4\xB7\xA7\xB6\xA6\xB7\xA7\x8A");
  std::string none = cp866;
  RecodeCyrillic(none, 0);
  EXPECT_EQ(none, cp866);
}

TEST(RecodeCyrillic, EveryLetterMapsToADistinctCode) {
  for (int target : {1, 2}) {
    bool seen[256] = {};
    for (int c = 128; c < 240; ++c) {
      // Skips the codes between the two blocks of letters, 128 to 175 and 224 to 239.
      if (c >= 176 && c < 224) continue;
      std::string s(1, static_cast<char>(c));
      RecodeCyrillic(s, target);
      // The cast keeps the index into seen from being negative where char is signed.
      unsigned char r = static_cast<unsigned char>(s[0]);
      // The 64 letters must be distinct and lie at 192 or above, so together they fill 192 to 255
      // exactly.
      EXPECT_GE(r, 192) << target << " " << c;
      EXPECT_FALSE(seen[r]) << target << " " << c;
      seen[r] = true;
    }
  }
}

// The codes 240 to 250 are left out here because at least one target changes each of them.
TEST(RecodeCyrillic, OtherCodesStay) {
  std::string all;
  for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
  for (int c = 176; c < 224; ++c) all.push_back(static_cast<char>(c));
  for (int c = 251; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (int target : {1, 2}) {
    std::string s = all;
    RecodeCyrillic(s, target);
    EXPECT_EQ(s, all) << target;
  }
  // The text ends at a zero byte.
  std::string z("\x80\0\x80", 3);
  RecodeCyrillic(z, 1);
  EXPECT_EQ(z, std::string("\xC0\0\x80", 3));
}

TEST(StripQuotes, OnePairAtBothEnds) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"\"File is offline\"", "File is offline"},
      {"  'x y'  ", "x y"},
      {"'abc", "'abc"},
      {"abc\"", "abc\""},
      {"'abc\"", "'abc\""},
      {"'", ""},
      {"\"", ""},
      {"''", ""},
      {"\"\"x\"\"", "\"x\""},
      {" plain ", "plain"},
  };
  // Only one pair goes, so the doubled quotes around x leave a quoted x. Unequal quotes at the two
  // ends are not a pair and stay.
  for (const Case& c : cases) EXPECT_EQ(StripQuotes(c.input), c.expected) << c.input;
}

TEST(DayCount, FixedMonthLengths) {
  EXPECT_EQ(DayCount(1, 1, 1980), 1);
  EXPECT_EQ(DayCount(1, 3, 1998) - DayCount(28, 2, 1998), 1);
  // Leap years are not counted: 28 February to 1 March of 2000 is one day.
  EXPECT_EQ(DayCount(1, 3, 2000) - DayCount(28, 2, 2000), 1);
  EXPECT_EQ(DayCount(28, 2, 1998) - DayCount(1, 3, 1998), -1);
  EXPECT_EQ(DayCount(1, 1, 1999) - DayCount(31, 12, 1998), 1);
  // The eleven months before December have 334 days, and 334 + 31 = 365, although 1980 was a leap
  // year.
  EXPECT_EQ(DayCount(31, 12, 1980), 365);
}

// A zero in any part gives 9999, whatever the others hold. The year 2400 begins at count 420 * 365
// + 1 = 153301, too far ahead for 16 bits, so the negative age stops at -32768.
TEST(DaysOld, MissingPartsAndToday) {
  EXPECT_EQ(DaysOld(0, 6, 1998), 9999);
  EXPECT_EQ(DaysOld(5, 0, 1998), 9999);
  EXPECT_EQ(DaysOld(5, 6, 0), 9999);
  platform::DateTime now = platform::Now();
  EXPECT_EQ(DaysOld(now.day, now.month, now.year), 0);
  EXPECT_EQ(DaysOld(now.day, now.month, now.year - 1), 365);
  // Far dates stay within the signed 16-bit range.
  EXPECT_EQ(DaysOld(1, 1, 2400), -32768);
}

TEST(FormatDate, TokensAreReplacedOnce) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"", "05 Jun 1998"},
      {"DD-MM-YY", "05-06-98"},
      {"DD NNN YYYY", "05 Jun 1998"},
      {"YYYY-MM-DD", "1998-06-05"},
      {"MM/DD/YY", "06/05/98"},
      {"DD.NNN.YY", "05.Jun.98"},
      // MM wins over NNN, YYYY over YY.
      {"DD MM NNN", "05 06 NNN"},
      {"YYYY YY", "1998 YY"},
      // Only the first occurrence; lower case is no token.
      {"DD DD", "05 DD"},
      {"dd-mm-yy", "dd-mm-yy"},
      // A missing token leaves the format as written.
      {"MM-YY", "06-98"},
      {"DD", "05"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDate(5, 6, 1998, c.format), c.expected) << c.format;
  EXPECT_EQ(FormatDate(31, 12, 2005, "DD-MM-YY"), "31-12-05");
  // YYYY takes four places, so a two-digit year is filled with blanks on the left and not with
  // zeros.
  EXPECT_EQ(FormatDate(1, 1, 98, "DD-MM-YYYY"), "01-01-  98");
  EXPECT_EQ(FormatDate(1, 1, 98, "DD-MM-YY"), "01-01-98");
  platform::DateTime now = platform::Now();
  // The zero day replaces the whole date and not just the day: the year printed is the present
  // one, not 1998.
  EXPECT_EQ(FormatDate(0, 6, 1998, "YYYY"), std::to_string(now.year));
}

TEST(SizeTally, AddingCarriesThousands) {
  SizeTally t = TallyFromBytes(1234567);
  EXPECT_EQ(t.thousands, 1234);
  EXPECT_EQ(t.units, 567);
  // 567 + 433 = 1000 units, which become one more thousand and leave 0. Units must stay within 0
  // to 999, since FormatSize prints them as the last three digits.
  AddTally(t, TallyFromBytes(433));
  EXPECT_EQ(t.thousands, 1235);
  EXPECT_EQ(t.units, 0);
  AddTally(t, TallyFromBytes(5000000999ull));
  EXPECT_EQ(t.thousands, 5001235);
  EXPECT_EQ(t.units, 999);
  SizeTally other{7, 999};
  // The units add up to 1998, so 998 stay and one is carried: 5001235 + 7 + 1 = 5001243.
  AddTally(t, other);
  EXPECT_EQ(t.thousands, 5001243);
  EXPECT_EQ(t.units, 998);
  // Totals beyond 32 bits of bytes.
  SizeTally big{};
  for (int i = 0; i < 3; ++i) AddTally(big, TallyFromBytes(4000000000ull));
  EXPECT_EQ(FormatSize(big, 'B', 0), "12000000000");
}

TEST(FormatSize, UnitLetters) {
  struct Case {
    std::uint64_t bytes;
    char unit;
    const char* expected;
  } cases[] = {
      {5, 'B', "5"},
      {12005, 'B', "12005"},
      {12005, 'K', "12K"},
      {12005, 'M', "0.0M"},
      {12005, 'F', "12K"},
      {1234567, 'M', "1.2M"},
      {1234567, 'F', "1.2M"},
      {999999, 'M', "0.9M"},
      {0, 'B', "0"},
      {0, 'K', "0K"},
      {0, 'M', "0.0M"},
      {0, 'F', "0"},
      {999, 'F', "999"},
      {1000, 'B', "1000"},
      {1000005, 'B', "1000005"},
      {1000000, 'F', "1000K"},
      {1000999, 'F', "1000K"},
      {1001000, 'F', "1.0M"},
      {123456789012ull, 'M', "123456.7M"},
      {500, 'M', "0.0M"},
      {100000, 'M', "0.1M"},
      {12005, 'x', "12K"},
  };
  // Sizes are cut, not rounded: 999999 bytes give "0.9M". With 'F' the switch to megabytes comes
  // only above 1000 thousands, so 1000999 is still "1000K" and 1001000 is "1.0M". With 'B' the
  // units are filled with zeros to three digits, as in "1000005".
  for (const Case& c : cases) {
    EXPECT_EQ(FormatSize(TallyFromBytes(c.bytes), c.unit, 0), c.expected)
        << c.bytes << " " << c.unit;
  }
  EXPECT_EQ(FormatSize(TallyFromBytes(5), 'B', 4), "   5");
  EXPECT_EQ(FormatSize(TallyFromBytes(1234567), 'M', 3), "1.2M");
}

class TextFile : public ::testing::Test {
 protected:
  platform::TestDir dir_;
  platform::File file_;
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void Open(const std::string& bytes) {
    platform::PutFile(dir_ / "t.txt", bytes);
    ASSERT_EQ(platform::OpenRead(dir_ / "t.txt", file_), 0);
  }
  // Runs after a failed assertion too, and closes the file before the members, dir_ among them,
  // are destroyed.
  void TearDown() override { platform::Close(file_); }
  // The brackets make empty lines and stray CRs at line ends show up in the result.
  std::string All() {
    std::string out, line;
    while (ReadTextFileLine(file_, line)) out += "[" + line + "]";
    return out;
  }
};

TEST_F(TextFile, LinesEndAtLfWithCrDropped) {
  // Only the CR directly before the LF is dropped, so "three" keeps one of its two. The last line
  // counts although no LF ends it.
  Open("one\r\ntwo\nthree\r\r\n\r\nlast");
  EXPECT_EQ(All(), "[one][two][three\r][][last]");
  // Starts with some text, to show that the failing read empties the line.
  std::string line = "x";
  EXPECT_FALSE(ReadTextFileLine(file_, line));
  EXPECT_EQ(line, "");
}

TEST_F(TextFile, LongLinesAreCutAndTheirRestSkipped) {
  const std::string l255(255, 'a');
  // The lines sit around the limit: 255 characters fit exactly, 254 and a CR also make 255 and
  // keep that CR, and 256 lose one. The short "d" after the 5000 characters shows that the rest of
  // a long line is skipped through its LF.
  Open(l255 + "\r\n" + std::string(254, 'b') + "\r\r\n" + std::string(5000, 'c') + "\r\nd\n" +
       std::string(256, 'e') + "\r\n" + std::string(3000, 'f'));
  std::string line;
  ASSERT_TRUE(ReadTextFileLine(file_, line));
  EXPECT_EQ(line, l255);
  ASSERT_TRUE(ReadTextFileLine(file_, line));
  EXPECT_EQ(line, std::string(254, 'b') + "\r");
  ASSERT_TRUE(ReadTextFileLine(file_, line));
  EXPECT_EQ(line, std::string(255, 'c'));
  ASSERT_TRUE(ReadTextFileLine(file_, line));
  EXPECT_EQ(line, "d");
  ASSERT_TRUE(ReadTextFileLine(file_, line));
  EXPECT_EQ(line, std::string(255, 'e'));
  ASSERT_TRUE(ReadTextFileLine(file_, line));
  EXPECT_EQ(line, std::string(255, 'f'));
  // The line before has no LF, so skipping its rest runs to the end of the file and leaves nothing
  // to read.
  EXPECT_FALSE(ReadTextFileLine(file_, line));
}

TEST_F(TextFile, BinaryBytesArePassedThrough) {
  std::string garbage;
  // 37 is odd, so every 256 steps pass through all byte values once, zero included.
  for (int i = 0; i < 2000; ++i) garbage.push_back(static_cast<char>((i * 37) & 0xFF));
  Open(garbage);
  std::string line, joined;
  while (ReadTextFileLine(file_, line)) {
    EXPECT_LE(line.size(), 255u);
    joined += line + "\n";
  }
  // Every line is at most 255 bytes here (an LF comes every 256 bytes), so
  // the lines with LFs between them give the file back, CRs before LFs
  // aside.
  std::string expected;
  for (std::size_t i = 0; i < garbage.size(); ++i) {
    if (garbage[i] == '\r' && i + 1 < garbage.size() && garbage[i + 1] == '\n') continue;
    expected += garbage[i];
  }
  // The loop above adds an LF after the last line as well, so the expected text needs one when the
  // data does not end with it.
  if (expected.back() != '\n') expected += '\n';
  EXPECT_EQ(joined, expected);
}

TEST_F(TextFile, EmptyFileAndNullDevice) {
  Open("");
  std::string line;
  // An empty file has no lines at all, not one empty line.
  EXPECT_FALSE(ReadTextFileLine(file_, line));
  platform::File nul;
  ASSERT_EQ(platform::OpenRead("NUL", nul), 0);
  EXPECT_FALSE(ReadTextFileLine(nul, line));
  // This file is local to the test; TearDown closes file_ alone.
  platform::Close(nul);
}

TEST(LogStamps, TimeAndDateForms) {
  platform::TestDir dir;
  platform::File log;
  ASSERT_EQ(platform::Create(dir / "t.log", log), 0);
  WriteDateStamp(log);
  WriteLog(log, "start");
  WriteTimeStamp(log);
  // Closed before reading back, so that the whole text is in the file.
  platform::Close(log);
  std::string text = platform::GetFile(dir / "t.log");
  // "# 05 Jun 1998   start#    12:34:56   "
  ASSERT_EQ(text.size(), 2u + 11u + 3u + 5u + 5u + 8u + 3u) << text;
  // The date stamp takes positions 0 to 15, "start" 16 to 20 and the time stamp 21 to 36. Its
  // clock begins at 26, which puts the colons at 28 and 31. The digits and the month depend on the
  // clock and are not compared; the size check before this keeps the positions valid.
  EXPECT_EQ(text.substr(0, 2), "# ");
  EXPECT_EQ(text[4], ' ');
  EXPECT_EQ(text.substr(8, 1), " ");
  EXPECT_EQ(text.substr(13, 8), "   start");
  EXPECT_EQ(text.substr(21, 5), "#    ");
  EXPECT_EQ(text[28], ':');
  EXPECT_EQ(text[31], ':');
  EXPECT_EQ(text.substr(34), "   ");
}

}  // namespace
}  // namespace tyd::filesbbs
