/*
 * Checks whole scans and single entries byte by byte, using real files in an area directory. The
 * scan tests fill the area, run ScanNewFiles and compare the count it returns and the list text.
 * The entry tests call WriteNewEntry without a list, so that layout and description text are
 * checked apart from insertion. Settings go into the fixture's config_ before the call. A scan
 * adds only names the list lacks, so a test that wants the same files taken in again must first
 * restore or remove the list.
 */
#include "intake/new_file_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "intake/intake_test_util.h"
#include "platform/dir.h"

namespace tyd::intake {
namespace {

const std::string P(32, ' ');  // the default continuation prefix

class ScanTest : public IntakeTest {
 protected:
  // The list lies in the scanned area itself, so the scan must recognise FILES.BBS as one of its
  // own files.
  int Scan(bool sorted = true, bool oneLine = false) {
    return ScanNewFiles(config_, run_, area_, area_ + "FILES.BBS", sorted, oneLine);
  }
  std::string List() { return Read(area_ + "FILES.BBS"); }
  // Writes one entry for `name` of the area into a work file and returns it.
  std::string Entry(const std::string& name, bool oneLine = false) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The file is closed before it is read back, so that the whole entry is on
    // disk.
    platform::File out;
    EXPECT_EQ(platform::Create(root_ + "/entry.out", out), 0);
    WriteNewEntry(config_, run_, area_, name, out, oneLine);
    EXPECT_EQ(platform::Close(out), 0);
    return Read(root_ + "/entry.out");
  }
};

TEST_F(ScanTest, AllListedLeavesTheListUntouched) {
  // Names are compared as keys, so case does not matter and one trailing dot is dropped: "NOEXT."
  // in the list and "noext" on disk both become "NOEXT".
  const std::string list = " -- header --\r\nreadme.txt  Read me\r\nNOEXT.       no extension\r\n" +
                           P + "continued\r\nlast.zip\r\n";
  PutArea("FILES.BBS", list);
  PutArea("README.TXT", "x");
  PutArea("noext", "x");
  PutArea("LAST.ZIP", "x");
  std::filesystem::create_directories(area_ + "SUBDIR");
  config_.excludeFiles = "FILES.*";
  struct stat before, after;
  ASSERT_EQ(stat((area_ + "FILES.BBS").c_str(), &before), 0);

  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(List(), list);
  ASSERT_EQ(stat((area_ + "FILES.BBS").c_str(), &after), 0);
  // A rewrite puts a new file in place of the list, which would show as another inode; writing
  // into the old file would show in the modification time compared next.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the list was rewritten";
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(area_ + "FILES.$$$"));
  // The scan creates this file before it reads the names, to learn whether the work directory can
  // be written, and has to delete it on the early return too.
  EXPECT_FALSE(std::filesystem::exists(run_.workDir + "FILES.TMP"));
}

TEST_F(ScanTest, InsertsBeforeTheFirstLaterNameOrAppendsSorted) {
  const std::string list = " header\r\nMMM.TXT  m\r\nCCC.TXT  c\r\n" + P + "more c\r\n\r\n";
  for (const char* n : {"ZZZ.TXT", "bbb.txt", "AAA.TXT", "DDD.TXT", "MMM.TXT", "CCC.TXT"}) {
    PutArea(n, "x");
  }
  config_.excludeFiles = "files.bbs, FILES.$$$";
  config_.noDescription = "none";

  PutArea("FILES.BBS", list);
  // The list is not in order itself. AAA, BBB and DDD all sort before MMM.TXT, the first file
  // line, so they go in there, DDD too although CCC.TXT follows. ZZZ sorts after both file lines
  // and is appended at the end.
  EXPECT_EQ(Scan(true), 4);
  EXPECT_EQ(List(),
            " header\r\n"
            "AAA.TXT      none\r\n"
            "bbb.txt      none\r\n"
            "DDD.TXT      none\r\n"
            "MMM.TXT  m\r\nCCC.TXT  c\r\n" +
                P + "more c\r\n\r\n" + "ZZZ.TXT      none\r\n");

  // Without the old text the four names would already be listed and the second scan would add
  // nothing.
  PutArea("FILES.BBS", list);
  EXPECT_EQ(Scan(false), 4);
  EXPECT_EQ(List(), list +
                        "AAA.TXT      none\r\nbbb.txt      none\r\nDDD.TXT      none\r\n"
                        "ZZZ.TXT      none\r\n");
  EXPECT_FALSE(std::filesystem::exists(area_ + "FILES.$$$"));
}

