#include "intake/diz_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tyd::intake {
namespace {

using Lines = std::vector<std::string>;

std::array<unsigned char, 256> Identity() {
  std::array<unsigned char, 256> table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  return table;
}

std::string Numbered(int from, int to, const char* end) {
  std::string s;
  for (int i = from; i < to; ++i) s += "line " + std::to_string(i) + end;
  return s;
}

Lines NumberedLines(int from, int to) {
  Lines l;
  for (int i = from; i < to; ++i) l.push_back("line " + std::to_string(i) + "\r\n");
  return l;
}

TEST(DizLines, EndOfFileMarkControlBytesAndCaps) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  const std::string nearCap(kDizMaxBytes - 4, '\n');
  const Case cases[] = {
      {"Ctrl-Z after the last line", "One\r\nTwo\r\n\x1a", {"One\r\n", "Two\r\n"}},
      {"Ctrl-Z ends the text", "One\x1aTwo\r\nThree\r\n", {"One\r\n"}},
      {"Ctrl-Z alone", "\x1a", {}},
      {"control bytes dropped, TAB kept", "\x1b[1mBold\x07\tx\r\n", {"[1mBold\tx\r\n"}},
      {"zero byte dropped, the rest kept",
       std::string("Ab\0cd\r\nNext\r\n", 13),
       {"Abcd\r\n", "Next\r\n"}},
      {"line of control bytes only", "\x01\x02\x03\r\nText\r\n", {"Text\r\n"}},
      {"bare CR inside and CR CR LF", "a\rb\r\r\n", {"ab\r\n"}},
      {"empty lines passed over", "\r\n\r\nx\n\n", {"x\r\n"}},
      {"last line without LF", "Only", {"Only\r\n"}},
      {"empty file", "", {}},
      {"at most 100 lines", Numbered(0, 150, "\r\n"), NumberedLines(0, 100)},
      {"empty lines do not count", "\r\n\r\n" + Numbered(0, 120, "\r\n\r\n"),
       NumberedLines(0, 100)},
      {"only the first 64 KB", nearCap + "Cut here\r\nLater\r\n", {"Cut \r\n"}},
      {"a line longer than the line block stays one line",
       std::string(5000, 'w') + "\r\nB",
       {std::string(5000, 'w') + "\r\n", "B\r\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DizLines(c.bytes, Identity()), c.lines) << c.what;
  }
}

TEST(DizLines, FilterTableComesFirst) {
  auto table = Identity();
  table[0x8E] = 'A';  // a recoded letter
  table[0x7F] = 0;    // dropped by the table
  table[0x01] = '*';  // a control byte the table maps to a letter is kept
  table['|'] = '\n';  // a letter the table maps to a control byte is not
  EXPECT_EQ(DizLines("\x8E\x7Fz\r\n\x01x|y\r\n", table), (Lines{"Az\r\n", "*xy\r\n"}));
  // Without CR and LF a line stands without line end, and must still be
  // longer than two characters.
  table['\r'] = 0;
  table['\n'] = 0;
  EXPECT_EQ(DizLines("One\r\nab\r\nTwo\r\n", table), (Lines{"One", "Two"}));
}

// Every list line of an entry, from its head on, fits the line reader.
void ExpectLinesFit(const std::string& entry, const char* what) {
  std::size_t start = 0;
  while (start < entry.size()) {
    std::size_t end = entry.find("\r\n", start);
    if (end == std::string::npos) end = entry.size();
    EXPECT_LE(end - start, kListLineMax) << what;
    start = end + 2;
  }
}

TEST(DescriptionText, LayoutAndCutsToTheLineReader) {
  const std::string P(32, ' ');
  const std::string head(13, 'N');  // a name field
  const std::string wide(5000, 'w');
  struct Case {
    const char* what;
    Lines lines;
    bool ended;
    bool oneLine;
    std::string text;
  };
  Lines merged(100, std::string(100, 'm'));
  // Lines the filter table left without line end run on one list line, up
  // to its end; the line that reaches the end is cut, later ones left out.
  std::string mergedText = std::string(100, 'm');
  while (13 + mergedText.size() + 32 < kListLineMax) {
    mergedText +=
        P +
        std::string(std::min<std::size_t>(100, kListLineMax - 13 - mergedText.size() - 32), 'm');
  }
  std::string mergedOneLine;
  while (mergedOneLine.size() + 13 + 101 <= kListLineMax)
    mergedOneLine += std::string(100, 'm') + ' ';
  mergedOneLine += std::string(kListLineMax - 13 - mergedOneLine.size() - 1, 'm') + ' ';
  const Case cases[] = {
      {"first line on the name line",
       {"One\r\n", "Two\r\n"},
       false,
       false,
       "One\r\n" + P + "Two\r\n"},
      {"name line ended", {"One\r\n", "Two\r\n"}, true, false, P + "One\r\n" + P + "Two\r\n"},
      {"no lines, name line open", {}, false, false, "\r\n"},
      {"no lines, name line ended", {}, true, false, ""},
      {"one-line descriptions", {"One\r\n", "Two\r\n"}, false, true, "One\r\n Two\r\n \r\n"},
      {"lines without line end", {"One", "Two"}, false, false, "One" + P + "Two\r\n"},
      {"long first line cut",
       {wide + "\r\n", "Two\r\n"},
       false,
       false,
       std::string(kListLineMax - 13, 'w') + "\r\n" + P + "Two\r\n"},
      {"long continuation line cut",
       {"One\r\n", wide + "\r\n"},
       false,
       false,
       "One\r\n" + P + std::string(kListLineMax - 32, 'w') + "\r\n"},
      {"long line on an ended name line",
       {wide},
       true,
       false,
       P + std::string(kListLineMax - 32, 'w') + "\r\n"},
      {"merged lines fill one list line", merged, false, false, mergedText + "\r\n"},
      {"merged one-line descriptions keep their blank", merged, false, true,
       mergedOneLine + "\r\n"},
      {"long line with one-line descriptions",
       {"One\r\n", wide + "\r\n"},
       false,
       true,
       "One\r\n " + std::string(kListLineMax - 1, 'w') + "\r\n \r\n"},
  };
  for (const Case& c : cases) {
    std::string text = DescriptionText(c.lines, P, head.size(), c.ended, c.oneLine);
    EXPECT_EQ(text, c.text) << c.what;
    ExpectLinesFit((c.ended ? "" : head) + text, c.what);
  }
}

TEST(DescriptionText, NoRoomLeftOnTheLine) {
  // A head or prefix that leaves no room: the line is left out, the entry
  // still ends with a line end.
  const std::string P(32, ' ');
  EXPECT_EQ(DescriptionText({"One\r\n"}, P, kListLineMax, false, false), "\r\n");
  EXPECT_EQ(DescriptionText({"One\r\n"}, std::string(kListLineMax, ' '), 13, true, false), "");
}

TEST(DropControlBytes, KeepsTabAndHighBytes) {
  EXPECT_EQ(DropControlBytes(std::string("\x00\x01\x1f a\tb\x7f\x80\xff", 10)),
            " a\tb\x7f\x80\xff");
}

}  // namespace
}  // namespace tyd::intake
