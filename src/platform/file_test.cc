/*
 * Exercises the buffered file calls on real files: what is written must come back byte for byte,
 * and failures must come back as DOS codes. Most steps build on the one before, so ASSERT guards
 * those that later steps need and EXPECT the rest. Files are often reopened in another case than
 * they were created in, which puts name resolution under test along with the reading and writing.
 * Cases that depend on permission bits or on a small mounted disk skip themselves where the user
 * running them does not fit.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/io_codes.h"
#include "platform/test_dir.h"

namespace tyd::platform {
namespace {

// Reads in 1000-byte steps until nothing more comes. An error ends the loop just as the end of the
// file does, so a failed read shows up only as missing text.
std::string ReadAll(File& f) {
  std::string all;
  char buf[1000];
  std::size_t got;
  while (Read(f, buf, sizeof buf, &got) == kOk && got > 0) all.append(buf, got);
  return all;
}

TEST(File, WriteThenReadBackWithSeeksInsideTheBuffer) {
  TestDir dir;
  File f;
  ASSERT_EQ(Create(dir / "LIST.BBS", f), kOk);
  std::string big(100000, 'x');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(Write(f, "head\r\n"), kOk);
  ASSERT_EQ(Write(f, big), kOk);  // larger than the buffer
  ASSERT_EQ(Write(f, "tail"), kOk);
  // 6 + 100000 + 4 bytes. The position and the size must count what was written even before Close.
  EXPECT_EQ(Tell(f), 100010);
  std::int64_t size;
  ASSERT_EQ(Size(f, &size), kOk);
  EXPECT_EQ(size, 100010);
  ASSERT_EQ(Close(f), kOk);
  EXPECT_EQ(Close(f), kOk);  // a closed file may be closed again
  EXPECT_EQ(GetFile(dir / "LIST.BBS"), "head\r\n" + big + "tail");

  ASSERT_EQ(OpenRead(dir / "list.bbs", f), kOk);
  // The name was given in lower case, but hostPath has the spelling found on disk.
  EXPECT_EQ(f.hostPath, dir / "LIST.BBS");
  char block[3072];
  std::size_t got;
  ASSERT_EQ(Read(f, block, sizeof block, &got), kOk);
  ASSERT_EQ(got, 3072u);
  EXPECT_EQ(std::string(block, 6), "head\r\n");
  ASSERT_EQ(Seek(f, 6), kOk);  // back to just after the line end
  EXPECT_EQ(Tell(f), 6);
  ASSERT_EQ(Read(f, block, 3, &got), kOk);
  EXPECT_EQ(std::string(block, got), "abc");
  // 6 + 100000 is where "tail" begins, so the next read gets 4 bytes of the 3072 asked for. A
  // short read is still kOk, and so is the one after it that gets 0: the end of the file is no
  // error.
  ASSERT_EQ(Seek(f, 100006), kOk);  // outside the buffer
  ASSERT_EQ(Read(f, block, sizeof block, &got), kOk);
  EXPECT_EQ(std::string(block, got), "tail");
  ASSERT_EQ(Read(f, block, sizeof block, &got), kOk);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(Size(f, &size), kOk);
  EXPECT_EQ(size, 100010);
  // Having reached the end must not stick: after the seek the whole file is readable again.
  ASSERT_EQ(Seek(f, 0), kOk);
  EXPECT_EQ(ReadAll(f), "head\r\n" + big + "tail");
  EXPECT_EQ(Close(f), kOk);
}

// The list reader's pattern: read a 3072-byte block, seek back to just after
// its first LF. Across buffer refills and at the end of the file every byte
// must come back once, in order.
TEST(File, BlockReadsWithSeekBackSeeEveryByteOnce) {
  TestDir dir;
  std::string content;
  for (int i = 0; content.size() < 300000; ++i) {
    // Line lengths run 0, 37, 74 and so on below 200, so line ends fall at ever different places
    // in the block and the buffer.
    content += std::string(static_cast<std::size_t>(i * 37 % 200), static_cast<char>('a' + i % 26));
    if (i % 500 == 0) content += std::string(5000, '#');  // a line longer than the block
    content += "\r\n";
  }
  content += "last line without LF";
  PutFile(dir / "FILES.BBS", content);
  File f;
  ASSERT_EQ(OpenRead(dir / "FILES.BBS", f), kOk);
  std::string back;
  char block[3072];
  std::size_t got;
  for (;;) {
    // Taken before Read moves it, because the seek below counts from the start of this block.
    std::int64_t pos = Tell(f);
    ASSERT_EQ(Read(f, block, sizeof block, &got), kOk);
    if (got == 0) break;
    const char* lf = static_cast<const char*>(std::memchr(block, '\n', got));
    // With no LF in the block the whole of it is used, as happens inside a 5000-byte line and in
    // the last line. A line of 37 letters uses 39 bytes, so a full block is followed by a seek
    // back over 3033.
    std::size_t used = lf ? static_cast<std::size_t>(lf - block) + 1 : got;
    back.append(block, used);
    ASSERT_EQ(Seek(f, pos + static_cast<std::int64_t>(used)), kOk);
  }
  EXPECT_EQ(back.size(), content.size());
  // Compared as a bool so that a failure does not print two texts of 300000 bytes.
  EXPECT_TRUE(back == content);
  Close(f);
}

TEST(File, AppendAndCreateModes) {
  TestDir dir;
  File f;
  EXPECT_EQ(OpenAppend(dir / "LOG.TXT", f), kFileNotFound);
  EXPECT_FALSE(IsOpen(f));
  ASSERT_EQ(OpenAppendOrCreate(dir / "LOG.TXT", f), kOk);
  ASSERT_EQ(Write(f, "one\r\n"), kOk);
  ASSERT_EQ(Close(f), kOk);
  ASSERT_EQ(OpenAppend(dir / "log.txt", f), kOk);
  // Appending starts at the end of the file: "one" and its line end make 5 bytes.
  EXPECT_EQ(Tell(f), 5);
  ASSERT_EQ(Write(f, "two\r\n"), kOk);
  ASSERT_EQ(Close(f), kOk);
  EXPECT_EQ(GetFile(dir / "LOG.TXT"), "one\r\ntwo\r\n");
  ASSERT_EQ(Create(dir / "Log.Txt", f), kOk);  // truncates the existing file of that name
  ASSERT_EQ(Close(f), kOk);
  EXPECT_EQ(GetFile(dir / "LOG.TXT"), "");
}

TEST(File, NullDeviceSwallowsWritesAndReadsEmpty) {
  TestDir dir;
  for (const std::string& name : {std::string("NUL"), std::string("nul.txt"), dir / "Nul.Bbs"}) {
    File f;
    ASSERT_EQ(Create(name, f), kOk) << name;
    EXPECT_EQ(Write(f, "gone"), kOk) << name;
    EXPECT_EQ(Close(f), kOk) << name;
    ASSERT_EQ(OpenRead(name, f), kOk) << name;
    EXPECT_EQ(ReadAll(f), "") << name;
    EXPECT_EQ(Close(f), kOk) << name;
  }
  // A directory in front or an extension behind does not turn the null device into a file, so
  // nothing may have been created.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(File, OpenErrorsGiveDosCodes) {
  TestDir dir;
  PutFile(dir / "file.txt", "x");
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dead").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  // The codes expected from OpenRead and from Create. They differ where the name is taken by
  // something that is not a regular file: reading finds no file, creating is refused.
  struct Case {
    std::string name;
    int read, create;
  } cases[] = {
      {dir / "MISSING.TXT", kFileNotFound, kOk},
      {dir / "NODIR/X.TXT", kPathNotFound, kPathNotFound},
      {dir / "FILE.TXT/X", kPathNotFound, kPathNotFound},
      {dir / "SUB", kAccessDenied, kAccessDenied},
      {dir / "pipe", kFileNotFound, kAccessDenied},  // never opened, never blocks
      {dir / "dead", kFileNotFound, kAccessDenied},  // a dangling link is no file
      {dir / std::string(300, 'n'), kPathNotFound, kPathNotFound},
      {dir / "loop", kAccessDenied, kAccessDenied},  // ELOOP: any other error
  };
  for (const Case& c : cases) {
    File f;
    // The read has to come first, since Create makes MISSING.TXT and it would then be found.
    EXPECT_EQ(OpenRead(c.name, f), c.read) << c.name;
    EXPECT_FALSE(IsOpen(f)) << c.name;
    EXPECT_EQ(Create(c.name, f), c.create) << c.name;
    Close(f);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));  // nothing made through the link
  EXPECT_EQ(Delete(dir / "GONE.TXT"), kFileNotFound);
  EXPECT_EQ(Delete(dir / "NODIR/X"), kPathNotFound);
  EXPECT_EQ(Delete(dir / "SUB"), kAccessDenied);
  EXPECT_EQ(Delete(dir / "pipe"), kFileNotFound);
  EXPECT_TRUE(std::filesystem::exists(dir / "pipe"));
  EXPECT_EQ(Rename(dir / "GONE.TXT", dir / "X"), kFileNotFound);
  // The source exists here, so the code speaks of the target's directory.
  EXPECT_EQ(Rename(dir / "FILE.TXT", dir / "NODIR/X"), kPathNotFound);
}

TEST(File, PermissionErrorsAreAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root is not stopped by permission bits";
  TestDir dir;
  PutFile(dir / "locked/file.txt", "x");
  PutFile(dir / "ro.txt", "x");
  chmod((dir / "ro.txt").c_str(), 0444);
  // Only after file.txt has been put inside: without search permission nothing below the directory
  // can be reached.
  chmod((dir / "locked").c_str(), 0);
  File f;
  EXPECT_EQ(OpenRead(dir / "locked/file.txt", f), kAccessDenied);
  EXPECT_EQ(Create(dir / "locked/new.txt", f), kAccessDenied);
  EXPECT_EQ(Create(dir / "ro.txt", f), kAccessDenied);
  EXPECT_EQ(OpenRead(dir / "ro.txt", f), kOk);
  Close(f);
}

TEST(File, RenameNeverReplacesAndDeleteRemoves) {
  TestDir dir;
  PutFile(dir / "a.txt", "a");
  PutFile(dir / "b.txt", "b");
  // A plain POSIX rename would replace b.txt silently. Here it is refused and both files stay,
  // which the next rename relies on.
  EXPECT_EQ(Rename(dir / "A.TXT", dir / "B.TXT"), kAccessDenied);
  EXPECT_EQ(GetFile(dir / "b.txt"), "b");
  EXPECT_EQ(Rename(dir / "A.TXT", dir / "C.TXT"), kOk);
  EXPECT_EQ(GetFile(dir / "C.TXT"), "a");
  EXPECT_EQ(Delete(dir / "c.txt"), kOk);
  EXPECT_FALSE(std::filesystem::exists(dir / "C.TXT"));
}

TEST(File, FullDiskIsADiskWriteError) {
  TinyDisk disk;
  if (!disk.mounted) GTEST_SKIP() << "needs root to mount a tmpfs";
  File f;
  ASSERT_EQ(Create(disk.dir / "FILES.BBS", f), kOk);
  std::string chunk(4000, 'x');
  int rc = kOk;
  for (int i = 0; i < 100 && rc == kOk; ++i) rc = Write(f, chunk);
  // Up to 400000 bytes are offered. If Write took them all, the last may still be in the buffer,
  // and Flush has to report the failure.
  if (rc == kOk) rc = Flush(f);
  EXPECT_EQ(rc, kDiskWriteError);
  Close(f);
  // A short tail still in the buffer fails at Close.
  ASSERT_EQ(Create(disk.dir / "MORE.BBS", f), kOk);
  // One byte only goes into the buffer, so Write succeeds although FILES.BBS still fills the disk.
  ASSERT_EQ(Write(f, "x"), kOk);
  EXPECT_EQ(Close(f), kDiskWriteError);
}

}  // namespace
}  // namespace tyd::platform
