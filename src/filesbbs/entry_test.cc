#include "filesbbs/entry.h"

#include <gtest/gtest.h>

#include <string>

namespace tyd::filesbbs {
namespace {

const std::string kDefaultPrefix(32, ' ');

TEST(ClassifyLine, SplitsByPrefixBlankAndEmpty) {
  struct Case {
    std::string line;
    std::string prefix;
    ClassifyRule rule;
    LineClass want;
  } cases[] = {
      {std::string(32, ' ') + "more", kDefaultPrefix, ClassifyRule::kBuild, LineClass::kContinuation},
      {std::string(31, ' ') + "more", kDefaultPrefix, ClassifyRule::kBuild, LineClass::kPassThrough},
      {"", kDefaultPrefix, ClassifyRule::kBuild, LineClass::kPassThrough},
      {" header", kDefaultPrefix, ClassifyRule::kRewrite, LineClass::kPassThrough},
      {"FOO.ZIP Text", kDefaultPrefix, ClassifyRule::kRewrite, LineClass::kFileLine},
      {"+more", "+", ClassifyRule::kBuild, LineClass::kContinuation},
      {"+more", "", ClassifyRule::kBuild, LineClass::kFileLine},
      {"", "", ClassifyRule::kBuild, LineClass::kPassThrough},
      {"|  x", "|  ", ClassifyRule::kRewrite, LineClass::kContinuation},
      {"| x", "|  ", ClassifyRule::kRewrite, LineClass::kFileLine},
      // The scan looks at the prefix's first character only.
      {"| x", "|  ", ClassifyRule::kScan, LineClass::kContinuation},
      {"FOO.ZIP", "|  ", ClassifyRule::kScan, LineClass::kFileLine},
      {" x", "|", ClassifyRule::kScan, LineClass::kPassThrough},
      {"\tTab", kDefaultPrefix, ClassifyRule::kBuild, LineClass::kFileLine},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyLine(c.line, c.prefix, c.rule), c.want) << "[" << c.line << "]";
  }
}

TEST(ParseFileLine, DescriptionStartsInColumn14ForShortNames) {
  struct Case {
    std::string line;
    std::string name;
    std::string desc;
  } cases[] = {
      {"FOO.ZIP      Text", "FOO.ZIP", "Text"},
      {"FOO.ZIP Hello world", "FOO.ZIP", " world"},
      {"FOO.ZIP Abcd", "FOO.ZIP", ""},
      {"FOO.ZIP", "FOO.ZIP", ""},
      {"FOO.ZIP ", "FOO.ZIP", ""},
      {"ABCDEFGH.ZIP Text", "ABCDEFGH.ZIP", "Text"},
      {"ABCDEFGH.ZIP  Text", "ABCDEFGH.ZIP", " Text"},
      {"LONGNAME.TAR.GZ Text", "LONGNAME.TAR.GZ", "Text"},
      {"A B", "A", ""},
  };
  for (const Case& c : cases) {
    ParsedFileLine p = ParseFileLine(c.line);
    EXPECT_EQ(p.name, c.name) << c.line;
    ASSERT_LE(p.descStart, c.line.size()) << c.line;
    EXPECT_EQ(c.line.substr(p.descStart), c.desc) << c.line;
  }
}

TEST(ParseCounterField, StrictNeedsTheTemplateWidth) {
  struct Case {
    std::string desc;
    std::string tmpl;
    bool present;
    std::string field;
    int value;
    std::string rest;
  } cases[] = {
      {"[05] Text", "[00]", true, "[05]", 5, "Text"},
      {"[5] Text", "[00]", false, "", -1, ""},
      {"[ab] Text", "[00]", true, "[ab]", -1, "Text"},
      {"[05]", "[00]", true, "[05]", 5, ""},
      {"[05]Text", "[00]", true, "[05]", 5, "ext"},
      {"[   7] Old", "[0000]", true, "[   7]", 7, "Old"},
      {"[7   ] Old", "[0000]", true, "[7   ]", -1, "Old"},
      {"[-12] x", "[000]", true, "[-12]", -12, "x"},
      {"[99999] x", "[00000]", true, "[99999]", -1, "x"},
      {"[32767] x", "[00000]", true, "[32767]", 32767, "x"},
      {"[-32768] x", "[000000]", true, "[-32768]", -32768, "x"},
      {"[32768] x", "[00000]", true, "[32768]", -1, "x"},
      {"[05] Text", "", false, "", -1, ""},
      {"", "[00]", false, "", -1, ""},
      {" [05] Text", "[00]", false, "", -1, ""},
  };
  for (const Case& c : cases) {
    CounterField f = ParseCounterField(c.desc, c.tmpl, CounterTest::kStrict);
    EXPECT_EQ(f.present, c.present) << c.desc << " / " << c.tmpl;
    if (!c.present) continue;
    EXPECT_EQ(f.fieldText, c.field) << c.desc;
    EXPECT_EQ(f.hasValue, c.value != -1) << c.desc;
    EXPECT_EQ(f.value, c.value) << c.desc;
    EXPECT_EQ(f.rest, c.rest) << c.desc;
  }
}

TEST(ParseCounterField, LooseFindsTheClosingCharacterAnywhere) {
  struct Case {
    std::string desc;
    bool present;
    std::string field;
    int value;
    std::string rest;
  } cases[] = {
      {"[05] Text", true, "[05]", 5, " Text"},
      {"[5] Text", true, "[5]", 5, " Text"},
      {"  [123]Text  ", true, "[123]", 123, "Text"},
      {"[ab] Text", true, "[ab]", -1, " Text"},
      {"[no close", false, "", -1, ""},
      {"Text [05]", false, "", -1, ""},
      {"[] x", true, "[]", -1, " x"},
      {"[70000] x", true, "[70000]", -1, " x"},
  };
  for (const Case& c : cases) {
    CounterField f = ParseCounterField(c.desc, "[00]", CounterTest::kLoose);
    EXPECT_EQ(f.present, c.present) << c.desc;
    if (!c.present) continue;
    EXPECT_EQ(f.fieldText, c.field) << c.desc;
    EXPECT_EQ(f.value, c.value) << c.desc;
    EXPECT_EQ(f.rest, c.rest) << c.desc;
  }
}

TEST(FormatCounterField, PadsToTemplateWidthAndGrows) {
  EXPECT_EQ(FormatCounterField("[00]", 7), "[07]");
  EXPECT_EQ(FormatCounterField("[00]", 0), "[00]");
  EXPECT_EQ(FormatCounterField("[00]", 123), "[123]");
  EXPECT_EQ(FormatCounterField("[000]", 7), "[007]");
  EXPECT_EQ(FormatCounterField("<00000>", 40000), "<40000>");
  EXPECT_EQ(FormatCounterField("", 7), "");
}

TEST(FormatNameField, PadsShortNamesTo13Columns) {
  EXPECT_EQ(FormatNameField("FOO.ZIP"), "FOO.ZIP      ");
  EXPECT_EQ(FormatNameField("ABCDEFGH.ZIP"), "ABCDEFGH.ZIP ");
  EXPECT_EQ(FormatNameField("ABCDEFGHIJ.ZIP"), "ABCDEFGHIJ.ZIP ");
  EXPECT_EQ(FormatNameField(""), "             ");
}

TEST(FormatNameField, RoundTripsThroughTheParser) {
  for (std::string name : {"A", "FOO.ZIP", "ABCDEFGH.ZIP", "ABCDEFGHIJKLMN.LZH"}) {
    std::string line = FormatNameField(name) + FormatCounterField("[00]", 42) + " Text";
    ParsedFileLine p = ParseFileLine(line);
    EXPECT_EQ(p.name, name);
    CounterField f = ParseCounterField(std::string_view(line).substr(p.descStart), "[00]",
                                       CounterTest::kStrict);
    EXPECT_TRUE(f.present) << line;
    EXPECT_EQ(f.value, 42) << line;
    EXPECT_EQ(f.rest, "Text") << line;
  }
}

}  // namespace
}  // namespace tyd::filesbbs
