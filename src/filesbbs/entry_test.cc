/*
 * Checks the FILES.BBS line model bottom up: first how a line is classified, split into name and
 * description, and how its counter field is read and written, then the entry reader that puts
 * these together. The line-level tests are mostly tables of input and expected result and touch no
 * disk. The reader tests share a fixture that makes a real area directory, writes a list into it
 * and collects what NextEntryItem returns until the list ends. The settings and the area files
 * must be in place before ReadList runs, since the reader takes both up during that call.
 */
#include "filesbbs/entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filesbbs/report.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/test_dir.h"

namespace tyd::filesbbs {
namespace {

// The same 32 blanks that EntrySettings uses by default. Such a prefix itself begins with a blank,
// so the continuation test has to come before the pass-through test, or no continuation line would
// be recognised.
const std::string kDefaultPrefix(32, ' ');

// The rows sit on the borders between the classes: 32 blanks make a continuation line, 31 only a
// pass-through line. An empty prefix makes "+more" a file line, and a tab does not count as a
// blank. "| x" against the prefix "|  " changes class with the rule, because kScan compares one
// character and the others the whole prefix.
TEST(ClassifyLine, SplitsByPrefixBlankAndEmpty) {
  struct Case {
    std::string line;
    std::string prefix;
    ClassifyRule rule;
    LineClass want;
  } cases[] = {
      {std::string(32, ' ') + "more", kDefaultPrefix, ClassifyRule::kBuild,
       LineClass::kContinuation},
      {std::string(31, ' ') + "more", kDefaultPrefix, ClassifyRule::kBuild,
       LineClass::kPassThrough},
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
    // The brackets make empty lines and leading blanks visible in a failure message.
    EXPECT_EQ(ClassifyLine(c.line, c.prefix, c.rule), c.want) << "[" << c.line << "]";
  }
}

// FOO.ZIP has 7 characters, so after its first blank at most 12 - 7 = 5 more are skipped. With 8
// blanks in the line, 6 are used up and 2 stay in the description. A name of 12 or more characters
// loses just the one blank.
TEST(ParseFileLine, DescriptionStartsInColumn14ForShortNames) {
  struct Case {
    std::string line;
    std::string name;
    std::string desc;
  } cases[] = {
      {"FOO.ZIP      Text", "FOO.ZIP", "Text"},
      // Only the blanks up to column 14 are skipped.
      {"FOO.ZIP Hello world", "FOO.ZIP", "Hello world"},
      {"2ALL.ZIP CONVERT ARCHIVES", "2ALL.ZIP", "CONVERT ARCHIVES"},
      {"FOO.ZIP   Abcd", "FOO.ZIP", "Abcd"},
      {"FOO.ZIP        Text", "FOO.ZIP", "  Text"},
      {"FOO.ZIP    ", "FOO.ZIP", ""},
      {"FOO.ZIP", "FOO.ZIP", ""},
      {"FOO.ZIP ", "FOO.ZIP", ""},
      {"ABCDEFGH.ZIP Text", "ABCDEFGH.ZIP", "Text"},
      {"ABCDEFGH.ZIP  Text", "ABCDEFGH.ZIP", " Text"},
      {"LONGNAME.TAR.GZ Text", "LONGNAME.TAR.GZ", "Text"},
      {"A B", "A", "B"},
  };
  for (const Case& c : cases) {
    ParsedFileLine p = ParseFileLine(c.line);
    EXPECT_EQ(p.name, c.name) << c.line;
    // Must hold before the substr below, which throws when the start lies past the end of the
    // line.
    ASSERT_LE(p.descStart, c.line.size()) << c.line;
    EXPECT_EQ(c.line.substr(p.descStart), c.desc) << c.line;
  }
}

// Strict reading wants the closing character at index n - 1, so "[5]" is no field for "[00]". The
// character after the field is dropped whatever it is, which turns "[05]Text" into "ext". Blanks
// may lead the digits but not follow them, and 32768 is one past the 16-bit range: the field is
// present but has no value.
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
    // The table uses -1 for "no value", so a row whose digits really read -1 cannot be expressed
    // here.
    EXPECT_EQ(f.hasValue, c.value != -1) << c.desc;
    EXPECT_EQ(f.value, c.value) << c.desc;
    EXPECT_EQ(f.rest, c.rest) << c.desc;
  }
}

// Here the width of the field is free and the blank after it stays in the rest. The description is
// trimmed first, so "  [123]Text  " gives "Text" without its trailing blanks, while text before
// the field still means no field.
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

// The template "[00]" has n = 4 characters, hence at least 2 digits: 7 becomes "07", while 123 is
// written in full and widens the field. The value is not held to the 16-bit range that the parser
// accepts, as 40000 shows.
TEST(FormatCounterField, PadsToTemplateWidthAndGrows) {
  EXPECT_EQ(FormatCounterField("[00]", 7), "[07]");
  EXPECT_EQ(FormatCounterField("[00]", 0), "[00]");
  EXPECT_EQ(FormatCounterField("[00]", 123), "[123]");
  EXPECT_EQ(FormatCounterField("[000]", 7), "[007]");
  EXPECT_EQ(FormatCounterField("<00000>", 40000), "<40000>");
  EXPECT_EQ(FormatCounterField("", 7), "");
}

