// End-to-end runs of the build mode ("-B") of both executables on small
// boards written by the tests; the lists are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

const std::string kOldDate = "05-06-98";

// Trailer of both lists (line A, credit with version and tag, line B, A).
std::string Trailer(const std::string& bin) {
  const std::string rule =
      "-------------------------------------------------------------------------------\r\n";
  std::string tag = bin == kTydOs2 ? " OS/2" : " DOS/386";
  return rule + "  Lists built by TYD - filelist builder v.2.3 04-06-98" + tag + "\r\n" +
         "  Text and HTML file lists for the file areas of a BBS\r\n" + rule;
}

std::string Today(const char* format) {
  std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, format, std::localtime(&now));
  return buf;
}
// The file dates of the lists (DATEFORMAT DD-MM-YY) and the long date of ~D.
std::string TodayShort() { return Today("%d-%m-%y"); }
std::string TodayLong() { return Today("%d %b %Y"); }

// Lines joined with CR LF, each line ended.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// A board in a scratch directory: the executable is linked in as ./tyd, so
// TYD.INI and the templates are found beside it, and TEMP points into the
// board.
struct Board {
  ScratchDir dir;

  std::string operator/(const std::string& name) const { return dir / name; }

  void Write(const std::string& name, const std::string& bytes) const {
    WriteFile(dir / name, bytes);
  }
  std::string Read(const std::string& name) const { return ReadFile(dir / name); }

  // A file of `size` bytes, modified on the 5th of June 1998 (old) or now.
  void File(const std::string& name, std::size_t size, bool isNew) const {
    Write(name, std::string(size, 'x'));
    std::time_t when = std::time(nullptr);
    if (!isNew) {
      std::tm tm{};
      tm.tm_year = 98;
      tm.tm_mon = 5;
      tm.tm_mday = 5;
      tm.tm_hour = 12;
      tm.tm_isdst = -1;
      when = std::mktime(&tm);
    }
    struct timeval times[2] = {{when, 0}, {when, 0}};
    utimes((dir / name).c_str(), times);
  }

  RunResult Run(const std::string& bin, const std::vector<std::string>& args = {"-B"}) const {
    std::filesystem::remove(dir / "tyd");
    std::filesystem::create_symlink(bin, dir / "tyd");
    std::filesystem::create_directories(dir / "tmp");
    return RunProgram("./tyd", args, dir.path, {{"TEMP", dir / "tmp"}});
  }
};

// The board of the main test: an area with three sub-areas (one with an
// empty list, one whose only line is a continuation line), new, old and offline files with
// counters, an area without FILES.BBS, an area with garbage lines, an area whose directory is
// missing; BDL and statistics on.
void WriteMainBoard(const Board& b) {
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "OUTNEW NEW.TXT", "DLCOUNTER [00]", "MAKEBDL YES",
                           "ADDNEWFILES NO", "AREALEVEL 3 Members"}));
  b.Write("TYD.DIR", Crlf({"NAME Games", "PATH a/", "AREALEVEL 3", "ADD a/sub/,,Sub one",
                           "ADD a/none/", "ADD a/orph/", "", "NAME Docs", "PATH b/", "",
                           "NAME Texts", "PATH c/", "", "NAME Nowhere", "PATH missing/"}));
  b.Write("TYD.TIT", "Title ~D\r\n");
  b.Write("TYD.END", "Footer\r\n");
  b.Write("TYD.HDR", "== ~N# ~A########## ~F### ~K######## ~L#####\r\n");
  b.Write("TYD.SUB", "-- ~A########\r\n");
  b.Write("TYD.ARE", "~F ~SB(5) ~D ~L~M~N(20,>)\r\nsecond line is ignored\r\n");
  b.Write("TYD.BDL",
          Crlf({"Top ~D", "%FILESTART", "~N# ~F########## ~C## ~A######", "%FILEEND", "end"}));
  b.Write("TYD.STA",
          Crlf({"Stats", " %filestart", "~N# ~A###### ~P#### ~T## ~M## ~S######", "%FILEEND"}));
  b.Write("a/FILES.BBS",
          Crlf({" Games header", "OLD.ZIP      [05] Old file with a long description that wraps",
                std::string(32, ' ') + "second line", "NEW.ZIP      [12] New file", " after new",
                "GONE.ZIP     [99] Offline file"}));
  b.File("a/OLD.ZIP", 1500, false);
  b.File("a/NEW.ZIP", 20, true);
  b.Write("a/sub/FILES.BBS", "SUB.TXT      [07] Sub file\r\n");
  b.File("a/sub/SUB.TXT", 7, false);
  b.Write("a/none/FILES.BBS", "");
  b.Write("a/orph/FILES.BBS", std::string(32, ' ') + "continues nothing\r\n");
  std::filesystem::create_directories(b / "b");
  b.Write("c/FILES.BBS", "README.TXT   No counter here\r\n\x01\xfe\xff\tjunk\r\n");
  b.File("c/README.TXT", 100, false);
}

