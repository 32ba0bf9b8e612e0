// End-to-end runs of both executables: banner and usage text, the fatal
// stops of the start-up in their order, the run log block, the summary of an
// area walk and a board configuration written for DOS.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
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
    " -FDC                     - find duplicate files by content\n"
    "\n"
    " In additional You can add parameter\n"
    " -CFG <config file>       - other INI file\n"
    " -N                       - show what the mode would change, write nothing\n"
    "\n";

const std::string kBlank70 = std::string(70, ' ') + "\r";

std::string Progress(const std::string& name) {
  return "\r" + std::string(79, ' ') + "\r" + "Processing area: " + name + "\r";
}

// The end of the walk, the console summary with all counters 0 and the
// farewell.
const std::string kWalkEndAndZeroSummary =
    "\r" + std::string(79, ' ') +
    "\r\n"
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

// kZeroLogBlock with the mode's lines (texts after the time stamp, each
// without its line end) after the start line.
std::string ZeroLogBlockWith(const std::vector<std::string>& lines) {
  std::string block = kZeroLogBlock;
  std::string mode;
  for (const std::string& l : lines) mode += "#    <time>   " + l + "\r\n";
  return block.insert(block.find('\n') + 1, mode);
}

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
    std::string console;  // after the banner; "@" stands for the board's directory
    bool logCreated;
  } cases[] = {
      {"no config", nullptr, {"-S"}, "Can't load config file! (@/bin/TYD.INI)\n\n", false},
      {"config named by -CFG missing",
       "OUTFILE a.txt\r\n",
       {"-S", "-CFG", "other.ini"},
       "Can't load config file! (@/OTHER.INI)\n\n",
       false},
      {"bad value before missing OUTFILE",
       "SORTFILES Y\r\nLOGFILE nodir/x.log\r\n",
       {"-S"},
       "Error in parameter SORTFILES\n\n",
       false},
      {"empty OUTFILE",
       "OUTFILE\r\nLOGFILE nodir/x.log\r\n",
       {"-S"},
       "Output filename must be specified!\n\n",
       false},
      {"OUTFILE joined by =",
       "OUTFILE=a.txt\r\n",
       {"-D"},
       "Warning: unknown key OUTFILE=A.TXT in line 1 ignored\n"
       "Output filename must be specified!\n\n",
       false},
      {"DLCOUNTER for -GA",
       "OUTFILE a.txt\r\nLOGFILE nodir/x.log\r\n",
       {"-GA"},
       "DLCOUNTER must be specified!\n\n",
       false},
      {"T-MAIL-LOG for -L",
       "OUTFILE a.txt\r\n",
       {"-L"},
       "T-MAIL-LOG must be specified!\n\n",
       false},
      {"log cannot be created",
       "OUTFILE a.txt\r\nLOGFILE nodir/x.log\r\nDIRECTORYLIST nodir/x.dir\r\n",
       {"-S"},
       kBlank70 + "Can't open log file! Error: 3 (@/nodir/x.log)\n\n",
       false},
      {"directory list cannot be created",
       "OUTFILE a.txt\r\nDIRECTORYLIST nodir/x.dir\r\n",
       {"-S"},
       kBlank70 + "Can't load directory list file! (@/nodir/x.dir)\n\n",
       true},
  };
  for (const std::string& bin : BothBuilds()) {
    for (const Case& c : cases) {
      Board board(bin);
      if (c.ini != nullptr) board.Ini(c.ini);
      RunResult r = board.Run(c.args);
      EXPECT_EQ(r.exitCode, 1) << bin << " " << c.name;
      std::string console = c.console;
      if (std::size_t at = console.find('@'); at != std::string::npos) {
        console.replace(at, 1, board.dir.path);
      }
      EXPECT_EQ(r.output, Banner(bin) + console) << bin << " " << c.name;
      EXPECT_EQ(Exists(board.bin + "/TYD.LOG"), c.logCreated) << bin << " " << c.name;
      if (c.logCreated) {
        // Stopped before the start line: the log holds nothing of this run.
        EXPECT_EQ(ReadFile(board.bin + "/TYD.LOG"), "") << bin << " " << c.name;
      }
      // No work directory is left behind in TempDir (here ProgramDir).
      for (const auto& e : std::filesystem::directory_iterator(board.bin)) {
        EXPECT_FALSE(e.is_directory()) << bin << " " << c.name << " " << e.path();
      }
    }
  }
}