TEST_F(ScanTest, MissingListIsCreatedAndTydsOwnFilesAreNeverTakenIn) {
  // Whatever EXCLUDEFILES says (empty here): the list, the work files of a
  // rewrite, the list's backups, hidden files and device names stay out;
  // names that only look alike come in.
  for (const char* own : {"FILES.$$$", "files.$$1", "FILES.BK1", "Files.bk12", ".hidden",
                          ".message", "NUL", "nul.txt", "Nul.Zip"}) {
    PutArea(own, "x");
  }
  for (const char* upload : {"FILES.BAK", "FILES.BKX", "FILES.B1", "NULL.TXT", "NU.L"}) {
    PutArea(upload, "x");
  }
  // FILES.BKX has no digits after ".BK", and FILES.BAK and FILES.B1 lack ".BK" altogether, so none
  // counts as a backup. NU.L precedes NULL.TXT because a dot sorts before a letter.
  EXPECT_EQ(Scan(), 5);
  EXPECT_EQ(List(),
            "FILES.B1     \r\nFILES.BAK    \r\nFILES.BKX    \r\nNU.L         \r\n"
            "NULL.TXT     \r\n");
  EXPECT_EQ(Scan(), 0);
}

// The HTML pages of a build in the directories they are written into: the
// area pages wherever an area's page goes, the index and the page of new
// files in HTMLPATH; elsewhere, or without MAKEHTML, a page is an upload.
TEST_F(ScanTest, HtmlPagesOfTheBuildAreNeverTakenIn) {
  for (const char* page : {"index.htm", "INDEX3.HTM", "index0.htm", "new.htm", "index.html",
                           "indexes.htm", "old.htm"}) {
    PutArea(page, "x");
  }
  config_.excludeFiles = "FILES.BBS";
  config_.noDescription = "-";
  std::pair<std::uint64_t, std::uint64_t> here;
  // Directories are matched by device and inode, not by path text, so the board must hold this
  // same pair.
  ASSERT_TRUE(platform::DirectoryIdentity(area_, &here.first, &here.second));
  struct Case {
    bool makeHtml;
    bool areaPages;
    bool indexPages;
    const char* list;
  } cases[] = {
      {false, true, true,
       "index.htm    -\r\nindex.html   -\r\nindex0.htm   -\r\nINDEX3.HTM   -\r\n"
       "indexes.htm  -\r\nnew.htm      -\r\nold.htm      -\r\n"},
      {true, true, false,
       "index.html   -\r\nindexes.htm  -\r\nnew.htm      -\r\nold.htm      -\r\n"},
      {true, false, true,
       "index.htm    -\r\nindex.html   -\r\nINDEX3.HTM   -\r\nindexes.htm  -\r\n"
       "old.htm      -\r\n"},
      {true, true, true, "index.html   -\r\nindexes.htm  -\r\nold.htm      -\r\n"},
  };
  for (const Case& c : cases) {
    // Each case starts without a list; entries left by the case before would hide files that
    // should come in now.
    std::filesystem::remove(area_ + "FILES.BBS");
    config_.makeHtml = c.makeHtml;
    board_.areaPageDirs.clear();
    board_.indexPageDirs.clear();
    if (c.areaPages) board_.areaPageDirs.push_back(here);
    if (c.indexPages) board_.indexPageDirs.push_back(here);
    Scan();
    EXPECT_EQ(List(), c.list) << c.makeHtml << c.areaPages << c.indexPages;
  }
}

TEST_F(ScanTest, ListNamedLikeTheWorkFileKeepsItsEntries) {
  // The work file beside a list named FILES.$$$ gets another name, so the
  // list is not truncated when the work file is created.
  PutArea("FILES.$$$", "OLD.TXT      Kept entry\r\n");
  PutArea("OLD.TXT", "x");
  PutArea("NEW.TXT", "x");
  config_.excludeFiles = "FILES.*";
  // Called directly because Scan() names FILES.BBS as the list.
  EXPECT_EQ(ScanNewFiles(config_, run_, area_, area_ + "FILES.$$$", true, false), 1);
  EXPECT_EQ(Read(area_ + "FILES.$$$"), "NEW.TXT      \r\nOLD.TXT      Kept entry\r\n");
  EXPECT_FALSE(std::filesystem::exists(area_ + "FILES.$$1"));
}

