/*
 * Checks the page writers byte for byte against real files in a temporary directory. The fixture
 * builds an area directory and a full template for each test; a test then adjusts the template or
 * configuration and calls Page for single sections or Rows for a whole list. Files meant to be
 * present must be created before Rows runs, since rows depend on what is on disk unless facts are
 * passed. HtmlWrap is tested alone, without the fixture.
 */
#include "html/html_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "filesbbs/codepage.h"
#include "html/html_template.h"
#include "platform/console.h"
#include "platform/path.h"

namespace tyd::html {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The template most tests use: every section, every token.
constexpr const char* kTemplate =
    "%HEADER\r\n"
    "<HTML><HEAD><TITLE>~N ~N</TITLE></HEAD>\r\n"
    "  <Body BGCOLOR=white>\r\n"
    "%TABLEHEADER\r\n"
    "<H2>~N</H2><TABLE>\r\n"
    "%ROWHEADER\r\n"
    "<TR>\r\n"
    "%COLUMNS\r\n"
    "<TD><A HREF=\"~U\">~F</A></TD><TD>~D</TD><TD>~S</TD><TD>~L</TD><TD>~N</TD><TD>~I</TD>\r\n"
    "%ROWFOOTER\r\n"
    "</TR>\r\n"
    "%TABLEFOOTER\r\n"
    "</TABLE>~C files, ~S (~SB bytes) ~X ~C\r\n"
    "  %footer\r\n"
    "</Body></HTML>\r\n"
    "%INDEXHEADER\r\n"
    "<UL>\r\n"
    "%INDEX\r\n"
    "<LI><A HREF=\"~U\">~N</A> ~U\r\n"
    "%INDEXFOOTER\r\n"
    "</UL>\r\n";

class HtmlPage : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/tyd-html-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directory(dir_ + "/area");
    // The directory of an earlier test may come back under the same inode.
    platform::DropAllDirectoryIndexes();
    ForgetTemplates();
    config_.htmlTemplate = dir_ + "/TYD.HTM";
    // With this prefix pair, links to files in the area directory are expected under /pub/area/.
    config_.urlTable = {{dir_ + "/", "/pub/"}};
    SetTemplate(kTemplate);
  }
  void TearDown() override {
    ForgetTemplates();
    std::filesystem::remove_all(dir_);
  }

  // The old template is forgotten first, so that the next operation works from the new text even
  // in the middle of a test.
  void SetTemplate(const std::string& text) {
    ForgetTemplates();
    WriteHostFile(config_.htmlTemplate, text);
  }
  static void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // A file that cannot be opened reads as an empty string, which is why Page and Rows check Create
  // themselves.
  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A file of `size` bytes in the area directory, dated at noon of the day
  // (year 0: now).
  void AreaFile(const std::string& name, std::size_t size, int year, int month, int day) {
    std::string path = dir_ + "/area/" + name;
    WriteHostFile(path, std::string(size, 'x'));
    // The file then keeps its creation time, which makes it count as new.
    if (year == 0) return;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // -1 lets mktime decide whether summer time holds; at noon an hour's shift cannot change the
    // date.
    tm.tm_isdst = -1;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mktime(&tm);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  // What `write` puts into a fresh page.
  std::string Page(const std::function<void(platform::File&)>& write) {
    std::string path = dir_ + "/page.htm";
    platform::File page;
    EXPECT_EQ(platform::Create(path, page), 0);
    write(page);
    platform::Close(page);
    return ReadHostFile(path);
  }

  struct Pages {
    std::string area;
    std::string fresh;  // the new files page
  };
  // Puts the list into the area directory and creates both pages anew, so a test can call this
  // again after a configuration change. Null facts become an empty vector, and the file lines are
  // then looked up on disk.
  Pages Rows(const std::string& list, const std::vector<FileFacts>* facts = nullptr) {
    WriteHostFile(dir_ + "/area/FILES.BBS", list);
    platform::File listFile, areaPage, newPage;
    EXPECT_EQ(platform::OpenRead(dir_ + "/area/FILES.BBS", listFile), 0);
    EXPECT_EQ(platform::Create(dir_ + "/area.htm", areaPage), 0);
    EXPECT_EQ(platform::Create(dir_ + "/new.htm", newPage), 0);
    WriteRows(config_, listFile, areaPage, newPage, dir_ + "/area/",
              facts != nullptr ? *facts : std::vector<FileFacts>{});
    platform::Close(listFile);
    platform::Close(areaPage);
    platform::Close(newPage);
    return {ReadHostFile(dir_ + "/area.htm"), ReadHostFile(dir_ + "/new.htm")};
  }

  static std::string Row(const std::string& columns) {
    return "<TR>\r\n" + columns + "\r\n</TR>\r\n";
  }

  std::string dir_;
  config::Config config_;
};