// A tyd found through PATH has no program directory: it looks for TYD.INI in
// the current directory, and the message says where that is.
TEST(StartUp, ConfigMissingThroughPathNamesTheCurrentDirectory) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    RunResult r =
        RunProgram("/bin/sh", {"-c", "PATH='" + board.bin + "' exec tyd -S"}, board.dir.path);
    EXPECT_EQ(r.exitCode, 1) << bin;
    EXPECT_EQ(r.output,
              Banner(bin) + "Can't load config file! (" + board.dir.path + "/TYD.INI)\n\n")
        << bin;
  }
}

// A fatal stop after the start line: the log keeps the start line and gets
// neither summary nor finish line.
TEST(RunLog, FatalStopInTheModeLeavesOnlyTheStartLine) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE nodir/allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", "");
    RunResult r = board.Run({"-B"});
    EXPECT_EQ(r.exitCode, 1) << bin << r.output;
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")),
              "# <date>   TYD filelist builder v.2.3 04-06-98 started\r\n")
        << bin;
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
    EXPECT_EQ(r.output,
              Banner(bin) + "Starting TYD for deleting offline files\n" + kWalkEndAndZeroSummary)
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
                            "Can't load open file NOPE.TPL (" + board.dir.path + "/NOPE.TPL)\n" +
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
      {{"-D"}, "deleting offline files"},      {{"-GA"}, "adding download counters"},
      {{"-GD"}, "deleting download counters"}, {{"-S"}, "sorting files"},
      {{"-L"}, "increasing DLCounters"},       {{"-DF", "*.TMP"}, "delete files by mask"},
      {{"-DE"}, "delete empty lines"},         {{"-RE", "\"no", "desc\""}, "reget description"},
      {{"-FD"}, "finding duplicate files"},    {{"-FDF"}, "finding duplicate files"},
      {{"-FDC"}, "finding duplicate files"},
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

// An output name after -B wins over OUTFILE, exactly as typed, and no
// separate new files list is written; -B followed by -CFG leaves OUTFILE to
// the configuration.
TEST(StartUp, BuildOutputNameFromTheCommandLine) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE config.txt\r\nOUTNEW new.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", "");
    RunResult r = board.Run({"/b", "MyList.TXT"});
    EXPECT_EQ(r.exitCode, 0) << bin << r.output;
    EXPECT_TRUE(Exists(board.dir / "MyList.TXT")) << bin;
    EXPECT_FALSE(Exists(board.dir / "config.txt")) << bin;
    EXPECT_FALSE(Exists(board.dir / "new.txt")) << bin;

    r = board.Run({"-B", "-CFG", "bin/tyd.ini"});
    EXPECT_EQ(r.exitCode, 0) << bin << r.output;
    EXPECT_TRUE(Exists(board.dir / "config.txt")) << bin;
    EXPECT_TRUE(Exists(board.dir / "new.txt")) << bin;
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
              "PATH " +
                  root +
                  "/games\r\n"
                  "ADD " +
                  root +
                  "/games/old,,Old games\r\n"
                  "ADD " +
                  root +
                  "/games/new\r\n"
                  "\r\n"
                  "   ; a comment with blanks in front\r\n"
                  "NAME Tools\r\n"
                  "PATH " +
                  root +
                  "/tools/\r\n"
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
    // Each list whose order changed is logged; the list left alone is not.
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")),
              ZeroLogBlockWith({"Sorted " + root + "/games\\FILES.BBS (2 entries)",
                                "Sorted " + root + "/games/old\\FILES.BBS (2 entries)",
                                "Sorted " + root + "/games/new\\FILES.BBS (2 entries)"}))
        << bin;
  }
}

// A configuration and area list taken over from a DOS board: drive letters,
// backslashes, upper-case names against lower-case names on disk, CR LF
// line ends and tabs.
TEST(AreaWalk, DosConfigurationUsedUnchanged) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    const std::string driveC = board.dir / "drive_c";
    board.Ini(
        "; TYD configuration of the board\r\n"
        "OUTFILE\tC:\\LISTS\\ALLFILES.TXT\r\n"
        "DIRECTORYLIST  C:\\TYD\\AREAS.DIR\r\n"
        "\tLOGFILE\tC:\\TYD\\TYD.LOG\t\r\n"
        "SortFiles\tyes\r\n");
    WriteFile(driveC + "/tyd/areas.dir",
              "NAME\tGames\r\n"
              "PATH\tC:\\FILES\\GAMES\r\n"
              "\r\n");
    const std::string before = "earlier lines\r\n\r\n";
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
    EXPECT_EQ(MaskLogStamps(ReadFile(driveC + "/tyd/tyd.log")),
              before + ZeroLogBlockWith({"Sorted C:\\FILES\\GAMES\\FILES.BBS (2 entries)"}))
        << bin;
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