TEST(BuildRun, WholeBoardBothBuilds) {
  for (const auto& bin : BothBuilds()) {
    Board b;
    WriteMainBoard(b);
    RunResult r = b.Run(bin);
    ASSERT_EQ(r.exitCode, 0) << bin << "\n" << r.output;

    const std::string pad(33, ' ');
    const std::string today = TodayShort();
    const std::string newLine = "NEW.ZIP         20 " + today + " [12]*New file";
    EXPECT_EQ(b.Read("FILES.TXT"), Crlf({"Title " + TodayLong(),
                                         "",
                                         "== 1   Games            4      1.527 Members",
                                         " Games header",
                                         "OLD.ZIP       1500 05-06-98 [05] Old file with a ",
                                         pad + "long description ",
                                         pad + "that wraps",
                                         pad + "second line",
                                         " after new",
                                         newLine,
                                         "GONE.ZIP           File is offline [99] Offline file",
                                         "-- Sub one   ",
                                         "SUB.TXT          7 05-06-98 [07] Sub file",
                                         "-- a/orph/   ",
                                         "",
                                         "",
                                         "== 2   Texts            2      0.100        ",
                                         "README.TXT     100 05-06-98  No counter here",
                                         "\x01\xfe\xff\tjunk           File is offline  ",
                                         "",
                                         "Top " + TodayLong(),
                                         "1   GONE.ZIP     99   Games   ",
                                         "2   NEW.ZIP      12   Games   ",
                                         "3   SUB.TXT      7    Sub one ",
                                         "4   OLD.ZIP      5    Games   ",
                                         "end",
                                         "",
                                         "Stats",
                                         "1   Games    a/     4    1    1.527   ",
                                         "2   Texts    c/     2    0    0.100   ",
                                         std::string(38, ' '),
                                         "    ### TOTA        6    1    1.627   ",
                                         "",
                                         "Footer"}) +
                                       Trailer(bin))
        << bin;
    EXPECT_EQ(b.Read("NEW.TXT"),
              Crlf({"Title " + TodayLong(), "", "== 1   Games            1      0.020 Members",
                    " after new", newLine, "", "Footer"}) +
                  Trailer(bin))
        << bin;

    // The missing list was created empty; the missing directory is reported
    // and the walk went on.
    EXPECT_TRUE(Exists(b / "b/FILES.BBS"));
    EXPECT_EQ(b.Read("b/FILES.BBS"), "");
    EXPECT_NE(r.output.find("Can't open/create missing/FILES.BBS ! Error: 3"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("File not found: a/GONE.ZIP"), std::string::npos) << r.output;
    // The statistics work file is gone with the work directory.
    EXPECT_TRUE(std::filesystem::is_empty(b / "tmp")) << bin;
  }
}

TEST(BuildRun, UnchangedBoardGivesIdenticalLists) {
  Board b;
  WriteMainBoard(b);
  ASSERT_EQ(b.Run(kTyd).exitCode, 0);
  const std::string first = b.Read("FILES.TXT");
  const std::string firstNew = b.Read("NEW.TXT");
  ASSERT_EQ(b.Run(kTyd).exitCode, 0);
  EXPECT_EQ(b.Read("FILES.TXT"), first);
  EXPECT_EQ(b.Read("NEW.TXT"), firstNew);
}

// SKIPEMPTY NO with the built-in headers (no header templates), a level
// list on the command line, the default OUTNEW (the null device), a missing
// file line template and no BDL.
TEST(BuildRun, SkipEmptyNoBuiltInHeadersLevelsAndNullNewList) {
  for (const auto& bin : BothBuilds()) {
    Board b;
    b.Write("TYD.INI",
            Crlf({"OUTFILE out/FILES.TXT", "SKIPEMPTY no", "MAKESTATISTIC NO", "ADDNEWFILES NO"}));
    b.Write("TYD.DIR", Crlf({"NAME Level two",
                             "PATH two/",
                             "AREALEVEL 2",
                             "ADD two/sub/",
                             "",
                             "NAME Skipped",
                             "PATH zero/",
                             "AREALEVEL 0",
                             "",
                             "NAME  Empty two ",
                             "PATH empty/",
                             "AREALEVEL 2",
                             "",
                             "NAME No template",
                             "PATH nt/",
                             "AREALEVEL 2",
                             "AREATEMPLATE nothere.are",
                             "",
                             "NAME Directory as template",
                             "PATH nt/",
                             "AREALEVEL 2",
                             "AREATEMPLATE nt/",
                             "",
                             "NAME No path",
                             "AREALEVEL 2"}));
    b.Write("TYD.ARE", "~F(8)|~S(4)|~N\r\n");
    b.Write("two/FILES.BBS", "A.TXT        Alpha\r\n");
    b.File("two/A.TXT", 3, true);
    b.Write("two/sub/FILES.BBS", " only a comment\r\n");
    b.Write("zero/FILES.BBS", "Z.TXT        Zulu\r\n");
    b.Write("empty/FILES.BBS", "");
    b.Write("nt/FILES.BBS", "N.TXT        Never listed\r\n");
    std::filesystem::create_directories(b / "out");
    RunResult r = b.Run(bin, {"-B2,x"});
    ASSERT_EQ(r.exitCode, 0) << bin << "\n" << r.output;

    const std::string stars = "**************************";
    EXPECT_EQ(b.Read("out/FILES.TXT"), Crlf({"",
                                             "",
                                             stars,
                                             "1  Level two" + std::string(61, ' '),
                                             stars,
                                             "",
                                             "A.TXT   |   3|Alpha",
                                             "",
                                             stars,
                                             "Added subarea two/sub/" + std::string(52, ' '),
                                             stars,
                                             "",
                                             " only a comment",
                                             "",
                                             "",
                                             "",
                                             stars,
                                             "2  Empty two" + std::string(61, ' '),
                                             stars,
                                             "",
                                             ""}) +
                                           Trailer(bin))
        << bin;
    // Each template that cannot be opened is named, on the console and in
    // the run log.
    const std::string log = MaskLogStamps(b.Read("TYD.LOG"));
    for (const std::string& text :
         {"Can't open template file! Error: 2 (" + b.dir.path + "/nothere.are)",
          "Can't open template file! Error: 5 (" + b.dir.path + "/nt)"}) {
      EXPECT_NE(r.output.find(text + "\n"), std::string::npos) << r.output;
      EXPECT_NE(log.find("#    <time>   " + text + "\r\n"), std::string::npos) << log;
    }
    // OUTNEW defaults to the null device: nothing was created for it.
    EXPECT_FALSE(Exists(b / "nul"));
    EXPECT_FALSE(Exists(b / "NUL"));
  }
}

// Lists full of broken lines, binary bytes and lines far longer than the
// line block: the run ends normally and lists the area.
TEST(BuildRun, GarbageListsDoNotStopTheRun) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "OUTNEW NEW.TXT", "DLCOUNTER [00]",
                           "ADDNEWFILES NO", "MAKEBDL YES"}));
  b.Write("TYD.DIR", Crlf({"NAME Junk", "PATH j/"}));
  b.Write("TYD.ARE", "~F(80) ~SK(80) ~D ~L ~M ~N(5000,>) ~N(5000) ~Z ~\r\n");
  std::string junk;
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  junk += "\r\n" + std::string(9000, 'n') + "\r\n[99999999] x\r\n" + std::string(32, ' ') +
          std::string(5000, 'c') + "\r\n";
  junk += "BIG.TXT      [1] " + std::string(4000, 'd') + "\r\n";
  for (int i = 0; i < 3; ++i) junk += std::string(32, ' ') + std::string(3000, 'e') + "\r\n";
  junk += std::string("\0\0\0", 3) + "\r\r\r\n~~~~\r\n";
  b.Write("j/FILES.BBS", junk);
  b.File("j/BIG.TXT", 1, true);
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
  std::string list = b.Read("FILES.TXT");
  EXPECT_NE(list.find("Junk"), std::string::npos);
  EXPECT_NE(list.find("BIG.TXT"), std::string::npos);
}

