// The build run's outputs for today's web: UTF-8 pages that keep the art of
// FILE_ID.DIZ frames, the JSON file list and the Atom feed of new files,
// each checked with the tools a web front end or a feed reader would use.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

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

// Dates a host file `seconds` before now.
void SetAge(const std::string& path, long seconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Runs a shell command in dir; its exit code and output.
RunResult Shell(const std::string& dir, const std::string& command) {
  return RunProgram("/bin/sh", {"-c", command}, dir);
}

// jq over a JSON file: the compact output of the filter.
std::string Jq(const HtmlBoard& board, const std::string& file, const std::string& filter) {
  RunResult r = RunProgram("/usr/bin/jq", {"-c", filter, file}, board.root);
  return r.exitCode == 0 ? r.output : "jq failed: " + r.output;
}

// The board of the web output tests: a public area with a sub-area without
// a name, a members' area, counters, an offline entry, new and old files,
// a UTF-8 name on disk and a description with terminal art.
void LayWebBoard(const HtmlBoard& board, const std::string& ini = "") {
  board.Lay(
      "JSONFILE files.json\r\n"
      "ATOMFEED html/new.atom\r\n"
      "FEEDURL https://bbs.example.org/new.atom\r\n"
      "DLCOUNTER [00]\r\n"
      "AREALEVEL 10 Members\r\n" +
      ini);
  board.Put("TYD.URL", "files/ https://bbs.example.org/files/\r\n");
  board.Put("TYD.DIR",
            "NAME Games\r\n"
            "PATH files/games/\r\n"
            "AREALEVEL 10\r\n"
            "ADD files/games/arcade/\r\n"
            "\r\n"
            "NAME Empty\r\n"
            "PATH files/empty/\r\n"
            "\r\n"
            "NAME Texts\r\n"
            "PATH files/text/\r\n");
  board.Put("files/games/FILES.BBS", "CHESS.ZIP    [07] Opening book for chess\r\n" +
                                         std::string(32, ' ') + "and \x1B[1mmore\x1B[0m\r\n" +
                                         "GONE.ZIP     A file that is not here\r\n");
  board.Put("files/empty/FILES.BBS", "");
  board.Put("files/text/FILES.BBS",
            "README.TXT   Read me first\r\n"
            "caf\xC3\xA9-au-lait.txt A recipe \x84\r\n");
  board.AreaFile("files/text/caf\xC3\xA9-au-lait.txt", 10, 0);
  // PACMAN.ZIP is a day old, the recipe new of today.
  SetAge(board.Path("files/games/arcade/PACMAN.ZIP"), 86400);
}

TEST(JsonList, ValidatesAgainstTheSchemaAndHoldsTheBoard) {
  HtmlBoard board;
  LayWebBoard(board);
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string json = board.Path("files.json");
  ASSERT_TRUE(Exists(json)) << r.output;

  // Strict UTF-8, valid against the schema of docs/.
  RunResult valid = Shell(board.root,
                          "python3 -c 'import json, sys, jsonschema; "
                          "doc = json.load(open(sys.argv[1], encoding=\"utf-8\")); "
                          "jsonschema.validate(doc, json.load(open(sys.argv[2])))' " +
                              json + " " + kSourceDir + "/docs/filelist.schema.json");
  EXPECT_EQ(valid.exitCode, 0) << valid.output;

  // The empty area is left out (SKIPEMPTY); numbers follow the text list.
  EXPECT_EQ(Jq(board, json, "[.areas[] | [.number, .name, .level, .levelName]]"),
            "[[1,\"Games\",10,\"Members\"],[2,\"Texts\",0,null]]\n");
  EXPECT_EQ(Jq(board, json, "[.files, .bytes, .newFiles, .newBytes, .generator]"),
            "[5,14563,2,510,\"TYD 2.3\"]\n");
  // Parts: the area first, then its sub-area under the area's name.
  EXPECT_EQ(Jq(board, json, "[.areas[0].parts[] | [.name, .url]]"),
            "[[\"Games\",\"https://bbs.example.org/files/games/\"],"
            "[\"Games\",\"https://bbs.example.org/files/games/arcade/\"]]\n");
  // The directory as resolved on the host (relative, as TYD.DIR gives it).
  EXPECT_EQ(Jq(board, json, "[.areas[0].parts[].directory]"),
            "[\"files/games/\",\"files/games/arcade/\"]\n");
  EXPECT_EQ(Jq(board, json,
               ".areas[0].parts[0].files[0] | [.name, .size, .downloads, "
               ".description, .new, .time]"),
            "[\"CHESS.ZIP\",12005,7,[\"Opening book for chess\",\"and more\"],false,"
            "\"1998-06-05T12:00:00Z\"]\n");
  EXPECT_EQ(Jq(board, json,
               ".areas[0].parts[0].files[1] | [.offline, .size, .time, .diskName, "
               ".downloads, .url]"),
            "[true,0,null,null,null,null]\n");
  // A UTF-8 name on disk: kept, and its link percent-encoded; the CP437
  // byte of its description converted.
  EXPECT_EQ(
      Jq(board, json, ".areas[1].parts[0].files[1] | [.name, .diskName, .url, .description]"),
      "[\"caf\xC3\xA9-au-lait.txt\",\"caf\xC3\xA9-au-lait.txt\","
      "\"https://bbs.example.org/files/text/caf%C3%A9-au-lait.txt\",[\"A recipe \xC3\xA4\"]]\n");
}

// The feed as a feed reader reads it: "bozo" (1 for a malformed feed), the
// feed's title and id, then one line per entry.
std::string ReadFeed(const HtmlBoard& board) {
  RunResult r = Shell(board.root,
                      "python3 -c 'import sys, feedparser\n"
                      "f = feedparser.parse(sys.argv[1])\n"
                      "print(f.bozo, f.feed.title, f.feed.id, sep=\"|\")\n"
                      "for e in f.entries:\n"
                      "  print(e.title, e.link, e.id, e.updated, e.tags[0].term, "
                      "e.content[0].value.replace(\"\\n\", \"/\"), sep=\"|\")' html/new.atom");
  return r.exitCode == 0 ? r.output : "feedparser failed: " + r.output;
}

TEST(AtomFeed, NewFilesNewestFirstWithStableIds) {
  HtmlBoard board;
  LayWebBoard(board);
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  RunResult lint = RunProgram("/usr/bin/xmllint", {"--noout", "html/new.atom"}, board.root);
  EXPECT_EQ(lint.exitCode, 0) << lint.output;

  const std::string feed = ReadFeed(board);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < feed.size()) {
      std::size_t end = feed.find('\n', pos);
      out.push_back(feed.substr(pos, end - pos));
      pos = end == std::string::npos ? feed.size() : end + 1;
    }
    return out;
  }();
  ASSERT_EQ(lines.size(), 3u) << feed;
  EXPECT_EQ(lines[0], "False|New files of bbs.example.org|https://bbs.example.org/new.atom");
  // The upload of today first, then the one of yesterday; the old files and
  // the offline one are not new.
  EXPECT_EQ(lines[1].substr(0, lines[1].find('|')), "caf\xC3\xA9-au-lait.txt") << feed;
  EXPECT_TRUE(HasText(lines[1],
                      "|https://bbs.example.org/files/text/caf%C3%A9-au-lait.txt|"
                      "https://bbs.example.org/new.atom#https://bbs.example.org/files/text/"
                      "caf%C3%A9-au-lait.txt@"))
      << feed;
  EXPECT_TRUE(HasText(lines[1], "|Texts|A recipe \xC3\xA4")) << feed;
  EXPECT_EQ(lines[2].substr(0, lines[2].find('|')), "PACMAN.ZIP") << feed;
  EXPECT_TRUE(HasText(lines[2], "|Games|Maze game & ghosts")) << feed;

  // Another run: the same ids.
  r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFeed(board), feed);

  // FEEDQUANTITY keeps the newest.
  board.Put("TYD.INI", board.Read("TYD.INI") + "FEEDQUANTITY 1\r\n");
  r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string one = ReadFeed(board);
  EXPECT_EQ(one, lines[0] + "\n" + lines[1] + "\n") << one;
}