TEST_F(ScanTest, NamesAFileLineCannotHoldArePassedOver) {
  // Each would be taken in again by every later scan.
  PutArea("MY FILE.TXT", "x");
  // Only the first character of the prefix is compared, so this name is refused though the prefix
  // set below is "+ " with a blank.
  PutArea("+PLUS.TXT", "x");
  PutArea("OK.TXT", "x");
  PutArea("TRAIL.", "x");  // matches its own entry, as a listed name with a dot does
  config_.excludeFiles = "FILES.*";
  config_.addLongDesc = "+ ";
  EXPECT_EQ(Scan(), 2);
  EXPECT_EQ(List(), "OK.TXT       \r\nTRAIL.       \r\n");
  // TRAIL. is written with its dot, but both the entry and the disk name give the key "TRAIL", so
  // it is found.
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(List(), "OK.TXT       \r\nTRAIL.       \r\n");
}

TEST_F(ScanTest, WorkDirectoryNotWritableLeavesTheListAlone) {
  PutArea("FILES.BBS", "A.TXT\r\n");
  PutArea("NEW.TXT", "x");
  // The scan fails when it creates FILES.TMP there, which comes before any rewrite of the list.
  run_.workDir = root_ + "/missing/";
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(List(), "A.TXT\r\n");
  EXPECT_FALSE(std::filesystem::exists(area_ + "FILES.$$$"));
}

TEST_F(ScanTest, EntryLayoutBySettings) {
  AddCopyUnpacker("DZ");
  PutArea("GAME.DZ", "Line one\r\nLine two\r\n");
  PutArea("BLANKS.DZ", "\r\nLine one\r\n");
  PutArea("LONGNAME123.DZ", "Line one\r\n");
  PutArea("EMPTY.DZ", "\r\n\r\n");
  PutArea("BLANK.DZ", "  \r\n");
  PutArea("DATA.BIN", "x");
  struct Case {
    const char* name;
    const char* counter;
    bool counterSkip;
    bool longSkip;
    const char* noDesc;
    std::string entry;
  };
  // The name is padded to 12 columns and followed by a blank, so short names put their text at
  // column 14. A longer name with longSkip ends its line even when the counter is empty;
  // counterSkip ends it only when there is a counter. Once the line is ended, a description starts
  // with the prefix.
  const Case cases[] = {
      {"GAME.DZ", "", true, true, "", "GAME.DZ      Line one\r\n" + P + "Line two\r\n"},
      {"BLANKS.DZ", "[00]", true, true, "", "BLANKS.DZ    [00]\r\n" + P + "Line one\r\n"},
      {"GAME.DZ", "[00]", false, true, "", "GAME.DZ      [00] Line one\r\n" + P + "Line two\r\n"},
      {"LONGNAME123.DZ", "", true, true, "", "LONGNAME123.DZ \r\n" + P + "Line one\r\n"},
      {"LONGNAME123.DZ", "[00]", true, true, "", "LONGNAME123.DZ [00]\r\n" + P + "Line one\r\n"},
      {"LONGNAME123.DZ", "", true, false, "", "LONGNAME123.DZ Line one\r\n"},
      {"DATA.BIN", "", true, true, "", "DATA.BIN     \r\n"},
      {"DATA.BIN", "[00]", true, true, "No desc", "DATA.BIN     [00]\r\n" + P + "No desc\r\n"},
      {"DATA.BIN", "[00]", false, true, "No desc", "DATA.BIN     [00] No desc\r\n"},
      {"EMPTY.DZ", "", true, true, "", "EMPTY.DZ     \r\n"},
      {"EMPTY.DZ", "[00]", true, true, "", "EMPTY.DZ     [00]\r\n"},
      {"BLANK.DZ", "", true, true, "", "BLANK.DZ       \r\n"},  // two blanks are a line
  };
  for (const Case& c : cases) {
    config_.dlCounter = c.counter;
    config_.dlCounterSkipLine = c.counterSkip;
    config_.longNameSkipLine = c.longSkip;
    config_.noDescription = c.noDesc;
    EXPECT_EQ(Entry(c.name), c.entry)
        << c.name << " [" << c.counter << "] " << c.counterSkip << c.longSkip;
    EXPECT_FALSE(DizExists()) << c.name;
  }
}

