#include "filesbbs/list_rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/test_dir.h"

namespace tyd::filesbbs {
namespace {

using platform::GetFile;
using platform::PutFile;

TEST(ListWorkPath, BesideTheListWithASpareNameForAClash) {
  struct Case {
    std::string input;
    std::string work;
  };
  const Case cases[] = {
      {"FILES.BBS", "FILES.$$$"},
      {"", "FILES.$$$"},
      {"C:\\FILES\\GAMES\\FILES.BBS", "C:\\FILES\\GAMES\\FILES.$$$"},
      {"/srv/bbs/games/files.bbs", "/srv/bbs/games/FILES.$$$"},
      {"games\\", "games\\FILES.$$$"},
      {"games/files.$$$", "games/FILES.$$1"},
      {"FILES.$$$", "FILES.$$1"},
      {"FILES.$$1", "FILES.$$$"},
      {"C:\\Files.$$$", "C:\\FILES.$$1"},
      {"C:FILES.BBS", "C:FILES.$$$"},
      {"c:files.$$$", "c:FILES.$$1"},
      {"C:", "C:FILES.$$$"},
      {"X", "FILES.$$$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListWorkPath(c.input), c.work) << c.input;
  }
}

TEST(ListRewrite, FinishPutsTheWrittenLinesInPlaceOfTheList) {
  platform::TestDir dir;
  const std::string list = dir / "files.bbs";
  PutFile(list, "OLD.ZIP  Old\r\n");
  ListRewrite rw;
  ASSERT_TRUE(BeginListRewrite(list, rw));
  EXPECT_EQ(rw.workPath, dir / "FILES.$$$");
  EXPECT_TRUE(std::filesystem::exists(dir / "FILES.$$$"));
  PutLine(rw, "NEW.ZIP  New");
  PutText(rw, "TAIL");
  EXPECT_EQ(GetFile(list), "OLD.ZIP  Old\r\n");
  EXPECT_EQ(FinishListRewrite(rw), 0);
  EXPECT_EQ(GetFile(list), "NEW.ZIP  New\r\nTAIL");
  EXPECT_FALSE(std::filesystem::exists(dir / "FILES.$$$"));
  EXPECT_FALSE(platform::IsOpen(rw.list));
  EXPECT_FALSE(platform::IsOpen(rw.work));
}

TEST(ListRewrite, BeginFailsWithNothingLeftBehind) {
  platform::TestDir dir;
  ListRewrite missing;
  EXPECT_FALSE(BeginListRewrite(dir / "FILES.BBS", missing));
  EXPECT_FALSE(platform::IsOpen(missing.list));
  EXPECT_FALSE(std::filesystem::exists(dir / "FILES.$$$"));

  // The work file cannot be made: the list is closed again and untouched.
  const std::string list = dir / "FILES.BBS";
  PutFile(list, "A.ZIP  A\r\n");
  std::filesystem::create_directory(dir / "FILES.$$$");
  ListRewrite blocked;
  EXPECT_FALSE(BeginListRewrite(list, blocked));
  EXPECT_FALSE(platform::IsOpen(blocked.list));
  EXPECT_FALSE(platform::IsOpen(blocked.work));
  EXPECT_EQ(GetFile(list), "A.ZIP  A\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "FILES.$$$"));
}

TEST(ListRewrite, AbandonDeletesTheWorkFileAndEndsTheRun) {
  platform::TestDir dir;
  const std::string list = dir / "FILES.BBS";
  PutFile(list, "A.ZIP  A\r\n");
  EXPECT_EXIT(
      {
        ListRewrite rw;
        if (!BeginListRewrite(list, rw)) exit(3);
        PutLine(rw, "B.ZIP  B");
        AbandonListRewrite(rw, 101);
      },
      testing::ExitedWithCode(101), "");
  EXPECT_EQ(GetFile(list), "A.ZIP  A\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "FILES.$$$"));
}

TEST(ListRewrite, FullDiskAtFinishKeepsTheList) {
  platform::TinyDisk disk;
  if (!disk.mounted) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const std::string list = disk / "FILES.BBS";
  PutFile(list, "A.ZIP  A\r\n");
  EXPECT_EXIT(
      {
        ListRewrite rw;
        if (!BeginListRewrite(list, rw)) exit(3);
        for (int i = 0; i < 4096; ++i) PutLine(rw, std::string(60, 'x'));
        FinishListRewrite(rw);
        exit(4);
      },
      testing::ExitedWithCode(101), "");
  EXPECT_EQ(GetFile(list), "A.ZIP  A\r\n");
  EXPECT_FALSE(std::filesystem::exists(disk / "FILES.$$$"));
}

}  // namespace
}  // namespace tyd::filesbbs