// The HTML call sites: the area page with its credit block, the page of
// new files and the index, moved into HTMLPATH; when HTMLPATH cannot be
// written the index stays in TempDir.
void WriteHtmlBoard(const Board& b, const std::string& htmlPath) {
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "ADDNEWFILES NO", "MAKEHTML YES", "MAKENEWHTML YES",
                           "HTMLPATH " + htmlPath, "HTMLINDEX /web/"}));
  b.Write("TYD.URL", "x /x/\r\n");
  b.Write("TYD.HTM",
          Crlf({"%HEADER",      "<h ~N>",   "%TABLEHEADER", "<t ~N>",       "%ROWHEADER",
                "<r>",          "%COLUMNS", "~F ~D",        "%ROWFOOTER",   "</r>",
                "%TABLEFOOTER", "<c ~C>",   "%FOOTER",      "<end>",        "%INDEXHEADER",
                "<ih>",         "%INDEX",   "<i ~U ~N>",    "%INDEXFOOTER", "<if>"}));
  b.Write("TYD.DIR", Crlf({"NAME Games", "PATH a/", "ADD a/sub/,,Sub"}));
  b.Write("TYD.ARE", "~F\r\n");
  b.Write("a/FILES.BBS", "OLD.ZIP      Old\r\nNEW.ZIP      New\r\n");
  b.File("a/OLD.ZIP", 10, false);
  b.File("a/NEW.ZIP", 10, true);
  b.Write("a/sub/FILES.BBS", "S.TXT        Sub file\r\n");
  b.File("a/sub/S.TXT", 10, true);
}

