#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "e2e_html_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

std::string ChessRow() {
  return "<TR>\r\n"
         "<TD>[Z]</TD><TD><A HREF=\"/pub/games/CHESS.ZIP\">CHESS.ZIP</A></TD><TD>05-06-98</TD>"
         "<TD>12K</TD><TD>&nbsp;</TD><TD>Opening book &lt;for&gt; chess<BR>and more<BR></TD>\r\n"
         "</TR>\r\n";
}
std::string PacmanRow() {
  return "<TR>\r\n"
         "<TD>[Z]</TD><TD><A HREF=\"/pub/games/arcade/PACMAN.ZIP\">PACMAN.ZIP</A></TD><TD>" +
         TodayDdMmYy() +
         "</TD><TD>500</TD><TD>&nbsp;</TD><TD>Maze game &amp; ghosts<BR></TD>\r\n"
         "</TR>\r\n";
}
std::string ReadmeRow(const std::string& description = "Read me first") {
  return "<TR>\r\n"
         "<TD>[T]</TD><TD><A HREF=\"/pub/text/README.TXT\">README.TXT</A></TD><TD>05-06-98</TD>"
         "<TD>2K</TD><TD>&nbsp;</TD><TD>" +
         description + "<BR></TD>\r\n</TR>\r\n";
}

// The Games page: head and heading of the area, the rows of its own part and
// of its sub-area (which gets no heading of its own here), the totals of
// both parts, the credits and the page end.
std::string GamesPage(const std::string& offlineRow = "") {
  return "<HTML><TITLE>Games</TITLE><BODY>\r\n"
         "<A NAME=top_area></A>\r\n"
         "<H2>Games</H2>\r\n" +
         ChessRow() + offlineRow + PacmanRow() +
         "<P>3 files, 12K</P>\r\n"
         "{CREDITS}"
         "</BODY></HTML>\r\n";
}
std::string TextsPage() {
  return "<HTML><TITLE>Texts</TITLE><BODY>\r\n"
         "<A NAME=top_area></A>\r\n"
         "<H2>Texts</H2>\r\n" +
         ReadmeRow() +
         "<P>1 files, 2K</P>\r\n"
         "{CREDITS}"
         "</BODY></HTML>\r\n";
}
std::string NewFilesPage() {
  return "<HTML><TITLE>New files from last week</TITLE><BODY>\r\n"
         "<A NAME=top_area></A>\r\n"
         "<H2>Arcade</H2>\r\n" +
         PacmanRow() +
         "<P>1 files, 500</P>\r\n"
         "</BODY></HTML>\r\n";
}

TEST(HtmlPages, SharedDirectoryWithIndexesTogether) {
  const struct { std::string bin, tag; } builds[] = {{kTyd, " DOS/386"}, {kTydOs2, " OS/2"}};
  for (const auto& b : builds) {
    HtmlBoard board;
    board.Lay();
    RunResult r = board.Build(b.bin);
    ASSERT_EQ(r.exitCode, 0) << b.bin << "\n" << r.output;
    EXPECT_EQ(board.Read("html/index0.htm"),
              "<UL>\r\n"
              "<LI><A HREF=\"index1.htm\">Games</A>\r\n"
              "<LI><A HREF=\"index2.htm\">Texts</A>\r\n"
              "<LI><A HREF=\"new.htm\">New files from last week</A>\r\n"
              "</UL>\r\n")
        << b.bin;
    EXPECT_EQ(WithoutCredits(board.Read("html/index1.htm"), b.tag), GamesPage()) << b.bin;
    EXPECT_EQ(WithoutCredits(board.Read("html/index2.htm"), b.tag), TextsPage()) << b.bin;
    EXPECT_EQ(board.Read("html/new.htm"), NewFilesPage()) << b.bin;
    // The work files stay in the run's own directory, which is gone.
    EXPECT_FALSE(Exists(board.Path("tmp/NEW.HTM")));
  }
}

