// tyd -F: new areas found below a root; tyd -X: the area list exported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// Date and time stamps of the run log and of new area blocks replaced by
// "#D " and "#T ".
std::string WithoutStamps(const std::string& text) {
  std::string out =
      std::regex_replace(text, std::regex("# [0-9]{2} [A-Z][a-z]{2} [0-9]{4}   "), "#D ");
  return std::regex_replace(out, std::regex("#    [0-9]{2}:[0-9]{2}:[0-9]{2}   "), "#T ");
}

std::string Block(const std::string& path, const std::string& name) {
  return ";New area added #D #T \r\nPath\t" + path + "\r\nName\t" + name + "\r\n\r\n";
}

// A board in a scratch directory with the program linked into it; drive C:
// is the directory.
struct Board {
  ScratchDir dir;
  std::string program;

  explicit Board(const std::string& build, const std::string& extraIni = "",
                 const std::string& areaList = "") {
    program = dir / "tyd";
    EXPECT_EQ(symlink(build.c_str(), program.c_str()), 0);
    WriteFile(dir / "TYD.INI", "OUTFILE C:\\OUT.TXT\r\n" + extraIni);
    WriteFile(dir / "TYD.DIR", areaList);
  }
  RunResult Run(const std::vector<std::string>& args) {
    return RunProgram(program, args, dir.path, {{"TYD_DRIVE_C", dir.path}, {"TEMP", dir.path}});
  }
  std::string AreaList() { return WithoutStamps(ReadFile(dir / "TYD.DIR")); }
  std::string Log() { return WithoutStamps(ReadFile(dir / "TYD.LOG")); }
};

