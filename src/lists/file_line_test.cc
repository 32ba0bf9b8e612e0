/*
 * Runs file line patterns through RenderEntryText and compares the complete text, line ends and
 * trailing blanks included. Most tests are tables of a pattern and its expected output, rendered
 * with default settings. Between them they cover the fields and their default widths, options that
 * are cut short or malformed, the continuation lines of a long description and the limit on the
 * length of a line.
 */
#include "lists/file_line.h"

#include <gtest/gtest.h>

namespace tyd::lists {
namespace {

// The date is fixed so that ~D has a known result. Tests that need a counter text, an offline file
// or a new entry set those fields on the returned entry.
filesbbs::FileEntry Entry(std::string name, std::string description, std::uint64_t bytes = 0) {
  filesbbs::FileEntry e;
  e.name = std::move(name);
  e.description = std::move(description);
  e.size = filesbbs::TallyFromBytes(bytes);
  e.dateText = "05-06-98";
  return e;
}

std::string Render(std::string_view pattern, const filesbbs::FileEntry& entry,
                   const config::Config& config = config::Config{}) {
  std::string out;
  RenderEntryText(config, pattern, entry, out);
  return out;
}

TEST(RenderEntry, FillsEveryField) {
  filesbbs::FileEntry plain = Entry("ABC.ZIP", "Hello world", 12005);
  filesbbs::FileEntry longName = Entry("LONGNAME.ZIP", "x", 1234567);
  filesbbs::FileEntry counted = Entry("C.ZIP", "Counted");
  counted.counterText = "[05]";
  counted.downloads = 5;
  filesbbs::FileEntry offline = Entry("GONE.ZIP", "Lost", 0);
  offline.offline = true;
  offline.dateText = "File is offline";
  // Values are appended to the line and never go back into the pattern, so field marks inside a
  // description must come out as plain text.
  filesbbs::FileEntry tricky = Entry("T.ZIP", "has ~F and ~N inside");
  struct Case {
    std::string_view pattern;
    const filesbbs::FileEntry* entry;
    // In "~F(x)|" the "(" is taken as the start of options, but x is no digit: the width falls
    // back to 12 and "x)|" stays as text. In "~~F" the first "~" is copied and the scan resumes at
    // the second, which then starts a field.
    std::string expected;
  } cases[] = {
      {"~F ~S ~D ~N", &plain, "ABC.ZIP            12K 05-06-98 Hello world\r\n"},
      {"~F(8)|", &longName, "LONGNAME.ZIP|\r\n"},
      {"~F(90)|", &plain, "ABC.ZIP     |\r\n"},
      {"~F(x)|", &plain, "ABC.ZIP     x)|\r\n"},
      {"~F()|", &plain, "ABC.ZIP     |\r\n"},
      {"~F(20", &plain, "ABC.ZIP             \r\n"},
      {"~f|~d", &plain, "ABC.ZIP     |05-06-98\r\n"},
      {"~SB(12)|", &longName, "     1234567|\r\n"},
      {"~SK(7)|~Sm|~S", &longName, "  1234K|     1.2M|     1.2M\r\n"},
      {"~S(90)|", &plain, "      12K|\r\n"},
      {"[~S]", &offline, "[         ]\r\n"},
      {"~F ~D", &offline, "GONE.ZIP     File is offline\r\n"},
      {"~L ~N", &counted, "[05] Counted\r\n"},
      {"~L~N", &plain, "Hello world\r\n"},
      {"~X ~F(3) ~", &plain, "~X ABC.ZIP ~\r\n"},
      {"~~F", &plain, "~ABC.ZIP     \r\n"},
      {"~N", &tricky, "has ~F and ~N inside\r\n"},
      {"", &plain, "\r\n"},
      {"~N(5)", &plain, "Hello\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.pattern, *c.entry), c.expected) << c.pattern;
  }
}

TEST(RenderEntry, NewFilesSign) {
  config::Config config;
  config.newFilesSign = '+';
  filesbbs::FileEntry entry = Entry("A.ZIP", "d");
  entry.isNew = true;
  // ~M takes one column whether the entry is new or not, so the names below each other stay
  // aligned.
  EXPECT_EQ(Render("~M~F(1)", entry, config), "+A.ZIP\r\n");
  entry.isNew = false;
  EXPECT_EQ(Render("~M~F(1)", entry, config), " A.ZIP\r\n");
}

TEST(RenderEntry, ContinuationLinesStartInTheFieldColumn) {
  filesbbs::FileEntry entry = Entry("A.ZIP", "First line\r\nSecond line\r\nThird line");
  // The name filled to 12 columns and one blank put ~N at column 13, the indent of the further
  // lines.
  EXPECT_EQ(Render("~F ~N(30,>)", entry),
            "A.ZIP        First line\r\n"
            "             Second line\r\n"
            "             Third line\r\n");
  // Without ">" the lines are joined directly and only the first wrapped
  // line is shown.
  EXPECT_EQ(Render("~F ~N(30)", entry), "A.ZIP        First lineSecond lineThird \r\n");
  // Several ~N fields: the column of the last one.
  EXPECT_EQ(Render("~N(12,>) ~N(3)", entry),
            "First line Fir\r\n"
            "           Second line\r\n"
            "           Third line\r\n");
}

// A comma without ">" is no option and is printed, as in "~N(4,". A width of more than six digits
// counts as not given, so ~N(99999999999) wraps at the default 43.
TEST(RenderEntry, CutPatternsStayInsideThePattern) {
  filesbbs::FileEntry entry = Entry("A.ZIP", "Some text\r\nmore", 5);
  struct Case {
    std::string_view pattern;
    std::string expected;
  } cases[] = {
      {"~", "~\r\n"},
      {"~F(", "A.ZIP       \r\n"},
      {"~S", "        5\r\n"},
      {"~SK", "       0K\r\n"},
      {"~SK(", "       0K\r\n"},
      {"~N(", "Some textmore\r\n"},
      {"~N(4,", "Some,\r\n"},
      {"~N(4,>", "Some\r\ntext\r\nmore\r\n"},
      {"~N(99999999999)", "Some textmore\r\n"},
      {"x~F(1)~", "xA.ZIP~\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.pattern, entry), c.expected) << c.pattern;
  }
}

// The options of a field end at the first character that is not part of
// them: a missing ")" never swallows the text or the fields after them.
TEST(RenderEntry, OptionsEndWhereTheirCharactersEnd) {
  filesbbs::FileEntry entry = Entry("ABC.ZIP", "One two\r\nthree", 1234567);
  struct Case {
    std::string_view pattern;
    // In "~N(3,> ~F(1)" the rest of the pattern finishes the first line before the further lines
    // follow, and "three" is broken into "thr" and "ee" because it is wider than 3. "~N(,>)" has
    // no digits and wraps at 43, yet its ">" still counts.
    std::string expected;
  } cases[] = {
      {"~SB(6 end", "1234567 end\r\n"},
      {"~SK(6~D", " 1234K05-06-98\r\n"},
      {"~F(20 ~D", "ABC.ZIP              05-06-98\r\n"},
      {"~F(9|~S(5)|", "ABC.ZIP  | 1.2M|\r\n"},
      {"~F(3x)", "ABC.ZIPx)\r\n"},
      {"~N(3 ~F|", "One ABC.ZIP     |\r\n"},
      {"~N(3,> ~F(1)", "One ABC.ZIP\r\ntwo\r\nthr\r\nee\r\n"},
      {"~N(3,x) ~F(1)", "One,x) ABC.ZIP\r\n"},
      {"~N(,>)|", "One two|\r\nthree\r\n"},
      {"~F(08)|", "ABC.ZIP |\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.pattern, entry), c.expected) << c.pattern;
  }
}

TEST(RenderEntry, LongLineIsCutAtTheLineBuffer) {
  filesbbs::FileEntry entry = Entry("A.ZIP", std::string(3000, 'a'));
  // ~N is not held to the limit of 80 that ~F and ~S have, so both fields give their full 3000
  // characters. The second is cut after 2119, where the line reaches 5119, and CR LF is added
  // after the cut.
  std::string out = Render("~N(5000)~N(5000)", entry);
  EXPECT_EQ(out.size(), kRenderedLineMax + 2);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");

  // A wide continuation field with a long line: every line stays within the
  // buffer.
  filesbbs::FileEntry multi = Entry("B.ZIP", std::string(3000, 'b') + "\r\n" + "tail");
  std::string more = Render(std::string(200, '-') + "~N(3000,>)", multi);
  EXPECT_EQ(more, std::string(200, '-') + std::string(3000, 'b') + "\r\n" + std::string(200, ' ') +
                      "tail\r\n");
}

}  // namespace
}  // namespace tyd::lists
