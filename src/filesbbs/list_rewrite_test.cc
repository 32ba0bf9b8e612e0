/*
 * Exercises the replacement of a list file through a work file in the same directory.
 * BeginListRewrite opens the list and creates the work file, the Put calls fill it, and then
 * FinishListRewrite puts it in place of the list, or AbandonListRewrite deletes it and ends the
 * process. RewriteList hands an open rewrite to a callback and may call it again, so callbacks
 * here count their passes. Paths that end the process run in a child through EXPECT_EXIT. The
 * backup settings are shared by the whole process, so tests that change them put the defaults
 * back.
 */
#include "filesbbs/list_rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filesbbs/text.h"
#include "platform/test_dir.h"

namespace tyd::filesbbs {
namespace {

using platform::GetFile;
using platform::PutFile;

// The work name is FILES.$$$ in capitals whatever the list is called; only the directory or drive
// part of the input is kept. A list that already has that name in any case, such as c:files.$$$,
// gets FILES.$$1, because the work file would otherwise be the list itself.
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

// Until FinishListRewrite runs, the old content stays readable under the list's name. PutLine ends
// its text with CR LF and PutText adds nothing, so the result ends in a bare TAIL.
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
  // A directory under the work name makes the creation fail without relying on file permissions,
  // which root would bypass.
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
  // The child's changes are on disk, so the parent can check them afterwards. Exit code 3 marks a
  // failed begin and cannot be mistaken for the 101 handed to AbandonListRewrite.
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
  // 4096 lines of 60 characters plus CR LF come to 253,952 bytes, meant to outgrow the small disk.
  // Whichever call meets the error, the run has to end with 101; exit code 4 would mean that it
  // went on after the failure.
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

// A leftover entry of the work name is removed as an entry: a link planted
// there is never written through, whatever it points to.
TEST(ListRewrite, WorkFileIsAlwaysANewFileOfItsOwn) {
  struct Case {
    const char* what;
    std::string target;  // the link's target, relative; empty: a leftover file
  } cases[] = {
      {"link to the list", "FILES.BBS"},
      {"link to another file", "OTHER.TXT"},
      {"dangling link", "NOWHERE.TXT"},
      {"leftover file", ""},
  };
  for (const Case& c : cases) {
    platform::TestDir dir;
    const std::string list = dir / "FILES.BBS";
    PutFile(list, "B.ZIP  b\r\nA.ZIP  a\r\n");
    PutFile(dir / "OTHER.TXT", "other\r\n");
    if (c.target.empty()) {
      PutFile(dir / "FILES.$$$", "half written");
    } else {
      // The relative target is resolved from the link's own directory, so FILES.BBS is the very
      // list being rewritten, and writing through the link would overwrite it while it is read.
      std::filesystem::create_symlink(c.target, dir / "FILES.$$$");
    }
    ListRewrite rw;
    ASSERT_TRUE(BeginListRewrite(list, rw)) << c.what;
    PutLine(rw, "NEW.ZIP  new");
    ASSERT_EQ(FinishListRewrite(rw), 0) << c.what;
    EXPECT_EQ(GetFile(list), "NEW.ZIP  new\r\n") << c.what;
    // Reading follows links, so the content check alone would not notice a link moved into the
    // list's place.
    EXPECT_FALSE(std::filesystem::is_symlink(list)) << c.what;
    EXPECT_EQ(GetFile(dir / "OTHER.TXT"), "other\r\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "NOWHERE.TXT")) << c.what;
    // symlink_status looks at the entry itself; a plain exists follows the link and would report a
    // dangling one as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "FILES.$$$")))
        << c.what;
  }
}

// A line the block reader cannot hold whole is copied as it stands.
TEST(ListRewrite, LongLinesAndZeroBytesAreCopiedWhole) {
  platform::TestDir dir;
  const std::string list = dir / "FILES.BBS";
  // The explicit length 9 keeps the zero byte and the text behind it; without it the string would
  // end after N.
  const std::string content =
      "A.ZIP " + std::string(4000, 'a') + "\r\n" + std::string("N\0ZIP x\r\n", 9) + "B.ZIP b\r\n";
  PutFile(list, content);
  std::vector<std::string> seen;
  ASSERT_EQ(RewriteList(list,
                        [&](ListRewrite& rw) {
                          std::string line;
                          while (ReadListLine(rw, line)) {
                            seen.push_back(line);
                            // CopyListLine takes no text: it writes the line last read in full,
                            // even where ReadListLine returned a shortened one.
                            CopyListLine(rw);
                          }
                        }),
            0);
  EXPECT_EQ(GetFile(list), content);
  // The first line has 4006 characters, but the text returned is cut to 6 + 3066 = 3072. The
  // second stops at its zero byte, which leaves N.
  EXPECT_EQ(seen, (std::vector<std::string>{"A.ZIP " + std::string(3066, 'a'), "N", "B.ZIP b"}));
}

// Another program appends to the list while it is rewritten: the rewrite is
// done again over the new content, so the appended line stays; a list that
// never holds still is left as it is.
TEST(ListRewrite, ListChangedMeanwhileIsRewrittenAgain) {
  platform::TestDir dir;
  const std::string list = dir / "FILES.BBS";
  PutFile(list, "b.zip\r\na.zip\r\n");
  auto appendLine = [&](const std::string& line) {
    // The temporary stream closes at the end of the statement, so the new line is in the file
    // before the callback returns.
    std::ofstream(list, std::ios::binary | std::ios::app) << line << "\r\n";
  };
  int passes = 0;
  auto upper = [&](ListRewrite& rw) {
    ++passes;
    std::string line;
    while (ReadListLine(rw, line)) PutLine(rw, UpperAscii(line));
  };
  EXPECT_EQ(RewriteList(list,
                        [&](ListRewrite& rw) {
                          upper(rw);
                          // Pass 1 has already read to the end when c.zip arrives, so its output
                          // lacks that line. Pass 2 reads all three lines and is the one kept.
                          if (passes == 1) appendLine("c.zip");
                        }),
            0);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(GetFile(list), "B.ZIP\r\nA.ZIP\r\nC.ZIP\r\n");

  passes = 0;
  EXPECT_NE(RewriteList(list,
                        [&](ListRewrite& rw) {
                          upper(rw);
                          appendLine("d.zip");
                        }),
            0);
  // Each pass appends one d.zip, so the five copies expected below go with a limit of five passes;
  // changing kMaxRewritePasses means changing that text too. Their lower case shows that no pass
  // was put in place.
  EXPECT_EQ(passes, kMaxRewritePasses);
  EXPECT_EQ(GetFile(list), "B.ZIP\r\nA.ZIP\r\nC.ZIP\r\n" + std::string("d.zip\r\n") +
                               "d.zip\r\nd.zip\r\nd.zip\r\nd.zip\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "FILES.$$$"));
}

// Lines that tell of a change are shown only once the change is in place.
TEST(ListRewrite, HeldBackLinesOnlyForAReplacedList) {
  platform::TestDir dir;
  const std::string list = dir / "FILES.BBS";
  PutFile(list, "A.ZIP  a\r\n");
  testing::internal::CaptureStdout();
  int passes = 0;
  RewriteList(list, [&](ListRewrite& rw) {
    DeferErrorLine(rw, "Delete file: pass " + std::to_string(++passes) + "\n");
    // Changing the list during pass 1 discards that pass together with its deferred message; pass
    // 2 leaves the list alone, so its message is printed.
    if (passes == 1) std::ofstream(list, std::ios::binary | std::ios::app) << "B.ZIP  b\r\n";
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("pass 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Delete file: pass 2\n"), std::string::npos) << out;
}

// Only a dot in the last path component starts an extension, so lists.d\FILES gains .BK3 and its
// directory stays as it is. The number is not padded or limited to one digit.
TEST(ListBackups, NamedAfterTheList) {
  EXPECT_EQ(ListBackupPath("FILES.BBS", 1), "FILES.BK1");
  EXPECT_EQ(ListBackupPath("C:\\LISTS\\SUB2.BBS", 2), "C:\\LISTS\\SUB2.BK2");
  EXPECT_EQ(ListBackupPath("/srv/bbs/files.bbs", 10), "/srv/bbs/files.BK10");
  EXPECT_EQ(ListBackupPath("C:FILES", 1), "C:FILES.BK1");
  EXPECT_EQ(ListBackupPath("lists.d\\FILES", 3), "lists.d\\FILES.BK3");
}

// Each replacement keeps the list as it was as BK1 and moves the older
// ones up; with two kept, the third old version goes.
TEST(ListBackups, RotateOnEveryReplacement) {
  platform::TestDir dir;
  const std::string list = dir / "SUB2.BBS";
  PutFile(list, "V1\r\n");
  RewriteSettings two;
  two.backups = 2;
  SetRewriteSettings(two);
  // After V2, BK1 holds V1. After V3, BK1 holds V2 and BK2 holds V1. After V4, BK1 holds V3, BK2
  // holds V2, and V1 is gone.
  for (const char* next : {"V2", "V3", "V4"}) {
    ASSERT_EQ(RewriteList(list, [&](ListRewrite& rw) { PutLine(rw, next); }), 0);
  }
  SetRewriteSettings(RewriteSettings{});
  EXPECT_EQ(GetFile(list), "V4\r\n");
  EXPECT_EQ(GetFile(dir / "SUB2.BK1"), "V3\r\n");
  EXPECT_EQ(GetFile(dir / "SUB2.BK2"), "V2\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "SUB2.BK3"));

  // Off again: the list is replaced and the backups stay as they are.
  ASSERT_EQ(RewriteList(list, [&](ListRewrite& rw) { PutLine(rw, "V5"); }), 0);
  EXPECT_EQ(GetFile(dir / "SUB2.BK1"), "V3\r\n");
}

// A backup that cannot be made leaves the list as it was.
TEST(ListBackups, NoBackupNoReplacement) {
  platform::TestDir dir;
  const std::string list = dir / "FILES.BBS";
  PutFile(list, "OLD\r\n");
  std::filesystem::create_directory(dir / "FILES.BK1");
  RewriteSettings one;
  one.backups = 1;
  SetRewriteSettings(one);
  // The result is stored so that the default settings are back before anything is checked.
  const int rc = RewriteList(list, [&](ListRewrite& rw) { PutLine(rw, "NEW"); });
  SetRewriteSettings(RewriteSettings{});
  EXPECT_NE(rc, 0);
  EXPECT_EQ(GetFile(list), "OLD\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "FILES.$$$"));
}

}  // namespace
}  // namespace tyd::filesbbs