TEST(BuildRun, HtmlPagesIndexAndCredits) {
  for (const auto& bin : BothBuilds()) {
    Board b;
    WriteHtmlBoard(b, "html/");
    std::filesystem::create_directories(b / "html");
    RunResult r = b.Run(bin);
    ASSERT_EQ(r.exitCode, 0) << bin << "\n" << r.output;
    const std::string today = TodayShort();
    const std::string tag = bin == kTydOs2 ? " OS/2" : " DOS/386";
    EXPECT_EQ(
        b.Read("html/index1.htm"),
        Crlf({"<h Games>", "<A NAME=top_area></A>", "<t Games>", "<r>", "OLD.ZIP 05-06-98", "</r>",
              "<r>", "NEW.ZIP " + today, "</r>", "<r>", "S.TXT " + today, "</r>", "<c 3>", "",
              "<HR><CENTER><H4>Made by TYD - filelist builder 2.3 04-06-98" + tag + "<BR>",
              "File lists for bulletin board file areas<BR>",
              "Built from the sysop's own template</H4><HR><BR>", "<end>"}))
        << bin;
    EXPECT_EQ(b.Read("html/new.htm"),
              Crlf({"<h New files from last week>", "<A NAME=top_area></A>", "<t Games>", "<r>",
                    "NEW.ZIP " + today, "</r>", "<t Sub>", "<r>", "S.TXT " + today, "</r>", "<c 2>",
                    "<end>"}))
        << bin;
    EXPECT_EQ(b.Read("html/index0.htm"),
              Crlf({"<ih>", "<i /web/index1.htm Games>",
                    "<i /web/new.htm New files from last week>", "<if>"}))
        << bin;
  }
}

TEST(BuildRun, HtmlIndexStaysInTempDirWhenHtmlPathFails) {
  Board b;
  WriteHtmlBoard(b, "nodir/");
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(b.Read("tmp/index0.htm"), Crlf({"<ih>", "<i /web/index1.htm Games>",
                                            "<i /web/new.htm New files from last week>", "<if>"}));
  EXPECT_NE(b.Read("FILES.TXT").find("S.TXT"), std::string::npos);
  // Each failed move is reported with its target, the code and the host path
  // on the console and in the run log; the run goes on.
  const std::string log = MaskLogStamps(b.Read("TYD.LOG"));
  for (const char* page : {"index0.htm", "index1.htm"}) {
    const std::string text = std::string("Can't move HTML page to nodir/") + page +
                             " ! Error: 3 (" + b.dir.path + "/nodir/" + page + ")";
    EXPECT_NE(r.output.find(text + "\n"), std::string::npos) << r.output;
    EXPECT_NE(log.find("\n#    <time>   " + text + "\r\n"), std::string::npos) << log;
  }
}

