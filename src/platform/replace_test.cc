#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/test_dir.h"

namespace tyd::platform {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Listing(const std::string& dir) {
  std::string s;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  for (const auto& n : names) s += n + "|";
  return s;
}

TEST(ReplaceFile, SameFileSystemRenamesOverAndKeepsMode) {
  TestDir dir;
  PutFile(dir / "area/FILES.BBS", "old\r\n");
  chmod((dir / "area/FILES.BBS").c_str(), 0640);
  PutFile(dir / "work/FILES.NEW", "new\r\n");
  ASSERT_EQ(ReplaceFile(dir / "WORK/FILES.NEW", dir / "AREA/files.bbs"), kOk);
  EXPECT_EQ(GetFile(dir / "area/FILES.BBS"), "new\r\n");
  EXPECT_EQ(ModeOf(dir / "area/FILES.BBS"), 0640u);
  EXPECT_EQ(Listing(dir / "area"), "FILES.BBS|");
  if (geteuid() == 0) {  // only root can give a file away
    chown((dir / "area/FILES.BBS").c_str(), 65534, 65534);
    PutFile(dir / "work/FILES.NEW", "newer\r\n");
    ASSERT_EQ(ReplaceFile(dir / "work/FILES.NEW", dir / "area/FILES.BBS"), kOk);
    struct stat st;
    ASSERT_EQ(stat((dir / "area/FILES.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(GetFile(dir / "area/FILES.BBS"), "newer\r\n");
  }
  EXPECT_EQ(Listing(dir / "work"), "");

  // A missing target is simply created; a target of NUL drops the work file.
  PutFile(dir / "work/OUT.TXT", "x");
  ASSERT_EQ(ReplaceFile(dir / "work/OUT.TXT", dir / "area/Out.txt"), kOk);
  EXPECT_EQ(GetFile(dir / "area/Out.txt"), "x");
  PutFile(dir / "work/OUT.TXT", "y");
  ASSERT_EQ(ReplaceFile(dir / "work/OUT.TXT", "NUL"), kOk);
  EXPECT_EQ(Listing(dir / "work"), "");
  EXPECT_EQ(ReplaceFile(dir / "work/OUT.TXT", dir / "area/Out.txt"), kFileNotFound);
  EXPECT_EQ(GetFile(dir / "area/Out.txt"), "x");
}

TEST(ReplaceFile, ListBehindASymbolicLinkKeepsTheLink) {
  TestDir dir;
  PutFile(dir / "real/files.bbs", "old");
  std::filesystem::create_directory(dir / "area");
  symlink((dir / "real/files.bbs").c_str(), (dir / "area/FILES.BBS").c_str());
  PutFile(dir / "work.tmp", "new");
  ASSERT_EQ(ReplaceFile(dir / "work.tmp", dir / "area/FILES.BBS"), kOk);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "area/FILES.BBS"));
  EXPECT_EQ(GetFile(dir / "real/files.bbs"), "new");
}

// A held file keeps the old content readable after the replace, until it
// is released; only a regular file is held.
TEST(HoldFile, OldContentOutlivesItsNameUntilReleased) {
  TestDir dir;
  PutFile(dir / "files.json", "old list");
  PutFile(dir / "work.jsn", "new list");
  HeldFile held = HoldFile(dir / "FILES.JSON");
  ASSERT_GE(held.fd, 0);
  ASSERT_EQ(ReplaceFile(dir / "work.jsn", dir / "files.json"), kOk);
  EXPECT_EQ(GetFile(dir / "files.json"), "new list");
  char old[16] = {};
  EXPECT_EQ(pread(held.fd, old, sizeof old, 0), 8);
  EXPECT_STREQ(old, "old list");
  ReleaseFile(held);
  EXPECT_EQ(held.fd, -1);
  ReleaseFile(held);  // releasing twice is harmless

  std::filesystem::create_directory(dir / "dir");
  mkfifo((dir / "fifo").c_str(), 0600);
  for (const std::string& name : {dir / "dir", dir / "fifo", dir / "missing", std::string("NUL")}) {
    EXPECT_EQ(HoldFile(name).fd, -1) << name;
  }
}

// An output built again unchanged stays the file it is; any other is
// replaced as by ReplaceFile (the same size with other bytes included).
TEST(ReplaceFileIfChanged, KeepsATargetThatHoldsTheSameBytes) {
  TestDir dir;
  auto inode = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const std::string page = dir / "html/INDEX1.HTM";
  PutFile(page, "<P>same</P>\r\n");
  const ino_t before = inode(page);
  PutFile(dir / "work/PAGE.TMP", "<P>same</P>\r\n");
  ASSERT_EQ(ReplaceFileIfChanged(dir / "work/PAGE.TMP", dir / "HTML/index1.htm"), kOk);
  EXPECT_EQ(inode(page), before);
  EXPECT_EQ(Listing(dir / "work"), "");
  struct Case {
    std::string work;
  } cases[] = {{"<P>diff</P>\r\n"}, {"<P>longer</P>\r\n"}, {""}};
  for (const Case& c : cases) {
    PutFile(dir / "work/PAGE.TMP", c.work);
    const ino_t work = inode(dir / "work/PAGE.TMP");
    ASSERT_EQ(ReplaceFileIfChanged(dir / "work/PAGE.TMP", page), kOk) << c.work;
    EXPECT_EQ(GetFile(page), c.work);
    EXPECT_EQ(inode(page), work) << c.work;
    EXPECT_EQ(Listing(dir / "work"), "");
  }
  // A missing target is created; a target that is no regular file is
  // refused as by ReplaceFile and the work file stays.
  PutFile(dir / "work/PAGE.TMP", "");
  ASSERT_EQ(ReplaceFileIfChanged(dir / "work/PAGE.TMP", dir / "html/new.htm"), kOk);
  EXPECT_EQ(Listing(dir / "html"), "INDEX1.HTM|new.htm|");
  std::filesystem::create_directory(dir / "html/sub");
  PutFile(dir / "work/PAGE.TMP", "");
  EXPECT_EQ(ReplaceFileIfChanged(dir / "work/PAGE.TMP", dir / "html/sub"), kAccessDenied);
  EXPECT_EQ(Listing(dir / "work"), "PAGE.TMP|");
}

// Two directories on different file systems: /dev/shm (a tmpfs on Linux)
// and one beside the test's working directory.
bool CrossDevice(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

TEST(ReplaceFile, AcrossFileSystemsCopiesBesideThenRenames) {
  TestDir shm("/dev/shm");
  TestDir local(std::filesystem::current_path().string());
  if (shm.path.empty() || local.path.empty() || !CrossDevice(shm.path, local.path)) {
    GTEST_SKIP() << "no second file system";
  }
  PutFile(local / "FILES.BBS", "old");
  chmod((local / "FILES.BBS").c_str(), 0604);
  std::string content(300000, 'n');
  PutFile(shm / "FILES.NEW", content);
  ASSERT_EQ(ReplaceFile(shm / "FILES.NEW", local / "FILES.BBS"), kOk);
  EXPECT_EQ(GetFile(local / "FILES.BBS"), content);
  EXPECT_EQ(ModeOf(local / "FILES.BBS"), 0604u);
  EXPECT_EQ(Listing(local.path), "FILES.BBS|");
  EXPECT_EQ(Listing(shm.path), "");
}

// Copies beside a target that killed runs left are removed by the next copy
// into that directory; a copy of a live run, a locked one and hidden files of
// other forms stay.
TEST(ReplaceFile, CopiesOfDeadRunsAreRemovedAndOnlyThose) {
  TestDir shm("/dev/shm");
  TestDir local(std::filesystem::current_path().string());
  if (shm.path.empty() || local.path.empty() || !CrossDevice(shm.path, local.path)) {
    GTEST_SKIP() << "no second file system";
  }
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead);
  const std::string gone = ".INDEX0.HTM.tyd-" + d + ".aaaaaa";
  const std::string living = ".INDEX0.HTM.tyd-" + std::to_string(getppid()) + ".bbbbbb";
  const std::string locked = ".FILES.TXT.tyd-" + d + ".cccccc";
  const std::string other = ".FILES.TXT." + d + ".dddddd";
  for (const std::string& name : {gone, living, locked, other}) PutFile(local / name, "part");
  int lock = open((local / locked).c_str(), O_RDONLY);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  PutFile(shm / "index0.htm", "page");
  ASSERT_EQ(ReplaceFile(shm / "index0.htm", local / "INDEX0.HTM"), kOk);
  close(lock);
  EXPECT_EQ(Listing(local.path), other + "|" + locked + "|" + living + "|INDEX0.HTM|");
}

TEST(ReplaceFile, FullDiskAcrossFileSystemsLeavesTheOldList) {
  TinyDisk disk;
  if (!disk.mounted) GTEST_SKIP() << "needs root to mount a tmpfs";
  TestDir work(std::filesystem::current_path().string());
  PutFile(disk / "FILES.BBS", "old list\r\n");
  PutFile(work / "FILES.NEW", std::string(200000, 'n'));
  EXPECT_EQ(ReplaceFile(work / "FILES.NEW", disk / "FILES.BBS"), kDiskWriteError);
  EXPECT_EQ(GetFile(disk / "FILES.BBS"), "old list\r\n");
  EXPECT_EQ(Listing(disk.dir.path), "FILES.BBS|");  // no half copy left behind
  EXPECT_EQ(Listing(work.path), "FILES.NEW|");
}

}  // namespace
}  // namespace tyd::platform