TEST(FindAreas, DepthFirstOnceThenNothing) {
  for (const auto& build : BothBuilds()) {
    Board b(build);
    WriteFile(b.dir / "ROOT/A/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/A/B/files.bbs", "");
    WriteFile(b.dir / "ROOT/C/OTHER.BBS", "");        // no list
    WriteFile(b.dir / "ROOT/C/D/FILES.BBS/X", "");    // a directory of that name
    WriteFile(b.dir / "ROOT/.HIDDEN/FILES.BBS", "");  // hidden directory
    WriteFile(b.dir / "ROOT/WITH BLANK/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/WITH BLANK/E/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/Z/.FILES.BBS", "");  // hidden list
    // A link back up the tree, and a second way into A: each directory is
    // walked once.
    ASSERT_EQ(symlink("..", (b.dir / "ROOT/A/B/UP").c_str()), 0);
    ASSERT_EQ(symlink("A", (b.dir / "ROOT/ALIAS").c_str()), 0);
    // Names with a line break or another control byte would become lines of
    // the area list of their own; a link out of the root leads to areas
    // that are none of the root's. None of them is walked.
    WriteFile(b.dir / "ROOT/NL\nFILESBBS C:\\X/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/TAB\tNAME/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/ESC\x1b[2J/FILES.BBS", "");
    WriteFile(b.dir / "OUTSIDE/FILES.BBS", "");
    WriteFile(b.dir / "OUTSIDE/DEEP/FILES.BBS", "");
    ASSERT_EQ(symlink((b.dir / "OUTSIDE").c_str(), (b.dir / "ROOT/OUT").c_str()), 0);
    ASSERT_EQ(symlink("../../OUTSIDE/DEEP", (b.dir / "ROOT/A/DEEPER").c_str()), 0);

    RunResult r = b.Run({"-F", "C:\\ROOT"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(b.AreaList(), Block("C:\\ROOT\\A\\", "A") + Block("C:\\ROOT\\A\\B\\", "B"));
    std::string log = b.Log();
    EXPECT_NE(log.find("#T Finding new areas at path C:\\ROOT\r\n#T Total areas added: 2\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(r.output.find("\rGetting directory: C:\\ROOT\\A\\\r"), std::string::npos);
    EXPECT_NE(r.output.find("\rGetting directory: C:\\ROOT\\A\\B\\\r"), std::string::npos);
    EXPECT_EQ(r.output.find("Getting directory: C:\\ROOT\\A\\B\\UP"), std::string::npos);
    EXPECT_EQ(r.output.find("Getting directory: C:\\ROOT\\ALIAS"), std::string::npos);
    for (const char* name : {"NL", "TAB", "ESC", "OUT", "DEEPER"}) {
      EXPECT_EQ(r.output.find(name), std::string::npos) << name << r.output;
    }
    EXPECT_NE(r.output.find("\rProcessing area: C:\\ROOT\\C\\D\\\r"), std::string::npos);

    r = b.Run({"-F", "c:\\root\\"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(b.AreaList(), Block("C:\\ROOT\\A\\", "A") + Block("C:\\ROOT\\A\\B\\", "B"));
    EXPECT_NE(b.Log().find("#T Total areas added: 0\r\n"), std::string::npos);
  }
}

// Paths name directories upper-cased, and an upper-cased name stands for
// the first entry in byte order that has it; a link counts as what it leads
// to, and a directory is walked once under the first path that reaches it.
TEST(FindAreas, SpellingsAndLinksAsPathsReachThem) {
  Board b(kTyd, "MAKENAMEORDER DUP\r\n");
  WriteFile(b.dir / "ROOT/A/FILES.BBS", "");
  ASSERT_EQ(symlink("A", (b.dir / "ROOT/0FIRST").c_str()), 0);  // a link before its target
  WriteFile(b.dir / "ROOT/a/FILES.BBS", "");                    // reached as A
  WriteFile(b.dir / "ROOT/Ab/FILES.BBS", "");  // AB is Ab, the first of its spellings
  WriteFile(b.dir / "ROOT/ab/FILES.BBS", "");
  WriteFile(b.dir / "OUTSIDE/FILES.BBS", "");
  ASSERT_EQ(symlink((b.dir / "OUTSIDE").c_str(), (b.dir / "ROOT/EE").c_str()), 0);
  WriteFile(b.dir / "ROOT/ee/FILES.BBS", "");  // EE leads out of the root
  WriteFile(b.dir / "ROOT/GG", "");
  WriteFile(b.dir / "ROOT/gg/FILES.BBS", "");  // GG is a file
  WriteFile(b.dir / "ROOT/LF/x", "");
  ASSERT_EQ(symlink("../A/FILES.BBS", (b.dir / "ROOT/LF/FILES.BBS").c_str()), 0);
  WriteFile(b.dir / "ROOT/PIPE/x", "");
  ASSERT_EQ(mkfifo((b.dir / "ROOT/PIPE/FILES.BBS").c_str(), 0600), 0);
  WriteFile(b.dir / "ROOT/low/FILES.BBS", "");
  WriteFile(b.dir / "ROOT/low/Dir.Bbs", "Low name\r\n");
  RunResult r = b.Run({"-F", "C:\\ROOT"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(b.AreaList(), Block("C:\\ROOT\\0FIRST\\", "0FIRST") + Block("C:\\ROOT\\AB\\", "AB") +
                              Block("C:\\ROOT\\LF\\", "LF") + Block("C:\\ROOT\\LOW\\", "Low name"));
  EXPECT_EQ(r.output.find("Getting directory: C:\\ROOT\\A\\"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Getting directory: C:\\ROOT\\EE"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Getting directory: C:\\ROOT\\GG"), std::string::npos) << r.output;
}

TEST(FindAreas, ExistingAreasAndExclusions) {
  const std::string list =
      "NAME Area A\r\nPATH c:\\root\\a\r\n\r\n"
      "PATH C:\\ROOT\\P\r\nADD C:\\ROOT\\Q\r\n\r\n"            // no NAME: its ADD is taken
      "NAME Named\r\nPATH C:\\ROOT\\R\r\nADD C:\\ROOT\\S\r\n"  // ADD of an area: taken
      "\r\nNAME Only a name\r\n";  // the list ends inside a block without PATH
  Board b(kTyd, "", list);
  for (const char* d : {"A", "P", "Q", "R", "S", "X", "X/Y", "E"}) {
    WriteFile(b.dir / ("ROOT/" + std::string(d) + "/FILES.BBS"), "");
  }
  WriteFile(b.dir / "TYD.EXL", "; comment\r\n  c:\\root\\x\r\n\tC:\\ROOT\\E\\\r\n");
  RunResult r = b.Run({"-F", "C:\\ROOT"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // P has a PATH but no NAME, so it is no area with a path and comes again.
  // S is a sub-area of a complete block: proposing it would list its files
  // twice.
  EXPECT_EQ(b.AreaList(),
            list + "\r\n" + Block("C:\\ROOT\\P\\", "P") + Block("C:\\ROOT\\X\\Y\\", "Y"));
}

// New blocks are appended after an empty line, so that a last block that is
// not closed (or a last line without its line end) keeps its own PATH.
TEST(FindAreas, AppendedBlocksStartBlocksOfTheirOwn) {
  Board b(kTyd, "", "NAME Old\r\nPATH C:\\ROOT\\OLD");
  WriteFile(b.dir / "ROOT/NEW/FILES.BBS", "");
  WriteFile(b.dir / "ROOT/OLD/FILES.BBS", "");
  RunResult r = b.Run({"-F", "C:\\ROOT"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string expected =
      "NAME Old\r\nPATH C:\\ROOT\\OLD\r\n\r\n" + Block("C:\\ROOT\\NEW\\", "NEW");
  EXPECT_EQ(b.AreaList(), expected);
  r = b.Run({"-F", "C:\\ROOT"});
  EXPECT_EQ(b.AreaList(), expected);

  // A root that does not exist gives no areas.
  r = b.Run({"-F", "C:\\NOWHERE"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(b.AreaList(), expected);
  EXPECT_NE(b.Log().find("#T Finding new areas at path C:\\NOWHERE\r\n#T Total areas added: 0\r\n"),
            std::string::npos);
}

TEST(FindAreas, EveryNameOrder) {
  struct Case {
    const char* order;
    const char* x;
    const char* y;
    const char* z;
  } cases[] = {
      {"DUP", "Dee", "DEEP/Y", "Zed"},
      {"DPU", "Dee", "Y", "Zed"},
      {"UDP", "DEEP/X", "DEEP/Y", "Zed"},
      {"UPD", "DEEP/X", "DEEP/Y", "Z"},
      {"PDU", "X", "Y", "Z"},
      {"pud", "X", "Y", "Z"},
  };
  for (const Case& c : cases) {
    Board b(kTyd, std::string("MAKEHTML YES\r\nPARSEFILE C:\\TYD.URL\r\nMAKENAMEORDER ") + c.order +
                      "\r\n");
    WriteFile(b.dir / "TYD.URL", "C:\\ROOT\\SUB\\ http://files.example/sub/\r\n");
    WriteFile(b.dir / "ROOT/SUB/DEEP/X/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/SUB/DEEP/X/DIR.BBS", "Dee\r\nsecond line\r\n");
    WriteFile(b.dir / "ROOT/SUB/DEEP/Y/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/Z/FILES.BBS", "");
    WriteFile(b.dir / "ROOT/Z/DIR.BBS", "Zed");
    RunResult r = b.Run({"-F", "C:\\ROOT"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(b.AreaList(), Block("C:\\ROOT\\SUB\\DEEP\\X\\", c.x) +
                                Block("C:\\ROOT\\SUB\\DEEP\\Y\\", c.y) +
                                Block("C:\\ROOT\\Z\\", c.z))
        << c.order;
  }
}

TEST(FindAreas, ManySubdirectories) {
  Board b(kTyd);
  ASSERT_EQ(mkdir((b.dir / "ROOT").c_str(), 0700), 0);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(mkdir((b.dir / "ROOT/" + std::to_string(100000 + i)).c_str(), 0700), 0);
  }
  WriteFile(b.dir / "ROOT/109999/FILES.BBS", "");
  RunResult r = b.Run({"-F", "C:\\ROOT"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(b.AreaList(), Block("C:\\ROOT\\109999\\", "109999"));
}

TEST(ExportAreas, TemplateCommentsPlaceholdersAndLimit) {
  const std::string list =
      "NAME Games\r\nPATH C:\\FILES\\GAMES\r\n\r\n"
      ";NAME Commented\r\n"
      "NAME\tTab Name \r\nPATH\tC:\\FILES\\TOOLS\r\n   \r\n"
      "   NAME Indented keyword\r\n"
      "NAME Name only\r\n\r\n"
      "PATH C:\\FILES\\PATHONLY\r\n\r\n"
      "NAME Last\r\nPATH C:\\FILES\\LAST\r\n";  // not closed by an empty line
  for (const auto& build : BothBuilds()) {
    Board b(build, "", list);
    WriteFile(b.dir / "out/OTHER.TXT", "");
    WriteFile(b.dir / "EXPORT.TPL",
              "; before the output: dropped\r\n"
              "  &file   out/Areas.txt  \r\n"
              "; header one\r\n"
              ";header two\r\n"
              "Area &NAMEAREA in &pathArea (&NAMEAREA)\r\n"
              "; after a body line: dropped\r\n"
              "\r\n");
    RunResult r = b.Run({"-X", "C:\\EXPORT.TPL"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(b.dir / "out/Areas.txt"),
              "; header one\r\n;header two\r\n"
              "Area Games in C:\\FILES\\GAMES (&NAMEAREA)\r\n\r\n"
              "Area Tab Name in C:\\FILES\\TOOLS (&NAMEAREA)\r\n\r\n"
              "Area Name only in C:\\FILES\\PATHONLY (&NAMEAREA)\r\n\r\n")
        << build;
    std::string log = b.Log();
    EXPECT_NE(log.find("#T Exporting areas using template C:\\EXPORT.TPL\r\n"
                       "#T Total areas exported:3\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Total areas  :"), std::string::npos);
  }

  // At most 20 body lines; what follows them, a second "&FILE " included, is
  // not read.
  Board b(kTyd, "", "NAME One\r\nPATH C:\\ONE\r\n\r\n");
  std::string tmpl = "&FILE C:\\OUT20.TXT\r\n";
  for (int i = 1; i <= 21; ++i) tmpl += std::to_string(i) + " &NAMEAREA\r\n";
  tmpl += "&FILE C:\\LATER.TXT\r\n";
  WriteFile(b.dir / "T20.TPL", tmpl);
  RunResult r = b.Run({"-X", "C:\\T20.TPL"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string expected;
  for (int i = 1; i <= 20; ++i) expected += std::to_string(i) + " One\r\n";
  EXPECT_EQ(ReadFile(b.dir / "OUT20.TXT"), expected);
  EXPECT_FALSE(Exists(b.dir / "LATER.TXT"));
}

TEST(ExportAreas, MissingTemplateAndOutput) {
  Board b(kTyd, "", "NAME One\r\nPATH C:\\ONE\r\n\r\n");
  RunResult r = b.Run({"-X", "C:\\NONE.TPL"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Can't load open file C:\\NONE.TPL (" + b.dir.path + "/NONE.TPL)\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(b.Log().find("Total areas exported:"), std::string::npos);

  WriteFile(b.dir / "BAD.TPL", "&FILE C:\\NO\\SUCH\\DIR\\OUT.TXT\r\nArea &NAMEAREA\r\n");
  r = b.Run({"-X", "C:\\BAD.TPL"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Can't create file C:\\NO\\SUCH\\DIR\\OUT.TXT Error:3 (" + b.dir.path +
                          "/NO/SUCH/DIR/OUT.TXT)\n"),
            std::string::npos)
      << r.output;

  // A template without an "&FILE " line exports nothing.
  WriteFile(b.dir / "NOFILE.TPL", "Area &NAMEAREA\r\n");
  r = b.Run({"-X", "C:\\NOFILE.TPL"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(b.Log().find("#T Total areas exported:0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tyd::e2e