// The area name holds a token itself. "~N ~N" gives "Games ~N ~N": neither the inserted ~N nor the
// template's second one is replaced.
TEST_F(HtmlPage, HeadReplacesTheFirstAreaNameAndAddsTheAnchor) {
  EXPECT_EQ(Page([&](platform::File& p) { WritePageHead(p, config_, "Games ~N"); }),
            "<HTML><HEAD><TITLE>Games ~N ~N</TITLE></HEAD>\r\n"
            "  <Body BGCOLOR=white>\r\n"
            "<A NAME=top_area></A>\r\n");
  EXPECT_EQ(Page([&](platform::File& p) { WriteAreaHeading(p, config_, "Games"); }),
            "<H2>Games</H2><TABLE>\r\n");
  // The section is found although kTemplate spells its marker indented and in lower case.
  EXPECT_EQ(Page([&](platform::File& p) { WritePageEnd(p, config_); }), "</Body></HTML>\r\n");
}

// The two lines before the first marker belong to no section and do not reach the page. %COLUMNS
// alone makes no row either: the file exists and is listed, yet the area page stays empty.
TEST_F(HtmlPage, MissingSectionsWriteNothing) {
  SetTemplate("<HTML>\r\n~N\r\n%COLUMNS\r\n~F\r\n");
  EXPECT_EQ(Page([&](platform::File& p) {
              WritePageHead(p, config_, "Games");
              WriteAreaHeading(p, config_, "Games");
              WriteTotals(p, 3, filesbbs::TallyFromBytes(5), config_);
              WritePageEnd(p, config_);
              WriteIndexHead(p, config_);
              WriteIndexEntry(p, config_, "Games", "/", 1);
              WriteIndexFoot(p, config_);
            }),
            "");
  AreaFile("GAME.ZIP", 5, 1998, 6, 5);
  EXPECT_EQ(Rows("GAME.ZIP     A game\r\n").area, "");
}

// Replacement runs from left to right and ends at ~X, so the first ~C becomes 3 while the last one
// stands as written.
TEST_F(HtmlPage, TotalsStopAtAnUnknownToken) {
  EXPECT_EQ(
      Page([&](platform::File& p) { WriteTotals(p, 3, filesbbs::TallyFromBytes(12005), config_); }),
      "</TABLE>3 files, 12K (12005 bytes) ~X ~C\r\n");
}

// With makeIndexesTogether page 7 links to index7.htm, without it to index.htm; page 0 gives
// new.htm. Both ~U of the template line are replaced, but the one inside the shown name stays, as
// inserted text is not searched again.
TEST_F(HtmlPage, IndexEntriesLinkToTheirPages) {
  struct Case {
    bool together;
    int page;
    const char* expected;
  } cases[] = {
      {true, 7, "<LI><A HREF=\"/html/index7.htm\">Games ~U</A> /html/index7.htm\r\n"},
      {false, 7, "<LI><A HREF=\"/html/index.htm\">Games ~U</A> /html/index.htm\r\n"},
      {true, 0, "<LI><A HREF=\"/html/new.htm\">Games ~U</A> /html/new.htm\r\n"},
  };
  for (const Case& c : cases) {
    config_.makeIndexesTogether = c.together;
    EXPECT_EQ(
        Page([&](platform::File& p) { WriteIndexEntry(p, config_, "Games ~U", "/html/", c.page); }),
        c.expected)
        << c.together << " " << c.page;
  }
  EXPECT_EQ(Page([&](platform::File& p) {
              WriteIndexHead(p, config_);
              WriteIndexFoot(p, config_);
            }),
            "<UL>\r\n</UL>\r\n");
}

