// End-to-end runs of both executables: banner and usage text, the fatal
// stops of the start-up in their order, the run log block, the summary of an
// area walk and a board configuration written for DOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

const std::string kBlocks(8, '\xDB');  // no UTF-8 locale in the test runs

std::string TagOf(const std::string& bin) { return bin == kTydOs2 ? " OS/2" : " DOS/386"; }

std::string Banner(const std::string& bin) {
  return kBlocks + " TYD - filelist builder v.2.3 04-06-98" + TagOf(bin) + "\n" + kBlocks +
         " Free software for file area keepers of bulletin boards\n\n";
}

const std::string kUsage =
    "TYD accept followed parameters (only one per time):\n"
    " -B[level,..] [<outfile>] - build filelists\n"
    " -F <root directory>      - find directories for new FILES.BBS\n"
    " -X <export file>         - export directory list into other format\n"
    " -D                       - delete offline files from FILES.BBS\n"
    " -S                       - sort files in FILES.BBS\n"
    " -GA                      - add dlcounter to all FILES.BBS\n"
    " -GD                      - delete dlcounter from all FILES.BBS\n"
    " -L                       - update dlcounters from T-Mail log\n"
    " -DF <file mask>          - delete specific file(s) from ALL FILES.BBS\n"
    " -DE                      - delete empty lines from FILES.BBS\n"
    " -RE <old description>    - reget description from files with desc <old desc>\n"
    " -FD                      - find duplicate files\n"
    " -FDF                     - find duplicate files by full name\n"
    "\n"
    " In additional You can add parameter\n"
    " -CFG <config file>       - other INI file\n"
    "\n";

const std::string kBlank70 = std::string(70, ' ') + "\r";

std::string Progress(const std::string& name) {
  return "\r" + std::string(79, ' ') + "\r" + "Processing area: " + name + "\r";
}

// The end of the walk, the console summary with all counters 0 and the
// farewell.
const std::string kWalkEndAndZeroSummary =
    "\r" + std::string(79, ' ') + "\r\n"
    "\n"
    "Total areas  :     0   Total files:     0   Duped files:     0\n"
    "Added files  :     0   New files  :     0   New areas  :     0\n"
    "Deleted files:     0   DL updated :     0\n"
    "\n"
    "Finishing TYD!               Good luck!\n"
    "\n";

// One run's block in the log with every counter 0, stamps masked.
const std::string kZeroLogBlock =
    "# <date>   TYD filelist builder v.2.3 04-06-98 started\r\n"
    "#    <time>   Total areas  :     0 Total files:     0 Duped files:     0\r\n"
    "#    <time>   Added files  :     0 New files  :     0 New areas  :     0\r\n"
    "#    <time>   Deleted files:     0 DL updated :     0\r\n"
    "#    <time>   TYD filelist builder v.2.3 04-06-98 finished\r\n"
    "\r\n";

// A board in a scratch directory: the program linked into bin/ (its
// ProgramDir, where TYD.INI, TYD.LOG and TYD.DIR live by default).
struct Board {
  ScratchDir dir;
  std::string bin;
  std::string program;

  explicit Board(const std::string& executable)
      : bin(dir / "bin"), program(LinkProgram(executable, dir / "bin")) {}

  void Ini(const std::string& text) const { WriteFile(bin + "/TYD.INI", text); }
  RunResult Run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) const {
    return RunProgram(program, args, dir.path, env);
  }
};

TEST(Usage, WithoutModeShowsUsageAndLeavesNoTrace) {
  for (const std::string& bin : BothBuilds()) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-?"}, {"/help"}, {"-cfg", "x.ini"}, {"-DX", "junk"}}) {
      Board board(bin);  // no TYD.INI: it is not read
      RunResult r = board.Run(args);
      EXPECT_EQ(r.exitCode, 0) << bin << " " << args.size();
      EXPECT_EQ(r.output, Banner(bin) + kUsage) << bin << " " << args.size();
      EXPECT_FALSE(Exists(board.bin + "/TYD.LOG"));
      EXPECT_FALSE(Exists(board.bin + "/TYD.DIR"));
    }
  }
}