TEST(HtmlPages, EachAreaInItsOwnDirectoryWithIndexesApart) {
  HtmlBoard board;
  board.Lay("MAKEINDEXESTOGETHER NO\r\nHTMLINDEX /lists\r\n");
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.Read("html/index0.htm"),
            "<UL>\r\n"
            "<LI><A HREF=\"/pub/games/index.htm\">Games</A>\r\n"
            "<LI><A HREF=\"/pub/text/index.htm\">Texts</A>\r\n"
            "<LI><A HREF=\"/lists/new.htm\">New files from last week</A>\r\n"
            "</UL>\r\n");
  EXPECT_EQ(WithoutCredits(board.Read("files/games/index.htm"), " DOS/386"), GamesPage());
  EXPECT_EQ(WithoutCredits(board.Read("files/text/index.htm"), " DOS/386"), TextsPage());
  EXPECT_EQ(board.Read("html/new.htm"), NewFilesPage());
  EXPECT_FALSE(Exists(board.Path("html/index1.htm")));
}

// A build that changes nothing leaves every page the file it was: same
// identity, same time, no work file left. A page whose content changed (the
// same size, other bytes) is replaced; the others stay.
TEST(HtmlPages, UnchangedPagesAreNotRewritten) {
  HtmlBoard board;
  board.Lay();
  ASSERT_EQ(board.Build().exitCode, 0);
  const char* const pages[] = {"html/index0.htm", "html/index1.htm", "html/index2.htm",
                               "html/new.htm"};
  struct Seen {
    ino_t inode;
    std::int64_t mtimeNs;
  };
  auto seen = [&](const char* page) {
    struct stat st {};
    EXPECT_EQ(stat(board.Path(page).c_str(), &st), 0) << page;
    return Seen{st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  };
  // Times in the past, so a rewrite could not keep them by chance.
  for (const char* page : pages) SetFileDate(board.Path(page), 2020, 1, 2);
  std::map<std::string, Seen> first;
  for (const char* page : pages) first[page] = seen(page);
  const std::string texts = board.Read("html/index2.htm");

  ASSERT_EQ(board.Build().exitCode, 0);
  for (const char* page : pages) {
    EXPECT_EQ(seen(page).inode, first[page].inode) << page;
    EXPECT_EQ(seen(page).mtimeNs, first[page].mtimeNs) << page;
  }
  EXPECT_TRUE(std::filesystem::is_empty(board.Path("tmp")));

  board.Put("files/text/FILES.BBS", " Texts of the board\r\nREADME.TXT   Read me later\r\n");
  ASSERT_EQ(board.Build().exitCode, 0);
  const std::string changed = board.Read("html/index2.htm");
  EXPECT_EQ(changed.size(), texts.size());
  EXPECT_NE(changed.find("Read me later"), std::string::npos) << changed;
  EXPECT_NE(seen("html/index2.htm").inode, first["html/index2.htm"].inode);
  for (const char* page : {"html/index0.htm", "html/index1.htm", "html/new.htm"}) {
    EXPECT_EQ(seen(page).inode, first[page].inode) << page;
    EXPECT_EQ(seen(page).mtimeNs, first[page].mtimeNs) << page;
  }
  EXPECT_TRUE(std::filesystem::is_empty(board.Path("tmp")));
}

// Counters in the rows: a counter that stands alone on the name line (as
// the new file scan writes it) leaves the continuation text whole; a blank
// after the field goes with it, any other character stays.
TEST(HtmlPages, CounterFieldsComeOffTheDescriptions) {
  HtmlBoard board;
  board.Lay("DLCOUNTER [00]\r\nMAKEBDL YES\r\nADDNEWFILES NO\r\n");
  board.Put("files/text/FILES.BBS", "README.TXT   [00]\r\n" + std::string(32, ' ') +
                                        "Read me first\r\n" + std::string(32, ' ') +
                                        "and then the rest\r\n" +
                                        "NOTES.TXT    [07] Notes\r\n"
                                        "TIGHT.TXT    [12]Tight\r\n");
  board.AreaFile("files/text/NOTES.TXT", 10);
  board.AreaFile("files/text/TIGHT.TXT", 10);
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string page = board.Read("html/index2.htm");
  EXPECT_EQ(page.find("BR>Read"), std::string::npos) << page;
  EXPECT_NE(page.find("<TD>00</TD><TD>Read me first<BR>and then the rest<BR></TD>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<TD>07</TD><TD>Notes<BR></TD>"), std::string::npos) << page;
  EXPECT_NE(page.find("<TD>12</TD><TD>Tight<BR></TD>"), std::string::npos) << page;
}

// Area names and area paths come from the area list and from directory
// names: on the pages they are escaped like file names, in text and in
// attributes. The index names each area by its NAME, as its page heading
// does, or by its directory when it has none.
TEST(HtmlPages, AreaNamesAndPathsAreEscapedAndNameTheIndexEntries) {
  HtmlBoard board;
  board.Lay("MAKEINDEXESTOGETHER NO\r\n");
  board.Put("TYD.DIR",
            "NAME Tom & Jerry <\"best\">\r\n"
            "PATH files/a\"b&c/\r\n"
            "ADD files/games/,,Sub <one>\r\n"
            "\r\n"
            "PATH files/text/\r\n");
  board.Put("files/a\"b&c/FILES.BBS", "Q.ZIP        Quoted directory\r\n");
  board.AreaFile("files/a\"b&c/Q.ZIP", 10);
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.Read("html/index0.htm"),
            "<UL>\r\n"
            "<LI><A HREF=\"/pub/a%22b&amp;c/index.htm\">"
            "Tom &amp; Jerry &lt;&quot;best&quot;&gt;</A>\r\n"
            "<LI><A HREF=\"/pub/text/index.htm\">files/text/</A>\r\n"
            "</UL>\r\n");
  const std::string page = board.Read("files/a\"b&c/index.htm");
  const std::string title = "<HTML><TITLE>Tom &amp; Jerry &lt;&quot;best&quot;&gt;</TITLE>";
  EXPECT_EQ(page.substr(0, title.size()), title);
  EXPECT_NE(page.find("<H2>Tom &amp; Jerry &lt;&quot;best&quot;&gt;</H2>"), std::string::npos)
      << page;
  EXPECT_NE(page.find("<A HREF=\"/pub/a%22b&amp;c/Q.ZIP\">Q.ZIP</A>"), std::string::npos) << page;
  EXPECT_EQ(page.find("a\"b"), std::string::npos) << page;
  EXPECT_NE(board.Read("files/text/index.htm").find("<H2>files/text/</H2>"), std::string::npos);
}