// The line with 32 leading blanks continues GAME.ZIP; the one with a single blank, the empty one
// and the absent GONE.ARJ give no row. A BR typed in the list is escaped, while the BR joining two
// pieces stays markup. Blanks at the end of a text are dropped.
TEST_F(HtmlPage, RowsEscapeListValuesButNotTheirOwnMarkup) {
  config_.iconTable = {{"<IMG SRC=zip.gif>", ".ZIP"}};
  AreaFile("GAME.ZIP", 12005, 1998, 6, 5);
  AreaFile("NODESC.TXT", 5, 1998, 6, 5);
  AreaFile("A&B<1>.ZIP", 1, 1998, 6, 5);
  Pages pages = Rows("GAME.ZIP     A <b>game</b> & \"more\"   \r\n" + std::string(32, ' ') +
                     "second <BR> line\r\n"
                     " a pass-through line\r\n"
                     "\r\n"
                     "GONE.ARJ     Not here\r\n"
                     "NODESC.TXT\r\n"
                     "A&B<1>.ZIP <script>document.title='owned'</script>\r\n");
  EXPECT_EQ(pages.area,
            Row("<TD><A HREF=\"/pub/area/GAME.ZIP\">GAME.ZIP</A></TD><TD>05-06-98</TD>"
                "<TD>12K</TD><TD>&nbsp;</TD>"
                "<TD>A &lt;b&gt;game&lt;/b&gt; &amp; &quot;more&quot;<BR>"
                "second &lt;BR&gt; line<BR></TD><TD><IMG SRC=zip.gif></TD>") +
                Row("<TD><A HREF=\"/pub/area/NODESC.TXT\">NODESC.TXT</A></TD><TD>05-06-98</TD>"
                    "<TD>5</TD><TD>&nbsp;</TD><TD>&nbsp;<BR></TD><TD></TD>") +
                Row("<TD><A HREF=\"/pub/area/A&amp;B&lt;1&gt;.ZIP\">A&amp;B&lt;1&gt;.ZIP</A></TD>"
                    "<TD>05-06-98</TD><TD>1</TD><TD>&nbsp;</TD>"
                    "<TD>&lt;script&gt;document.title='owned'&lt;/script&gt;<BR></TD>"
                    "<TD><IMG SRC=zip.gif></TD>"));
  EXPECT_EQ(pages.fresh, "");
}

// The link comes from htmlFileNotFoundName, with ~F replaced by the address the file would have.
// That address keeps the list's spelling, Gone.Arj, while the shown name follows keepCase and
// becomes gone.arj.
TEST_F(HtmlPage, OfflineFilesGetARowOnlyWithPutHtmlOffline) {
  config_.htmlFileNotFoundName = "offline.htm#~F";
  config_.keepCase = config::kKeepLower;
  const std::string list = "Gone.Arj     Not <here>\r\n";
  EXPECT_EQ(Rows(list).area, "");
  config_.putHtmlOffline = true;
  Pages pages = Rows(list);
  EXPECT_EQ(pages.area,
            Row("<TD><A HREF=\"offline.htm#/pub/area/Gone.Arj\">gone.arj</A></TD>"
                "<TD>OFFLINE</TD><TD></TD><TD>&nbsp;</TD><TD>Not &lt;here&gt;<BR></TD><TD></TD>"));
  EXPECT_EQ(pages.fresh, "");
}

