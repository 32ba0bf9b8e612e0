/*
 * Runs the duplicate finder on real files: a test writes lists and files into its own temporary
 * directory, calls the functions of dupes.h and compares entries or report text. Loading has a
 * fixed order, LoadDupeCandidates for the parts and then FinishDupeLoading, since a part may stay
 * pending until that call. The sort is tested on entries made by hand. The description lookup goes
 * through one table of cases twice, by list file and by a line by line DescriptionScan, and both
 * have to agree.
 */
#include "maint/dupes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/config.h"
#include "filesbbs/text.h"
#include "maint/dupe_descriptions.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tyd::maint {
namespace {

const std::string kPrefix(32, ' ');

class DupesTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the X's, so tmpl has to be a writable array.
  void SetUp() override {
    char tmpl[] = "/tmp/tyd-dupes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // An index kept from an earlier test's directory could otherwise answer for files that Put
    // makes without the platform layer.
    platform::DropAllDirectoryIndexes();
    config_.dupeFile = dir_ + "/dupes.lst";
    config_.dupeTemplate = dir_ + "/TYD.DUP";
  }
  void TearDown() override {
    platform::Close(areaList_);
    std::filesystem::remove_all(dir_);
  }
  // The stream is a temporary that closes at the end of the statement, so the bytes are written
  // out before the next call reads them.
  void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  config::Config config_;
  platform::File areaList_;  // the area list the report names the areas from
};

// Only file lines whose file is on disk as a normal file are loaded (in
// any case of the name), in list order and in the order of the parts, also
// when the parts are loaded in several batches.
TEST_F(DupesTest, LoadTakesFileLinesOfFilesOnDiskInUpperCase) {
  Put(dir_ + "/a/foo.zip", "x");
  Put(dir_ + "/a/BAR.ZIP", "x");
  Put(dir_ + "/a/.HIDDEN", "x");
  // Two of these lines load. The continuation, the line with a leading blank and the empty line
  // are no file lines, GONE.ZIP is not on disk, and .HIDDEN is there but does not count as a
  // normal file.
  Put(dir_ + "/a/FILES.BBS",
      "FOO.ZIP Foo\r\n" + kPrefix + "BAR.ZIP continuation\r\n" +
          " BAR.ZIP header\r\n\r\nGONE.ZIP gone\r\n.HIDDEN hidden\r\nBAR.ZIP\r\n" + kPrefix +
          "Bar on the next line\r\n");
  DupeList list;
  LoadDupeCandidates(config_, list, dir_ + "/a/", dir_ + "/a/FILES.BBS", 3, 2);
  // This list does not exist: the part adds no entry and must not stop the parts after it.
  LoadDupeCandidates(config_, list, dir_ + "/b/", dir_ + "/b/FILES.BBS", 4, 0);
  for (int k = 0; k < 150; ++k) {
    const std::string d = dir_ + "/p" + std::to_string(k) + "/";
    Put(d + "F.ZIP", "x");
    Put(d + "FILES.BBS", "F.ZIP part " + std::to_string(k) + "\r\n");
    LoadDupeCandidates(config_, list, d, d + "FILES.BBS", 10 + k, 0);
  }
  // Two entries from the first part, none from the second and one from each of the 150 others.
  EXPECT_EQ(FinishDupeLoading(list), 152);
  ASSERT_EQ(list.entries.size(), 152u);
  EXPECT_EQ(list.entries[0].name, "FOO.ZIP");
  EXPECT_EQ(list.entries[0].description, "Foo");
  EXPECT_EQ(list.entries[0].facts.size, 1u);
  EXPECT_EQ(list.entries[1].name, "BAR.ZIP");
  // The file line holds the name alone, so the description comes from the continuation line below
  // it.
  EXPECT_EQ(list.entries[1].description, "Bar on the next line");
  EXPECT_EQ(list.entries[1].areaIndex, 3);
  EXPECT_EQ(list.entries[1].subIndex, 2);
  for (int k = 0; k < 150; ++k) {
    // The area number and the description both carry k, so a part appended out of call order shows
    // up here.
    EXPECT_EQ(list.entries[2 + k].areaIndex, 10 + k);
    EXPECT_EQ(list.entries[2 + k].description, "part " + std::to_string(k));
  }
  EXPECT_EQ(list.queue, nullptr);
}

TEST_F(DupesTest, SortPutsEqualNamesInReverseLoadingOrder) {
  DupeList list;
  auto candidate = [](const char* name, int area, int sub) {
    DupeCandidate e;
    e.name = name;
    e.areaIndex = area;
    e.subIndex = sub;
    return e;
  };
  list.entries = {candidate("FOO.ZIP", 1, 0), candidate("\xE0.ZIP", 1, 1),
                  candidate("BAR.ZIP", 2, 0), candidate("FOO.ZIP", 3, 0),
                  candidate("FOO.ZI", 4, 0)};
  SortDupeCandidates(list);
  std::string order;
  for (const DupeCandidate& e : list.entries)
    order += e.name + "/" + std::to_string(e.areaIndex) + " ";
  // FOO.ZIP of area 3 was loaded after that of area 1 and so comes first. The byte E0 sorts last
  // as 224; as a signed value it would be -32 and sort first.
  EXPECT_EQ(order, "BAR.ZIP/2 FOO.ZI/4 FOO.ZIP/3 FOO.ZIP/1 \xE0.ZIP/1 ");
}