// BDL and statistics blocks of more than five lines keep all of them; a
// second block adds its lines to those of the first; a block may run to the
// end of the template.
TEST(BuildRun, SummaryBlocksKeepEveryLine) {
  Board b;
  b.Write("TYD.INI",
          Crlf({"OUTFILE FILES.TXT", "DLCOUNTER [00]", "MAKEBDL YES", "ADDNEWFILES NO"}));
  b.Write("TYD.DIR", Crlf({"NAME Area", "PATH a/"}));
  b.Write("TYD.ARE", "~F\r\n");
  b.Write("TYD.HDR", "H\r\n");
  b.Write("TYD.TIT", "");
  b.Write("a/FILES.BBS", "X.TXT        [03] File\r\n");
  b.File("a/X.TXT", 1234, false);
  b.Write("TYD.BDL", Crlf({"A ~D ~D", "%FILESTART", "1~N", "2~F#", "3", "4", "5", "6", "7~C",
                           "%FILEEND", "mid", "%FILESTART", "8~A"}));
  b.Write("TYD.STA", Crlf({"%FILESTART", "~T", "b", "c", "d", "e", "~S####", "%FILEEND"}));
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> bdl = {"11 ", "2X.T", "3", "4", "5", "6", "73 "};
  std::vector<std::string> expected = {"", "H", "X.TXT       ", "", "A " + TodayLong() + " ~D"};
  expected.insert(expected.end(), bdl.begin(), bdl.end());
  expected.push_back("mid");
  expected.insert(expected.end(), bdl.begin(), bdl.end());
  expected.push_back("8Ar");
  expected.push_back("");
  for (const char* t : {"1 ", "  ", "1 "}) {
    expected.push_back(t);
    for (const char* l : {"b", "c", "d", "e"}) expected.push_back(l);
    expected.push_back(std::string(t) == "  " ? "      " : "1.234 ");
  }
  expected.push_back("");
  EXPECT_EQ(b.Read("FILES.TXT"), Crlf(expected) + Trailer(kTyd));
}

// BDLQUANTITY limits the BDL list to the most downloaded files; a file
// with a counter of 0 never enters it.
TEST(BuildRun, BdlQuantityLimitsTheList) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "DLCOUNTER [00]", "MAKEBDL YES", "BDLQUANTITY 2",
                           "MAKESTATISTIC NO", "ADDNEWFILES NO"}));
  b.Write("TYD.DIR", Crlf({"NAME Area", "PATH a/"}));
  b.Write("TYD.ARE", "~F(1)\r\n");
  b.Write("TYD.HDR", "");
  b.Write("TYD.BDL", Crlf({"%FILESTART", "~N ~F#### ~C"}));
  b.Write("a/FILES.BBS", Crlf({"A.TXT        [05] a", "B.TXT        [09] b", "C.TXT        [07] c",
                               "D.TXT        [00] d"}));
  for (const char* name : {"a/A.TXT", "a/B.TXT", "a/C.TXT", "a/D.TXT"}) b.File(name, 1, false);
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(b.Read("FILES.TXT"),
            Crlf({"", "A.TXT", "B.TXT", "C.TXT", "D.TXT", "", "1  B.TXT  9 ", "2  C.TXT  7 ", ""}) +
                Trailer(kTyd));
}

// ADDNEWFILES: the new file scan takes an unlisted file into the list
// before it is read, and the summary counts it.
TEST(BuildRun, NewFileScanRunsBeforeTheListIsRead) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "NODESCRIPTION none yet", "EXCLUDEFILES FILES.*"}));
  b.Write("TYD.DIR", Crlf({"NAME Uploads", "PATH u/", "ADDNEWFILES yes"}));
  b.Write("TYD.ARE", "~F ~N\r\n");
  b.Write("TYD.HDR", "H ~F#\r\n");
  b.Write("u/FILES.BBS", "A.TXT        Listed\r\n");
  b.File("u/A.TXT", 1, false);
  b.File("u/B.TXT", 1, true);
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(
      b.Read("FILES.TXT"),
      Crlf({"", "H   2", "A.TXT        Listed", "B.TXT        none yet", ""}) + Trailer(kTyd));
  EXPECT_NE(r.output.find("Added files  :     1"), std::string::npos) << r.output;
}

// The last part of an area cannot open its list: what the earlier parts
// collected still reaches the lists and the statistics; the area does not
// count as produced, so the next area gets the same number.
TEST(BuildRun, LastPartWithoutListStillWritesTheArea) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "OUTNEW NEW.TXT", "ADDNEWFILES NO"}));
  b.Write("TYD.DIR",
          Crlf({"NAME Mixed", "PATH m/", "ADD gone/,,Gone", "", "NAME Next", "PATH n/"}));
  b.Write("TYD.ARE", "~F\r\n");
  b.Write("TYD.HDR", "H ~N# ~F#\r\n");
  b.Write("TYD.STA", Crlf({"%FILESTART", "~N# ~A#### ~T#", "%FILEEND"}));
  b.Write("m/FILES.BBS", "M.TXT        Here\r\n");
  b.File("m/M.TXT", 1, true);
  b.Write("n/FILES.BBS", "N.TXT        There\r\n");
  b.File("n/N.TXT", 1, false);
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(b.Read("FILES.TXT"),
            Crlf({"", "H 1     1", "M.TXT       ", "", "", "H 1     1", "N.TXT       ", "",
                  "1   Mixed  1  ", "1   Next   1  ", std::string(14, ' '), "    ### TO 2  ", ""}) +
                Trailer(kTyd));
  EXPECT_EQ(b.Read("NEW.TXT"), Crlf({"", "H 1     1", "M.TXT       ", ""}) + Trailer(kTyd));
  EXPECT_NE(r.output.find("Can't open/create gone/FILES.BBS ! Error: 3"), std::string::npos)
      << r.output;
}