// Only fresh.zip carries the current time, so only its row appears on both pages. The missing
// gone.zip has an empty size and does not count as new.
TEST_F(HtmlPage, NewFilesGoToBothPages) {
  SetTemplate("%ROWHEADER\r\n%COLUMNS\r\n<P>~F ~SB</P>\r\n%ROWFOOTER\r\n%TABLEFOOTER\r\n");
  config_.keepCase = config::kKeepUpper;
  config_.putHtmlOffline = true;
  AreaFile("fresh.zip", 7, 0, 0, 0);
  AreaFile("old.zip", 8, 1998, 6, 5);
  Pages pages = Rows("fresh.zip new\r\nold.zip old\r\ngone.zip offline\r\n");
  EXPECT_EQ(pages.area, "<P>FRESH.ZIP 7</P>\r\n<P>OLD.ZIP 8</P>\r\n<P>GONE.ZIP </P>\r\n");
  EXPECT_EQ(pages.fresh, "<P>FRESH.ZIP 7</P>\r\n");
}

// Known.Zip is never created on disk, so its row can only come from the facts. Names are compared
// without regard to case, and isNew alone sends the row to the new files page.
TEST_F(HtmlPage, FactsOfTheEntryReadingSpareTheLookup) {
  SetTemplate("%ROWHEADER\r\n%COLUMNS\r\n~F ~D ~SB ~U\r\n%ROWFOOTER\r\n%TABLEFOOTER\r\n");
  AreaFile("disk.zip", 7, 1998, 6, 5);
  AreaFile("OTHER.ZIP", 8, 1998, 6, 5);
  // Facts go by position. The third names another file than the third line, so DISK.ZIP is looked
  // up; had it been used, the row would show 09-09-09 and size 1. The fourth line lies past the
  // end of the vector.
  const std::vector<FileFacts> facts = {
      {"known.zip", true, "01-02-03", filesbbs::TallyFromBytes(1234), true, "Known.Zip"},
      {"GONE.ZIP", false, "", {}, false, ""},
      {"NOT-THIS-ONE.ZIP", true, "09-09-09", filesbbs::TallyFromBytes(1), true, "X"},
  };
  // Without this GONE.ZIP would get no row. Its size and link are both empty, which leaves two
  // blanks at the end of its line.
  config_.putHtmlOffline = true;
  Pages pages = Rows(
      "KNOWN.ZIP  on the list's word\r\n"
      "GONE.ZIP   offline by the facts\r\n"
      "DISK.ZIP   facts of another name: looked up\r\n"
      "OTHER.ZIP  no facts left: looked up\r\n",
      &facts);
  // The links name the files as they are on disk.
  EXPECT_EQ(pages.area,
            "KNOWN.ZIP 01-02-03 1234 /pub/area/Known.Zip\r\n"
            "GONE.ZIP OFFLINE  \r\n"
            "DISK.ZIP 05-06-98 7 /pub/area/disk.zip\r\n"
            "OTHER.ZIP 05-06-98 8 /pub/area/OTHER.ZIP\r\n");
  EXPECT_EQ(pages.fresh, "KNOWN.ZIP 01-02-03 1234 /pub/area/Known.Zip\r\n");
}

// Seven lines name the same file and each gets its own row. Without makeBdl the bracketed field is
// plain description; with it the field moves to ~L, provided it opens the text and is closed. It
// need not be digits, as "<9" shows.
TEST_F(HtmlPage, CounterTextComesOffTheDescriptionWithMakeBdl) {
  SetTemplate("%ROWHEADER\r\n%COLUMNS\r\n~L|~N\r\n%ROWFOOTER\r\n%TABLEFOOTER\r\n");
  config_.dlCounter = "[00]";
  AreaFile("A.ZIP", 1, 1998, 6, 5);
  const std::string list =
      "A.ZIP        [12] Hot & new\r\n"
      "A.ZIP        [<9] Odd\r\n"
      "A.ZIP        [no close\r\n"
      "A.ZIP        x[1] not at the start\r\n"
      "A.ZIP        [07]\r\n" +
      std::string(32, ' ') + "Alone on the name line\r\n" +
      "A.ZIP        [03]Tight\r\n"
      "A.ZIP        [04]\r\n";
  EXPECT_EQ(Rows(list).area,
            "&nbsp;|[12] Hot &amp; new<BR>\r\n"
            "&nbsp;|[&lt;9] Odd<BR>\r\n"
            "&nbsp;|[no close<BR>\r\n"
            "&nbsp;|x[1] not at the start<BR>\r\n"
            "&nbsp;|[07]<BR>Alone on the name line<BR>\r\n"
            "&nbsp;|[03]Tight<BR>\r\n"
            "&nbsp;|[04]<BR>\r\n");
  // A first piece emptied this way is dropped, so after [07] no BR precedes the continuation. [04]
  // leaves no text at all and gets the placeholder for an empty value.
  config_.makeBdl = true;
  // The field goes, and the character after it only when it is a blank.
  EXPECT_EQ(Rows(list).area,
            "12|Hot &amp; new<BR>\r\n"
            "&lt;9|Odd<BR>\r\n"
            "&nbsp;|[no close<BR>\r\n"
            "&nbsp;|x[1] not at the start<BR>\r\n"
            "07|Alone on the name line<BR>\r\n"
            "03|Tight<BR>\r\n"
            "04|&nbsp;<BR>\r\n");
}