TEST(StartUp, FatalStopsInTheOrderOfTheChecks) {
  struct Case {
    const char* name;
    const char* ini;  // nullptr: no TYD.INI at all
    std::vector<std::string> args;
    std::string console;  // after the banner
    bool logCreated;
  } cases[] = {
      {"no config", nullptr, {"-S"}, "Can't load config file!\n\n", false},
      {"config named by -CFG missing", "OUTFILE a.txt\r\n", {"-S", "-CFG", "other.ini"},
       "Can't load config file!\n\n", false},
      {"bad value before missing OUTFILE", "SORTFILES Y\r\nLOGFILE nodir/x.log\r\n", {"-S"},
       "Error in parameter SORTFILES\n\n", false},
      {"empty OUTFILE", "OUTFILE\r\nLOGFILE nodir/x.log\r\n", {"-S"},
       "Output filename must be specified!\n\n", false},
      {"OUTFILE joined by =", "OUTFILE=a.txt\r\n", {"-D"},
       "Output filename must be specified!\n\n", false},
      {"DLCOUNTER for -GA", "OUTFILE a.txt\r\nLOGFILE nodir/x.log\r\n", {"-GA"},
       "DLCOUNTER must be specified!\n\n", false},
      {"T-MAIL-LOG for -L", "OUTFILE a.txt\r\n", {"-L"}, "T-MAIL-LOG must be specified!\n\n",
       false},
      {"log cannot be created", "OUTFILE a.txt\r\nLOGFILE nodir/x.log\r\nDIRECTORYLIST nodir/x.dir\r\n",
       {"-S"}, kBlank70 + "Can't open log file! Error: 3\n\n", false},
      {"directory list cannot be created", "OUTFILE a.txt\r\nDIRECTORYLIST nodir/x.dir\r\n",
       {"-S"}, kBlank70 + "Can't load directory list file!\n\n", true},
  };
  for (const std::string& bin : BothBuilds()) {
    for (const Case& c : cases) {
      Board board(bin);
      if (c.ini != nullptr) board.Ini(c.ini);
      RunResult r = board.Run(c.args);
      EXPECT_EQ(r.exitCode, 1) << bin << " " << c.name;
      EXPECT_EQ(r.output, Banner(bin) + c.console) << bin << " " << c.name;
      EXPECT_EQ(Exists(board.bin + "/TYD.LOG"), c.logCreated) << bin << " " << c.name;
      if (c.logCreated) {
        // Stopped before the start line: the log holds nothing of this run.
        EXPECT_EQ(ReadFile(board.bin + "/TYD.LOG"), "") << bin << " " << c.name;
      }
    }
  }
}

TEST(RunLog, TwoRunsAppendTwoBlocks) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", "");
    RunResult first = board.Run({"-S"});
    ASSERT_EQ(first.exitCode, 0) << bin << first.output;
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")), kZeroLogBlock) << bin;
    RunResult second = board.Run({"/s"});
    ASSERT_EQ(second.exitCode, 0) << bin << second.output;
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")), kZeroLogBlock + kZeroLogBlock)
        << bin;
    // The run's work directory inside TempDir (here ProgramDir) is gone.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(board.bin)) {
      left.push_back(e.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"TYD.DIR", "TYD.INI", "TYD.LOG", "tyd"})) << bin;
  }
}

TEST(RunLog, MissingAreaListIsCreatedEmpty) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\n");
    RunResult r = board.Run({"-D"});
    EXPECT_EQ(r.exitCode, 0) << bin;
    EXPECT_EQ(r.output, Banner(bin) + "Starting TYD for deleting offline files\n" +
                            kWalkEndAndZeroSummary)
        << bin;
    ASSERT_TRUE(Exists(board.bin + "/TYD.DIR")) << bin;
    EXPECT_EQ(ReadFile(board.bin + "/TYD.DIR"), "") << bin;
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")), kZeroLogBlock) << bin;
  }
}

TEST(RunLog, ExportSkipsTheSummary) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", "");
    RunResult r = board.Run({"-X", "nope.tpl"});
    EXPECT_EQ(r.exitCode, 0) << bin;
    EXPECT_EQ(r.output, Banner(bin) + "Starting TYD for exporting directory list\n" +
                            "Can't load open file NOPE.TPL\n" +
                            "Finishing TYD!               Good luck!\n\n")
        << bin;
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")),
              "# <date>   TYD filelist builder v.2.3 04-06-98 started\r\n"
              "#    <time>   Exporting areas using template NOPE.TPL\r\n"
              "#    <time>   TYD filelist builder v.2.3 04-06-98 finished\r\n"
              "\r\n")
        << bin;
  }
}

TEST(StartUp, ModePhrases) {
  struct Case {
    std::vector<std::string> args;
    const char* phrase;
  } cases[] = {
      {{"-D"}, "deleting offline files"},   {{"-GA"}, "adding download counters"},
      {{"-GD"}, "deleting download counters"}, {{"-S"}, "sorting files"},
      {{"-L"}, "increasing DLCounters"},    {{"-DF", "*.TMP"}, "delete files by mask"},
      {{"-DE"}, "delete empty lines"},      {{"-RE", "\"no", "desc\""}, "reget description"},
      {{"-FD"}, "finding duplicate files"}, {{"-FDF"}, "finding duplicate files"},
  };
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\nDLCOUNTER [00]\r\nT-MAIL-LOG t-mail.log\r\n");
    WriteFile(board.dir / "t-mail.log", "");
    WriteFile(board.bin + "/TYD.DIR", "");
    for (const Case& c : cases) {
      RunResult r = board.Run(c.args);
      EXPECT_EQ(r.exitCode, 0) << bin << " " << c.phrase;
      const std::string start = Banner(bin) + "Starting TYD for " + c.phrase + "\n";
      EXPECT_EQ(r.output.substr(0, start.size()), start) << bin << " " << c.phrase;
      EXPECT_NE(r.output.find("Finishing TYD!               Good luck!\n\n"), std::string::npos)
          << bin << " " << c.phrase;
    }
  }
}

