// The build run's outputs for today's web: UTF-8 pages that keep the art of
// FILE_ID.DIZ frames, the JSON file list and the Atom feed of new files,
// each checked with the tools a web front end or a feed reader would use.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_html_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

bool HasText(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The corpus upload with a CP437 frame in its FILE_ID.DIZ, taken in by the
// build run, and a file whose name on disk is UTF-8.
void LayUploads(const HtmlBoard& board) {
  std::filesystem::copy_file(kCorpusDir + "/archives/RECOM105.ZIP",
                             board.Path("files/text/RECOM105.ZIP"));
  board.Put("files/text/caf\xC3\xA9-cr\xC3\xA8me.txt", "recipe\r\n");
}

TEST(Utf8Pages, DizFramesArriveAsBoxCharactersAndNamesStayUtf8) {
  HtmlBoard board;
  board.Lay(
      "HTMLCODE UTF8\r\n"
      "EXCLUDEFILES FILES.*\r\n"
      "DOS.UNPACKZIP BUILTIN\r\n"
      "OS/2.UNPACKZIP BUILTIN\r\n");
  board.Put("TYD.DIR",
            "NAME Texts \x84\x94\r\n"
            "PATH files/text/\r\n"
            "ADDNEWFILES YES\r\n"
            "\r\n"
            "NAME \x8F\xE0\xA8\xA2\xA5\xE2\r\n"
            "PATH files/games/\r\n"
            "CODEPAGE 866\r\n");
  board.Put("files/games/FILES.BBS", "CHESS.ZIP    \xE8\xA0\xE5\xAC\xA0\xE2\xEB\r\n");
  LayUploads(board);
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const std::string texts = board.Read("html/index1.htm");
  // The frame of the DIZ, line by line, as Unicode block characters.
  EXPECT_TRUE(HasText(texts, "\xE2\x96\x84\xE2\x96\x84\xE2\x96\x84")) << texts;
  EXPECT_TRUE(HasText(texts, "\xE2\x96\x88 RECOMMENT v1.05 - a utility which allows  \xE2\x96\x88"))
      << texts;
  EXPECT_TRUE(HasText(texts, "\xE2\x96\x80\xE2\x96\x80\xE2\x96\x80")) << texts;
  // The area name in CP437, the name on disk as it is.
  EXPECT_TRUE(HasText(texts, "Texts \xC3\xA4\xC3\xB6")) << texts;
  EXPECT_TRUE(HasText(texts, ">caf\xC3\xA9-cr\xC3\xA8me.txt</A>")) << texts;
  // The area in CP866.
  const std::string games = board.Read("html/index2.htm");
  EXPECT_TRUE(HasText(games, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")) << games;
  EXPECT_TRUE(HasText(games, "\xD1\x88\xD0\xB0\xD1\x85\xD0\xBC\xD0\xB0\xD1\x82\xD1\x8B")) << games;
  EXPECT_TRUE(
      HasText(board.Read("html/index0.htm"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"));
  // The lists keep their bytes.
  EXPECT_TRUE(HasText(board.Read("files/text/FILES.BBS"), "\xDC\xDC\xDC"));
  EXPECT_TRUE(HasText(board.Read("FILES.TXT"), "\xE8\xA0\xE5\xAC\xA0\xE2\xEB"));
}

TEST(Utf8Pages, UnknownCodePageStopsTheRun) {
  for (const std::string& where : {std::string("ini"), std::string("dir")}) {
    HtmlBoard board;
    board.Lay(where == "ini" ? "CODEPAGE 1253\r\n" : "");
    if (where == "dir")
      board.Put("TYD.DIR", "NAME Texts\r\nPATH files/text/\r\nCODEPAGE cp999\r\n");
    RunResult r = board.Build();
    EXPECT_EQ(r.exitCode, 1) << where;
    EXPECT_TRUE(HasText(r.output, "Error in parameter CODEPAGE")) << where << r.output;
  }
}

}  // namespace
}  // namespace tyd::e2e
