/*
 * Checks how DOS-form names become host paths, against real files in a test directory. The fixture
 * builds a small tree and maps drives to it through environment variables; table-driven cases then
 * compare the resolved spellings with the names on disk. Environment, current directory, directory
 * indexes and their counters belong to the whole process, so tests put back what they change and
 * measure counters as differences. The last test follows one cached index through a create, a
 * rename and a delete, where the order of the steps matters.
 */
#include "platform/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/test_dir.h"

namespace tyd::platform {
namespace {

// gtest builds a new fixture object for each test, so changes to the files in one test do not
// reach the next.
class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PutFile(dir / "Files/games.bbs", "x");
    // These three names fold to README.TXT. In byte order README.txt comes first, then ReadMe.txt,
    // then readme.TXT, since capitals sort before small letters; the expected results below depend
    // on that order.
    PutFile(dir / "Files/README.txt", "1");
    PutFile(dir / "Files/ReadMe.txt", "2");
    PutFile(dir / "Files/readme.TXT", "3");
    PutFile(dir / "sub/deep/file.dat", "x");
    setenv("TYD_DRIVE_C", dir.path.c_str(), 1);
    // The trailing slash checks that joining a component adds no second one: D:\DEEP must give
    // /sub/deep, not /sub//deep.
    setenv("TYD_DRIVE_D", (dir.path + "/sub/").c_str(), 1);
    // Q must stay unmapped even if the caller's environment sets it.
    unsetenv("TYD_DRIVE_Q");
  }
  void TearDown() override {
    unsetenv("TYD_DRIVE_C");
    unsetenv("TYD_DRIVE_D");
  }
  // EXPECT, because gtest's ASSERT macros need a function returning void. For an unmapped drive
  // the resolver leaves host untouched, so the result is then empty.
  std::string Resolve(const std::string& name) {
    std::string host;
    EXPECT_EQ(ResolvePath(name, &host), kOk) << name;
    return host;
  }
  TestDir dir;
};

TEST_F(PathTest, ResolvesDrivesSeparatorsAndCase) {
  struct Case {
    std::string input, expected;  // expected relative to the test directory
  } cases[] = {
      {"C:\\FILES\\GAMES.BBS", "/Files/games.bbs"},
      {"c:/files/games.bbs", "/Files/games.bbs"},
      {"C:FILES\\GAMES.BBS", "/Files/games.bbs"},
      {"C:\\Files\\games.bbs", "/Files/games.bbs"},
      {"C:\\\\FILES\\\\/GAMES.BBS", "/Files/games.bbs"},
      {"C:\\FILES\\", "/Files"},
      {"C:\\FILES//", "/Files"},
      {"C:", ""},
      {"C:\\", ""},
      {"D:\\DEEP\\FILE.DAT", "/sub/deep/file.dat"},
      {"D:deep\\FILE.DAT", "/sub/deep/file.dat"},
      // several spellings fold to the same name: exact wins, else the first in byte order
      {"C:\\FILES\\readme.txt", "/Files/README.txt"},
      {"C:\\FILES\\ReadMe.txt", "/Files/ReadMe.txt"},
      {"C:\\FILES\\readme.TXT", "/Files/readme.TXT"},
      // names that match nothing keep their spelling
      {"C:\\FILES\\New.Txt", "/Files/New.Txt"},
      {"C:\\NoDir\\X.txt", "/NoDir/X.txt"},
      {"C:\\FILES\\GAMES.BBS\\X", "/Files/games.bbs/X"},
      {"C:\\FILES\\..\\SUB\\DEEP\\FILE.DAT", "/Files/../sub/deep/file.dat"},
      {"C:\\SUB\\.\\DEEP\\FILE.DAT", "/sub/./deep/file.dat"},
      // a name ends at its first zero byte, as the OS would cut it
      {std::string("C:\\FILES\\GAMES.BBS\0\\X", 20), "/Files/games.bbs"},
  };
  // The length 20 in the last case takes in the zero byte and the backslash after it, so the name
  // really carries text past the zero that must be ignored.
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(c.input), dir.path + c.expected) << c.input;
  }
  // Without a drive: the host root, or the current directory.
  EXPECT_EQ(Resolve(dir.path + "\\FILES\\GAMES.BBS"), dir.path + "/Files/games.bbs");
  EXPECT_EQ(Resolve("no/such\\Name"), "no/such/Name");
}

