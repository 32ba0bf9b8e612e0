/*
 * Builds the JSON file list and the Atom feed from small hand-made records and checks the finished
 * text with outside programs, so jq and xmllint must be installed for the tests to pass. The JSON
 * text grows in one string through nested begin, file and end calls and goes to jq only after the
 * tail is appended. The ordering test looks straight into the collector's entries and makes no
 * document.
 */
#include "lists/web_outputs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tyd::lists {
namespace {

// Runs a checking program over the text; its exit status.
int Check(const std::string& text, const std::string& command) {
  // mkdtemp overwrites the X's in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/tyd-web-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command opens it.
  std::ofstream(dir + "/doc", std::ios::binary) << text;
  const int rc = std::system((command + " " + dir + "/doc >/dev/null 2>&1").c_str());
  std::filesystem::remove_all(dir);
  return rc;
}

TEST(JsonList, PiecesMakeOneValidDocument) {
  std::string doc = JsonHead("TYD 2.3", "2026-12-25T14:03:24+01:00");
  JsonAreaBegin(doc, true, 1, "Utilities \"Ü\"", 0, "Public");
  JsonPartBegin(doc, true, "Utilities", "/srv/files/util/", "http://bbs.example.org/files/util/");
  JsonFile present;
  present.name = "ARCHIVE.TXT";
  present.diskName = "archive.txt";
  present.size = 96;
  present.time = "2026-10-26T12:00:00+01:00";
  present.downloads = 12;
  present.description = {"How to pack and unpack", "the archives of this board"};
  present.url = "http://bbs.example.org/files/util/archive.txt";
  JsonPartFile(doc, true, present);
  // Disk name, size and time are filled in on purpose: for an offline file the writer has to put
  // null, 0 and null in their place.
  JsonFile gone;
  gone.name = "GONE.ZIP";
  gone.diskName = "ignored";
  gone.size = 5;
  gone.time = "ignored";
  gone.offline = true;
  JsonPartFile(doc, false, gone);
  JsonPartEnd(doc);
  JsonPartBegin(doc, false, "Sub", "/srv/files/util/sub/", "");
  JsonPartEnd(doc);
  JsonAreaEnd(doc, {2, 96, 0, 0});
  doc += JsonTail({2, 96, 0, 0});
  ASSERT_EQ(Check(doc, "jq -e ."), 0) << doc;
  EXPECT_EQ(Check(doc,
                  "jq -e '.areas[0].parts[0].files[1] | .offline and .size == 0 and "
                  ".time == null and .diskName == null and .downloads == null'"),
            0);
  EXPECT_EQ(Check(doc,
                  "jq -e '.areas[0].parts[1].url == null and .files == 2 and "
                  ".areas[0].name == \"Utilities \\\"Ü\\\"\"'"),
            0);
}

TEST(AtomFeed, KeepsTheNewestEntriesNewestFirst) {
  FeedCollector feed;
  feed.limit = 3;
  // With limit 3 the kept times go 5; 9 5; 9 5 1; 9 9 5; 9 9 7, and the last 2 finds no place.
  const int times[] = {5, 9, 1, 9, 7, 2};
  for (int i = 0; i < 6; ++i) {
    FeedEntry e;
    e.title = "F" + std::to_string(i) + ".ZIP";
    e.order = times[i];
    e.updated = "2026-12-2" + std::to_string(times[i]) + "T00:00:00Z";
    e.id = FeedEntryId("http://bbs/feed.xml", "files/f" + std::to_string(i), e.updated);
    OfferFeedEntry(feed, e);
  }
  ASSERT_EQ(feed.entries.size(), 3u);
  EXPECT_EQ(feed.entries[0].title, "F1.ZIP");  // the first of the two equal times
  EXPECT_EQ(feed.entries[1].title, "F3.ZIP");
  EXPECT_EQ(feed.entries[2].title, "F4.ZIP");
  EXPECT_EQ(feed.entries[0].id, "http://bbs/feed.xml#files/f1@20261229000000");
}

TEST(AtomFeed, DocumentIsWellFormed) {
  FeedCollector feed;
  FeedEntry e;
  e.title = "R&D <1>.ZIP";
  e.area = "Tools & \"more\"";
  e.link = "http://bbs/files/r%26d.zip";
  e.updated = "2026-12-25T14:03:24+01:00";
  e.content = "line one\nline \x01two ╔═╗";
  e.id = "http://bbs/feed.xml#files/r%26d.zip@20261225140324";
  OfferFeedEntry(feed, e);
  const std::string doc =
      AtomFeed(feed, "http://bbs/feed.xml", "My BBS", "2026-12-25T15:00:00+01:00", "TYD 2.3");
  EXPECT_EQ(Check(doc, "xmllint --noout"), 0) << doc;
  // Only the feed's own time stands right before the author, so this proves it is the entry's
  // 14:03:24 and not the build time 15:00:00.
  EXPECT_NE(doc.find("<updated>2026-12-25T14:03:24+01:00</updated>\n  <author>"),
            std::string::npos);
}

}  // namespace
}  // namespace tyd::lists