// A letter after ~S counts as a unit only when it is known, in either case: ~Sb gives 12005, but
// ~Sx gives 12K followed by a plain x. From ~Q on nothing is replaced, not even the ~F after a
// doubled tilde.
TEST_F(HtmlPage, RowTokensAndUnknownTildes) {
  SetTemplate("%ROWHEADER\r\n%COLUMNS\r\n~SK|~S|~SB|~Sb|~Sm|~Sx|~Q|~~F|~\r\n%ROWFOOTER\r\n");
  AreaFile("A.ZIP", 12005, 1998, 6, 5);
  EXPECT_EQ(Rows("A.ZIP x\r\n").area, "12K|12K|12005|12005|0.0M|12Kx|~Q|~~F|~\r\n");
}

TEST_F(HtmlPage, LongDescriptionsWrapWithoutLoss) {
  SetTemplate("%ROWHEADER\r\n%COLUMNS\r\n~N\r\n%ROWFOOTER\r\n%TABLEFOOTER\r\n");
  AreaFile("L.ZIP", 1, 1998, 6, 5);
  // 3060 letters on the file line, 2000 more on a continuation line.
  std::string list = "L.ZIP " + std::string(3060, 'x') + "\r\n" + std::string(32, ' ') +
                     std::string(2000, 'y') + "\r\n";
  // 3060 letters make 61 lines of 50 and one of 10. The pieces are wrapped separately, so the y's
  // start a new line instead of filling up the short one.
  EXPECT_EQ(Rows(list).area, Repeat(std::string(50, 'x') + "<BR>", 61) + std::string(10, 'x') +
                                 "<BR>" + Repeat(std::string(50, 'y') + "<BR>", 40) + "\r\n");
  // One line longer than the line reader's block: the block is the line.
  list = "L.ZIP " + std::string(5000, 'z') + "\r\n";
  // 61 lines of 50 and one of 16 are 3066 letters; with the 6 bytes of "L.ZIP " that makes a block
  // of 3072 bytes.
  EXPECT_EQ(Rows(list).area,
            Repeat(std::string(50, 'z') + "<BR>", 61) + std::string(16, 'z') + "<BR>" + "\r\n");
}

// Template bytes and the inserted name are recoded alike: the template's 0x80 becomes 0xC0 for WIN
// and 0xE1 for KOI, the name's 0xE0 becomes 0xF0 and 0xD2. 0xB0 passes unchanged everywhere.
TEST_F(HtmlPage, CyrillicIsRecodedByHtmlCode) {
  SetTemplate("%TABLEHEADER\r\n<H2 ALIGN=\"x\">\x80\xA0 ~N</H2>\r\n");
  struct Case {
    int code;
    const char* expected;
  } cases[] = {
      {config::kHtmlDos, "<H2 ALIGN=\"x\">\x80\xA0 \xE0\xF0\xB0</H2>\r\n"},
      {config::kHtmlWin, "<H2 ALIGN=\"x\">\xC0\xE0 \xF0\xA8\xB0</H2>\r\n"},
      {config::kHtmlKoi, "<H2 ALIGN=\"x\">\xE1\xC1 \xD2\xB3\xB0</H2>\r\n"},
  };
  for (const Case& c : cases) {
    config_.htmlCode = c.code;
    EXPECT_EQ(Page([&](platform::File& p) { WriteAreaHeading(p, config_, "\xE0\xF0\xB0"); }),
              c.expected)
        << c.code;
  }
}