// The text that names a file in a message: the absolute host path, without
// "." components; an unmapped drive says which variable would map it.
TEST_F(PathTest, HostPathTextForMessages) {
  // Relative names depend on the current directory, so it is saved here and restored at the end;
  // the cases use EXPECT so that a mismatch still reaches the restore.
  std::string old = std::filesystem::current_path();
  ASSERT_EQ(chdir((dir.path + "/Files").c_str()), 0);
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"GAMES.BBS", dir.path + "/Files/games.bbs"},
      {"./TYD.INI", dir.path + "/Files/TYD.INI"},
      {".\\.\\none\\x.log", dir.path + "/Files/none/x.log"},
      {"C:\\SUB\\.\\DEEP\\FILE.DAT", dir.path + "/sub/deep/file.dat"},
      {"C:\\FILES\\", dir.path + "/Files"},
      {"Q:\\FILES.BBS", "Q:\\FILES.BBS (drive Q: has no TYD_DRIVE_Q)"},
      {"q:x", "q:x (drive q: has no TYD_DRIVE_Q)"},
      {"nul", "/dev/null"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPathText(c.input), c.expected) << c.input;
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(PathTest, RelativeNamesStartInTheCurrentDirectory) {
  std::string old = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  EXPECT_EQ(Resolve("FILES\\GAMES.BBS"), "Files/games.bbs");
  EXPECT_EQ(Resolve("files/Readme.txt"), "Files/README.txt");
  EXPECT_EQ(Resolve("SUB\\..\\FILES"), "sub/../Files");
  // An empty name has no components and no base, and becomes "." so that the result can be used as
  // a path.
  EXPECT_EQ(Resolve(""), ".");
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(PathTest, OnDiskSpellingKeepsTheFormOfTheName) {
  std::string old = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"C:\\FILES\\GAMES.BBS", "C:\\Files\\games.bbs"},
      {"c:/files/", "c:/Files/"},
      {"C:FILES\\\\GAMES.BBS", "C:Files\\\\games.bbs"},
      {"D:\\DEEP\\FILE.DAT", "D:\\deep\\file.dat"},
      {"files/readme.txt", "Files/README.txt"},
      {"FILES\\ReadMe.txt", "Files\\ReadMe.txt"},
      {"./FILES/../SUB/Deep/", "./Files/../sub/deep/"},
      // Components that match nothing keep their spelling, and so does what
      // lies below them.
      {"FILES/New.Txt", "Files/New.Txt"},
      {"NODIR/DEEP/FILE.DAT", "NODIR/DEEP/FILE.DAT"},
      {dir.path + "/FILES/GAMES.BBS", dir.path + "/Files/games.bbs"},
      {"Q:\\FILES\\GAMES.BBS", "Q:\\FILES\\GAMES.BBS"},
      {"FILES\\NUL", "FILES\\NUL"},
      {"", ""},
  };
  // Only letters change: doubled and trailing separators and the drive prefix survive. FILES\NUL
  // keeps its capitals although Files exists, because a null device name is returned before
  // anything is resolved.
  for (const Case& c : cases) EXPECT_EQ(OnDiskSpelling(c.input), c.expected) << c.input;
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(PathTest, UnmappedDriveIsInvalid) {
  std::string host;
  EXPECT_EQ(ResolvePath("Q:\\FILES", &host), kInvalidDrive);
  EXPECT_EQ(ResolvePath("q:x", &host), kInvalidDrive);
  // A variable that is set but empty counts as unmapped, just like a missing one.
  setenv("TYD_DRIVE_Q", "", 1);
  EXPECT_EQ(ResolvePath("Q:\\FILES", &host), kInvalidDrive);
  // TearDown does not clear Q, so it is done here.
  unsetenv("TYD_DRIVE_Q");
  File f;
  EXPECT_EQ(OpenRead("Q:\\FILES.BBS", f), kInvalidDrive);
}

