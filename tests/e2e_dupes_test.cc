// End-to-end runs of the duplicate finder (-FD, -FDF) on small boards: the
// dupe list byte for byte, the group numbers and heads, the fields, the
// template forms and the messages.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// A list line that begins with 32 blanks continues the description of the entry above it.
const std::string kPrefix(32, ' ');

// A file holding `bytes`, dated the given day of June 1998, noon (local time).
void PutContent(const std::string& path, const std::string& bytes, int day = 5) {
  // Writing sets the file's time to now, so the date has to be set after it.
  WriteFile(path, bytes);
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 98 and 5 mean June 1998.
  tm.tm_year = 98;
  tm.tm_mon = 5;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  // A negative value lets mktime work out whether daylight saving applies, so that noon stays noon
  // in any time zone.
  tm.tm_isdst = -1;
  utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  utime(path.c_str(), &times);
}

// A file of `size` bytes dated the 5th of June 1998, noon (local time).
void PutFile(const std::string& path, std::size_t size) {
  // Files of equal size made here also have equal content. The -FDC tests therefore choose their
  // own bytes through PutContent.
  PutContent(path, std::string(size, 'x'));
}

// The number is right-aligned in six columns, so 2 gives "Duped files:     2". It counts the
// listed files without the head of each group: three equal names are 2 duped files.
std::string DupedLine(int n) {
  char buf[80];
  snprintf(buf, sizeof buf, "Duped files:%6d", n);
  return buf;
}

// Each test runs the executable named by its parameter on a board of its own. The template and the
// file lists must be in place before board.Run, and DupeList is read after it.
class DupeRun : public ::testing::TestWithParam<std::string> {
 protected:
  // The dupe list is written to the current directory of the run.
  DupeRun() : board(GetParam(), "DUPEFILE dupes.lst\r\n") {}
  std::string DupeList() { return ReadFile(board.dir / "dupes.lst"); }
  void Template(const std::string& text) { WriteFile(board.bin + "/TYD.DUP", text); }
  ListBoard board;
};