TEST(HtmlPages, OfflineEntriesOnlyWithPutHtmlOffline) {
  HtmlBoard board;
  board.Lay(
      "PUTHTMLOFFLINE YES\r\nHTMLFILENOTFOUND \"not here\"\r\n"
      "HTMLFILENOTFOUNDNAME lost.htm#~F\r\n");
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(WithoutCredits(board.Read("html/index1.htm"), " DOS/386"),
            GamesPage("<TR>\r\n"
                      "<TD>[Z]</TD><TD><A HREF=\"lost.htm#/pub/games/GONE.ZIP\">GONE.ZIP</A></TD>"
                      "<TD>not here</TD><TD></TD><TD>&nbsp;</TD>"
                      "<TD>A file that is not here<BR></TD>\r\n"
                      "</TR>\r\n"));
  // A missing file never goes to the new files page.
  EXPECT_EQ(board.Read("html/new.htm"), NewFilesPage());
}

TEST(HtmlPages, CyrillicIsRecodedByHtmlCode) {
  // "Privet" in code page 866, in a description and in the template.
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
  const struct {
    const char* code;
    std::string text;
  } cases[] = {
      {"DOS", cp866},
      {"WIN", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"KOI", "\xF0\xD2\xC9\xD7\xC5\xD4"},
  };
  for (const auto& c : cases) {
    HtmlBoard board;
    board.Lay(std::string("HTMLCODE ") + c.code + "\r\n");
    // The first %INDEXHEADER of the template is the one used.
    board.Put("TYD.HTM", "%INDEXHEADER\r\n<H1>" + cp866 + " & <B></H1>\r\n" + kBoardTemplate);
    board.Put("files/text/FILES.BBS", "README.TXT   " + cp866 + " <b>\r\n");
    RunResult r = board.Build();
    ASSERT_EQ(r.exitCode, 0) << c.code << "\n" << r.output;
    const std::string heading = "<H1>" + c.text + " & <B></H1>\r\n";
    EXPECT_EQ(board.Read("html/index0.htm").substr(0, heading.size()), heading) << c.code;
    std::string page = WithoutCredits(board.Read("html/index2.htm"), " DOS/386");
    EXPECT_NE(page.find(ReadmeRow(c.text + " &lt;b&gt;")), std::string::npos) << c.code;
  }
}