TEST(NullDevice, LastComponentBeforeItsFirstDot) {
  struct Case {
    std::string input;
    bool isNull;
  } cases[] = {
      {"NUL", true},
      {"nul", true},
      {"Nul.txt", true},
      {"C:\\FILES\\NUL.BBS", true},
      {"C:NUL", true},
      {"/srv/nul.a.b", true},
      {"dir\\NUL\\", true},
      {std::string("nul\0.x", 6), true},
      {"NULL", false},
      {"NULX.TXT", false},
      {"C:\\NUL\\X.TXT", false},
      {"ANUL", false},
      {"", false},
  };
  // In the case of length 6 the name is cut to "nul" at the zero byte; uncut, the part before the
  // dot would have four characters and not match.
  for (const Case& c : cases) EXPECT_EQ(IsNullDevice(c.input), c.isNull) << c.input;
  std::string host;
  // No mapping for C is needed, since the null device is recognised before the drive is looked up.
  EXPECT_EQ(ResolvePath("C:\\WHATEVER\\nul.txt", &host), kOk);
  EXPECT_EQ(host, "/dev/null");
}

TEST_F(PathTest, IndexIsReadOnceAndFollowsTheLayersOwnChanges) {
  std::uint64_t reads = GetPathStats().directoryReads;
  EXPECT_EQ(Resolve("C:\\FILES\\NEW.TXT"), dir / "Files/NEW.TXT");  // reads the root and Files
  // No file is spelled Readme.TXT, so each round goes through the index, yet the directory is not
  // read again.
  for (int i = 0; i < 50; ++i) Resolve("C:\\FILES\\Readme.TXT");
  EXPECT_EQ(GetPathStats().directoryReads, reads + 2);

  File f;
  ASSERT_EQ(Create("C:\\FILES\\new.txt", f), kOk);
  ASSERT_EQ(Close(f), kOk);
  // The index was loaded before the file existed, so finding new.txt shows that Create added it.
  EXPECT_EQ(Resolve("C:\\FILES\\NEW.TXT"), dir / "Files/new.txt");
  ASSERT_EQ(Rename("C:\\FILES\\NEW.TXT", "C:\\FILES\\Moved.txt"), kOk);
  EXPECT_EQ(Resolve("C:\\FILES\\MOVED.TXT"), dir / "Files/Moved.txt");
  // The old entry has left the index: the name matches nothing and keeps its capitals.
  EXPECT_EQ(Resolve("C:\\FILES\\NEW.TXT"), dir / "Files/NEW.TXT");
  ASSERT_EQ(Delete("C:\\FILES\\README.TXT"), kOk);  // folds to README.txt
  // With README.txt gone, ReadMe.txt is the first remaining match in byte order.
  EXPECT_EQ(Resolve("C:\\FILES\\readme.txt"), dir / "Files/ReadMe.txt");
  // The same directory reached under another spelling shares the index.
  ASSERT_EQ(Create(dir.path + "/sub/../Files/Other.TXT", f), kOk);
  ASSERT_EQ(Close(f), kOk);
  EXPECT_EQ(Resolve("C:\\FILES\\OTHER.TXT"), dir / "Files/Other.TXT");
  // Still two reads, as the index is keyed by device and inode, not by the path's spelling.
  EXPECT_EQ(GetPathStats().directoryReads, reads + 2);

  // A change made behind the layer's back is seen once the index is dropped.
  PutFile(dir / "Files/outside.dat", "x");
  // The loaded index does not know the new file, so the name comes back as written.
  EXPECT_EQ(Resolve("C:\\FILES\\OUTSIDE.DAT"), dir / "Files/OUTSIDE.DAT");
  DropDirectoryIndex(dir / "Files");
  EXPECT_EQ(Resolve("C:\\FILES\\OUTSIDE.DAT"), dir / "Files/outside.dat");
}

}  // namespace
}  // namespace tyd::platform