// Names are compared without regard to case and reported in upper case. BAR.ZIP has no partner and
// GONE.ZIP is not on disk, so neither may appear in the report.
TEST_P(DupeRun, ByFullNameGroupsEqualNamesHeadedByTheLastLoaded) {
  std::string one = board.Area("one"), two = board.Area("two"), three = board.Area("three");
  PutFile(one + "FOO.ZIP", 1234);
  PutFile(two + "foo.zip", 5);
  PutFile(two + "BAR.ZIP", 1);
  PutFile(three + "FOO.ZIP", 10);
  WriteFile(one + "FILES.BBS", "FOO.ZIP      Foo in one\r\n");
  WriteFile(two + "FILES.BBS", " Header\r\nBAR.ZIP      Bar\r\nfoo.zip      Foo in two\r\n");
  WriteFile(three + "FILES.BBS", "FOO.ZIP      Foo in three\r\nGONE.ZIP     not on disk\r\n");
  board.AreaList(AreaBlock("One", one) + AreaBlock("Two", two) + AreaBlock("Three", three));
  // Text outside the block is copied once, and the lines inside it are repeated for each reported
  // file. A field is as wide as its whole code: ~S##### takes 7 columns, so size 10 comes out as
  // five blanks and "10".
  Template(
      "Dupes\r\n%FILESTART\r\n~N# ~F########## ~S##### ~D###### ~A####|~O##########\r\n"
      "%FILEEND\r\nEnd\r\n");
  RunResult r = board.Run({"-FDF"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The areas are loaded as One, Two, Three and the group is listed backwards, with the group
  // number on its head only. The date reads day, month, year, and one more line end follows the
  // template's last line.
  EXPECT_EQ(DupeList(),
            "Dupes\r\n"
            "1   FOO.ZIP           10 05-06-98 Three |Foo in three\r\n"
            "    FOO.ZIP            5 05-06-98 Two   |Foo in two  \r\n"
            "    FOO.ZIP         1234 05-06-98 One   |Foo in one  \r\n"
            "End\r\n"
            "\r\n");
  EXPECT_NE(r.output.find(DupedLine(2)), std::string::npos) << r.output;
  // The status line is wiped by going back to column one, writing 78 blanks and going back again.
  const std::string blank78 = "\r" + std::string(78, ' ') + "\r";
  EXPECT_NE(r.output.find(blank78 + "Loading files from: " + two + "\r"), std::string::npos);
  EXPECT_NE(r.output.find(blank78 +
                          "Sort filelist: |\rSort filelist: |\rSort filelist: /\r"
                          "Sort filelist: -\rSort filelist: \\\r" +
                          blank78),
            std::string::npos)
      << r.output;
  // Four entries are loaded and BAR.ZIP sorts first, so each step is a quarter: 0, 25 and 50
  // percent. No 75 percent line is expected, as the wipe and line end follow directly.
  EXPECT_NE(r.output.find(blank78 + "  0% Checking file name: BAR.ZIP\r" + blank78 +
                          " 25% Checking file name: FOO.ZIP\r" + blank78 +
                          " 50% Checking file name: FOO.ZIP\r" + blank78 + "\n"),
            std::string::npos)
      << r.output;
}

// -FD also groups names that merely resemble each other, such as DOOM.ZIP with DOOMEDIT.ZIP or
// README.DOC with README.TXT. NC55.ZIP with NC.ZIP and PKZ204G.EXE with PKZIP.EXE are near misses
// that must stay out of the report.
TEST_P(DupeRun, LookAlikeRulesGroupsAndFields) {
  std::string games = board.Area("games"), utils = board.Area("utils"), priv = board.Area("priv");
  const char* gameFiles[] = {"DOOM2.ZIP", "DOOM3.ZIP", "GAME1.ZIP",   "GAME12.ZIP", "README.TXT",
                             "A.ZIP",     "NC55.ZIP",  "PKZ204G.EXE", "FOO~1.ZIP"};
  const char* utilFiles[] = {"DOOM.ZIP", "DOOMEDIT.ZIP", "README.DOC", "B.ZIP",
                             "NC.ZIP",   "PKZIP.EXE",    "FOO~2.ZIP"};
  std::string gamesList, utilsList;
  for (const char* f : gameFiles) {
    // The two areas use different sizes, 100 and 2000 bytes, yet groups span both: size plays no
    // part in this comparison.
    PutFile(games + f, 100);
    gamesList += std::string(f) + " " + f + " in games\r\n";
  }
  for (const char* f : utilFiles) {
    PutFile(utils + f, 2000);
    // This entry has no text on its own line, so its description must be taken from the
    // continuation line.
    if (std::string(f) == "DOOM.ZIP") {
      utilsList += "DOOM.ZIP\r\n" + kPrefix + "Doom from the next line\r\n";
    } else {
      // Four blanks before the text and two after it, against a single blank in the other list:
      // the reported description must start at the text in both cases.
      utilsList += std::string(f) + "    " + f + " in utils  \r\n";
    }
  }
  PutFile(priv + "DOOM4.ZIP", 1);
  WriteFile(games + "FILES.BBS", gamesList);
  WriteFile(utils + "FILES.BBS", utilsList);
  WriteFile(priv + "FILES.BBS", "DOOM4.ZIP Private\r\n");
  // The unchecked block stands between the two checked ones. Its DOOM4.ZIP must not join the DOOM
  // group, and the files after it must still be reported under Utils.
  board.AreaList(AreaBlock("Games", games) + AreaBlock("Private", priv, "CHECKDUPE NO\r\n") +
                 AreaBlock("Utils", utils));
  // ~X# comes out as three blanks, which the closing bar makes visible.
  Template("%FILESTART\r\n~N# ~F########### ~A#### ~O###################### ~X#|\r\n%FILEEND\r\n");
  RunResult r = board.Run({"-FD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Groups and the names inside them are in name order, not load order: README.DOC from the later
  // area comes before README.TXT.
  EXPECT_EQ(DupeList(),
            "1   A.ZIP         Games  A.ZIP in games              |\r\n"
            "    B.ZIP         Utils  B.ZIP in utils              |\r\n"
            "2   DOOM.ZIP      Utils  Doom from the next line     |\r\n"
            "    DOOM2.ZIP     Games  DOOM2.ZIP in games          |\r\n"
            "    DOOM3.ZIP     Games  DOOM3.ZIP in games          |\r\n"
            "    DOOMEDIT.ZIP  Utils  DOOMEDIT.ZIP in utils       |\r\n"
            "3   FOO~1.ZIP     Games  FOO~1.ZIP in games          |\r\n"
            "    FOO~2.ZIP     Utils  FOO~2.ZIP in utils          |\r\n"
            "4   GAME1.ZIP     Games  GAME1.ZIP in games          |\r\n"
            "    GAME12.ZIP    Games  GAME12.ZIP in games         |\r\n"
            "5   README.DOC    Utils  README.DOC in utils         |\r\n"
            "    README.TXT    Games  README.TXT in games         |\r\n"
            "\r\n");
  // Twelve files are listed in five groups, and 12 less 5 heads is 7.
  EXPECT_NE(r.output.find(DupedLine(7)), std::string::npos) << r.output;
}

// The report finds each file's area part again by the block's number among
// the blocks with a PATH and the sub-area's number within the block: name,
// path and description come from that part. A name listed twice in one
// list is loaded twice and reported as its own duplicate.
TEST_P(DupeRun, SubAreasAndBlocksWithoutPath) {
  std::string main = board.Area("main"), s1 = board.Area("s1"), s2 = board.Area("s2"),
              other = board.Area("other");
  PutFile(main + "DUP.ZIP", 1);
  PutFile(s1 + "DUP.ZIP", 22);
  PutFile(s2 + "dup.zip", 333);
  PutFile(other + "DUP.ZIP", 4444);
  // The name stands twice in one list, so two lines are expected for it, and both carry the text
  // of the first entry.
  WriteFile(main + "FILES.BBS", "DUP.ZIP      first in main\r\nDUP.ZIP      second in main\r\n");
  WriteFile(s1 + "LIST.BBS", "DUP.ZIP      in sub one\r\n");
  WriteFile(s2 + "FILES.BBS", "dup.zip      in sub two\r\n");
  WriteFile(other + "FILES.BBS", "DUP.ZIP      in other\r\n");
  // The first block has no PATH and must not shift the numbering of the blocks after it. The
  // second ADD gives neither list nor name, so FILES.BBS is read there and the area field stays
  // blank.
  board.AreaList(
      "NAME No path\r\n\r\n" +
      AreaBlock("Main", main, "ADD " + s1 + "," + s1 + "LIST.BBS,Sub One\r\nADD " + s2 + "\r\n") +
      AreaBlock("Other", other));
  Template("%FILESTART\r\n~N|~A######|~F######|~S##|~O############|~P" + std::string(40, '#') +
           "|\r\n%FILEEND\r\n");
  RunResult r = board.Run({"-FDF"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Pads to the 42 columns of the ~P field, two for the code and forty for the # signs. A path
  // must not be longer than that, because the unsigned subtraction would wrap.
  auto path = [](const std::string& p) { return p + std::string(42 - p.size(), ' '); };
  // The different sizes show which file each line stands for: the order is the reverse of loading,
  // from 4444 in the last area back to 1 in the first.
  EXPECT_EQ(DupeList(), "1 |Other   |DUP.ZIP |4444|in other      |" + path(other) + "|\r\n" +
                            "  |        |DUP.ZIP | 333|in sub two    |" + path(s2) + "|\r\n" +
                            "  |Sub One |DUP.ZIP |  22|in sub one    |" + path(s1) + "|\r\n" +
                            "  |Main    |DUP.ZIP |   1|first in main |" + path(main) + "|\r\n" +
                            "  |Main    |DUP.ZIP |   1|first in main |" + path(main) + "|\r\n" +
                            "\r\n");
  EXPECT_NE(r.output.find(DupedLine(4)), std::string::npos) << r.output;
}

TEST_P(DupeRun, TemplateForms) {
  std::string area = board.Area("x");
  PutFile(area + "X1.ZIP", 1);
  PutFile(area + "X2.ZIP", 22);
  WriteFile(area + "FILES.BBS", "X1.ZIP one\r\nX2.ZIP two\r\n");
  board.AreaList(AreaBlock("X", area));
  struct Case {
    const char* what;
    std::string tpl;
    std::string expected;
    int duped;
  };
  // Without a block the text is copied as it stands, even ~F, and nothing is counted. Block
  // markers may have blanks around them and any case, and a second block is dropped along with its
  // lines. A bare ~F is two columns wide and cuts X1.ZIP to X1. A block without an end runs to the
  // end of the template, and its last line still gets CR LF.
  const Case cases[] = {
      {"no block", "Head ~F\r\n  Foot\r\n", "Head ~F\r\n  Foot\r\n\r\n", 0},
      {"seven lines and a second block",
       "H\r\n %filestart \r\n1~F\r\n2\r\n3\r\n4\r\n5\r\n6~N\r\n7 ~S###\r\n  %FileEnd  \r\nM\r\n"
       "%FILESTART\r\nsecond ~F\r\n%FILEEND\r\nF\r\n",
       "H\r\n1X1\r\n2\r\n3\r\n4\r\n5\r\n61 \r\n7     1\r\n"
       "1X2\r\n2\r\n3\r\n4\r\n5\r\n6  \r\n7    22\r\nM\r\nF\r\n\r\n",
       1},
      {"unterminated block", "H\r\n%FILESTART\r\n~F#### ~D######",
       "H\r\nX1.ZIP 05-06-98\r\nX2.ZIP 05-06-98\r\n\r\n", 1},
  };
  // The rounds share one board, so each run must replace the dupe list of the round before and not
  // add to it.
  for (const Case& c : cases) {
    Template(c.tpl);
    RunResult r = board.Run({"-FD"});
    ASSERT_EQ(r.exitCode, 0) << c.what << r.output;
    EXPECT_EQ(DupeList(), c.expected) << c.what;
    EXPECT_NE(r.output.find(DupedLine(c.duped)), std::string::npos) << c.what << r.output;
  }
}

TEST_P(DupeRun, MessagesOfListsAndTemplateThatCannotBeOpened) {
  std::string area = board.Area("x");
  PutFile(area + "X1.ZIP", 1);
  PutFile(area + "X2.ZIP", 1);
  WriteFile(area + "FILES.BBS", "X1.ZIP one\r\nX2.ZIP two\r\n");
  // The directory itself is missing, which gives error 3 (path not found). The template's
  // directory exists and just the file is absent, hence error 2 further down.
  const std::string missing = board.dir / "nowhere/FILES.BBS";
  board.AreaList(AreaBlock("Gone", board.dir / "nowhere/", "FILESBBS " + missing + "\r\n") +
                 AreaBlock("X", area));
  RunResult r = board.Run({"-FD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(
      r.output.find(ErrorLineOf("Can't open/create " + missing + " ! Error: 3 (" + missing + ")")),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(
                ErrorLineOf("Can''t open dupelist template! Error:2 (" + board.bin + "/TYD.DUP)")),
            std::string::npos)
      << r.output;
  // X1.ZIP and X2.ZIP look alike, but without a template nothing is reported and the count stays
  // 0.
  EXPECT_EQ(DupeList(), "");
  EXPECT_NE(r.output.find(DupedLine(0)), std::string::npos) << r.output;

  // With a template in place, the second run can reach the creation of the dupe list, which then
  // fails on the missing directory.
  Template("%FILESTART\r\n~F\r\n");
  // This replaces the whole settings file of the board, so the DUPEFILE line given in the
  // constructor no longer holds.
  WriteFile(board.bin + "/TYD.INI",
            "OUTFILE allfiles.txt\r\nDUPEFILE " + (board.dir / "no/d.lst") + "\r\n");
  r = board.Run({"-FD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(
                ErrorLineOf("Can''t create dupe list! Error:3 (" + (board.dir / "no/d.lst") + ")")),
            std::string::npos)
      << r.output;
}

// The two names would form a group if their area were checked. With no area to check, the run must
// not even empty an existing list.
TEST_P(DupeRun, NoCheckedAreaLeavesTheOldDupeList) {
  std::string area = board.Area("x");
  PutFile(area + "X1.ZIP", 1);
  PutFile(area + "X2.ZIP", 1);
  WriteFile(area + "FILES.BBS", "X1.ZIP one\r\nX2.ZIP two\r\n");
  board.AreaList(AreaBlock("X", area, "CHECKDUPE NO\r\n"));
  WriteFile(board.dir / "dupes.lst", "old\r\n");
  Template("%FILESTART\r\n~F\r\n");
  RunResult r = board.Run({"-FD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(DupeList(), "old\r\n");
}

// -FDC groups files by content whatever their names, across areas and
// sub-areas; a CHECKDUPE NO area takes no part; files of the same size but
// other content are no duplicates. The hash cache beside the program makes
// the second run read nothing, and a file changed since is read again.
TEST_P(DupeRun, ByContentAcrossAreasWithTheHashCache) {
  std::string one = board.Area("one"), two = board.Area("two"), sub = board.Area("sub"),
              priv = board.Area("priv");
  // The equal size matters: it forces DIFF.ZIP into the content comparison, where the bytes have
  // to tell it apart.
  const std::string a = "the same content", b = "other content 16";  // both 16 bytes
  PutContent(one + "GAME.ZIP", a);
  PutContent(one + "DIFF.ZIP", b);
  // Same name as the file in area one but 25 bytes long. Neither this file nor UNIQUE.TXT shares
  // its size with another, so both are left out of the four files compared.
  PutContent(two + "GAME.ZIP", "a game of another content");
  PutContent(two + "OTHER.ARJ", a);
  PutContent(two + "UNIQUE.TXT", "no other file has this size");
  PutContent(sub + "COPY.ZIP", a);
  PutContent(priv + "PRIVATE.ZIP", a);
  WriteFile(one + "FILES.BBS", "GAME.ZIP     Game in one\r\nDIFF.ZIP     Differs\r\n");
  WriteFile(two + "FILES.BBS",
            "GAME.ZIP     Game in two\r\nOTHER.ARJ    Other name\r\nUNIQUE.TXT   Unique\r\n");
  WriteFile(sub + "FILES.BBS", "COPY.ZIP     Copy in sub\r\n");
  WriteFile(priv + "FILES.BBS", "PRIVATE.ZIP  Private\r\n");
  board.AreaList(AreaBlock("One", one) + AreaBlock("Two", two, "ADD " + sub + ",,Sub\r\n") +
                 AreaBlock("Private", priv, "CHECKDUPE NO\r\n"));
  Template("Same content\r\n%FILESTART\r\n~N# ~F########## ~S### ~A###|~O########\r\n%FILEEND\r\n");
  const std::string cache = board.bin + "/TYD.HSH";
  // The log grows over the three runs. The lines looked for differ in their numbers, so a count of
  // 1 ties each of them to a single run.
  auto logLines = [&](const std::string& text) {
    const std::string log = ReadFile(board.bin + "/TYD.LOG");
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };

  RunResult r = board.Run({"-FDC"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(DupeList(),
            "Same content\r\n"
            "1   COPY.ZIP        16 Sub  |Copy in su\r\n"
            "    GAME.ZIP        16 One  |Game in on\r\n"
            "    OTHER.ARJ       16 Two  |Other name\r\n"
            "\r\n");
  EXPECT_NE(r.output.find(DupedLine(2)), std::string::npos) << r.output;
  EXPECT_EQ(logLines("Content compared: 4 files, 4 read, 0 from hash cache\r\n"), 1);
  const std::string firstCache = ReadFile(cache);
  EXPECT_EQ(firstCache.rfind("TYD hash cache 1\r\n", 0), 0u) << firstCache;
  // One signature line and one line for each of the four compared files.
  EXPECT_EQ(std::count(firstCache.begin(), firstCache.end(), '\n'), 5);

  // The option is also accepted with a slash and in lower case.
  r = board.Run({"/fdc"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(logLines("Content compared: 4 files, 0 read, 4 from hash cache\r\n"), 1);
  EXPECT_EQ(ReadFile(cache), firstCache);
  EXPECT_NE(r.output.find(DupedLine(2)), std::string::npos) << r.output;

  // DIFF.ZIP now holds the same content (same size, another date).
  PutContent(one + "DIFF.ZIP", a, 6);
  r = board.Run({"-FDC"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Cache entries are judged file by file: the changed file is read, and the other three still
  // come from the cache.
  EXPECT_EQ(logLines("Content compared: 4 files, 1 read, 3 from hash cache\r\n"), 1);
  EXPECT_NE(DupeList().find("    DIFF.ZIP        16 One  |Differs   \r\n"), std::string::npos)
      << DupeList();
  EXPECT_NE(r.output.find(DupedLine(3)), std::string::npos) << r.output;
  EXPECT_NE(ReadFile(cache), firstCache);
}

// A damaged hash cache costs only reading again: lines that do not have
// the form of the cache, a cache cut short, and a file of zero bytes (what a
// crash can leave) are passed over and the cache is written anew. A file of
// another kind under the name of the cache is neither used nor written.
TEST_P(DupeRun, DamagedOrForeignHashCache) {
  std::string one = board.Area("one");
  PutContent(one + "A.ZIP", "same bytes");
  PutContent(one + "B.ZIP", "same bytes");
  // Ten bytes like the other two, so this file is compared as well and gets a cache entry.
  PutContent(one + "C.ZIP", "other byte");
  WriteFile(one + "FILES.BBS", "A.ZIP a\r\nB.ZIP b\r\nC.ZIP c\r\n");
  board.AreaList(AreaBlock("One", one));
  Template("%FILESTART\r\n~N# ~F###\r\n%FILEEND\r\n");
  const std::string cache = board.bin + "/TYD.HSH";
  const std::string report = "1   A.ZIP\r\n    B.ZIP\r\n\r\n";
  ASSERT_EQ(board.Run({"-FDC"}).exitCode, 0);
  ASSERT_EQ(DupeList(), report);
  const std::string good = ReadFile(cache);
  const std::string firstLine = good.substr(0, good.find('\n') + 1);
  const std::string entries = good.substr(firstLine.size());
  ASSERT_EQ(std::count(entries.begin(), entries.end(), '\n'), 3) << good;
  std::string wrongDigest = entries.substr(0, entries.find('\n') + 1);
  // The last six bytes of the line are four digits and CR LF, so the line end stays whole and the
  // digest alone is spoilt.
  wrongDigest.replace(wrongDigest.size() - 6, 4, "zzzz");  // not hex any more

  struct Case {
    const char* what;
    std::string text;
  };
  // The garbled text keeps a valid first line, so the cache is recognised and its lines are
  // rejected one by one: too few fields, a bad digest, bytes that are no text and a line of 5000
  // characters.
  const Case damaged[] = {
      {"garbled lines",
       firstLine + "1 2\r\n" + wrongDigest + "\xFF\xFE\x01\r\n" + std::string(5000, 'x') + "\r\n"},
      {"cut short", good.substr(0, good.size() - 40)},
      {"zero bytes", std::string(4096, '\0')},
      {"empty", ""},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    WriteFile(cache, c.text);
    RunResult r = board.Run({"-FDC"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(DupeList(), report);
    EXPECT_NE(r.output.find(DupedLine(1)), std::string::npos) << r.output;
    // The files have not changed, so the rewritten cache must equal the first one byte for byte.
    EXPECT_EQ(ReadFile(cache), good);
  }

  // A first line with other text marks a foreign file, whereas the empty and the zeroed file above
  // count as damaged and are replaced. The report must still be right, since the files can be read
  // without a cache.
  const std::string foreign = "[settings]\r\nNot a hash cache at all\r\n";
  WriteFile(cache, foreign);
  RunResult r = board.Run({"-FDC"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(DupeList(), report);
  EXPECT_NE(r.output.find("Hash cache " + cache + " is no hash cache: not used and not written"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(ReadFile(cache), foreign);
}

// No name generator is given, so the test names end in the index of the executable.
INSTANTIATE_TEST_SUITE_P(BothBuilds, DupeRun, ::testing::ValuesIn(BothBuilds()));

}  // namespace
}  // namespace tyd::e2e