// The results of the per-area calls land in the counter of the mode, and
// a block's switch keeps the operation away from it and its sub-areas.
TEST(AreaWalk, CountersAndSwitchesOfTheModes) {
  const std::string list = "GONE.ZIP   Missing file\r\nHERE.ZIP   Present file\r\n";
  struct Case {
    std::vector<std::string> args;
    const char* summaryLine;  // the console line of the counter
    bool keptChanged;         // the area with DELETEOFFLINE NO is changed too
  } cases[] = {
      {{"-D"}, "Deleted files:     2   DL updated :     0\n", false},
      {{"-DF", "gone.*"}, "Deleted files:     4   DL updated :     0\n", true},
      {{"-GA"}, "Deleted files:     0   DL updated :     8\n", true},
  };
  for (const std::string& bin : BothBuilds()) {
    for (const Case& c : cases) {
      Board board(bin);
      const std::string root = board.dir.path;
      board.Ini("OUTFILE allfiles.txt\r\nDLCOUNTER [00]\r\n");
      WriteFile(board.bin + "/TYD.DIR", "NAME Cleaned\r\nPATH " + root + "/a\r\nADD " + root +
                                            "/a/sub\r\n\r\n"
                                            "NAME Kept\r\nPATH " +
                                            root + "/b\r\nADD " + root +
                                            "/b/sub\r\n"
                                            "DELETEOFFLINE NO\r\n");
      for (const char* dir : {"a", "a/sub", "b", "b/sub"}) {
        WriteFile(root + "/" + dir + "/FILES.BBS", list);
        WriteFile(root + "/" + dir + "/HERE.ZIP", "data");
      }
      RunResult r = board.Run(c.args);
      EXPECT_EQ(r.exitCode, 0) << bin << " " << c.args[0];
      EXPECT_NE(r.output.find(c.summaryLine), std::string::npos) << bin << " " << r.output;
      EXPECT_NE(ReadFile(root + "/a/sub/FILES.BBS"), list) << bin << " " << c.args[0];
      EXPECT_EQ(ReadFile(root + "/b/sub/FILES.BBS") != list, c.keptChanged)
          << bin << " " << c.args[0];
    }
  }
}

// A big area list is walked block by block to its end.
TEST(AreaWalk, HundredThousandBlocks) {
  std::string list;
  for (int i = 0; i < 100000; ++i) {
    list += "NAME Area " + std::to_string(i) + "\r\nPATH /nonexistent/a" + std::to_string(i) +
            "\r\nDELETEOFFLINE NO\r\n\r\n";
  }
  Board board(kTyd);
  board.Ini("OUTFILE allfiles.txt\r\n");
  WriteFile(board.bin + "/TYD.DIR", list);
  RunResult r = board.Run({"-D"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string tail = Progress("Area 99998") + Progress("Area 99999") + kWalkEndAndZeroSummary;
  ASSERT_GE(r.output.size(), tail.size());
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
}

// -F is one call; its result is the "New areas" counter of the summary.
TEST(AreaWalk, FindAreasCountsNewAreas) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", "");
    WriteFile(board.dir / "root/games/FILES.BBS", "");
    WriteFile(board.dir / "root/tools/new/FILES.BBS", "");
    RunResult r = board.Run({"-F", board.dir / "root"});
    EXPECT_EQ(r.exitCode, 0) << bin;
    EXPECT_NE(r.output.find("\n\nTotal areas  :     0   Total files:     0   Duped files:     0\n"
                            "Added files  :     0   New files  :     0   New areas  :     2\n"
                            "Deleted files:     0   DL updated :     0\n\n"
                            "Finishing TYD!               Good luck!\n\n"),
              std::string::npos)
        << bin << r.output;
  }
}

// TEMP names a directory that cannot hold the run's work directory: the run
// goes on (only work files would fail, with their operation's message), and
// nothing is created in its place.
TEST(AreaWalk, TempDirThatCannotHoldWorkFiles) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", "NAME Games\r\nPATH " + board.dir.path + "/games\r\n");
    WriteFile(board.dir / "games/FILES.BBS", "ZORK.ZIP   Zork\r\nAPPLE.ZIP  Apple\r\n");
    RunResult r = board.Run({"-S"}, {{"TEMP", board.dir / "missing"}});
    EXPECT_EQ(r.exitCode, 0) << bin;
    EXPECT_EQ(r.output, Banner(bin) + "Starting TYD for sorting files\n" + Progress("Games") +
                            kWalkEndAndZeroSummary)
        << bin;
    EXPECT_EQ(ReadFile(board.dir / "games/FILES.BBS"), "APPLE.ZIP  Apple\r\nZORK.ZIP   Zork\r\n")
        << bin;
    EXPECT_FALSE(Exists(board.dir / "missing")) << bin;
  }
}

