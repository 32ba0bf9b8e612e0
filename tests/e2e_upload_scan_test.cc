// What the new file scan of a build never takes in, whatever EXCLUDEFILES
// says: the files TYD itself writes into an area directory (the list, the
// work files of a rewrite, backups of the list, the HTML pages of the
// build), hidden files and names the host treats as devices.
#include <gtest/gtest.h>

#include "e2e_html_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

TEST(UploadScan, TydsOwnFilesHiddenFilesAndDevicesStayOut) {
  for (const std::string& bin : BothBuilds()) {
    HtmlBoard board;
    // Every area's page in its own directory, the index and the page of new
    // files in the directory of Texts; EXCLUDEFILES empty.
    board.Lay("ADDNEWFILES YES\r\nMAKEINDEXESTOGETHER NO\r\nHTMLPATH files/text/\r\n");
    board.Put("files/games/FILES.$$$", "left by a killed run\r\n");
    board.Put("files/games/FILES.BK1", "an older list\r\n");
    board.Put("files/games/.message", "shown by the BBS on entry\r\n");
    board.Put("files/games/NUL.TXT", "x");
    board.Put("files/games/UPLOAD.ZIP", "x");
    const std::string games = board.Read("files/games/FILES.BBS");
    const std::string text = board.Read("files/text/FILES.BBS");
    for (int run = 1; run <= 2; ++run) {
      RunResult r = board.Build(bin);
      ASSERT_EQ(r.exitCode, 0) << bin << " run " << run << "\n" << r.output;
      // The pages of the first run are there for the second one to find.
      ASSERT_TRUE(Exists(board.Path("files/games/index.htm")));
      ASSERT_TRUE(Exists(board.Path("files/text/index0.htm")));
      ASSERT_TRUE(Exists(board.Path("files/text/new.htm")));
      // The upload is the one file taken in, in name order.
      EXPECT_EQ(board.Read("files/games/FILES.BBS"), games + "UPLOAD.ZIP   \r\n")
          << bin << " run " << run;
      EXPECT_EQ(board.Read("files/text/FILES.BBS"), text) << bin << " run " << run;
    }
  }
}

}  // namespace
}  // namespace tyd::e2e