// A list that exists but cannot be read is reported and left as it is:
// only a missing list is created empty.
TEST(BuildRun, UnreadableListIsNotEmptied) {
  if (geteuid() == 0) GTEST_SKIP() << "root is not stopped by permission bits";
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "ADDNEWFILES NO"}));
  b.Write("TYD.DIR", Crlf({"NAME Locked", "PATH l/"}));
  b.Write("TYD.ARE", "~F\r\n");
  b.Write("l/FILES.BBS", "L.TXT        Keep me\r\n");
  chmod((b / "l/FILES.BBS").c_str(), 0200);
  RunResult r = b.Run(kTyd);
  chmod((b / "l/FILES.BBS").c_str(), 0600);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(
      r.output.find("Can't open/create l/FILES.BBS ! Error: 5 (" + b.dir.path + "/l/FILES.BBS)\n"),
      std::string::npos)
      << r.output;
  EXPECT_EQ(b.Read("l/FILES.BBS"), "L.TXT        Keep me\r\n");
}

// An empty area list: title, footer and trailer only; no BDL even with
// MAKEBDL YES, and the statistics block shows just its separator and total.
TEST(BuildRun, EmptyAreaList) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "OUTNEW NEW.TXT", "MAKEBDL YES"}));
  b.Write("TYD.DIR", "");
  b.Write("TYD.TIT", "T ~D ~D\r\n");
  b.Write("TYD.END", "F\r\n");
  b.Write("TYD.BDL", "never\r\n");
  b.Write("TYD.STA", Crlf({"S", "%FILESTART", "[~T#]"}));
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string title = "T " + TodayLong() + " ~D";
  EXPECT_EQ(b.Read("FILES.TXT"), Crlf({title, "S", "[   ]", "[0  ]", "", "F"}) + Trailer(kTyd));
  EXPECT_EQ(b.Read("NEW.TXT"), Crlf({title, "F"}) + Trailer(kTyd));
}

// Twenty sub-areas: the twentieth is the area's last part.
TEST(BuildRun, TwentiethSubAreaIsTheLastPart) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "ADDNEWFILES NO", "MAKESTATISTIC NO"}));
  b.Write("TYD.ARE", "~F(1)\r\n");
  b.Write("TYD.HDR", "H ~F#\r\n");
  b.Write("TYD.SUB", "");
  std::string dir = "NAME Many\r\nPATH m/\r\n";
  for (int i = 1; i <= 21; ++i) {
    std::string sub = "s" + std::to_string(i) + "/";
    dir += "ADD " + sub + "\r\n";
    b.Write(sub + "FILES.BBS", "F" + std::to_string(i) + ".TXT       x\r\n");
  }
  b.Write("TYD.DIR", dir);
  b.Write("m/FILES.BBS", "");
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> expected = {"", "H  20"};
  for (int i = 1; i <= 20; ++i) expected.push_back("F" + std::to_string(i) + ".TXT");
  expected.push_back("");
  EXPECT_EQ(b.Read("FILES.TXT"), Crlf(expected) + Trailer(kTyd));
}

// An area whose section of the text list outgrows what the run keeps in
// memory goes on through a work file: every entry arrives, in order, after
// the header, and the sub-area that follows comes after it.
TEST(BuildRun, AreaLargerThanTheMemoryOfASectionIsListedWhole) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "ADDNEWFILES NO", "MAKESTATISTIC NO"}));
  b.Write("TYD.ARE", "~F(12)|~N(250)\r\n");
  b.Write("TYD.HDR", "H\r\n");
  b.Write("TYD.SUB", "SUB\r\n");
  b.Write("TYD.DIR", "NAME Big\r\nPATH big/\r\nADD small/,,Small\r\n");
  const std::string text(200, 'd');
  std::string list;
  std::vector<std::string> expected = {"", "H"};
  for (int i = 0; i < 6000; ++i) {
    std::string name = "F" + std::to_string(100000 + i) + ".TXT";
    list += name + "  " + text + "\r\n";
    b.Write("big/" + name, "x");
    expected.push_back(name + " |" + text);
  }
  b.Write("big/FILES.BBS", list);
  b.Write("small/FILES.BBS", "LAST.TXT     z\r\n");
  b.Write("small/LAST.TXT", "x");
  expected.push_back("SUB");
  expected.push_back("LAST.TXT    |z");
  expected.push_back("");
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Each entry line is its name, the bar and the description, filled with
  // blanks to the field's width.
  std::string got = b.Read("FILES.TXT");
  std::string trimmed;
  for (std::size_t pos = 0; pos < got.size();) {
    std::size_t end = got.find("\r\n", pos);
    if (end == std::string::npos) end = got.size();
    std::string line = got.substr(pos, end - pos);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    trimmed += line + (end < got.size() ? "\r\n" : "");
    pos = end + 2;
  }
  const std::string want = Crlf(expected);
  ASSERT_GE(trimmed.size(), want.size());
  EXPECT_TRUE(trimmed.compare(0, want.size(), want) == 0) << trimmed.substr(0, 400);
}