TEST_F(HtmlPage, EveryHighCodeInADescriptionSurvivesRecoding) {
  SetTemplate("%ROWHEADER\r\n%COLUMNS\r\n~N\r\n%ROWFOOTER\r\n%TABLEFOOTER\r\n");
  config_.htmlCode = config::kHtmlKoi;
  AreaFile("C.TXT", 1, 1998, 6, 5);
  std::string codes;
  for (int c = 128; c <= 255; ++c) codes += static_cast<char>(c);
  std::string page = Rows("C.TXT " + codes + "\r\n").area;
  // 50 + 50 + 28 characters, each line followed by <BR>, then CR LF.
  ASSERT_EQ(page.size(), 128u + 3 * 4 + 2);
  // Recoding keeps one byte per character, so offsets can be computed: the three lines start at 0,
  // 54 and 108 with the codes 128, 178 and 228. Code 240 is therefore at 108 + 12.
  EXPECT_EQ(page.substr(50, 4), "<BR>");
  EXPECT_EQ(page.substr(104, 4), "<BR>");
  EXPECT_EQ(page.substr(page.size() - 6), "<BR>\r\n");
  EXPECT_EQ(static_cast<unsigned char>(page[0]), 0xE1);   // 128
  EXPECT_EQ(static_cast<unsigned char>(page[32]), 0xC1);  // 160
  // 176..177 end the first line; 178..223 stand unchanged in the second.
  EXPECT_EQ(page.substr(54, 46), codes.substr(50, 46));
  EXPECT_EQ(static_cast<unsigned char>(page[108 + 12]), 179);  // 240
  EXPECT_EQ(page.substr(108 + 23, 5), codes.substr(123, 5));   // 251..255
}

TEST_F(HtmlPage, Utf8PagesConvertEachTextFromItsOwnCodePage) {
  // Template: a UTF-8 line is copied, a CP437 line is converted from the
  // board's code page.
  SetTemplate(
      "%TABLEHEADER\r\n<H2>\xC2\xA9 ~N</H2>\r\n<P>\x82</P>\r\n"
      "%ROWHEADER\r\n%COLUMNS\r\n<A HREF=\"~U\">~F</A>|~N\r\n%ROWFOOTER\r\n%TABLEFOOTER\r\n");
  config_.htmlCode = config::kHtmlUtf8;
  EXPECT_EQ(Page([&](platform::File& p) { WriteAreaHeading(p, config_, "Area"); }),
            "<H2>\xC2\xA9 Area</H2>\r\n<P>\xC3\xA9</P>\r\n");
  // Rows: a CP437 frame and a CP866 word in their areas; a UTF-8 name on disk
  // stays as it is (its link is percent-encoded).
  AreaFile("caf\xC3\xA9.zip", 1, 1998, 6, 5);
  AreaFile("BOX.TXT", 1, 1998, 6, 5);
  const std::string list =
      "caf\xC3\xA9.zip \xC9\xCD\xBB \xB0\xDB\r\n"
      "BOX.TXT      \x8F\xE0\xA8\xA2\xA5\xE2\r\n";
  // Rows passes no area code page and the board has none yet, so AreaCodePage falls back to CP437
  // for both descriptions.
  EXPECT_EQ(Rows(list).area,
            "<A HREF=\"/pub/area/caf%C3%A9.zip\">caf\xC3\xA9.zip</A>|"
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x96\x91\xE2\x96\x88<BR>\r\n"
            "<A HREF=\"/pub/area/BOX.TXT\">BOX.TXT</A>|"
            "\xC3\x85\xCE\xB1\xC2\xBF\xC3\xB3\xC3\x91\xCE\x93<BR>\r\n");
  // The same bytes are now read as CP866, which turns the second description into a Cyrillic word
  // of six two-byte letters.
  config_.codePage = filesbbs::FindCodePage("866");
  const std::string page = Rows(list).area;
  EXPECT_NE(page.find("|\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82<BR>"), std::string::npos)
      << page;
  // Everything on a UTF-8 page is valid UTF-8, whatever bytes the list has.
  std::string codes;
  for (int c = 128; c <= 255; ++c) codes += static_cast<char>(c);
  EXPECT_TRUE(filesbbs::IsValidUtf8(Rows("BOX.TXT " + codes + "\r\n").area));
}

