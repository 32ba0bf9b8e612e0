/*
 * Checks the area list reader and the URL helpers beside it, by writing small list files to a
 * scratch directory and comparing the areas read back field by field. A test that needs other
 * settings changes config_ before it reads, since a block takes its starting values from there.
 * The text then goes through Open and is read as one block by One or to its end by Blocks. The
 * read position in file_ links these steps: ReadAreaBlock moves it on, while AtEndOfFile puts it
 * back. The URL tests at the end pass their tables as arguments and use neither files nor the
 * fixture.
 */
#include "config/area_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/config_loader.h"
#include "filesbbs/codepage.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/test_dir.h"

namespace tyd::config {
namespace {

class AreaListTest : public ::testing::Test {
 protected:
  platform::TestDir dir_;
  Config config_;
  // Stays open after One or Blocks returns; the next Open or TearDown closes it.
  platform::File file_;

  void SetUp() override { SetDefaults(config_); }
  void TearDown() override { platform::Close(file_); }

  // May be called repeatedly in one test: the old handle is closed before the same file is
  // rewritten. A failed ASSERT here leaves only Open, not the test that called it.
  void Open(const std::string& text) {
    platform::Close(file_);
    platform::PutFile(dir_ / "TYD.DIR", text);
    ASSERT_EQ(platform::OpenRead(dir_ / "TYD.DIR", file_), 0);
  }
  // Every block of the file, as the callers read them.
  std::vector<AreaDef> Blocks() {
    std::vector<AreaDef> blocks;
    while (!AtEndOfFile(file_)) {
      // The block is appended before it is read, so a last block without a PATH is in the result
      // too, with an empty path.
      blocks.emplace_back();
      ReadAreaBlock(config_, file_, blocks.back());
    }
    return blocks;
  }
  // Reads the first block only; anything after the blank line that ends it stays unread.
  AreaDef One(const std::string& text) {
    Open(text);
    AreaDef area;
    ReadAreaBlock(config_, file_, area);
    return area;
  }
};

TEST_F(AreaListTest, PathGivesTheListFile) {
  AreaDef a = One("NAME Games\r\nPATH C:\\FILES\\GAMES\r\n");
  EXPECT_EQ(a.name, "Games");
  EXPECT_EQ(a.path, "C:\\FILES\\GAMES\\");
  EXPECT_EQ(a.filesBbs, "C:\\FILES\\GAMES\\FILES.BBS");
  EXPECT_EQ(a.areaTemplate, "TYD.ARE");
  EXPECT_EQ(a.areaLevel, 0);
  // sortFiles and addNewFiles are copied from config_, but deleteOffline and checkDupe have no
  // board setting and come from the initialisers of AreaDef.
  EXPECT_TRUE(a.sortFiles && a.addNewFiles && a.deleteOffline && a.checkDupe);
  EXPECT_FALSE(a.dlCounterIncrease || a.longDescOneLine);
  EXPECT_EQ(a.subAreas[0].path, "");
  // A forward slash ends a directory too.
  EXPECT_EQ(One("PATH /srv/files/games/\n").path, "/srv/files/games/");
  // The keyword is matched in upper case, while the value keeps its case.
  EXPECT_EQ(One("path c:\\files\n").path, "c:\\files\\");
}

TEST_F(AreaListTest, FilesBbsBeforeAndAfterPath) {
  AreaDef a = One("FILESBBS D:\\LISTS\\GAMES.BBS\r\nPATH C:\\GAMES\r\n");
  EXPECT_EQ(a.filesBbs, "D:\\LISTS\\GAMES.BBS");
  a = One("PATH C:\\GAMES\r\nFILESBBS D:\\LISTS\\GAMES.BBS\r\n");
  EXPECT_EQ(a.filesBbs, "D:\\LISTS\\GAMES.BBS");
  // PATH fills in the list file only while that is still empty. The first PATH sets it, so the
  // second moves the directory and leaves the list in C:\GAMES.
  a = One("PATH C:\\GAMES\r\nPATH C:\\OTHER\\\r\n");
  EXPECT_EQ(a.path, "C:\\OTHER\\");
  EXPECT_EQ(a.filesBbs, "C:\\GAMES\\FILES.BBS");
}

TEST_F(AreaListTest, LinesAndBlockEnds) {
  Open(
      "\r\n"
      "   ; comment with blanks before it\r\n"
      "NAME\r\n"                  // no value: nothing
      "\tNAME\tFirst  Area \r\n"  // tabs and blanks around
      "\r\n"                      // before PATH: the block goes on
      "UNKNOWN keyword\r\n"
      "PATH C:\\ONE\r\n"
      "\r\n"
      "NAME Second\r\n"
      "PATH C:\\TWO\r\n"
      "\r\n\r\n\r\n"
      "; only a comment in the last block\r\n"
      "NAME Third\r\n");
  std::vector<AreaDef> b = Blocks();
  // The first blank line after C:\TWO ends the second block; the other two are skipped at the
  // start of the third, as it has no PATH yet, and so make no blocks of their own.
  ASSERT_EQ(b.size(), 3u);
  // Only the ends of a value are trimmed, so the two blanks inside stay.
  EXPECT_EQ(b[0].name, "First  Area");
  EXPECT_EQ(b[0].path, "C:\\ONE\\");
  EXPECT_EQ(b[1].name, "Second");
  EXPECT_EQ(b[1].path, "C:\\TWO\\");
  // The file ended before a PATH line: the caller skips the block.
  EXPECT_EQ(b[2].name, "Third");
  EXPECT_EQ(b[2].path, "");
}

TEST_F(AreaListTest, Switches) {
  // These four are the opposite of the AreaDef initialisers, so the checks fail if a block does
  // not take over the board's values.
  config_.sortFiles = false;
  config_.addNewFiles = false;
  config_.longDescOneLine = true;
  config_.dlCounterIncrease = true;
  config_.areaTemplate = "C:\\TYD\\TYD.ARE";
  AreaDef a = One("PATH X\r\nSORTFILES maybe\r\n");
  EXPECT_FALSE(a.sortFiles);
  EXPECT_FALSE(a.addNewFiles);
  EXPECT_TRUE(a.longDescOneLine);
  EXPECT_TRUE(a.dlCounterIncrease);
  EXPECT_EQ(a.areaTemplate, "C:\\TYD\\TYD.ARE");
  // Keywords and YES/NO match in any case. "CHECKDUPE y" is neither word and leaves the earlier NO
  // standing; the last DELETEOFFLINE has no blank, so the line is skipped and its NO stands too.
  a =
      One("PATH X\r\nsortfiles yes\r\nADDNEWFILES Yes\r\nLONGDESCONELINE no\r\n"
          "DLCOUNTERINCREASE NO\r\nDELETEOFFLINE NO\r\nCHECKDUPE no\r\nCHECKDUPE y\r\n"
          "AREATEMPLATE games.are\r\nDELETEOFFLINE\r\n");
  EXPECT_TRUE(a.sortFiles);
  EXPECT_TRUE(a.addNewFiles);
  EXPECT_FALSE(a.longDescOneLine);
  EXPECT_FALSE(a.dlCounterIncrease);
  EXPECT_FALSE(a.deleteOffline);
  EXPECT_FALSE(a.checkDupe);
  EXPECT_EQ(a.areaTemplate, "games.are");
}

TEST_F(AreaListTest, CodePageOfTheBlockOrTheBoard) {
  EXPECT_EQ(One("PATH X\r\n").codePage, nullptr);
  // Changes config_ for the rest of the test: a block without its own CODEPAGE now gets 850
  // instead of null.
  ApplyConfigLine(config_, "CODEPAGE 850");
  EXPECT_STREQ(One("PATH X\r\n").codePage->name, "850");
  EXPECT_STREQ(One("PATH X\r\ncodepage koi8-r\r\n").codePage->name, "KOI8-R");
  EXPECT_STREQ(One("CODEPAGE UTF-8\r\nPATH X\r\n").codePage->name, "UTF-8");
}

TEST_F(AreaListTest, UnknownCodePageStopsTheRun) {
  Open("PATH X\r\nCODEPAGE 1253\r\n");
  AreaDef area;
  platform::TestDir out;
  const std::string console = out / "console.out";
  // The statement runs in a child process, as FatalStop ends the run. EXPECT_EXIT matches only
  // stderr, so descriptor 1 is sent to a file that the parent reads afterwards. If ReadAreaBlock
  // returned, Exit(0) would fail the expected code 1.
  EXPECT_EXIT(
      {
        int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        ReadAreaBlock(config_, file_, area);
        platform::Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(platform::GetFile(console).find("Error in parameter CODEPAGE"), std::string::npos);
}

// Text that is not wholly a number gives 0, so "12x" is not read as 12. 40000 is kept as it is,
// and the twenty-digit value saturates at the largest int instead of wrapping.
TEST_F(AreaListTest, AreaLevels) {
  struct Case {
    const char* value;
    int level;
  } cases[] = {
      {"10", 10}, {"32767", 32767}, {"0", 0},  {"abc", 0}, {"12x", 0},
      {"-5", -5}, {"40000", 40000}, {"+7", 7}, {"-", 0},   {"99999999999999999999", 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(std::string("PATH X\r\nAREALEVEL ") + c.value + "\r\n").areaLevel, c.level)
        << c.value;
  }
}

TEST_F(AreaListTest, SubAreas) {
  AreaDef a =
      One("PATH C:\\MAIN\r\n"
          "ADD D:\\EXTRA\r\n"
          "NAME Main area\r\n"
          "ADD D:\\EXTRA,,Extra files\r\n"
          "ADD D:\\EXTRA,E:\\LISTS\\EXTRA.BBS\r\n"
          "ADD D:\\EXTRA , X\r\n"
          "ADD D:\\EXTRA\\,,\r\n"
          "ADD D:\\A,L,name, with comma\r\n"
          "ADD ,E:\\ROOT.BBS\r\n");
  const auto& s = a.subAreas;
  EXPECT_EQ(s[0].path, "D:\\EXTRA\\");
  EXPECT_EQ(s[0].filesBbs, "D:\\EXTRA\\FILES.BBS");
  // An ADD without a comma returns before the name is set, so it would stay empty even if NAME
  // came first.
  EXPECT_EQ(s[0].name, "");
  EXPECT_EQ(s[1].path, "D:\\EXTRA\\");
  EXPECT_EQ(s[1].filesBbs, "D:\\EXTRA\\FILES.BBS");
  EXPECT_EQ(s[1].name, "Extra files");
  EXPECT_EQ(s[2].filesBbs, "E:\\LISTS\\EXTRA.BBS");
  // A missing or empty name field takes the area's name as it stands at that ADD line, so NAME has
  // to come before it.
  EXPECT_EQ(s[2].name, "Main area");
  // Fields are not trimmed around the commas: the directory keeps its trailing blank and the list
  // file its leading one.
  EXPECT_EQ(s[3].path, "D:\\EXTRA \\");
  EXPECT_EQ(s[3].filesBbs, " X");
  EXPECT_EQ(s[3].name, "Main area");
  EXPECT_EQ(s[4].path, "D:\\EXTRA\\");
  EXPECT_EQ(s[4].name, "Main area");
  EXPECT_EQ(s[5].filesBbs, "L");
  // Only the first two commas separate fields; later ones belong to the name.
  EXPECT_EQ(s[5].name, "name, with comma");
  // An empty directory is not taken (it would name the root directory).
  EXPECT_EQ(s[6].path, "");
}

TEST_F(AreaListTest, TwentySubAreasAtMost) {
  std::string text = "PATH C:\\MAIN\r\n";
  // Two more than kMaxSubAreas; once 20 slots are used, AddSubArea returns without writing, which
  // keeps it inside the array.
  for (int i = 1; i <= 22; ++i) text += "ADD D:\\S" + std::to_string(i) + "\r\n";
  AreaDef a = One(text);
  EXPECT_EQ(a.subAreas[19].path, "D:\\S20\\");
  // Nothing of the 21st and 22nd is kept anywhere.
  for (const SubArea& s : a.subAreas) EXPECT_NE(s.path, "D:\\S21\\");
}

TEST_F(AreaListTest, HtmlPlacesAtTheEndOfTheBlock) {
  config_.htmlPath = "C:\\WWW\\";
  config_.htmlIndex = "/files/";
  config_.makeIndexesTogether = true;
  AreaDef a = One("PATH C:\\FILES\\GAMES\r\nHTMLPATH C:\\OTHER\r\n");
  // With a shared place the board's htmlPath replaces the block's HTMLPATH, but htmlIndex is
  // filled in only when empty, so the HTMLINDEX below wins.
  EXPECT_EQ(a.htmlPath, "C:\\WWW\\");
  EXPECT_EQ(a.htmlIndex, "/files/");
  a = One("PATH C:\\FILES\\GAMES\r\nHTMLINDEX /games/\r\n");
  EXPECT_EQ(a.htmlIndex, "/games/");

  config_.makeIndexesTogether = false;
  config_.urlTable = {{"C:\\FILES\\", "/pub/"}};
  a = One("PATH C:\\FILES\\GAMES\r\nHTMLPATH C:\\OTHER\r\n");
  EXPECT_EQ(a.htmlPath, "C:\\OTHER\\");
  EXPECT_EQ(a.htmlIndex, "/pub/GAMES/");
  a = One("PATH D:\\ELSE\r\n");
  EXPECT_EQ(a.htmlPath, "D:\\ELSE\\");
  EXPECT_EQ(a.htmlIndex, "D:/ELSE/");
  // With the shared place empty the area's own directory is used.
  config_.makeIndexesTogether = true;
  // The empty shared path is copied first and the fallback to the area's directory tested after
  // it; in the other order htmlPath would end up empty.
  config_.htmlPath = "";
  a = One("PATH D:\\ELSE\r\n");
  EXPECT_EQ(a.htmlPath, "D:\\ELSE\\");
}

TEST_F(AreaListTest, GarbageAndHugeLines) {
  std::string text;
  // 73 is odd, so the low byte runs through all 256 values, line ends and NUL among them, and is
  // the same in every run.
  for (int i = 0; i < 20000; ++i) text.push_back(static_cast<char>((i * 73 + 11) & 0xFF));
  text += "\r\nNAME " + std::string(1000, 'n') + "\r\nPATH " + std::string(300, 'p') + "\r\n";
  text += std::string(10000, '\t') + "\r\nFILESBBS " + std::string(250, 'f') + "\r\n\r\n";
  text += "NAME After\r\nPATH C:\\AFTER\r\n";
  Open(text);
  std::vector<AreaDef> b = Blocks();
  // How many blocks the garbage makes is left open, so the known ones are counted from the end.
  ASSERT_GE(b.size(), 2u);
  const AreaDef& big = b[b.size() - 2];
  // A line is cut at 255 characters: "NAME " takes 5 and leaves 250.
  EXPECT_EQ(big.name, std::string(250, 'n'));
  EXPECT_EQ(big.path, std::string(250, 'p') + "\\");
  // The path has 251 characters with its backslash, so only 4 of "FILES.BBS" fit within 255.
  EXPECT_EQ(big.filesBbs, std::string(250, 'p') + "\\FILE");
  // The line of TABs is blank once its 255 characters are expanded, so it
  // ended the block; FILESBBS belongs to the next one.
  EXPECT_EQ(b.back().name, "After");
  // "FILESBBS " takes 9 of the 255 characters and leaves 246. The later PATH does not replace this
  // list file, as it is already set.
  EXPECT_EQ(b.back().filesBbs, std::string(246, 'f'));
  for (const AreaDef& a : b) {
    EXPECT_LE(a.name.size(), 255u);
    EXPECT_LE(a.path.size(), 255u);
    EXPECT_LE(a.filesBbs.size(), 255u);
  }
}

TEST_F(AreaListTest, EmptyFileAndNullDevice) {
  Open("");
  EXPECT_TRUE(AtEndOfFile(file_));
  platform::File nul;
  ASSERT_EQ(platform::OpenRead("nul", nul), 0);
  EXPECT_TRUE(AtEndOfFile(nul));
  platform::Close(nul);
  Open("x");
  // The tested byte must be put back, or the block read below would lose its first character.
  EXPECT_FALSE(AtEndOfFile(file_));
  AreaDef a;
  ReadAreaBlock(config_, file_, a);
  EXPECT_TRUE(AtEndOfFile(file_));
  EXPECT_EQ(a.path, "");
}

// The column below is what PathBelowUrlRoot gives: without a match it is empty, while the URL is
// the whole path with slashes. In the second case the rest "\games\" keeps its separator after
// "/pub/", and the doubled slash is reduced to one.
TEST(UrlOfPath, JoinsThePrefixes) {
  struct Case {
    std::vector<TableRecord> table;
    const char* path;
    const char* url;
    const char* below;
  } cases[] = {
      {{{"C:\\FILES\\", "/pub/"}}, "c:\\files\\games\\", "/pub/games/", "games/"},
      {{{"C:\\FILES", "/pub/"}}, "c:\\files\\games\\", "/pub/games/", "games/"},
      {{{"C:\\FILES", "/pub"}}, "C:\\FILES\\GAMES\\", "/pub/GAMES/", "GAMES/"},
      {{}, "C:\\FILES\\GAMES\\", "C:/FILES/GAMES/", ""},
      {{{"D:\\", "/d/"}}, "C:\\FILES\\GAMES\\", "C:/FILES/GAMES/", ""},
      // The first matching record wins, not the longest.
      {{{"C:\\", "/c/"}, {"C:\\FILES\\", "/files/"}}, "C:\\FILES\\A\\", "/c/FILES/A/", "FILES/A/"},
      // A forward slash and a backslash compare equal.
      {{{"/srv/files/", "http://bbs/"}}, "/SRV/files\\games/", "http://bbs/games/", "games/"},
      {{{"C:\\FILES\\", "http://bbs/"}}, "c:/files/x/", "http://bbs/x/", "x/"},
      {{{"C:\\FILES\\GAMES\\LONGER", "/x/"}}, "C:\\FILES\\", "C:/FILES/", ""},
      {{{"C:\\FILES\\", ""}}, "C:\\FILES\\A\\", "A/", "A/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlOfPath(c.table, c.path), c.url) << c.path;
    EXPECT_EQ(PathBelowUrlRoot(c.table, c.path), c.below) << c.path;
  }
}

// Bytes are encoded one at a time, so a UTF-8 letter gives two escapes. "%" is itself encoded, so
// encoding a text twice changes it again. The explicit lengths keep a NUL inside the string from
// ending it.
TEST(PercentEncode, OnlyWhatALinkCannotHold) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"GAMES/BUBBLE-1.GIF", "GAMES/BUBBLE-1.GIF"},
      {"cc0 licence.zip", "cc0%20licence.zip"},
      {"caf\xC3\xA9.zip", "caf%C3%A9.zip"},
      {"100%#?.txt", "100%25%23%3F.txt"},
      {"say \"hi\" 'there'", "say%20%22hi%22%20%27there%27"},
      {std::string("a\x01\x1b\x7f\x80\xFF", 6), "a%01%1B%7F%80%FF"},
      {"A&B<1>;=+,~!$()*:@[]", "A&B<1>;=+,~!$()*:@[]"},
      {std::string("nul\0byte", 8), "nul%00byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.text), c.expected) << c.text;
}

// Only the rest is encoded, not the prefix. No slash is added between them, so "/dl" and
// "Pictures/" join as "/dlPictures/", and a directory equal to the local prefix gives the address
// prefix alone.
TEST(DirectoryLink, AddressPrefixThenTheEncodedRest) {
  const std::vector<TableRecord> table = {
      {"C:\\FILES\\", "/pub/"},
      {"D:\\WEB", "http://example.org/a b/"},
      {"files/", "/dl"},
  };
  struct Case {
    std::string dir, expected;
  } cases[] = {
      {"c:\\files\\Games\\", "/pub/Games/"},
      {"C:\\FILES\\Free Music\\", "/pub/Free%20Music/"},
      // The address prefix stays as the table writes it.
      {"D:\\WEB\\caf\xC3\xA9\\", "http://example.org/a b/caf%C3%A9/"},
      {"files/Pictures/Games/", "/dlPictures/Games/"},
      {"files/", "/dl"},
      // Without a match the whole directory is the rest.
      {"E:\\UP LOAD\\", "E:/UP%20LOAD/"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryLink(table, c.dir), c.expected) << c.dir;
  EXPECT_EQ(DirectoryLink({}, "files/a#b/"), "files/a%23b/");
}

}  // namespace
}  // namespace tyd::config