// An output that cannot be created stops the run with exit code 1.
TEST(BuildRun, OutputsThatCannotBeCreatedStop) {
  struct Case {
    std::vector<std::string> ini;
    std::string message;
    std::string fileStart, fileEnd;  // the host path named, below the board
  } cases[] = {
      {{"OUTFILE nodir/FILES.TXT"}, "Error: 3 Can't create filelist file.", "/nodir/FILES.TXT", ""},
      {{"OUTFILE FILES.TXT", "OUTNEW nodir/NEW.TXT"},
       "Error: 3 Can't create new filelist file.",
       "/nodir/NEW.TXT",
       ""},
      {{"OUTFILE FILES.TXT", "MAKEHTML YES", "HTMLEXTENTION no/dir"},
       "Can't create temporary file! Error: 3 Can't create filelist file.",
       "/tmp/",  // the run's work directory in TempDir
       "/index0.no/dir"},
  };
  for (const Case& c : cases) {
    Board b;
    b.Write("TYD.INI", Crlf(c.ini));
    b.Write("TYD.URL", "x /x/\r\n");
    b.Write("TYD.DIR", "");
    RunResult r = b.Run(kTyd);
    EXPECT_EQ(r.exitCode, 1) << c.message << "\n" << r.output;
    const std::string start =
        std::string(70, ' ') + "\r" + c.message + " (" + b.dir.path + c.fileStart;
    const std::size_t at = r.output.find(start);
    ASSERT_NE(at, std::string::npos) << c.message << "\n" << r.output;
    const std::size_t close = r.output.find(")\n", at);
    ASSERT_NE(close, std::string::npos) << r.output;
    EXPECT_TRUE(r.output.substr(0, close).ends_with(c.fileEnd)) << r.output;
  }
}

// File lines as other tools write them: a description after a single blank
// starts at its first character, while lists padded to column 14 read as
// they always did. The options of the template's fields end where their
// characters end, so a missing ")" keeps the text and fields after it.
TEST(BuildRun, ForeignFileLinesAndOpenFieldOptions) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "ADDNEWFILES NO", "MAKESTATISTIC NO"}));
  b.Write("TYD.DIR", Crlf({"NAME Tools", "PATH a/"}));
  b.Write("TYD.HDR", "== ~A####\r\n");
  b.Write("TYD.ARE", "~F(13 ~SB(6 end ~D|~N\r\n");
  b.Write("a/FILES.BBS", Crlf({"2ALL.ZIP CONVERT ARCHIVES", "ARJ.EXE  two blanks",
                               "ZIP.EXE      padded to column 14", "PKZ.ZIP        two more blanks",
                               "UNZIP.EXE  X"}));
  for (const char* name : {"2ALL.ZIP", "ARJ.EXE", "ZIP.EXE", "PKZ.ZIP", "UNZIP.EXE"}) {
    b.File(std::string("a/") + name, 1234, false);
  }
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(b.Read("FILES.TXT"),
            Crlf({"", "== Tools ", "2ALL.ZIP        1234 end 05-06-98|CONVERT ARCHIVES",
                  "ARJ.EXE         1234 end 05-06-98|two blanks",
                  "ZIP.EXE         1234 end 05-06-98|padded to column 14",
                  "PKZ.ZIP         1234 end 05-06-98|  two more blanks",
                  "UNZIP.EXE       1234 end 05-06-98|X", ""}) +
                Trailer(kTyd));
}

