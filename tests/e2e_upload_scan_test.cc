// What the new file scan of a build never takes in, whatever EXCLUDEFILES
// says: the files TYD itself writes into an area directory (the list, the
// work files of a rewrite, backups of the list, the HTML pages of the
// build), hidden files and names the host treats as devices.
#include <gtest/gtest.h>

#include "e2e_html_board.h"
#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

TEST(UploadScan, TydsOwnFilesHiddenFilesAndDevicesStayOut) {
  for (const std::string& bin : BothBuilds()) {
    HtmlBoard board;
    // Every area's page in its own directory, the index and the page of new
    // files in the directory of Texts, the JSON list and the feed in the
    // directory of Games; EXCLUDEFILES empty.
    board.Lay(
        "ADDNEWFILES YES\r\nMAKEINDEXESTOGETHER NO\r\nHTMLPATH files/text/\r\n"
        "JSONFILE files/games/files.json\r\nATOMFEED files/games/new.atom\r\n"
        "FEEDURL http://bbs.example.org/files/games/new.atom\r\n");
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
      ASSERT_TRUE(Exists(board.Path("files/games/files.json")));
      ASSERT_TRUE(Exists(board.Path("files/games/new.atom")));
      // The upload is the one file taken in, in name order.
      EXPECT_EQ(board.Read("files/games/FILES.BBS"), games + "UPLOAD.ZIP   \r\n")
          << bin << " run " << run;
      EXPECT_EQ(board.Read("files/text/FILES.BBS"), text) << bin << " run " << run;
    }
  }
}

// A CD-ROM area keeps its lists (FILESBBS, and the list of its sub-area)
// in the directory of a writable area: they are no uploads of that area.
TEST(UploadScan, ListsOfOtherAreasInTheDirectoryStayOut) {
  for (const std::string& bin : BothBuilds()) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-B"}, {"-RE", "matches nothing"}}) {
      ListBoard board(bin);
      const std::string uploads = board.Area("uploads");
      const std::string cd = board.Area("cdrom");
      const std::string sub = board.Area("cdrom/sub");
      WriteFile(uploads + "FILES.BBS", "HERE.ZIP     here\r\n");
      WriteFile(uploads + "HERE.ZIP", "x");
      WriteFile(uploads + "UPLOAD.ZIP", "x");
      WriteFile(uploads + "CDROM.BBS", "DISC.ZIP     on the disc\r\n");
      WriteFile(uploads + "CDROM.BK1", "an older list of the disc\r\n");
      WriteFile(uploads + "CDSUB.BBS", "");
      WriteFile(cd + "DISC.ZIP", "x");
      board.AreaList(AreaBlock("Uploads", uploads) +
                     AreaBlock("CD-ROM", cd,
                               "FILESBBS " + uploads + "CDROM.BBS\r\nADD " + sub + "," + uploads +
                                   "CDSUB.BBS\r\n"));
      RunResult r = board.Run(args);
      ASSERT_EQ(r.exitCode, 0) << bin << " " << args[0] << "\n" << r.output;
      EXPECT_EQ(ReadFile(uploads + "FILES.BBS"), "HERE.ZIP     here\r\nUPLOAD.ZIP   \r\n")
          << bin << " " << args[0];
      EXPECT_EQ(ReadFile(uploads + "CDROM.BBS"), "DISC.ZIP     on the disc\r\n")
          << bin << " " << args[0];
    }
  }
}

}  // namespace
}  // namespace tyd::e2e