// A small board: sub-areas, comment lines, an area whose switch is off and
// a last block without PATH.
TEST(AreaWalk, SortRunOverSmallBoard) {
  const std::string unsorted = "ZORK.ZIP   Zork\r\nAPPLE.ZIP  Apple\r\n";
  const std::string sorted = "APPLE.ZIP  Apple\r\nZORK.ZIP   Zork\r\n";
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    const std::string root = board.dir.path;
    board.Ini("OUTFILE allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR",
              "; Areas of the board\r\n"
              "\r\n"
              "NAME Games\r\n"
              "PATH " + root + "/games\r\n"
              "ADD " + root + "/games/old,,Old games\r\n"
              "ADD " + root + "/games/new\r\n"
              "\r\n"
              "   ; a comment with blanks in front\r\n"
              "NAME Tools\r\n"
              "PATH " + root + "/tools/\r\n"
              "SORTFILES NO\r\n"
              "\r\n"
              "NAME Without a path\r\n");
    for (const char* dir : {"games", "games/old", "games/new", "tools"}) {
      WriteFile(root + "/" + dir + "/FILES.BBS", unsorted);
    }
    RunResult r = board.Run({"-S"});
    EXPECT_EQ(r.exitCode, 0) << bin;
    EXPECT_EQ(r.output, Banner(bin) + "Starting TYD for sorting files\n" + Progress("Games") +
                            Progress("Old games") + Progress("Games") + Progress("Tools") +
                            kWalkEndAndZeroSummary)
        << bin;
    EXPECT_EQ(ReadFile(root + "/games/FILES.BBS"), sorted) << bin;
    EXPECT_EQ(ReadFile(root + "/games/old/FILES.BBS"), sorted) << bin;
    EXPECT_EQ(ReadFile(root + "/games/new/FILES.BBS"), sorted) << bin;
    EXPECT_EQ(ReadFile(root + "/tools/FILES.BBS"), unsorted) << bin;
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")), kZeroLogBlock) << bin;
  }
}

// A configuration and area list taken over from a DOS board: drive letters,
// backslashes, upper-case names against lower-case names on disk, CR LF
// line ends and tabs.
TEST(AreaWalk, DosConfigurationUsedUnchanged) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    const std::string driveC = board.dir / "drive_c";
    board.Ini("; TYD configuration of the board\r\n"
              "OUTFILE\tC:\\LISTS\\ALLFILES.TXT\r\n"
              "DIRECTORYLIST  C:\\TYD\\AREAS.DIR\r\n"
              "\tLOGFILE\tC:\\TYD\\TYD.LOG\t\r\n"
              "SortFiles\tyes\r\n");
    WriteFile(driveC + "/tyd/areas.dir",
              "NAME\tGames\r\n"
              "PATH\tC:\\FILES\\GAMES\r\n"
              "\r\n");
    const std::string before = "# 01 Jan 1999   earlier run\r\n\r\n";
    WriteFile(driveC + "/tyd/tyd.log", before);
    WriteFile(driveC + "/files/games/files.bbs", "ZORK.ZIP   Zork\r\nAPPLE.ZIP  Apple\r\n");
    RunResult r = board.Run({"-S"}, {{"TYD_DRIVE_C", driveC}});
    EXPECT_EQ(r.exitCode, 0) << bin << r.output;
    EXPECT_EQ(r.output, Banner(bin) + "Starting TYD for sorting files\n" + Progress("Games") +
                            kWalkEndAndZeroSummary)
        << bin;
    EXPECT_EQ(ReadFile(driveC + "/files/games/files.bbs"),
              "APPLE.ZIP  Apple\r\nZORK.ZIP   Zork\r\n")
        << bin;
    EXPECT_EQ(MaskLogStamps(ReadFile(driveC + "/tyd/tyd.log")), before + kZeroLogBlock) << bin;
    EXPECT_FALSE(Exists(driveC + "/tyd/TYD.LOG")) << bin;
    EXPECT_FALSE(Exists(driveC + "/TYD/AREAS.DIR")) << bin;
  }
}

TEST(AreaWalk, GarbageAreaListDoesNotStopTheRun) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 37) % 256);
  garbage += std::string(100000, 'x') + "\r\nPATH\r\n" + std::string(2, '\0') + "\r\n";
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", garbage);
    RunResult r = board.Run({"-DE"});
    EXPECT_EQ(r.exitCode, 0) << bin;
    EXPECT_NE(r.output.find("Finishing TYD!               Good luck!\n\n"), std::string::npos)
        << bin;
  }
}

}  // namespace
}  // namespace tyd::e2e
