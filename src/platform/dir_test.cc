/*
 * Checks the directory search, the single-name lookups and the packed file times against a real
 * directory tree. The DirTest fixture builds that tree before each of its tests: plain, hidden and
 * read-only files, directories, a FIFO and links. Table-driven tests then query it with DOS-style
 * masks and spellings and compare names, attributes and sizes with exact expected values. The
 * PackedTime tests need no files. Tests that set TZ change the whole process, so they clear it
 * again at their end.
 */
#include "platform/dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/system.h"
#include "platform/test_dir.h"

namespace tyd::platform {
namespace {

// Ends every name with "|", so one string comparison checks names, order and count together; no
// entries give "".
std::string Names(const std::vector<DirEntry>& entries) {
  std::string s;
  for (const DirEntry& e : entries) s += e.name + "|";
  return s;
}

class DirTest : public ::testing::Test {
 protected:
  // A change to this tree alters the expected lists in several tests below, because they spell out
  // every visible entry.
  void SetUp() override {
    PutFile(dir / "b.txt", "bb");
    PutFile(dir / "A.TXT", "a");
    PutFile(dir / "FILES", "f");
    PutFile(dir / ".hidden", "h");
    PutFile(dir / "ro.zip", "r");
    // Without write permission the file gets the read-only bit, which shows up as 33 (32 + 1) in
    // the attribute test.
    chmod((dir / "ro.zip").c_str(), 0444);
    std::filesystem::create_directory(dir / "Sub");
    std::filesystem::create_directory(dir / ".git");
    mkfifo((dir / "pipe.txt").c_str(), 0644);
    // The link target does not exist, so this name must be missing from every listing although it
    // matches *.txt.
    symlink("nowhere", (dir / "dead.txt").c_str());
    symlink("b.txt", (dir / "link.txt").c_str());
    symlink("Sub", (dir / "linkdir").c_str());
  }
  // Passes the directory with a trailing backslash, while EntriesCarryAttributesAndSizes passes it
  // without one, so both forms are covered. A mask that matches nothing must still give kOk.
  std::string Find(const std::string& mask, std::uint8_t attr) {
    std::vector<DirEntry> out;
    EXPECT_EQ(FindEntries(dir.path + "\\", mask, attr, out), kOk) << mask;
    return Names(out);
  }
  TestDir dir;
};

TEST_F(DirTest, SearchFiltersByMaskAndAttributes) {
  // Attribute bits add kinds of entries to the plain files rather than select only those kinds:
  // kAttrDirectory lists Sub and linkdir beside the files. The order is by byte value, so "."
  // comes before capitals and capitals before small letters. The FIFO and the dead link appear in
  // no row, and "*.*" also matches FILES, which has no dot.
  struct Case {
    std::string mask;
    std::uint8_t attr;
    std::string expected;
  } cases[] = {
      {"*.*", 0, "A.TXT|FILES|b.txt|link.txt|ro.zip|"},
      {"*", 0, "A.TXT|FILES|b.txt|link.txt|ro.zip|"},
      {"*.txt", 0, "A.TXT|b.txt|link.txt|"},
      {"?.TXT", 0, "A.TXT|b.txt|"},
      {"FILES.*", 0, "FILES|"},
      {"*.*", kAttrHidden, ".hidden|A.TXT|FILES|b.txt|link.txt|ro.zip|"},
      {"*.*", kAttrDirectory, "A.TXT|FILES|Sub|b.txt|link.txt|linkdir|ro.zip|"},
      {"*.*", kAttrDirectory | kAttrHidden,
       ".git|.hidden|A.TXT|FILES|Sub|b.txt|link.txt|linkdir|ro.zip|"},
      {"*.ARJ", 0xFF, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.mask, c.attr), c.expected) << c.mask;
}

TEST_F(DirTest, EntriesCarryAttributesAndSizes) {
  std::vector<DirEntry> out;
  ASSERT_EQ(FindEntries(dir.path, "*.*", kAttrDirectory | kAttrHidden, out), kOk);
  std::string got;
  for (const DirEntry& e : out)
    got += e.name + ":" + std::to_string(e.attr) + ":" + std::to_string(e.size) + " ";
  // Each item is name:attributes:size. For .git, 18 is directory 16 + hidden 2; for .hidden, 34 is
  // 32 + 2. link.txt reports the 2 bytes of b.txt, not the length of the link, and directories
  // report 0.
  EXPECT_EQ(got,
            ".git:18:0 .hidden:34:1 A.TXT:32:1 FILES:32:1 Sub:16:0 b.txt:32:2 link.txt:32:2 "
            "linkdir:16:0 ro.zip:33:1 ");
  std::vector<DirEntry> none;
  EXPECT_EQ(FindEntries(dir / "NoSuchDir", "*.*", 0, none), kPathNotFound);
  // A file used as the directory gives the same code as a missing directory.
  EXPECT_EQ(FindEntries(dir / "b.txt", "*.*", 0, none), kPathNotFound);
}

// The size lies above 4294967296, so a value cut to 32 bits would come out as 705032704 and fail.
TEST_F(DirTest, SizesAreFullSixtyFourBit) {
  File f;
  ASSERT_EQ(Create(dir / "big.iso", f), kOk);
  ASSERT_EQ(ftruncate(f.fd, 5000000000LL), 0);  // sparse: no disk space needed
  ASSERT_EQ(Close(f), kOk);
  DirEntry e;
  ASSERT_TRUE(FindNormalFile(dir / "BIG.ISO", &e));
  EXPECT_EQ(e.size, 5000000000ULL);
  std::int64_t size;
  ASSERT_EQ(OpenRead(dir / "big.iso", f), kOk);
  ASSERT_EQ(Size(f, &size), kOk);
  EXPECT_EQ(size, 5000000000LL);
  Close(f);
}

TEST_F(DirTest, NormalFileLookup) {
  DirEntry e;
  ASSERT_TRUE(FindNormalFile(dir / "B.TXT", &e));
  EXPECT_EQ(e.name, "b.txt");
  EXPECT_EQ(e.size, 2u);
  EXPECT_TRUE(FindNormalFile(dir / "LINK.TXT", &e));
  EXPECT_TRUE(FindNormalFile(dir / "ro.zip", nullptr));
  // One name per reason for refusal: hidden, directory, FIFO, dead link, missing, null device.
  for (const char* n : {".hidden", "Sub", "pipe.txt", "dead.txt", "missing", "NUL"}) {
    EXPECT_FALSE(FindNormalFile(dir / n, &e)) << n;
  }
  // FileExists accepts the hidden file that FindNormalFile refuses above.
  EXPECT_TRUE(FileExists(dir / ".HIDDEN"));
  EXPECT_FALSE(FileExists(dir / "sub"));
  EXPECT_FALSE(FileExists(dir / "pipe.txt"));
  EXPECT_TRUE(DirectoryExists(dir / "SUB"));
  EXPECT_TRUE(DirectoryExists(dir / "sub\\"));
  EXPECT_FALSE(DirectoryExists(dir / "b.txt"));
  EXPECT_FALSE(DirectoryExists(dir / "pipe.txt"));
}

// The lookup takes the stat data from whichever way the resolver found the
// name: the exact spelling, another case in the last or in a directory
// component; names it found missing stay missing.
TEST_F(DirTest, NormalFileLookupInEverySpelling) {
  PutFile(dir / "Sub/Deep.Zip", "12345");
  PutFile(dir / "Sub/.dot", "x");
  // The leaf is the spelling on disk, whatever case or separator the query used. The last row uses
  // a file as a directory component and must simply be not found.
  struct Case {
    std::string name;
    bool found;
    std::string leaf;
    std::uint64_t size;
  } cases[] = {
      {"Sub/Deep.Zip", true, "Deep.Zip", 5},
      {"SUB\\DEEP.ZIP", true, "Deep.Zip", 5},
      {"Sub\\deep.zip", true, "Deep.Zip", 5},
      {"sub/Deep.Zip", true, "Deep.Zip", 5},
      {"SUB\\GONE.ZIP", false, "", 0},
      {"Sub/Gone.Zip", false, "", 0},
      {"SUB\\.DOT", false, "", 0},
      {"NoDir\\Deep.Zip", false, "", 0},
      {"b.txt\\Deep.Zip", false, "", 0},
  };
  for (int round = 0; round < 2; ++round) {  // the second with the indexes read
    for (const Case& c : cases) {
      DirEntry e;
      ASSERT_EQ(FindNormalFile(dir / c.name, &e), c.found) << c.name;
      if (!c.found) continue;
      EXPECT_EQ(e.name, c.leaf) << c.name;
      EXPECT_EQ(e.size, c.size) << c.name;
      EXPECT_EQ(e.attr, kAttrArchive) << c.name;
    }
  }
  // A file that another program puts there after the index was read is
  // found in its exact spelling.
  PutFile(dir / "Sub/Later.Zip", "1");
  EXPECT_TRUE(FindNormalFile(dir / "Sub/Later.Zip", nullptr));
}

TEST_F(DirTest, ModificationTimeIsPackedInLocalTime) {
  // Local time depends on TZ, so the packed constants hold only with the zone fixed.
  setenv("TZ", "UTC", 1);
  tzset();
  // The high half is (year - 1980) << 9 | month << 5 | day, the low half hour << 11 | minute << 5
  // | second / 2. For 2021-03-04 that is 0x5200 + 0x60 + 4 = 0x5264, and for 05:06:08 it is 0x2800
  // + 0xC0 + 4 = 0x28C4.
  struct Case {
    time_t mtime;
    std::uint32_t packed;
  } cases[] = {
      {1614834368, 0x526428C4},  // 2021-03-04 05:06:08
      {1614834369, 0x526428C4},  // odd seconds round down
      {0, 0x00210000},           // 1970 becomes 1980-01-01 00:00:00
      {315532800, 0x00210000},   // 1980-01-01 00:00:00
  };
  for (const Case& c : cases) {
    struct timeval tv[2] = {{c.mtime, 0}, {c.mtime, 0}};
    ASSERT_EQ(utimes((dir / "b.txt").c_str(), tv), 0);
    DirEntry e;
    ASSERT_TRUE(FindNormalFile(dir / "b.txt", &e));
    EXPECT_EQ(e.packedTime, c.packed) << c.mtime;
  }
  unsetenv("TZ");
  tzset();
}

// Times of one day are packed from the day worked out once; the days of a
// change to or from summer time, and a change of time zone, give what a
// conversion of each time gives.
TEST(PackedTime, DaysOfAClockChangeAndANewTimeZone) {
  // Converts every time from scratch, which makes it independent of any day PackedMtime remembers.
  auto reference = [](time_t t) {
    struct tm tm;
    localtime_r(&t, &tm);
    return PackDateTime(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
  };
  time_t last = 1635552000;
  for (const char* zone : {"Europe/Berlin", "America/St_Johns", "UTC", "Europe/Berlin"}) {
    setenv("TZ", zone, 1);
    // localtime_r need not reread TZ by itself, so the new zone is applied here.
    tzset();
    // The time packed last, now in the new zone.
    ASSERT_EQ(PackedMtime(last), reference(last)) << zone;
    // 2021-03-27 to 2021-03-30 and 2021-10-30 to 2021-11-02, every 7 minutes.
    for (time_t from : {time_t{1616803200}, time_t{1635552000}}) {
      // The step is 421 seconds, so the seconds vary too. Berlin changes its clocks on 28 March
      // and 31 October 2021, inside the two ranges.
      for (time_t t = from; t < from + 3 * 86400; t += 7 * 60 + 1) {
        ASSERT_EQ(PackedMtime(t), reference(t)) << zone << " " << t;
        last = t;
      }
    }
  }
  unsetenv("TZ");
  tzset();
}

TEST(PackedTime, RoundTripAndLimits) {
  DateTime t{2021, 3, 4, 5, 6, 8};
  EXPECT_EQ(PackDateTime(t), 0x526428C4u);
  DateTime u = UnpackDateTime(0x526428C4u);
  EXPECT_EQ(u.year, 2021);
  EXPECT_EQ(u.month, 3);
  EXPECT_EQ(u.day, 4);
  EXPECT_EQ(u.hour, 5);
  EXPECT_EQ(u.minute, 6);
  EXPECT_EQ(u.second, 8);
  // Years outside 1980 to 2107 are clamped to the first or last time the format can hold, not
  // wrapped.
  EXPECT_EQ(PackDateTime(DateTime{1979, 12, 31, 23, 59, 59}), 0x00210000u);
  EXPECT_EQ(PackDateTime(DateTime{2107, 12, 31, 23, 59, 58}), 0xFF9FBF7Du);
  EXPECT_EQ(PackDateTime(DateTime{2200, 1, 1, 0, 0, 0}), 0xFF9FBF7Du);
  DateTime now = Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

}  // namespace
}  // namespace tyd::platform
