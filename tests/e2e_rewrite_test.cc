// What every rewrite of a list must hold: a work file planted as a link is
// never written through, lines the block reader cannot hold whole are kept,
// another run over the same list waits, a program that appends meanwhile
// keeps its lines, and a replacement that fails is reported and counts
// nothing.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

using Args = std::vector<std::string>;

// -RE twice: "entry" re-describes the entries of the long-line list, "b"
// the one entry of the link test that has it.
const Args kRewritingModes[] = {{"-S"},  {"-D"}, {"-DF", "*.ARJ"}, {"-GA"},     {"-GD"},
                                {"-DE"}, {"-B"}, {"-RE", "entry"}, {"-RE", "b"}};

TEST(Rewrite, PlantedLinkAsWorkFileIsNeverWrittenThrough) {
  ListBoard board(kTyd,
                  "DLCOUNTER [00]\r\nEXCLUDEFILES FILES.BBS,*.TXT\r\nT-MAIL-LOG mailer.log\r\n");
  const std::string area = board.Area("area");
  board.AreaList(AreaBlock("Area", area, "DLCOUNTERINCREASE YES\r\n"));
  const std::string list = "B.ZIP        b\r\nA.ZIP        a\r\n";
  // -L too: a send of A.ZIP makes it rewrite a list with counter fields.
  const std::string counted = "B.ZIP        [00] b\r\nA.ZIP        [00] a\r\n";
  std::vector<Args> modes(std::begin(kRewritingModes), std::end(kRewritingModes));
  modes.push_back({"-L"});
  for (const char* target : {"FILES.BBS", "../secret.txt"}) {
    for (const Args& args : modes) {
      WriteFile(board.dir / "mailer.log",
                "01/01 00:00:11 +S-Sent A.ZIP 12345 bytes, 1200 CPS OK: 0:10\r\n");
      std::filesystem::remove(board.bin + "/TYD.TML");
      WriteFile(area + "FILES.BBS", args[0] == "-L" ? counted : list);
      WriteFile(area + "A.ZIP", "a");
      WriteFile(area + "B.ZIP", "b");
      WriteFile(board.dir / "secret.txt", "secret\r\n");
      std::filesystem::remove(area + "FILES.$$$");
      std::filesystem::create_symlink(target, area + "FILES.$$$");
      RunResult r = board.Run(args);
      EXPECT_EQ(r.exitCode, 0) << args[0] << " " << target << r.output;
      const std::string now = ReadFile(area + "FILES.BBS");
      EXPECT_NE(now.find("A.ZIP"), std::string::npos) << args[0] << " " << target << ": " << now;
      EXPECT_NE(now.find("B.ZIP"), std::string::npos) << args[0] << " " << target << ": " << now;
      EXPECT_FALSE(std::filesystem::is_symlink(area + "FILES.BBS")) << args[0];
      EXPECT_EQ(ReadFile(board.dir / "secret.txt"), "secret\r\n") << args[0] << " " << target;
      if (args[0] == "-L") {
        EXPECT_NE(now.find("A.ZIP        [01] a"), std::string::npos) << target << ": " << now;
      }
    }
  }
}

// A line longer than the 3072-byte block, a line with a zero byte and a
// line whose CR LF falls outside the block come out of every rewrite
// exactly as they went in, and so do the entries after them.
TEST(Rewrite, LinesTheBlockCannotHoldAreKeptWhole) {
  ListBoard board(kTyd, "DLCOUNTER [00]\r\nEXCLUDEFILES FILES.BBS\r\n");
  const std::string area = board.Area("area");
  board.AreaList(AreaBlock("Area", area));
  const std::string longLine = " " + std::string(5000, 'L');
  const std::string edgeLine = " " + std::string(3070, 'E');
  const std::string zeroLine = std::string(" zero\0byte then text", 21);
  std::string list = longLine + "\r\n" + edgeLine + "\r\n" + zeroLine + "\r\n";
  for (int i = 0; i < 40; ++i) list += "F" + std::to_string(i) + ".ZIP      entry\r\n";
  for (int i = 0; i < 40; ++i) WriteFile(area + "F" + std::to_string(i) + ".ZIP", "f");
  for (const Args& args : kRewritingModes) {
    WriteFile(area + "FILES.BBS", list);
    for (int run = 0; run < 2; ++run) {
      RunResult r = board.Run(args);
      ASSERT_EQ(r.exitCode, 0) << args[0] << r.output;
    }
    const std::string now = ReadFile(area + "FILES.BBS");
    EXPECT_EQ(now.substr(0, longLine.size() + edgeLine.size() + zeroLine.size() + 6),
              longLine + "\r\n" + edgeLine + "\r\n" + zeroLine + "\r\n")
        << args[0];
    int entries = 0;
    for (std::size_t at = now.find(".ZIP"); at != std::string::npos;
         at = now.find(".ZIP", at + 1)) {
      ++entries;
    }
    EXPECT_EQ(entries, 40) << args[0];
  }
}