// A run holds an exclusive lock (flock) on its area list for its whole
// length; a second run over the same board says so and waits.
TEST(AreaListLock, SecondRunWaitsForTheFirst) {
  for (const std::string& bin : BothBuilds()) {
    Board board(bin);
    board.Ini("OUTFILE allfiles.txt\r\n");
    WriteFile(board.bin + "/TYD.DIR", "");
    // The test itself plays the first run.
    // Close-on-exec: a run started meanwhile must not inherit (and so share)
    // this lock.
    const int fd = open((board.bin + "/TYD.DIR").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::atomic<bool> done{false};
    RunResult r;
    std::thread second([&] {
      r = board.Run({"-S"});
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(done) << bin;
    EXPECT_FALSE(Exists(board.bin + "/TYD.LOG") && !ReadFile(board.bin + "/TYD.LOG").empty())
        << bin << ": the waiting run wrote its start line";
    close(fd);  // the first run ends
    second.join();
    EXPECT_EQ(r.exitCode, 0) << bin;
    EXPECT_EQ(r.output, Banner(bin) + "Waiting for another TYD run to finish...\n" +
                            "Starting TYD for sorting files\n" + kWalkEndAndZeroSummary)
        << bin;
    EXPECT_EQ(MaskLogStamps(ReadFile(board.bin + "/TYD.LOG")), kZeroLogBlock) << bin;
  }
}

// A sort and a counter run started at the same moment over one board end
// as if they had run one after the other: neither rewrite is lost, and the
// log holds both blocks whole.
TEST(AreaListLock, TwoRunsAtOnceBothTakeEffect) {
  std::string unsorted;
  for (int i = 0; i < 20000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "F%05d.ZIP   File number %d\r\n", 19999 - i, 19999 - i);
    unsorted += line;
  }
  auto makeBoard = [&](Board& board) {
    board.Ini("OUTFILE allfiles.txt\r\nDLCOUNTER [00]\r\n");
    WriteFile(board.bin + "/TYD.DIR", "NAME Big\r\nPATH " + board.dir.path + "/big\r\n");
    WriteFile(board.dir / "big/FILES.BBS", unsorted);
    return LinkProgram(kTydOs2, board.bin, "tyd-os2");
  };
  Board together(kTyd);
  const std::string os2 = makeBoard(together);
  RunResult sortRun;
  RunResult counterRun;
  std::thread a([&] { sortRun = together.Run({"-S"}); });
  std::thread b([&] { counterRun = RunProgram(os2, {"-GA"}, together.dir.path); });
  a.join();
  b.join();
  EXPECT_EQ(sortRun.exitCode, 0) << sortRun.output;
  EXPECT_EQ(counterRun.exitCode, 0) << counterRun.output;

  Board inTurn(kTyd);
  const std::string os2InTurn = makeBoard(inTurn);
  ASSERT_EQ(inTurn.Run({"-S"}).exitCode, 0);
  const std::string sortBlock = MaskLogStamps(ReadFile(inTurn.bin + "/TYD.LOG"));
  ASSERT_EQ(RunProgram(os2InTurn, {"-GA"}, inTurn.dir.path).exitCode, 0);
  const std::string counterBlock =
      MaskLogStamps(ReadFile(inTurn.bin + "/TYD.LOG")).substr(sortBlock.size());

  const std::string result = ReadFile(together.dir / "big/FILES.BBS");
  // Compared as a whole; a difference of 800 KB lists is not worth printing.
  EXPECT_TRUE(result == ReadFile(inTurn.dir / "big/FILES.BBS")) << "a rewrite was lost";
  EXPECT_TRUE(result != unsorted);
  // The blocks name the lists of their own board.
  std::string log = MaskLogStamps(ReadFile(together.bin + "/TYD.LOG"));
  for (std::size_t at; (at = log.find(together.dir.path)) != std::string::npos;) {
    log.replace(at, together.dir.path.size(), inTurn.dir.path);
  }
  EXPECT_TRUE(log == sortBlock + counterBlock || log == counterBlock + sortBlock) << log;
}

}  // namespace
}  // namespace tyd::e2e
