// The generated pages as a visitor sees them: headless Chromium opens the
// index of a board built with the demo board's template, follows its links
// to an area page and to the page of new files, and shows a description that
// holds a script as text. A screenshot of the index is kept under the build
// directory (artifacts/index.png).
#include "e2e_browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "e2e_html_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

std::vector<std::string> Hrefs(const std::string& dom) {
  std::vector<std::string> out;
  std::regex href("href=\"([^\"]*)\"", std::regex::icase);
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), href); it != std::sregex_iterator();
       ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// The first link whose text contains `text`.
std::string LinkTo(const std::string& dom, const std::string& text) {
  std::regex link("<a href=\"([^\"]*)\">([^<]*)</a>", std::regex::icase);
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), link); it != std::sregex_iterator();
       ++it) {
    if ((*it)[2].str().find(text) != std::string::npos) return (*it)[1];
  }
  return "";
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(BrowserVisit, FollowsTheIndexAndShowsDescriptionsAsText) {
  if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
  HtmlBoard board;
  board.Lay();
  // The demo board's template and icons; file links relative to the pages.
  board.Put("TYD.HTM", ReadFile(kSourceDir + "/examples/board/TYD.HTM"));
  board.Put("TYD.ICO", ReadFile(kSourceDir + "/examples/board/TYD.ICO"));
  board.Put("TYD.URL", "files/ ../files/\r\n");
  board.Put("files/text/FILES.BBS",
            "README.TXT   Read me first\r\n"
            "EVIL.TXT     <script>document.title='owned'</script><b>x</b>\r\n");
  board.AreaFile("files/text/EVIL.TXT", 66);
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;

  Browser browser{board.Path("profile"), board.Path("home")};
  std::filesystem::create_directories(browser.home);

  // A page with a real script: the browser runs scripts here, so the checks
  // below that nothing ran mean something.
  board.Put("html/control.htm",
            "<HTML><HEAD><TITLE>quiet</TITLE></HEAD><BODY>"
            "<SCRIPT>document.title='ran'</SCRIPT></BODY></HTML>");
  std::string control = browser.DumpDom(board.Path("html/control.htm"));
  ASSERT_NE(control.find("<title>ran</title>"), std::string::npos) << control;

  std::string index = browser.DumpDom(board.Path("html/index0.htm"));
  ASSERT_NE(index.find("<h1>File areas</h1>"), std::string::npos) << index;
  EXPECT_EQ(Hrefs(index), (std::vector<std::string>{"index1.htm", "index2.htm", "new.htm"}));

  // The Texts area: both rows, the script shown as text and not run.
  std::string texts = browser.DumpDom(board.Path("html/" + LinkTo(index, "Texts")));
  EXPECT_NE(texts.find("<title>Texts</title>"), std::string::npos) << texts;
  EXPECT_NE(texts.find(">README.TXT</a>"), std::string::npos) << texts;
  EXPECT_NE(texts.find(">EVIL.TXT</a>"), std::string::npos) << texts;
  EXPECT_NE(
      texts.find("&lt;script&gt;document.title='owned'&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;<br>"),
      std::string::npos)
      << texts;
  EXPECT_EQ(texts.find("<script"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("<b>"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("owned</title>"), std::string::npos) << texts;
  EXPECT_EQ(CountOf(texts, "<tr>"), 2 + 1);  // two rows and the column heads
  // The file link leads to the file itself.
  EXPECT_NE(texts.find("href=\"../files/text/README.TXT\""), std::string::npos) << texts;
  EXPECT_TRUE(Exists(board.Path("html/../files/text/README.TXT")));

  // The Games area holds its own part and its sub-area.
  std::string games = browser.DumpDom(board.Path("html/" + LinkTo(index, "Games")));
  EXPECT_NE(games.find(">CHESS.ZIP</a>"), std::string::npos) << games;
  EXPECT_NE(games.find(">PACMAN.ZIP</a>"), std::string::npos) << games;
  EXPECT_NE(games.find("3 files, 12K"), std::string::npos) << games;

  // The page of new files: only the upload of today.
  std::string fresh = browser.DumpDom(board.Path("html/" + LinkTo(index, "New files")));
  EXPECT_NE(fresh.find("<title>New files from last week</title>"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find(">PACMAN.ZIP</a>"), std::string::npos) << fresh;
  EXPECT_EQ(fresh.find(">CHESS.ZIP</a>"), std::string::npos) << fresh;

  // The index as a picture, kept with the build.
  std::string artifacts = std::filesystem::path(kTyd).parent_path().string() + "/artifacts";
  std::filesystem::create_directories(artifacts);
  std::string png = artifacts + "/index.png";
  std::filesystem::remove(png);
  browser.Run({"--screenshot=" + png, "--window-size=800,600", "--hide-scrollbars"},
              "file://" + board.Path("html/index0.htm"));
  EXPECT_GT(Exists(png) ? std::filesystem::file_size(png) : 0, 1000u) << png;
}

}  // namespace
}  // namespace tyd::e2e