// A second run over the same list, here through another area list, waits
// until the run that holds the list has replaced it.
TEST(Rewrite, SecondRunOverTheSameListWaitsForTheFirst) {
  ListBoard board(kTyd);
  const std::string area = board.Area("shared");
  board.AreaList(AreaBlock("Shared", area));
  WriteFile(board.bin + "/OTHER.DIR", AreaBlock("Same area", area));
  WriteFile(board.bin + "/OTHER.INI", "OUTFILE other.txt\r\nDIRECTORYLIST OTHER.DIR\r\n");
  const std::string list = area + "FILES.BBS";
  WriteFile(list, "B.ZIP        b\r\nA.ZIP        a\r\n");
  // The lock a run holds over its rewrite, held here instead.
  int fd = open(list.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  pid_t pid = board.Start({"-S", "-CFG", board.bin + "/OTHER.INI"}, board.dir / "out.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run did not wait";
  EXPECT_EQ(ReadFile(list), "B.ZIP        b\r\nA.ZIP        a\r\n");
  close(fd);
  EXPECT_EQ(WaitWithLimit(pid, std::chrono::milliseconds(30000)), 0);
  EXPECT_EQ(ReadFile(list), "A.ZIP        a\r\nB.ZIP        b\r\n");
  EXPECT_NE(ReadFile(board.dir / "out.txt").find("Waiting for another TYD run to finish..."),
            std::string::npos);
}

// A program that appends to a list while a run rewrites it (a BBS taking an
// upload) never loses a line: the rewrite is done again over the new content.
TEST(Rewrite, LinesAppendedDuringARewriteAreKept) {
  ListBoard board(kTyd);
  const std::string area = board.Area("busy");
  board.AreaList(AreaBlock("Busy", area));
  const std::string list = area + "FILES.BBS";
  std::string base;
  for (int i = 0; i < 40000; ++i) {
    base +=
        "N" + std::to_string((i * 7919) % 40000) + ".ZIP      entry " + std::to_string(i) + "\r\n";
  }
  WriteFile(list, base);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(board.Run({"-S"}).exitCode, 0);
  const long span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  int appended = 0, lost = 0;
  for (int round = 0; round < 8; ++round) {
    WriteFile(list, base);
    pid_t pid = board.Start({"-S"}, board.dir / "out.txt");
    std::vector<std::string> added;
    for (int k = 0; k < 4; ++k) {
      std::this_thread::sleep_for(std::chrono::microseconds(span / 5));
      const std::string line = "UPLOAD" + std::to_string(round) + "-" + std::to_string(k) + ".ZIP";
      int out = open(list.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(out, 0);
      const std::string text = line + "  taken by the BBS\r\n";
      ASSERT_EQ(write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      close(out);
      added.push_back(line);
    }
    EXPECT_EQ(WaitWithLimit(pid, std::chrono::milliseconds(60000)), 0);
    const std::string now = ReadFile(list);
    for (const std::string& line : added) {
      ++appended;
      if (now.find(line + "  taken by the BBS\r\n") == std::string::npos) {
        ++lost;
        ADD_FAILURE() << "round " << round << ": " << line << " lost";
      }
    }
    EXPECT_GE(now.size(), base.size()) << "round " << round;
  }
  std::cout << "lines appended during -S runs: " << appended << ", lost: " << lost << "\n";
}

// The new file scan cannot put its work in place (the list lies in a
// directory that cannot be written): an error line with the code, nothing
// counted, no work file left.
TEST(Rewrite, FailedReplacementIsReportedAndCountsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a read-only bind mount";
  ListBoard board(kTyd, "EXCLUDEFILES FILES.BBS\r\n");
  const std::string area = board.Area("area");
  const std::string shelf = board.Area("shelf");
  // GONE.ZIP's file is not there: -RE below would remove its entry.
  const std::string list = "OLD.ZIP      old\r\nGONE.ZIP     old\r\n";
  WriteFile(shelf + "LIST.BBS", list);
  if (mount(shelf.c_str(), shelf.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{shelf};
  ASSERT_EQ(mount(nullptr, shelf.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  std::filesystem::create_symlink(shelf + "LIST.BBS", area + "FILES.BBS");
  WriteFile(area + "OLD.ZIP", "o");
  for (const char* name : {"NEW1.ZIP", "NEW2.ZIP", "NEW3.ZIP"}) WriteFile(area + name, "n");
  board.AreaList(AreaBlock("Area", area));
  RunResult r = board.Run({"-B"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(ErrorLineOf("Can't replace " + area + "FILES.BBS ! Error: 5 (" + area +
                                      "FILES.BBS)")),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Added files  :     0"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(shelf + "LIST.BBS"), list);
  EXPECT_FALSE(Exists(area + "FILES.$$$"));

  // -RE would re-describe OLD.ZIP and take the new files in: nothing is
  // counted, and no removal is shown for a list that stayed.
  r = board.Run({"-RE", "old"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(ErrorLineOf("Can't replace " + area + "FILES.BBS ! Error: 5 (" + area +
                                      "FILES.BBS)")),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("New files  :     0"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Removing file:"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(shelf + "LIST.BBS"), list);
  EXPECT_FALSE(Exists(area + "FILES.$$$"));
}

}  // namespace
}  // namespace tyd::e2e