TEST(HtmlPages, TemplateWithoutMarkersGivesEmptyPieces) {
  HtmlBoard board;
  board.Lay();
  board.Put("TYD.HTM", "<HTML>\r\n~N ~F ~U\r\n  %nothing\r\n</HTML>\r\n");
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.Read("html/index0.htm"), "");
  EXPECT_EQ(WithoutCredits(board.Read("html/index1.htm"), " DOS/386"), "{CREDITS}");
  EXPECT_EQ(board.Read("html/new.htm"), "");
}

TEST(HtmlPages, MissingTemplateIsReportedAndTheRunGoesOn) {
  HtmlBoard board;
  board.Lay();
  std::filesystem::remove(board.Path("TYD.HTM"));
  RunResult r = board.Build();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string text = "Can't open HTML template ! Error: 2 (" + board.Path("TYD.HTM") + ")";
  EXPECT_NE(r.output.find(std::string(70, ' ') + "\r" + text + "\n"), std::string::npos)
      << r.output;
  // Every row reports it on the console; the run log records it once.
  const std::string log = board.Read("TYD.LOG");
  const std::size_t at = log.find("   " + text + "\r\n");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(text, at + text.size()), std::string::npos) << log;
  EXPECT_EQ(board.Read("html/index0.htm"), "");
  EXPECT_EQ(WithoutCredits(board.Read("html/index2.htm"), " DOS/386"), "{CREDITS}");
  EXPECT_NE(board.Read("FILES.TXT").find("README.TXT"), std::string::npos);
}

TEST(HtmlPages, MissingUrlFileStopsTheRun) {
  HtmlBoard board;
  board.Lay();
  std::filesystem::remove(board.Path("TYD.URL"));
  RunResult r = board.Build();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find(std::string(70, ' ') + "\rCan''t open URL file! Error:2 (" +
                          board.Path("TYD.URL") + ")\n\n"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(board.Path("html/index0.htm")));
}

TEST(HtmlPages, BadTableLinesAreReportedByNumber) {
  HtmlBoard board;
  board.Lay();
  board.Put("TYD.ICO", "\r\n" + std::string(10240, 'i') + "\r\n[Z] .ZIP\r\nlonely\r\n");
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string blank = std::string(70, ' ') + "\r";
  EXPECT_NE(r.output.find(blank + "Line 1 from icon file ignored!\n" + blank +
                          "Line 2 from icon file ignored!\n" + blank +
                          "Line 4 from icon file ignored!\n"),
            std::string::npos)
      << r.output;
  // README.TXT has no icon now.
  EXPECT_NE(board.Read("html/index2.htm").find("<TD></TD><TD><A HREF=\"/pub/text/README.TXT\">"),
            std::string::npos);
}

}  // namespace
}  // namespace tyd::e2e
