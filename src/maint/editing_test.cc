/*
 * Checks the list editing commands by their effect on disk: a test writes a list byte for byte,
 * runs one command on it and compares the returned count and the whole new content. Many lists go
 * in with bare LF or without a last line end, and a rewritten list comes out with CR LF, so the
 * line ends also tell whether the list was replaced. The sort is held against two references, a
 * slow sort by adjacent swaps on small random lists and a stable library sort on a large one. The
 * fixture gives each test a fresh directory and default settings.
 */
#include "maint/editing.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/file.h"
#include "platform/path.h"

namespace tyd::maint {
namespace {

// The commands take their prefix from config_.addLongDesc, which no test sets. A line built with
// this one begins with a blank in any case, so it is no file line and goes with the entry above
// it.
const std::string kPrefix(32, ' ');

class EditingTest : public ::testing::Test {
 protected:
  // If the directory cannot be made, the fatal assertion ends the set-up and the test body is not
  // run.
  void SetUp() override {
    char tmpl[] = "/tmp/tyd-editing-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    list_ = dir_ + "/FILES.BBS";
    // The files of each test are made behind the platform layer's back, in a
    // directory that may reuse the inode of an earlier test's directory.
    platform::DropAllDirectoryIndexes();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A missing file reads as an empty string, so whether a list exists has to be asked separately.
  std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Only the list and the named area files remain: no work file is left.
  std::vector<std::string> DirNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    // directory_iterator promises no order; sorting makes the names comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  std::string list_;
  config::Config config_;
  platform::File log_;  // the run log: no test here is refused by the guard
};

TEST_F(EditingTest, DeleteOfflineDropsWholeEntriesOfMissingFiles) {
  Put(dir_ + "/FOO.ZIP", "x");
  Put(dir_ + "/.HIDDEN", "x");
  std::filesystem::create_directory(dir_ + "/SUBDIR");
  // The entry of GONE.ZIP takes its continuation and its indented line along, but the empty line
  // ends it and stays. "Heading line" is a file line to the command, which looks for a file named
  // "Heading" and drops it.
  Put(list_,
      " Header\r\n"
      "FOO.ZIP      Present\r\n" +
          kPrefix +
          "cont\r\n"
          "GONE.ZIP     Missing\r\n" +
          kPrefix +
          "cont of gone\r\n"
          " indented of gone\r\n"
          "\r\n"
          ".HIDDEN      hidden\r\n"
          "Heading line\r\n"
          "SUBDIR       a directory\r\n"
          "foo.zip      other case\n"
          "LAST.ZIP     x");
  // Dropped are GONE.ZIP, .HIDDEN, Heading, SUBDIR and LAST.ZIP, since a hidden file and a
  // directory do not count as the file. That is 5 of 7 entries, a share the default settings have
  // to let through the offline guard.
  EXPECT_EQ(DeleteOfflineEntries(config_, log_, dir_, list_), 5);
  // Names are looked up without regard to case, as the board's system does.
  EXPECT_EQ(Get(list_), " Header\r\nFOO.ZIP      Present\r\n" + kPrefix +
                            "cont\r\n\r\nfoo.zip      other case\r\n");
  EXPECT_EQ(DirNames(), std::vector<std::string>({".HIDDEN", "FILES.BBS", "FOO.ZIP", "SUBDIR"}));
}

TEST_F(EditingTest, DeleteOfflineKeepsAListWhoseFilesAllExist) {
  Put(dir_ + "/A.ZIP", "x");
  Put(list_, "A.ZIP a\nA.ZIP again\n");
  // The directory ends with a separator here, so WithSeparator adds none.
  EXPECT_EQ(DeleteOfflineEntries(config_, log_, dir_ + "/", list_), 0);
  // A count of 0 does not mean untouched bytes: copied lines are written with CR LF.
  EXPECT_EQ(Get(list_), "A.ZIP a\r\nA.ZIP again\r\n");
}

TEST_F(EditingTest, AddCountersRebuildsLinesWithoutAField) {
  config_.dlCounter = "[00]";
  Put(list_,
      "FOO.ZIP Text\r\n"
      "BAR.ZIP      [05] Text\r\n"
      "BAZ.ZIP\r\n" +
          kPrefix +
          "[4] cont\r\n"
          " header\r\n"
          "LONGFILENAME.TXT   Desc  \r\n"
          "QUX.ZIP    [7] loose field\r\n");
  // FOO.ZIP, BAZ.ZIP and LONGFILENAME.TXT are rebuilt. BAR.ZIP and QUX.ZIP have a field already,
  // "[7]" passing the loose test although the template has two digits, and are copied with their
  // old spacing.
  EXPECT_EQ(AddOrDeleteCounters(config_, dir_, list_, true), 3);
  // A rebuilt name is padded to 13 columns; the 16 characters of LONGFILENAME.TXT get a single
  // blank instead. BAZ.ZIP ends in a blank because one follows the template even when there is no
  // description.
  EXPECT_EQ(Get(list_),
            "FOO.ZIP      [00] Text\r\n"
            "BAR.ZIP      [05] Text\r\n"
            "BAZ.ZIP      [00] \r\n" +
                kPrefix +
                "[4] cont\r\n"
                " header\r\n"
                "LONGFILENAME.TXT [00] Desc\r\n"
                "QUX.ZIP    [7] loose field\r\n");
}

TEST_F(EditingTest, DeleteCountersKeepsTheTextAfterTheField) {
  config_.dlCounter = "[00]";
  Put(list_,
      "FOO.ZIP      [05] Text\r\n"
      "BAR.ZIP      [no close\r\n"
      "BAZ.ZIP  [5]x\r\n"
      "QUX.ZIP\r\n" +
          kPrefix + "[05] cont\r\n");
  EXPECT_EQ(AddOrDeleteCounters(config_, dir_, list_, false), 2);
  // The rest after the bracket is kept as it stands: " Text" keeps its blank, giving seven after
  // FOO.ZIP, while "x" follows the padding directly. A bracket that is never closed is no field,
  // and a continuation line is not searched for one.
  EXPECT_EQ(Get(list_),
            "FOO.ZIP       Text\r\n"
            "BAR.ZIP      [no close\r\n"
            "BAZ.ZIP      x\r\n"
            "QUX.ZIP\r\n" +
                kPrefix + "[05] cont\r\n");
}

TEST_F(EditingTest, DeleteCountersWithoutTemplateChangesNothing) {
  Put(list_, "FOO.ZIP      [05] Text\n");
  // dlCounter is empty by default, and without a template the command copies each line, even one
  // that holds a field.
  EXPECT_EQ(AddOrDeleteCounters(config_, dir_, list_, false), 0);
  EXPECT_EQ(Get(list_), "FOO.ZIP      [05] Text\r\n");
}

TEST_F(EditingTest, SortMovesEntriesWholeAndKeepsTheTopLines) {
  Put(list_,
      " Top header\r\n"
      "\r\n"
      "B.ZIP b\r\n" +
          kPrefix +
          "b cont\r\n"
          "\r\n"
          "a.zip first a\r\n"
          " a indented\r\n"
          "A.ZIP second A\r\n"
          "c.zip");
  EXPECT_EQ(SortFilesBbs(config_, dir_, list_), 0);
  // An entry runs to the next file line, so the empty line below B.ZIP moves with it, unlike in
  // the deletions, where an empty line ends the entry. The two a.zip entries have equal keys and
  // keep their order.
  EXPECT_EQ(Get(list_),
            " Top header\r\n"
            "\r\n"
            "a.zip first a\r\n"
            " a indented\r\n"
            "A.ZIP second A\r\n"
            "B.ZIP b\r\n" +
                kPrefix +
                "b cont\r\n"
                "\r\n"
                "c.zip\r\n");
  EXPECT_EQ(DirNames(), std::vector<std::string>({"FILES.BBS"}));
}

TEST_F(EditingTest, SortComparesUpperCasedBytes) {
  Put(list_, "~X\r\n_Y\r\nab.zip 1\r\n\x80Z\r\nZed\r\nAB.ZIP 2\r\nAB\r\n");
  SortFilesBbs(config_, dir_, list_);
  // Upper-casing puts Zed (5A) before _Y (5F); in lower case z (7A) would come after it. The byte
  // 80 counts as 128 and sorts last, and AB comes before the longer AB.ZIP.
  EXPECT_EQ(Get(list_), "AB\r\nab.zip 1\r\nAB.ZIP 2\r\nZed\r\n_Y\r\n~X\r\n\x80Z\r\n");
}

// The order the list must come out in: the passes of adjacent swaps over the
// file lines' names that the sort is defined by, entries moving whole.
std::string BubbleSorted(const std::vector<std::string>& lines) {
  auto isFile = [](const std::string& l) {
    return !l.empty() && l[0] != ' ' && l.compare(0, kPrefix.size(), kPrefix) != 0;
  };
  auto key = [](const std::string& l) {
    std::string k = l.substr(0, l.find(' '));
    for (char& c : k) c = (c >= 'a' && c <= 'z') ? c - 32 : c;
    return k;
  };
  std::string head;
  std::vector<std::pair<std::string, std::string>> entries;  // key, text
  for (const std::string& l : lines) {
    // The entry starts with empty text; the statement below then adds this line to it as well as
    // the lines that follow. Lines before the first entry go to head.
    if (isFile(l)) entries.push_back({key(l), ""});
    (entries.empty() ? head : entries.back().second) += l + "\r\n";
  }
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
      // Only a strictly greater key is swapped, so equal names keep their order; swapping equal
      // ones as well would never let the loop end.
      if (entries[i].first > entries[i + 1].first) {
        std::swap(entries[i], entries[i + 1]);
        swapped = true;
      }
    }
  }
  for (const auto& e : entries) head += e.second;
  return head;
}

TEST_F(EditingTest, SortGivesTheOrderOfAdjacentSwaps) {
  // The fixed seed gives the same lists on every run.
  std::mt19937 rng(7);
  // Pairs that differ only in case make equal keys, which tests the order of ties.
  const std::vector<std::string> names = {"a", "A", "b.zip", "B.ZIP", "b", "_", "a.b", "A.B.C"};
  for (int round = 0; round < 100; ++round) {
    std::vector<std::string> lines;
    int n = rng() % 30;
    for (int i = 0; i < n; ++i) {
      // Two of the five values lead to a file line, the rest to lines that must travel with an
      // entry or stay on top.
      switch (rng() % 5) {
        case 0:
          lines.push_back("");
          break;
        case 1:
          lines.push_back(" header " + std::to_string(i));
          break;
        case 2:
          lines.push_back(kPrefix + "cont " + std::to_string(i));
          break;
        default:
          // The number i tells entries of the same name apart, so a wrong order among them is
          // seen.
          lines.push_back(names[rng() % names.size()] + " entry " + std::to_string(i));
      }
    }
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\n";
    Put(list_, bytes);
    SortFilesBbs(config_, dir_, list_);
    ASSERT_EQ(Get(list_), BubbleSorted(lines)) << bytes;
  }
}

TEST_F(EditingTest, SortHasNoLimitOnTheNumberOfLines) {
  // 40,000 entries of two lines each: past every 16-bit line counter.
  std::mt19937 rng(5);
  std::vector<std::pair<std::string, std::string>> entries;  // key, text
  std::string bytes = " top\r\n";
  // With only 5000 numbers for 40,000 entries, a key occurs about eight times on average.
  for (int i = 0; i < 40000; ++i) {
    std::string name = "N" + std::to_string(rng() % 5000) + (rng() % 2 ? ".zip" : ".ZIP");
    std::string text = name + " entry " + std::to_string(i) + "\r\n" + kPrefix + "more\r\n";
    std::string key = name;
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? c - 32 : c;
    entries.push_back({key, text});
    bytes += text;
  }
  Put(list_, bytes);
  SortFilesBbs(config_, dir_, list_);
  // The library sort is the reference here because adjacent swaps take quadratic time.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string want = " top\r\n";
  for (const auto& e : entries) want += e.second;
  // Compared as a bool so that a failure does not print two texts of more than a megabyte each.
  EXPECT_TRUE(Get(list_) == want);
}

TEST_F(EditingTest, DeleteByMaskMatchesWithoutRegardToCase) {
  Put(list_,
      " Header\r\n"
      "foo.zip lower\r\n" +
          kPrefix +
          "cont\r\n"
          "FOO.ARJ keep\r\n"
          "\r\n"
          "FOO.ZIP upper\r\n"
          " indented\r\n");
  EXPECT_EQ(DeleteEntriesByMask(config_, dir_, list_, "*.ZIP"), 2);
  EXPECT_EQ(Get(list_), " Header\r\nFOO.ARJ keep\r\n\r\n");
  // FOO.ARJ is the only entry left and goes too: deletion by mask passes no guard, so a list may
  // lose its last entry.
  EXPECT_EQ(DeleteEntriesByMask(config_, dir_, list_, "*"), 1);
  EXPECT_EQ(Get(list_), " Header\r\n\r\n");
}

TEST_F(EditingTest, DeleteBlankLinesKeepsTabs) {
  Put(list_, "A\r\n\r\n   \r\n\t\r\n B\r\n\n");
  DeleteBlankLines(config_, list_);
  // A line holding only blanks counts as empty, one holding a tab does not, and the blank before B
  // is kept.
  EXPECT_EQ(Get(list_), "A\r\n\t\r\n B\r\n");
}

TEST_F(EditingTest, FailuresLeaveTheListAlone) {
  // A list that does not exist is not created.
  EXPECT_EQ(DeleteOfflineEntries(config_, log_, dir_, list_), 0);
  EXPECT_FALSE(std::filesystem::exists(list_));
  // The work file cannot be created (a directory stands in its place).
  Put(list_, "GONE.ZIP x\n");
  // Both deletions would otherwise drop GONE.ZIP, so their 0 comes from the work file that cannot
  // be opened.
  std::filesystem::create_directory(dir_ + "/FILES.$$$");
  EXPECT_EQ(DeleteOfflineEntries(config_, log_, dir_, list_), 0);
  EXPECT_EQ(DeleteEntriesByMask(config_, dir_, list_, "*"), 0);
  SortFilesBbs(config_, dir_, list_);
  // The bare LF shows that the list was not even rewritten with the same lines.
  EXPECT_EQ(Get(list_), "GONE.ZIP x\n");
}

TEST_F(EditingTest, AListNamedLikeTheWorkFileIsRewritten) {
  // The name differs from that of the work file, FILES.$$$, only in case; the sort must still give
  // the sorted list under its own name and leave no second file.
  std::string list = dir_ + "/files.$$$";
  Put(list, "B\nA\n");
  SortFilesBbs(config_, dir_, list);
  EXPECT_EQ(Get(list), "A\r\nB\r\n");
  EXPECT_EQ(DirNames(), std::vector<std::string>({"files.$$$"}));
}

}  // namespace
}  // namespace tyd::maint