TEST(AtomFeed, NeedsItsUrl) {
  HtmlBoard board;
  board.Lay("ATOMFEED new.atom\r\n");
  RunResult r = board.Build();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(HasText(r.output, "FEEDURL must be specified!")) << r.output;
  EXPECT_FALSE(Exists(board.Path("new.atom")));
}

TEST(StablePages, PagesAreNumberedByTheirBlockAndEmptyOnesRemoved) {
  HtmlBoard board;
  board.Lay("STABLEPAGES YES\r\n");
  board.Put("TYD.DIR",
            "NAME Games\r\nPATH files/games/\r\n\r\n"
            "NAME Empty\r\nPATH files/empty/\r\n\r\n"
            "NAME No path\r\n\r\n"
            "NAME Texts\r\nPATH files/text/\r\n");
  board.Put("files/empty/FILES.BBS", "");
  board.Put("html/index2.htm", "yesterday's page of the empty area");
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(HasText(board.Read("html/index1.htm"), "<H2>Games</H2>"));
  EXPECT_FALSE(Exists(board.Path("html/index2.htm")));
  EXPECT_TRUE(HasText(board.Read("html/index3.htm"), "<H2>Texts</H2>"));
  const std::string index = board.Read("html/index0.htm");
  EXPECT_TRUE(HasText(index, "<LI><A HREF=\"index1.htm\">Games</A>")) << index;
  EXPECT_TRUE(HasText(index, "<LI><A HREF=\"index3.htm\">Texts</A>")) << index;
  // The text list numbers the areas as before.
  EXPECT_TRUE(HasText(board.Read("FILES.TXT"), "2  Texts")) << board.Read("FILES.TXT");

  // Without the key: numbered by output, as always.
  board.Lay();
  r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(HasText(board.Read("html/index0.htm"), "<LI><A HREF=\"index2.htm\">Texts</A>"));
}

}  // namespace
}  // namespace tyd::e2e