// Thirteen columns put whatever follows a short name in column 14. From 12 characters on, one
// blank is still needed to separate the name from the description.
TEST(FormatNameField, PadsShortNamesTo13Columns) {
  EXPECT_EQ(FormatNameField("FOO.ZIP"), "FOO.ZIP      ");
  EXPECT_EQ(FormatNameField("ABCDEFGH.ZIP"), "ABCDEFGH.ZIP ");
  EXPECT_EQ(FormatNameField("ABCDEFGHIJ.ZIP"), "ABCDEFGHIJ.ZIP ");
  EXPECT_EQ(FormatNameField(""), "             ");
}

// Names of 1, 7, 12 and 18 characters cover full padding, partial padding, the border and a name
// past it. Writer and parser must agree on column 14, or the counter field would not stand at the
// start of the description.
TEST(FormatNameField, RoundTripsThroughTheParser) {
  for (std::string name : {"A", "FOO.ZIP", "ABCDEFGH.ZIP", "ABCDEFGHIJKLMN.LZH"}) {
    std::string line = FormatNameField(name) + FormatCounterField("[00]", 42) + " Text";
    ParsedFileLine p = ParseFileLine(line);
    EXPECT_EQ(p.name, name);
    CounterField f =
        ParseCounterField(std::string_view(line).substr(p.descStart), "[00]", CounterTest::kStrict);
    EXPECT_TRUE(f.present) << line;
    EXPECT_EQ(f.value, 42) << line;
    EXPECT_EQ(f.rest, "Text") << line;
  }
}

class EntryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/tyd-entry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The default template is empty, which finds no counter field at all.
    settings_.dlCounter = "[00]";
    // The files of each test are made behind the platform layer's back, in a
    // directory that may reuse the inode of an earlier test's directory.
    platform::DropAllDirectoryIndexes();
    settings_.dateFormat = "YYYY-MM-DD";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file of `size` bytes in the area directory, modified at noon of the
  // given day (local time), or now when year is 0.
  void AreaFile(const std::string& name, std::size_t size, int year = 0, int month = 1,
                int day = 1) {
    std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so no later write can disturb
    // the time set below.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    if (year == 0) return;
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0: June 1998 is 98 and 5.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    // Lets mktime work out whether summer time applies on that day.
    t.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = mktime(&t);
    utime(path.c_str(), &times);
  }

  // Writes the bytes as FILES.BBS, replacing the list of an earlier call, and reads it to the end
  // with the current settings_. A test can therefore change settings_ between two calls.
  std::vector<EntryItem> ReadList(const std::string& bytes) {
    std::string path = dir_ + "/FILES.BBS";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    platform::File f;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(platform::OpenRead(path, f), 0);
    EntryReader r;
    // The reader keeps a pointer to f, so f stays open until the loop is done. dir_ has no
    // trailing backslash; the call adds it.
    OpenEntryReader(r, settings_, dir_, f);
    std::vector<EntryItem> items;
    // Copied into items after each call. The limit of 1000 keeps a reader that never reports the
    // end from looping forever.
    EntryItem item;
    while (NextEntryItem(r, item) && items.size() < 1000) items.push_back(item);
    platform::Close(f);
    return items;
  }

  std::string dir_;
  EntrySettings settings_;
};

// FOO.ZIP is held back until the BAR.ARJ line is read, so the remark and the empty line come out
// first. BAR.ARJ is released by the end of the list, whose last line has no line end.
TEST_F(EntryReaderTest, PassThroughLinesComeBeforeThePendingEntry) {
  AreaFile("FOO.ZIP", 1234, 1998, 6, 5);
  AreaFile("BAR.ARJ", 10);
  std::string prefix(32, ' ');
  std::vector<EntryItem> items = ReadList(
      " Header\r\n"
      "FOO.ZIP      [05] First line\r\n" +
      prefix + "second line\r\n" +
      " remark\r\n"
      "\r\n"
      "BAR.ARJ\r\n" +
      prefix + "only continuation");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].kind, EntryItem::kPassThrough);
  EXPECT_EQ(items[0].line, " Header");
  // No file line has been read yet, so there is no pending entry to take the flag from.
  EXPECT_FALSE(items[0].pendingIsNew);
  EXPECT_EQ(items[1].kind, EntryItem::kPassThrough);
  EXPECT_EQ(items[1].line, " remark");
  EXPECT_EQ(items[2].kind, EntryItem::kPassThrough);
  EXPECT_EQ(items[2].line, "");
  ASSERT_EQ(items[3].kind, EntryItem::kEntry);
  const FileEntry& foo = items[3].entry;
  EXPECT_EQ(foo.name, "FOO.ZIP");
  EXPECT_EQ(foo.description, "First line\r\nsecond line");
  EXPECT_EQ(foo.counterText, "[05]");
  EXPECT_EQ(foo.downloads, 5);
  EXPECT_FALSE(foo.offline);
  EXPECT_EQ(foo.dateText, "1998-06-05");
  // 1234 bytes are tallied as 1 thousand and 234 units.
  EXPECT_EQ(foo.size.thousands, 1);
  EXPECT_EQ(foo.size.units, 234);
  EXPECT_FALSE(foo.isNew);
  ASSERT_EQ(items[4].kind, EntryItem::kEntry);
  const FileEntry& bar = items[4].entry;
  EXPECT_EQ(bar.name, "BAR.ARJ");
  EXPECT_EQ(bar.description, "only continuation");
  EXPECT_EQ(bar.counterText, "");
  EXPECT_EQ(bar.downloads, -1);
  // Made just now, so it falls within the default 7 days; FOO.ZIP is dated 1998.
  EXPECT_TRUE(bar.isNew);
}