// Names from the area list, the lists and the disk reach the console with
// their control bytes shown as "?", also with NO_COLOR and when the output
// is not a terminal: an escape sequence in an upload name never reaches the
// terminal, and only the program's own CR and line ends move the cursor.
TEST(BuildRun, ConsoleShowsControlBytesOfNamesAsQuestionMarks) {
  Board b;
  b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "MAKESTATISTIC NO", "EXCLUDEFILES FILES.*"}));
  b.Write("TYD.DIR", Crlf({"NAME Bad\x1b]0;owned\x07Name\rX", "PATH a/", "ADDNEWFILES YES"}));
  b.Write("TYD.ARE", "~F ~N\r\n");
  b.Write("a/FILES.BBS", "\x1b[2JGONE.ZIP   Cleared the screen\r\n");
  b.File("a/UP\x1b[31mLOAD\x7f.TXT", 5, true);
  std::filesystem::create_directories(b / "tmp");
  std::filesystem::remove(b / "tyd");
  std::filesystem::create_symlink(kTyd, b / "tyd");
  RunResult r = RunProgram("./tyd", {"-B"}, b.dir.path, {{"TEMP", b / "tmp"}, {"NO_COLOR", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (char c : r.output) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 32 ? u != 127 : c == '\r' || c == '\n') << static_cast<int>(u);
  }
  EXPECT_NE(r.output.find("\rProcessing area: Bad?]0;owned?Name?X\r"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("File not found: a/?[2JGONE.ZIP\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Processing new file: UP?[31mLOAD?.TXT\n"), std::string::npos)
      << r.output;
}

// The text lists are built as work files in TEMP and put in place at the
// end: a TEMP that cannot hold them stops the run before anything is
// published, and the lists of the last complete run stay. A list sent to
// the null device is no work file and leaves the device alone.
TEST(BuildRun, PublishedListsOutliveARunThatCannotBuildThem) {
  for (const auto& bin : BothBuilds()) {
    Board b;
    b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "OUTNEW NEW.TXT", "EXCLUDEFILES FILES.*"}));
    b.Write("TYD.DIR", Crlf({"NAME Uploads", "PATH up/"}));
    b.Write("TYD.ARE", "~F ~N\r\n");
    b.File("up/NEW.ZIP", 10, true);
    b.Write("notadir", "x");
    std::filesystem::remove(b / "tyd");
    std::filesystem::create_symlink(bin, b / "tyd");
    for (const char* temp : {"missing", "notadir"}) {
      b.Write("FILES.TXT", "the list of the last complete run\r\n");
      b.Write("NEW.TXT", "the new files of the last complete run\r\n");
      RunResult r = RunProgram("./tyd", {"-B"}, b.dir.path, {{"TEMP", b / temp}});
      EXPECT_EQ(r.exitCode, 1) << bin << " " << temp << "\n" << r.output;
      EXPECT_NE(r.output.find("Can't create filelist file."), std::string::npos) << r.output;
      EXPECT_EQ(b.Read("FILES.TXT"), "the list of the last complete run\r\n") << temp;
      EXPECT_EQ(b.Read("NEW.TXT"), "the new files of the last complete run\r\n") << temp;
    }
    b.Write("TYD.INI", Crlf({"OUTFILE FILES.TXT", "OUTNEW NUL", "EXCLUDEFILES FILES.*"}));
    RunResult r = b.Run(bin);
    ASSERT_EQ(r.exitCode, 0) << bin << "\n" << r.output;
    EXPECT_NE(b.Read("FILES.TXT").find("NEW.ZIP"), std::string::npos) << b.Read("FILES.TXT");
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the null device was replaced";
    for (const auto& e : std::filesystem::directory_iterator(b.dir.path)) {
      EXPECT_NE(e.path().filename().string().substr(0, 3), "NUL") << e.path();
    }
  }
}

// The demo board of the repository builds in a scratch copy.
TEST(BuildRun, DemoBoardBuilds) {
  Board b;
  std::filesystem::copy(kSourceDir + "/examples/board", b.dir.path,
                        std::filesystem::copy_options::recursive);
  RunResult r = b.Run(kTyd);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string list = b.Read("FILES.TXT");
  EXPECT_NE(list.find("| Area 1   Utilities"), std::string::npos) << list;
  EXPECT_NE(list.find("  ---- DOS tools"), std::string::npos) << list;
  EXPECT_NE(list.find("### TOTAL ###"), std::string::npos) << list;
  EXPECT_NE(list.find("Most downloaded files"), std::string::npos) << list;
  EXPECT_EQ(list.find("Fresh uploads"), std::string::npos) << list;
  EXPECT_TRUE(Exists(b / "NEWFILES.TXT"));
}

}  // namespace
}  // namespace tyd::e2e