// Escape sequences vanish from within a text, while the record after "end" also takes the
// following continuation line with it. StripArtFromPieces does not look at htmlCode, hence one
// expected result for all codes in the loop.
TEST_F(HtmlPage, DescriptionsLoseTerminalArtOnEveryPage) {
  SetTemplate("%ROWHEADER\r\n%COLUMNS\r\n~N\r\n%ROWFOOTER\r\n%TABLEFOOTER\r\n");
  AreaFile("ART.ZIP", 1, 1998, 6, 5);
  const std::string list = std::string("ART.ZIP      \x1B[1;33mBright\x1B[0m art\r\n") +
                           std::string(32, ' ') + "second \x1B[5mline\r\n" + std::string(32, ' ') +
                           "end\x1ASAUCE00 title\r\n" + std::string(32, ' ') +
                           "after the record\r\n";
  for (int code : {config::kHtmlDos, config::kHtmlWin, config::kHtmlUtf8}) {
    config_.htmlCode = code;
    EXPECT_EQ(Rows(list).area, "Bright art<BR>second line<BR>end<BR>\r\n") << code;
  }
}

// Three messages are expected: one for each of the two page operations and a single one for
// WriteRows, although its list has two entries. Code 2 is the system's "no such file".
TEST_F(HtmlPage, TemplateThatCannotBeOpenedIsReportedByEveryOperation) {
  config_.htmlTemplate = dir_ + "/missing.htm";
  AreaFile("A.ZIP", 1, 1998, 6, 5);
  testing::internal::CaptureStdout();
  std::string page = Page([&](platform::File& p) {
    WritePageHead(p, config_, "Games");
    WriteTotals(p, 1, filesbbs::TallyFromBytes(1), config_);
  });
  std::string rows = Rows("A.ZIP one\r\nB.ZIP offline\r\n").area;
  // Console text still held back has to be flushed before the capture ends, or it would be missing
  // from the comparison.
  platform::ConsoleFlush();
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(page, "");
  EXPECT_EQ(rows, "");
  EXPECT_EQ(console, Repeat(std::string(70, ' ') + "\rCan't open HTML template ! Error: 2 (" +
                                dir_ + "/missing.htm)\n",
                            3));
}

// A break prefers a blank, which stays on the upper line: 45 letters and the blank, then the 24
// b's. Without a blank the cut comes at 50 characters, counted before escaping, so "&" still fits
// after 49 letters. An empty piece gives no line, and a lower-case br is text, not a join.
TEST(HtmlWrap, WrapsEachPieceAtFiftyColumnsAndEscapesTheLines) {
  struct Case {
    std::string description;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"&nbsp;", "&amp;nbsp;<BR>"},  // a text from the list, not the system's own
      {std::string(120, 'a'), std::string(50, 'a') + "<BR>" + std::string(50, 'a') + "<BR>" +
                                  std::string(20, 'a') + "<BR>"},
      {std::string(45, 'a') + " " + std::string(24, 'b') + "<BR>more",
       std::string(45, 'a') + " <BR>" + std::string(24, 'b') + "<BR>more<BR>"},
      // Widths count the characters as written, not their entities.
      {std::string(49, 'a') + "&bbb", std::string(49, 'a') + "&amp;<BR>bbb<BR>"},
      {"x<y & \"z\"", "x&lt;y &amp; &quot;z&quot;<BR>"},
      {"one<BR><BR>two<br>three", "one<BR>two&lt;br&gt;three<BR>"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlWrap(c.description), c.expected) << c.description;
}

}  // namespace
}  // namespace tyd::html