TEST_F(EntryReaderTest, PassThroughCarriesTheNewFlagOfThePendingEntry) {
  AreaFile("NEW.ZIP", 1);
  std::vector<EntryItem> items = ReadList("NEW.ZIP Text\r\n  indented\r\n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, EntryItem::kPassThrough);
  EXPECT_TRUE(items[0].pendingIsNew);
}

// A name that does not exist, a name beginning with a dot and a directory all end as offline
// entries, because only a normal file counts as found.
TEST_F(EntryReaderTest, MissingHiddenAndDirectoryNamesAreOffline) {
  AreaFile(".HIDDEN", 5);
  std::filesystem::create_directory(dir_ + "/SUBDIR");
  settings_.fileNotFound = "Gone";
  std::vector<EntryItem> items = ReadList("GONE.ZIP     [ab] Text\r\n.HIDDEN x\r\nSUBDIR x\r\n");
  ASSERT_EQ(items.size(), 3u);
  for (const EntryItem& item : items) {
    ASSERT_EQ(item.kind, EntryItem::kEntry);
    EXPECT_TRUE(item.entry.offline) << item.entry.name;
    EXPECT_EQ(item.entry.dateText, "Gone") << item.entry.name;
    EXPECT_EQ(item.entry.size.thousands, 0);
    EXPECT_EQ(item.entry.size.units, 0);
    EXPECT_FALSE(item.entry.isNew);
  }
  // The counter text is kept although "ab" is no number; the downloads stay at -1.
  EXPECT_EQ(items[0].entry.counterText, "[ab]");
  EXPECT_EQ(items[0].entry.downloads, -1);
  EXPECT_EQ(items[0].entry.description, "Text");
}

// The red line of a missing file ends with a line end, so the progress line
// that follows does not overwrite it. Written by a child whose standard
// output is a file (no colour sequences).
TEST_F(EntryReaderTest, MissingFileLineStaysOnTheConsole) {
  AreaFile("HERE.ZIP", 1);
  const std::string out = dir_ + "/console.out";
  EXPECT_EXIT(
      {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        ReadList("GONE.ZIP Text\r\nHERE.ZIP Text\r\n");
        ProgressLine("Processing area: Games");
        platform::Exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The backslash before the name comes from the area directory as the reader completes it. The
  // child has exited by now, so the file holds all its output.
  EXPECT_EQ(platform::GetFile(out), std::string(70, ' ') + "\rFile not found: " + dir_ +
                                        "\\GONE.ZIP\n\r" + std::string(79, ' ') +
                                        "\rProcessing area: Games\r");
}

// The continuation line before the first file line is dropped. Of the three 3000-character lines,
// the first fits whole, CR LF brings the total to 3002, the second is cut to 2117 characters and
// the third adds nothing.
TEST_F(EntryReaderTest, KeepCaseAndDescriptionLimits) {
  AreaFile("MiXed.Zip", 1);
  settings_.nameCase = NameCase::kLower;
  settings_.dlCounter = "";
  std::string prefix(32, ' ');
  std::string list = prefix + "dropped: no entry yet\r\nMiXed.Zip\r\n";
  for (int i = 0; i < 3; ++i) list += prefix + std::string(3000, 'd') + "\r\n";
  std::vector<EntryItem> items = ReadList(list);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entry.name, "mixed.zip");
  // The changed case of the name does not keep the file on disk from being found.
  EXPECT_FALSE(items[0].entry.offline);
  // No CR LF before the first text; the whole cut at 5119 characters.
  EXPECT_EQ(items[0].entry.description,
            std::string(3000, 'd') + "\r\n" + std::string(5119 - 3002, 'd'));
  settings_.nameCase = NameCase::kUpper;
  items = ReadList("MiXed.Zip\r\n");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entry.name, "MIXED.ZIP");
}

TEST_F(EntryReaderTest, EmptyListYieldsNothing) { EXPECT_TRUE(ReadList("").empty()); }

}  // namespace
}  // namespace tyd::filesbbs