TEST_F(ScanTest, OneLineDescriptionsAndFilterTable) {
  AddCopyUnpacker("DZ");
  PutArea("GAME.DZ", "One\r\nTwo\r\n\x8E\x7Fz\r\n");
  config_.filterTable[0x8E] = 'A';
  config_.filterTable[0x7F] = 0;
  // In this mode later lines begin with one blank instead of the prefix, and a line holding a
  // single blank closes the entry. The filter turns the third line into "Az".
  EXPECT_EQ(Entry("GAME.DZ", true), "GAME.DZ      One\r\n Two\r\n Az\r\n \r\n");
  EXPECT_EQ(Entry("GAME.DZ", false), "GAME.DZ      One\r\n" + P + "Two\r\n" + P + "Az\r\n");
  // Without CR and LF a line must still be longer than two characters.
  config_.filterTable['\r'] = 0;
  config_.filterTable['\n'] = 0;
  // "Az" is only two characters long without its line end, so it is left out. The closing CR LF is
  // added after filtering and stays.
  EXPECT_EQ(Entry("GAME.DZ", true), "GAME.DZ      One Two \r\n");
  EXPECT_EQ(Entry("GAME.DZ", false), "GAME.DZ      One" + P + "Two\r\n");
}

TEST_F(ScanTest, HostileFileIdDiz) {
  AddCopyUnpacker("DZ");
  config_.noDescription = "none";
  // Control bytes are dropped, a zero byte too; Ctrl-Z ends the text.
  PutArea("CTRL.DZ", std::string("Ab\0c\x1b[2Jd\r\nSecond\r\n\x1a", 19));
  // Only the escape byte itself goes; the printable "[2J" after it remains.
  EXPECT_EQ(Entry("CTRL.DZ"), "CTRL.DZ      Abc[2Jd\r\n" + P + "Second\r\n");
  PutArea("NOEND.DZ", "Only");
  EXPECT_EQ(Entry("NOEND.DZ"), "NOEND.DZ     Only\r\n");
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "line " + std::to_string(i) + "\r\n";
  PutArea("MANY.DZ", many);
  std::string entry = Entry("MANY.DZ");
  EXPECT_EQ(entry.substr(0, 21), "MANY.DZ      line 0\r\n");
  EXPECT_EQ(entry.substr(entry.size() - 9), "line 99\r\n") << "the first 100 lines are taken";
  EXPECT_EQ(entry.size(), 13 + 100 * 2 + 99 * P.size() + 10 * 6 + 90 * 7u);
  // An archive may carry FILE_ID.DIZ as a link to another file: not read.
  config_.unpackers = {{"LN", "/bin/ln -s", ""}};
  PutArea("LINK.LN", "secret text\r\n");
  EXPECT_EQ(Entry("LINK.LN"), "LINK.LN      none\r\n");
  // Tests the link itself rather than its target, so a link left dangling would be noticed as
  // well.
  EXPECT_FALSE(std::filesystem::is_symlink(run_.workDir + "FILE_ID.DIZ"));
}

TEST(IsExcluded, CommaSeparatedMasks) {
  struct Case {
    const char* name;
    const char* masks;
    bool excluded;
  };
  // Blanks around a mask are trimmed and empty masks are skipped, so ",," excludes nothing.
  const Case cases[] = {
      {"FILES.BBS", "", false},        {"FILES.BBS", "FILES.*", true},
      {"files.bbs", "FILES.*", true},  {"FILES.$$$", "*.ZIP, files.*", true},
      {"GAME.ZIP", " *.zip ,x", true}, {"GAME.ARJ", "*.ZIP,*.LZH", false},
      {"A.TXT", ",,", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsExcluded(c.name, c.masks), c.excluded) << c.name << " " << c.masks;
}

TEST(FilterLine, MapsAndDrops) {
  std::array<unsigned char, 256> table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  table['a'] = 'b';
  table['x'] = 0;
  // The highest byte value checks that characters index the table as unsigned; as a signed char it
  // would be -1.
  table[0xFF] = '!';
  EXPECT_EQ(FilterLine("axa\xFF\r\n", table), "bb!\r\n");
  EXPECT_EQ(FilterLine("", table), "");
}

}  // namespace
}  // namespace tyd::intake
