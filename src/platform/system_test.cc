/*
 * Checks the time zone offset, work directory, locks, child programs, run-time error exit and
 * console against the real system, using scratch directories, forked processes and
 * pseudo-terminals. The work directory, environment, current directory and console settings belong
 * to the whole process. Tests therefore either put them back or change them in a forked child,
 * whose exit status and output the parent then compares. Code that ends the program can be tested
 * only in such a child. Files are often created under one letter case and asked for under another,
 * so name resolution is exercised along the way.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/test_dir.h"

namespace tyd::platform {
namespace {

std::string RealPath(const std::string& p) { return std::filesystem::canonical(p).string(); }

// Runs `body` in a child process with standard output sent to a file;
// returns the exit status and the output.
std::pair<int, std::string> InChild(const std::function<void()>& body) {
  TestDir out;
  std::string file = out / "stdout";
  // Text still buffered at the fork would exist in both processes, and the child's copy would end
  // up in the captured output.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    body();
    // _exit does not flush stdio, so the body's buffered output has to be put out by hand first.
    std::fflush(stdout);
    // Leaves without running destructors or exit handlers. The child's copy of `out` would
    // otherwise delete the directory the parent is about to read.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit status can equal. The file is read before
  // `out` goes out of scope and removes it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, GetFile(file)};
}

TEST(UtcOffsetMinutes, FollowsTheTimeZoneOfTheDate) {
  const char* old = getenv("TZ");
  // Copied because a later setenv may invalidate what getenv returned; afterwards `old` serves
  // only to tell whether TZ was set.
  const std::string saved = old ? old : "";
  // POSIX zone texts count hours west of Greenwich, so "-1" is one hour ahead: 60 in December, and
  // 120 in July while the summer time rule applies.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(UtcOffsetMinutes(DateTime{2026, 12, 25, 14, 3, 24}), 60);
  EXPECT_EQ(UtcOffsetMinutes(DateTime{2026, 7, 1, 12, 0, 0}), 120);
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(UtcOffsetMinutes(DateTime{2026, 7, 1, 12, 0, 0}), 0);
  // Half-hour zones keep their minutes and their sign: 3:30 west is -(3 * 60 + 30) = -210.
  setenv("TZ", "<-0330>3:30", 1);
  tzset();
  EXPECT_EQ(UtcOffsetMinutes(DateTime{2026, 7, 1, 12, 0, 0}), -210);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(WorkDir, FreshPrivateDirectoryRemovedWithItsContent) {
  TestDir temp;
  std::string work;
  ASSERT_EQ(CreateWorkDir(temp.path + "\\", &work), kOk);
  EXPECT_EQ(work, WorkDir());
  // The 5 characters after the path are the separator and "TYD."; the backslash handed in comes
  // back as it was.
  ASSERT_EQ(work.substr(0, temp.path.size() + 5), temp.path + "\\TYD.");
  ASSERT_EQ(work.back(), '/');
  // "TYD.<process id>.XXXXXX"
  const std::string leaf = work.substr(temp.path.size() + 1, work.size() - temp.path.size() - 2);
  // The last six characters differ from run to run, so only what stands before them is compared.
  EXPECT_EQ(leaf.substr(0, leaf.size() - 6), "TYD." + std::to_string(getpid()) + ".") << leaf;
  std::string host = temp / leaf;
  struct stat st;
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  File f;
  ASSERT_EQ(Create(work + "INDEX1.HTM", f), kOk);
  ASSERT_EQ(Write(f, "kept"), kOk);
  ASSERT_EQ(Close(f), kOk);
  ASSERT_EQ(Create(work + "FILES.BBS", f), kOk);
  ASSERT_EQ(Close(f), kOk);
  // Placed there directly through the host path, two levels deep, so the removal below has to be
  // recursive and cover files the run did not create itself.
  PutFile(host + "/unpacked/deep/file.txt", "x");
  // The lower-case name has to find INDEX1.HTM, and the file has to arrive in the parent directory
  // under its stored spelling.
  ASSERT_EQ(KeepWorkFile("index1.htm"), kOk);
  EXPECT_EQ(GetFile(temp / "INDEX1.HTM"), "kept");
  RemoveWorkDir();
  EXPECT_FALSE(std::filesystem::exists(host));
  EXPECT_EQ(WorkDir(), "");

  // Two runs never share a directory.
  std::string a, b;
  ASSERT_EQ(CreateWorkDir(temp.path + "/", &a), kOk);
  std::string first = a;
  // Called while the first directory still exists. Both names carry the same process id, so only
  // the six-character ending can tell them apart.
  ASSERT_EQ(CreateWorkDir(temp.path + "/", &b), kOk);
  EXPECT_NE(first, b);
  RemoveWorkDir();
  // A missing parent directory is reported, not created.
  EXPECT_EQ(CreateWorkDir(temp / "missing\\", &a), kPathNotFound);
}

TEST(WorkDir, EmptyTempDirIsTheCurrentDirectory) {
  TestDir temp;
  std::string old = std::filesystem::current_path();
  ASSERT_EQ(chdir(temp.path.c_str()), 0);
  std::string work;
  EXPECT_EQ(CreateWorkDir("", &work), kOk);
  EXPECT_EQ(work.substr(0, 4), "TYD.");
  EXPECT_TRUE(DirectoryExists(work));
  RemoveWorkDir();
  EXPECT_TRUE(std::filesystem::is_empty(temp.path));
  // Leaves the scratch directory before its destructor deletes it, so later tests do not run in a
  // directory that is gone.
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(LockFile, SecondLockIsRefusedWithoutWaiting) {
  TestDir dir;
  PutFile(dir / "TYD.DIR", "");
  // This lock has no matching release and stays with the test process, which is what the next two
  // attempts run into.
  EXPECT_EQ(LockFile(dir / "tyd.dir", false), kOk);
  // Held by another: a code of its own, so that only then the run says it
  // waits; a file that cannot be locked at all gives its own code.
  EXPECT_EQ(LockFile(dir / "TYD.DIR", false), kLockViolation);
  // The result code travels as the child's exit status, which holds only 0 to 255.
  auto [status, out] = InChild([&] { _exit(LockFile(dir / "TYD.DIR", false)); });
  EXPECT_EQ(status, kLockViolation);
  EXPECT_EQ(LockFile(dir / "MISSING.DIR", false), kFileNotFound);
}

// A process id that no process has any more.
long DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  // An exited child keeps its process id as a zombie until it is waited for, so the id counts as
  // gone only after this call.
  waitpid(pid, nullptr, 0);
  return pid;
}

// Work directories of runs that were killed are removed by the next run;
// one whose owner lives, or whose lock someone holds, and names of other
// forms stay.
TEST(WorkDir, LeftoversOfDeadRunsAndOnlyThoseAreRemoved) {
  TestDir temp;
  // Sleeps until killed below, to supply the id of a process that really is alive.
  pid_t alive = fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  const std::string dead = std::to_string(DeadPid());
  const std::string gone = "TYD." + dead + ".aaaaaa";
  // Nobody locks this one, so the live process id alone has to protect it.
  const std::string living = "TYD." + std::to_string(alive) + ".bbbbbb";
  const std::string locked = "TYD." + dead + ".cccccc";
  const std::string other = "TYD.dddddd";
  for (const std::string& d : {gone, living, locked, other})
    PutFile(temp / d + "/FILE_ID.DIZ", "x");
  // The reverse case: the process id is dead, so only this lock can keep the directory.
  int lock = open((temp / locked).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  std::string work;
  // Creating a new work directory is what triggers the clearing of old ones.
  ASSERT_EQ(CreateWorkDir(temp.path + "/", &work), kOk);
  RemoveWorkDir();
  close(lock);
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);
  EXPECT_FALSE(std::filesystem::exists(temp / gone));
  EXPECT_TRUE(std::filesystem::exists(temp / living + "/FILE_ID.DIZ"));
  EXPECT_TRUE(std::filesystem::exists(temp / locked + "/FILE_ID.DIZ"));
  EXPECT_TRUE(std::filesystem::exists(temp / other + "/FILE_ID.DIZ"));
}

TEST(LockNamedFile, HeldByAnotherIsReportedAndFollowsAReplacedFile) {
  TestDir dir;
  PutFile(dir / "FILES.BBS", "a");
  HeldLock lock;
  ASSERT_EQ(LockNamedFile(dir / "files.bbs", false, &lock), kOk);
  auto [busy, out] = InChild([&] {
    HeldLock other;
    _exit(LockNamedFile(dir / "FILES.BBS", false, &other));
  });
  EXPECT_EQ(busy, kLockViolation);
  // Replaced under its name: the new file is not locked by the old lock.
  PutFile(dir / "NEW.BBS", "b");
  // The rename puts another inode under the name, while the old lock stays on the inode that held
  // "a". The child can therefore lock FILES.BBS although `lock` is still held.
  ASSERT_EQ(rename((dir / "NEW.BBS").c_str(), (dir / "FILES.BBS").c_str()), 0);
  auto [free, out2] = InChild([&] {
    HeldLock other;
    _exit(LockNamedFile(dir / "FILES.BBS", false, &other));
  });
  EXPECT_EQ(free, kOk);
  Unlock(&lock);
  EXPECT_FALSE(IsHeld(lock));
  EXPECT_EQ(LockNamedFile(dir / "MISSING.BBS", false, &lock), kFileNotFound);
}

class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Maps drive C to the scratch directory, so "C:\\BIN\\UNPACK" means bin/unpack inside it.
    setenv("TYD_DRIVE_C", dir.path.c_str(), 1);
    // The test's stand-in unpacker records how it was started.
    PutFile(dir / "bin/unpack",
            "#!/bin/sh\n"
            "pwd -P > args.out\n"
            "for a in \"$@\"; do echo \"[$a]\" >> args.out; done\n"
            "cat >> args.out\n"
            "echo extracted > file_id.diz\n");
    // PutFile creates files without execute permission. bin/plain is left that way to give the
    // "not executable" case.
    chmod((dir / "bin/unpack").c_str(), 0755);
    PutFile(dir / "bin/plain", "#!/bin/sh\n");
    PutFile(dir / "files/my game.zip", "PK");
    ASSERT_EQ(CreateWorkDir(dir.path + "/", &work), kOk);
  }
  void TearDown() override {
    RemoveWorkDir();
    unsetenv("TYD_DRIVE_C");
  }
  TestDir dir;
  std::string work;
};

TEST_F(RunProgramTest, ArgumentsWorkDirectoryAndStandardInput) {
  // Looked up before the run: the child's new file must still be found after it.
  EXPECT_FALSE(FileExists(work + "FILE_ID.DIZ"));
  // Quotes have no special meaning in the parameters: the text splits at blanks and the TAB into
  // -o, "x, y" and -C. The archive name contains a blank too but stays one argument.
  ASSERT_EQ(RunProgram("C:\\BIN\\UNPACK", "  -o \"x y\"\t-C ", "C:\\FILES\\MY GAME.ZIP", true),
            kOk);
  std::string host;
  ASSERT_EQ(ResolvePath(work, &host), kOk);
  // The script's final cat copies standard input, so an exact match also shows that the input was
  // empty.
  EXPECT_EQ(GetFile(host + "/args.out"),
            RealPath(host) + "\n[-o]\n[\"x]\n[y\"]\n[-C]\n[" + dir.path + "/files/my game.zip]\n");
  EXPECT_TRUE(FileExists(work + "FILE_ID.DIZ"));
  File f;
  ASSERT_EQ(OpenRead(work + "FILE_ID.DIZ", f), kOk);
  // The upper-case name opens the file, while hostPath shows the lower-case spelling the child
  // gave it.
  EXPECT_EQ(f.hostPath, host + "/file_id.diz");
  Close(f);
}

TEST_F(RunProgramTest, StartFailuresGiveDosCodes) {
  EXPECT_EQ(RunProgram("C:\\BIN\\MISSING", "", "", true), kFileNotFound);
  // A missing directory in the program name gives the same code as a missing program, not
  // kPathNotFound.
  EXPECT_EQ(RunProgram("C:\\NODIR\\UNPACK", "", "", true), kFileNotFound);
  EXPECT_EQ(RunProgram("C:\\BIN\\PLAIN", "", "", true), kAccessDenied);  // not executable
  EXPECT_EQ(RunProgram("C:\\BIN", "", "", true), kAccessDenied);
  EXPECT_EQ(RunProgram("unzip", "-o", "", true), kFileNotFound);  // no PATH search
  EXPECT_EQ(RunProgram("Q:\\UNZIP", "", "", true), kInvalidDrive);
}

TEST(RuntimeError, ReportsTheCodeAndExitsWithIt) {
  TestDir temp;
  std::string work;
  auto [status, out] = InChild([&] {
    CreateWorkDir(temp.path + "/", &work);
    ConsoleWrite("Sorting ...\r");
    // Does not return, so the status is 101 and not the 0 with which InChild ends a body that runs
    // through.
    RuntimeError(101);
  });
  EXPECT_EQ(status, 101);
  EXPECT_EQ(out, "Sorting ...\rRuntime error 101\n");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path));  // the work directory went with the run
}

TEST(Console, PlainBytesWhenNotATerminal) {
  // LC_ALL outranks LC_CTYPE, which outranks LANG, and an empty value counts as unset. "C" in
  // LC_ALL thus beats a UTF-8 LANG, while two empty values let LANG decide. UTF-8 is recognised as
  // "UTF-8", "utf8" and "Utf-8".
  struct Case {
    const char *lcAll, *lcCtype, *lang;
    std::string blocks;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", "\xE2\x96\x88\xE2\x96\x88"},
      {nullptr, "de_DE.utf8", "C", "\xE2\x96\x88\xE2\x96\x88"},
      {"C", nullptr, "en_US.UTF-8", "\xDB\xDB"},
      {"", "", "en_GB.Utf-8", "\xE2\x96\x88\xE2\x96\x88"},
      {nullptr, nullptr, "en_US.ISO-8859-1", "\xDB\xDB"},
      {nullptr, nullptr, nullptr, "\xDB\xDB"},
  };
  for (const Case& c : cases) {
    auto [status, out] = InChild([&] {
      for (auto [var, value] :
           {std::pair{"LC_ALL", c.lcAll}, {"LC_CTYPE", c.lcCtype}, {"LANG", c.lang}}) {
        if (value)
          setenv(var, value, 1);
        else
          unsetenv(var);
      }
      // Has to follow the changes to the environment and standard output, so that the console
      // settings are worked out from the child's state, not the parent's.
      ConsoleReinit();
      SetColor(14);
      ConsoleWrite(" x ");
      ConsoleWriteBlocks(2);
      SetColor(7);
      Exit(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, " x " + c.blocks) << (c.lang ? c.lang : "-");
  }
}

// On a terminal the palette colours become ANSI sequences, unless NO_COLOR
// is set; Exit puts the terminal's own colours back.
TEST(Console, ColoursOnlyOnATerminalWithoutNoColor) {
  for (bool noColor : {false, true}) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios raw;
    tcgetattr(slave, &raw);
    // Raw mode stops the terminal driver from altering output, so the master side receives exactly
    // the bytes written.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(slave, STDOUT_FILENO);
      if (noColor)
        setenv("NO_COLOR", "1", 1);
      else
        unsetenv("NO_COLOR");
      ConsoleReinit();
      SetColor(14);
      ConsoleWrite("A");
      SetColor(4);
      ConsoleWrite("B");
      Exit(0);
    }
    // The parent's copy must be closed too: reading the master ends only when no process holds the
    // slave any more.
    close(slave);
    int status;
    // Nothing is read until the child has ended, so its output must be small enough for the
    // terminal's buffer.
    waitpid(pid, &status, 0);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, n);
    close(master);
    // Colour 14 becomes 93 and colour 4 becomes 31, each after a 0 that resets earlier attributes;
    // the last sequence comes from Exit.
    EXPECT_EQ(out, noColor ? "AB" : "\x1b[0;93mA\x1b[0;31mB\x1b[0m") << noColor;
  }
}

// Control bytes of a text never reach the terminal as they are, whether
// colours are on or not; the message's own CR and LF stay.
TEST(Console, ControlBytesBecomeQuestionMarks) {
  // Replacement is byte for byte, so both texts have 14 bytes. ESC, BEL, TAB, DEL and 0x01 turn
  // into "?", while 0x9B and 0xFF pass unchanged.
  const std::string text("a\x1b[2Jb\r\n\x07\t\x7f\x01\x9b\xFF", 14);
  const std::string shown("a?[2Jb\r\n????\x9b\xFF", 14);
  for (bool noColor : {false, true}) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios raw;
    tcgetattr(slave, &raw);
    // Without raw mode the driver could turn the LF into CR LF and spoil the comparison.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(slave, STDOUT_FILENO);
      if (noColor)
        setenv("NO_COLOR", "1", 1);
      else
        unsetenv("NO_COLOR");
      ConsoleReinit();
      ConsoleWrite(text);
      Exit(0);
    }
    close(slave);
    int status;
    waitpid(pid, &status, 0);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, n);
    close(master);
    EXPECT_EQ(out, shown) << noColor;
  }
  auto [status, out] = InChild([&] {
    ConsoleReinit();
    ConsoleWrite(text);
    Exit(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, shown);
  // The lines of a list shown whole keep their TABs.
  auto [listStatus, listOut] = InChild([&] {
    ConsoleReinit();
    ConsoleWriteListText(text);
    Exit(0);
  });
  EXPECT_EQ(listStatus, 0);
  EXPECT_EQ(listOut, std::string("a?[2Jb\r\n?\t??\x9b\xFF", 14));
  // Unlike ConsoleWrite, ConsoleSafe replaces CR and LF as well.
  EXPECT_EQ(ConsoleSafe(std::string("x\ry\nz\x1b\x7f\x80", 8)), "x?y?z??\x80");
}

}  // namespace
}  // namespace tyd::platform
