// Configuration files and area lists of any shape through the built
// programs: binary garbage, lines far longer than 255 characters, LF-only
// and CR LF line ends, tabs and upper-case names for lower-case files.
#include <gtest/gtest.h>

#include <string>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// The same n and seed give the same bytes on every run. As 131 is odd, any 256 bytes in a row hold
// each byte value once, NUL, CR and LF included: seed 3 starts 3, 134, 9.
std::string Garbage(int n, int seed) {
  std::string g;
  for (int i = 0; i < n; ++i) g.push_back(static_cast<char>((i * 131 + seed) & 0xFF));
  return g;
}

class ConfigRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ConfigRun, GarbageAndHugeLinesDoNotStopTheWalk) {
  // Garbage breaks into short lines at its own CR and LF bytes, so the run of 100000 k's supplies
  // the overlong line. The sortfiles line after it must still take effect.
  ListBoard board(GetParam(), Garbage(5000, 3) + "\r\n" + std::string(100000, 'k') +
                                  "\nsortfiles\tyes\n\t\tADDLONGDESC \"  \"\r\n");
  std::string main = board.Area("main");
  std::string extra = board.Area("extra");
  // Both lists start out of order, so the sorted results below show that the setting and both area
  // paths were read.
  WriteFile(main + "files.bbs", "B.ZIP b\r\nA.ZIP a\r\n");
  WriteFile(extra + "files.bbs", "D.ZIP d\r\nC.ZIP c\r\n");
  board.AreaList(Garbage(20000, 7) + "\r\n\r\n" + std::string(50000, ' ') + "x\r\n" +
                 "; the real area\n\tNAME\tMain\n   PATH " + main + "\nADD " + extra +
                 ",,Extra\n\n" + std::string(70000, '\t') + "\r\nNAME Last\r\n");
  RunResult r = board.Run({"-S"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Processing area: Main\r"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(main + "files.bbs"), "A.ZIP a\r\nB.ZIP b\r\n");
  EXPECT_EQ(ReadFile(extra + "files.bbs"), "C.ZIP c\r\nD.ZIP d\r\n");
}

TEST_P(ConfigRun, BadValueAfterGarbageStopsBeforeTheLog) {
  ListBoard board(GetParam(), Garbage(3000, 5) + "\r\nNEWFILETIME 300\r\n");
  RunResult r = board.Run({"-S"});
  EXPECT_EQ(r.exitCode, 1);
  // With less than 32 bytes of output the subtraction below would wrap and substr would throw. The
  // expected text is 30 characters plus two line feeds.
  ASSERT_GE(r.output.size(), 32u);
  EXPECT_EQ(r.output.substr(r.output.size() - 32), "Error in parameter NEWFILETIME\n\n");
  EXPECT_FALSE(Exists(board.bin + "/TYD.LOG"));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ConfigRun, ::testing::ValuesIn(BothBuilds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the program's path cannot serve.
                           return info.param == kTydOs2 ? std::string("Os2") : std::string("Dos");
                         });

}  // namespace
}  // namespace tyd::e2e
