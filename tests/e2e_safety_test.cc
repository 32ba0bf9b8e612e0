// Safe maintenance: old lists kept as backups, preview runs that write
// nothing, and the record of every change in the run log.
#include <gtest/gtest.h>

#include <string>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// Every list a run replaces is kept first, named after the list, newest
// first; the backups are never taken in as uploads.
TEST(Backups, KeptBesideEveryReplacedListAndNeverUploads) {
  ListBoard board(kTyd, "BACKUPLISTS 2\r\n");
  const std::string games = board.Area("games");
  const std::string lists = board.Area("lists");
  WriteFile(games + "A.ZIP", "a");
  WriteFile(games + "FILES.BBS", "A.ZIP        a\r\nGONE.ZIP     gone\r\n");
  WriteFile(lists + "SUB2.BBS", "B.ZIP        b\r\nA.ZIP        a\r\n");
  board.AreaList(AreaBlock("Games", games, "ADD " + games + "," + lists + "SUB2.BBS,Sub\r\n"));

  const std::string original = ReadFile(games + "FILES.BBS");
  RunResult d = board.Run({"-D"});
  ASSERT_EQ(d.exitCode, 0) << d.output;
  EXPECT_EQ(ReadFile(games + "FILES.BBS"), "A.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(games + "FILES.BK1"), original);
  // The sub-area's list (B.ZIP is not in the area) kept its old version
  // beside it, not in the area.
  EXPECT_EQ(ReadFile(lists + "SUB2.BBS"), "A.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(lists + "SUB2.BK1"), "B.ZIP        b\r\nA.ZIP        a\r\n");

  // A list the run leaves as it was is not replaced: no backup of it.
  WriteFile(lists + "SUB2.BBS", "B.ZIP        b\r\nA.ZIP        a\r\n");
  RunResult s = board.Run({"-S"});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(ReadFile(lists + "SUB2.BBS"), "A.ZIP        a\r\nB.ZIP        b\r\n");
  EXPECT_EQ(ReadFile(lists + "SUB2.BK1"), "B.ZIP        b\r\nA.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(lists + "SUB2.BK2"), "B.ZIP        b\r\nA.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(games + "FILES.BK1"), original);
  EXPECT_FALSE(Exists(games + "FILES.BK2"));

  // The new file scan finds FILES.BK1 in the area directory: no upload.
  WriteFile(games + "NEW.ZIP", "n");
  RunResult b = board.Run({"-B"});
  ASSERT_EQ(b.exitCode, 0) << b.output;
  const std::string list = ReadFile(games + "FILES.BBS");
  EXPECT_NE(list.find("NEW.ZIP"), std::string::npos) << list;
  EXPECT_EQ(list.find("BK1"), std::string::npos) << list;
  EXPECT_EQ(ReadFile(games + "FILES.BK1"), "A.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(games + "FILES.BK2"), original);
}

}  // namespace
}  // namespace tyd::e2e