TEST_F(DupesTest, LookupDescriptionFindsTheFirstDescription) {
  const std::string list = dir_ + "/FILES.BBS";
  Put(list, kPrefix +
                "FOO.ZIP not this: a continuation line\r\n"
                "    FOO.ZIP not this: four blanks\r\n"
                "foo.zip\r\n"
                "FOO.ZIP    \r\n"
                "FOO.ZIP   second entry  \r\n"
                "BAR.ZIP\r\n" +
                kPrefix +
                "  Bar from the continuation  \r\n"
                "BAZ.ZIP\r\n"
                " Baz from a line with one blank\r\n"
                "QUX.ZIP\r\n"
                "QUX.ZIP skipped: read as the line after the empty one\r\n"
                "ZAP.ZIP\r\n"
                "ZIP.ZIP from its own line\r\n");
  struct Case {
    const char* name;
    const char* expected;
  };
  // FOO.ZIP passes over two entries without text before the third gives one. QUX.ZIP stays empty
  // because the line after its empty entry is used up as a possible continuation, although it
  // names QUX.ZIP again.
  const Case cases[] = {
      {"FOO.ZIP", "second entry"},
      {"bar.zip", "Bar from the continuation"},
      {"BAZ.ZIP", "Baz from a line with one blank"},
      {"QUX.ZIP", ""},
      {"ZAP.ZIP", ""},
      {"ZIP.ZIP", "from its own line"},
      {"NONE.ZIP", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookupDescription(kPrefix, c.name, list), c.expected) << c.name;
  }
  // A scan for some names only finds what the scan for all of them finds.
  std::ifstream in(list, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Case& c : cases) {
    DescriptionScan scan;
    scan.prefix = kPrefix;
    scan.onlyListed = true;
    const std::string upper = filesbbs::UpperAscii(c.name);
    // With onlyListed set, the name has to be entered before the first line is scanned; the size
    // check below shows that no other name was added.
    scan.names.try_emplace(upper);
    // The step of two skips CR LF, so each line of the text, the last included, has to end with
    // that pair.
    for (std::size_t pos = 0, end; pos < text.size(); pos = end + 2) {
      end = text.find("\r\n", pos);
      ScanDescriptionLine(scan, std::string_view(text).substr(pos, end - pos));
    }
    EXPECT_EQ(DescriptionOf(scan, upper), c.expected) << c.name;
    EXPECT_EQ(scan.names.size(), 1u);
  }
  EXPECT_EQ(LookupDescription(kPrefix, "FOO.ZIP", dir_ + "/MISSING.BBS"), "");
}

// Each file is looked up once, while loading: a file removed and an area
// block gone before the report keep the size, date and description found
// then; only the area fields of the lost block are empty.
TEST_F(DupesTest, ReportShowsWhatLoadingFound) {
  Put(dir_ + "/a/X1.ZIP", "123");
  Put(dir_ + "/a/FILES.BBS", "X1.ZIP one\r\n");
  Put(dir_ + "/b/X2.ZIP", "4567");
  Put(dir_ + "/b/FILES.BBS", "X2.ZIP two\r\n");
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0: this is noon on 5 June 1998, shown day first as
  // 05-06-98.
  tm.tm_year = 98;
  tm.tm_mon = 5;
  tm.tm_mday = 5;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  const utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  utime((dir_ + "/a/X1.ZIP").c_str(), &times);
  utime((dir_ + "/b/X2.ZIP").c_str(), &times);
  Put(dir_ + "/TYD.DIR",
      "NAME A\r\nPATH " + dir_ + "/a/\r\n\r\nNAME B\r\nPATH " + dir_ + "/b/\r\n");
  // A field is as wide as its tilde, letter and # signs together: ~S### is five columns, and the
  // two columns of ~P cut the path to "/t".
  Put(config_.dupeTemplate,
      "%FILESTART\r\n~N ~F##### ~S### ~D###### [~A] [~P] [~O]\r\n%FILEEND\r\n");
  DupeList list;
  LoadDupeCandidates(config_, list, dir_ + "/a/", dir_ + "/a/FILES.BBS", 1, 0);
  LoadDupeCandidates(config_, list, dir_ + "/b/", dir_ + "/b/FILES.BBS", 2, 0);
  ASSERT_EQ(FinishDupeLoading(list), 2);
  std::filesystem::remove(dir_ + "/a/X1.ZIP");
  // Area 2 has no block any more when the report reads the list, which leaves ~A and ~P of X2.ZIP
  // blank.
  Put(dir_ + "/TYD.DIR", "NAME A\r\nPATH " + dir_ + "/a/\r\n");
  ASSERT_EQ(platform::OpenRead(dir_ + "/TYD.DIR", areaList_), 0);
  platform::File log;
  // X1.ZIP and X2.ZIP form one group; its first file is not counted, hence 1.
  EXPECT_EQ(WriteDupeReport(config_, areaList_, log, dir_ + "/", list, 2, DupeRule::kLookAlike), 1);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(Get(config_.dupeFile),
            "1  X1.ZIP      3 05-06-98 [A ] [/t] [on]\r\n"
            "   X2.ZIP      4 05-06-98 [  ] [  ] [tw]\r\n"
            "\r\n");
}

}  // namespace
}  // namespace tyd::maint
