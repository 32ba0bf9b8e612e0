/*
 * Feeds parameter lists through ScanParameters and argv[0] strings through ProgramDirOf and
 * compares the results with expected values, touching no files or console. Most tests loop over a
 * local table of cases, and each scan starts from a fresh CommandLine, so no case depends on
 * another. The checks use EXPECT, so one failing row does not stop the rows after it. Rows with
 * several parameters depend on their order, because the scan gives an argument to the mode set so
 * far.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tyd::driver {
namespace {

// Brackets around each parameter keep blanks and empty parameters visible in a failure message:
// {"-B", ""} prints as [-B][].
std::string Join(const std::vector<std::string>& params) {
  std::string s;
  for (const std::string& p : params) s += "[" + p + "]";
  return s;
}

// Either separator may be the last one and it stays in the result, so "bin\\x/tyd" is cut after
// the "/" and gives "bin\\x/".
TEST(ProgramDirOf, UpToTheLastSeparator) {
  struct Case {
    const char* argv0;
    const char* dir;
  } cases[] = {
      {"./tyd", "./"},
      {"tyd", ""},
      {"/usr/bin/tyd", "/usr/bin/"},
      {"C:\\TYD\\TYD.EXE", "C:\\TYD\\"},
      {"bin\\x/tyd", "bin\\x/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramDirOf(c.argv0), c.dir) << c.argv0;
}

TEST(ScanParameters, ModesAndOptionForms) {
  struct Case {
    std::vector<std::string> params;
    RunMode mode;
  } cases[] = {
      {{}, kHelp},
      {{"-?"}, kHelp},
      {{"/help"}, kHelp},
      {{"-HeLp"}, kHelp},
      {{"/b"}, kBuild},
      {{"\"-s\""}, kSortFiles},
      {{"  -d  "}, kDeleteOffline},
      {{"-DX"}, kHelp},                // no option
      {{"-S", "-D"}, kDeleteOffline},  // the later mode wins
      {{"-ga"}, kAddCounters},
      {{"-GD"}, kDeleteCounters},
      {{"-L"}, kUpdateCounters},
      {{"-FD"}, kFindDupes},
      {{"-fdf"}, kFindDupesByName},
      {{"-DE"}, kDeleteEmptyLines},
      {{"-DF", "x"}, kDeleteByMask},
      {{"-F"}, kFindAreas},
      {{"/x"}, kExportAreas},
      {{"-RE", "x"}, kRegetDescription},
      {{"-S", "/srv"}, kSortFiles},  // a host path is no option
  };
  for (const Case& c : cases) EXPECT_EQ(ScanParameters(c.params).mode, c.mode) << Join(c.params);
}

// A level of -1 is stored but leaves its slot looking free. In "-B1,-1,2" the 2 therefore lands in
// the second slot, giving {1, 2}. Empty pieces and 32768, one past the 16-bit range, take no slot.
TEST(ScanParameters, BuildLevels) {
  struct Case {
    std::vector<std::string> params;
    std::vector<int> levels;  // the leading slots; the rest hold -1
  } cases[] = {
      {{"-B"}, {}},
      {{"-b1,3"}, {1, 3}},
      {{"/B1,3"}, {1, 3}},
      {{"-B1,x,3"}, {1, 3}},
      {{"-B-1"}, {}},
      {{"-BX"}, {}},
      {{"-B32767,-32768,32768,,+5"}, {32767, -32768, 5}},
      {{"-B1,-1,2"}, {1, 2}},
  };
  for (const Case& c : cases) {
    CommandLine cl = ScanParameters(c.params);
    EXPECT_EQ(cl.mode, kBuild) << Join(c.params);
    for (int i = 0; i < kMaxBuildLevels; ++i) {
      const int expected = i < static_cast<int>(c.levels.size()) ? c.levels[i] : -1;
      EXPECT_EQ(cl.buildLevels[i], expected) << Join(c.params) << " slot " << i;
    }
  }
}

// The option is 68 characters long, well below the cut at 255, so only the slot count limits it:
// levels 21 to 25 find no free slot and are dropped.
TEST(ScanParameters, BuildLevelsStopAtTwentySlots) {
  std::string option = "-B";
  for (int i = 1; i <= 25; ++i) option += std::to_string(i) + ",";
  CommandLine cl = ScanParameters({option});
  EXPECT_EQ(cl.buildLevels[0], 1);
  EXPECT_EQ(cl.buildLevels[19], 20);
}

TEST(ScanParameters, BuildOutputName) {
  CommandLine cl = ScanParameters({"-B", "Lists/AllFiles.Txt"});
  EXPECT_TRUE(cl.outFileGiven);
  EXPECT_EQ(cl.outFile, "Lists/AllFiles.Txt");

  // Only a leading "-" or the /N option keeps the next parameter from being the output file, so a
  // path starting with "/" is taken.
  cl = ScanParameters({"-B2", "/srv/out.txt", "-CFG", "my.ini"});
  EXPECT_TRUE(cl.outFileGiven);
  EXPECT_EQ(cl.outFile, "/srv/out.txt");
  EXPECT_EQ(cl.configPath, "MY.INI");

  cl = ScanParameters({"-B", "-CFG", "other.ini"});
  EXPECT_FALSE(cl.outFileGiven);
  EXPECT_EQ(cl.outFile, "");
  EXPECT_EQ(cl.configPath, "OTHER.INI");
  EXPECT_EQ(cl.mode, kBuild);
}

TEST(ScanParameters, ConfigPath) {
  EXPECT_EQ(ScanParameters({"-S", "-CFG"}).configPath, "");
  // The name loses its outer blanks but keeps its quotes, unlike an option.
  EXPECT_EQ(ScanParameters({"/cfg", " 'b.ini' ", "-S"}).configPath, "'B.INI'");
  // The name after -CFG is consumed even when it looks like an option.
  CommandLine cl = ScanParameters({"-S", "-CFG", "-D"});
  EXPECT_EQ(cl.configPath, "-D");
  EXPECT_EQ(cl.mode, kSortFiles);
}

TEST(ScanParameters, ModeArguments) {
  CommandLine cl = ScanParameters({"first.txt", "-X", "a.txt", "'b.txt'"});
  EXPECT_EQ(cl.exportFile, "B.TXT");
  cl = ScanParameters({"-F", "/srv/Files"});
  EXPECT_EQ(cl.rootDir, "/SRV/FILES");
  cl = ScanParameters({"-F", "c:\\files\\"});
  EXPECT_EQ(cl.rootDir, "C:\\FILES\\");
  cl = ScanParameters({"-DF", "\"*.tmp\""});
  EXPECT_EQ(cl.deleteMask, "*.TMP");
  // Arguments of other modes are ignored.
  cl = ScanParameters({"-S", "junk.txt"});
  EXPECT_EQ(cl.exportFile, "");
  EXPECT_EQ(cl.rootDir, "");
  EXPECT_EQ(cl.deleteMask, "");
  EXPECT_EQ(cl.mode, kSortFiles);
}

// Joining ends at the first parameter holding a double quote anywhere. With "b\"c" the quote is
// not last, so it stays in the text and the following -D is scanned as a mode. A parameter
// swallowed by joining, such as -CFG\", never acts as an option.
TEST(ScanParameters, RegetDescription) {
  struct Case {
    std::vector<std::string> params;
    const char* description;
    RunMode mode;
    const char* configPath;
  } cases[] = {
      {{"-RE", "\"old", "text", "here\"", "-CFG", "x.ini"},
       "old text here",
       kRegetDescription,
       "X.INI"},
      {{"-RE", "\"old", "text", "here\""}, "old text here", kRegetDescription, ""},
      {{"-RE", "\"old", "text", "here\"", "-S"}, "old text here", kSortFiles, ""},
      {{"-RE", "\"Not", "closed"}, "Not closed", kRegetDescription, ""},
      {{"-RE", "\"a", "b\"c", "-D"}, "a b\"c", kDeleteOffline, ""},
      {{"-RE", "\"Word\""}, "Word", kRegetDescription, ""},
      {{"-RE", "\""}, "", kRegetDescription, ""},
      {{"-RE", "Keep-Case"}, "Keep-Case", kRegetDescription, ""},
      {{"-RE", "'quoted'"}, "'quoted'", kRegetDescription, ""},
      {{"-RE", "first", "second"}, "second", kRegetDescription, ""},
      {{"-RE", "\"Two", "-CFG\""}, "Two -CFG", kRegetDescription, ""},
  };
  for (const Case& c : cases) {
    CommandLine cl = ScanParameters(c.params);
    EXPECT_EQ(cl.oldDescription, c.description) << Join(c.params);
    EXPECT_EQ(cl.mode, c.mode) << Join(c.params);
    EXPECT_EQ(cl.configPath, c.configPath) << Join(c.params);
  }
}

TEST(ScanParameters, LongParametersAreCut) {
  CommandLine cl = ScanParameters({"-X", std::string(300, 'a')});
  EXPECT_EQ(cl.exportFile, std::string(255, 'A'));
  // Each parameter has 201 characters and passes uncut. Joined they make 200 + 1 + 200 = 401, so
  // the cut to 255 happens on the finished text.
  cl = ScanParameters({"-RE", "\"" + std::string(200, 'x'), std::string(200, 'y') + "\""});
  EXPECT_EQ(cl.oldDescription.size(), 255u);
}

}  // namespace
}  // namespace tyd::driver
