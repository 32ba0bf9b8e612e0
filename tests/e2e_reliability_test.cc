// What must hold for the list editing commands whatever happens to a run:
// a run killed at any moment, a full disk, two runs at once, an area in the
// temporary directory, hostile list content.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_kill.h"
#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

using std::chrono::milliseconds;

const std::string kPrefix(32, ' ');
constexpr milliseconds kLimit(60000);

// A list of `entries` entries in no order, with continuation lines; the
// names are KEEP<n>.ZIP (their file exists: one file per name would take too
// long, so most share KEEP.ZIP) and GONE<n>.ARJ (no file).
std::string BigList(int entries, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s = " Header of a big list\r\n\r\n";
  for (int i = 0; i < entries; ++i) {
    bool gone = rng() % 4 == 0;
    std::string name = gone ? "GONE" + std::to_string(rng() % 100000) + ".ARJ" : "KEEP.ZIP";
    s += name + std::string(name.size() < 13 ? 13 - name.size() : 1, ' ') + "Entry " +
         std::to_string(rng()) + "\r\n";
    if (rng() % 2) s += kPrefix + "continuation " + std::to_string(i) + "\r\n";
  }
  return s;
}

std::string Output(const std::string& path) { return ReadFile(path); }

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Reliability, KilledRunLeavesTheOldOrTheNewList) {
  ListBoard board(kTyd, "DLCOUNTER [00]\r\n");
  std::string area = board.Area("big");
  const std::string list = area + "FILES.BBS";
  WriteFile(area + "KEEP.ZIP", "x");
  board.AreaList(AreaBlock("Big", area));
  const std::string plain = BigList(30000, 5);
  // The same list with a counter in every file line and blank lines between
  // entries, for the modes that remove them.
  std::string counted;
  for (std::size_t pos = 0; pos < plain.size();) {
    std::size_t end = plain.find('\n', pos) + 1;
    std::string line = plain.substr(pos, end - pos);
    if (line.rfind("KEEP", 0) == 0 || line.rfind("GONE", 0) == 0) {
      line.insert(13, "[07] ");
      counted += "\r\n";
    }
    counted += line;
    pos = end;
  }
  // For -RE: entries of files that are there, each its own, described by a
  // placeholder; they get their descriptions anew in place.
  std::string placeholders = " Uploads\r\n\r\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "RE" + std::to_string(i) + ".ZIP";
    WriteFile(area + name, "x");
    placeholders += name + std::string(13 - name.size(), ' ') + "[05] Placeholder\r\n" +
                    (i % 2 ? kPrefix + "continuation " + std::to_string(i) + "\r\n" : "");
  }
  struct Mode {
    std::vector<std::string> args;
    const std::string& old;
  } modes[] = {
      {{"-S"}, plain},
      {{"-D"}, plain},
      {{"-DF", "*.ARJ"}, plain},
      {{"-DE"}, counted},
      {{"-GA"}, plain},
      {{"-GD"}, counted},
      {{"-RE", "Placeholder"}, placeholders},
  };
  unsigned seed = 99;
  for (const Mode& m : modes) {
    KillFigures f = KillAtRandomMoments(
        board, m.args, {list}, [&] { WriteFile(list, m.old); }, 10, seed++);
    EXPECT_EQ(f.failures, 0) << m.args[0];
  }
}

// T-Mail send lines for the files F<n>.ZIP of the counter lists, in stamp
// order from `first` on.
std::string SendLines(int count, int first, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (int i = first; i < first + count; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d/01 %02d:%02d:%02d", 1 + i / 86400, i / 3600 % 24,
                  i / 60 % 60, i % 60);
    s += std::string(stamp) + " +S-Sent F" + std::to_string(rng() % 3000) +
         ".ZIP 1234 bytes, 1200 CPS OK: 0:10\r\n";
    if (rng() % 2) s += std::string(stamp) + " +R-Recv PKT.PKT 10 bytes OK: 0:01\r\n";
  }
  return s;
}

// A list of `entries` files F<n>.ZIP with counter fields.
std::string CounterList(int entries, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s = " Files with download counters\r\n";
  for (int i = 0; i < entries; ++i) {
    std::string name = "F" + std::to_string(rng() % 3000) + ".ZIP";
    s += name + std::string(13 - name.size(), ' ') + "[0" + std::to_string(rng() % 10) +
         "] Entry " + std::to_string(rng()) + "\r\n";
  }
  return s;
}

// -L killed at any moment, then more sends logged, then a normal run: the
// counters are those of one complete run over the whole log, no send lost
// and none counted twice.
TEST(Reliability, KilledCounterRunIsCompletedByTheNextRun) {
  ListBoard board(kTyd, "DLCOUNTER [00]\r\nMAILERLOG TMAIL T.LOG\r\n");
  std::vector<std::string> lists, old;
  std::string areaList;
  for (int a = 0; a < 5; ++a) {
    std::string area = board.Area("area" + std::to_string(a));
    lists.push_back(area + "FILES.BBS");
    old.push_back(CounterList(15000, a));
    areaList += AreaBlock("Area " + std::to_string(a), area, "DLCOUNTERINCREASE YES\r\n");
  }
  board.AreaList(areaList);
  const std::string log1 = SendLines(100000, 0, 1), log2 = SendLines(5000, 100000, 2);
  auto reset = [&](const std::string& log) {
    for (std::size_t a = 0; a < lists.size(); ++a) WriteFile(lists[a], old[a]);
    std::filesystem::remove(board.bin + "/TYD.TML");
    std::filesystem::remove(board.bin + "/TYD.TMJ");
    WriteFile(board.dir / "T.LOG", log);
  };
  // The result of one complete run over the whole log, and how long a run
  // over its first part takes.
  reset(log1 + log2);
  ASSERT_EQ(board.Run({"-L"}).exitCode, 0);
  std::vector<std::string> fresh;
  for (const std::string& l : lists) fresh.push_back(ReadFile(l));
  ASSERT_NE(fresh[0], old[0]);
  reset(log1);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(board.Run({"-L"}).exitCode, 0);
  const long span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count() *
      6 / 5;
  std::mt19937 rng(7);
  int partly = 0;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    reset(log1);
    pid_t pid = board.Start({"-L"}, board.dir / "out.txt");
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (span + 1)));
    kill(pid, SIGKILL);
    WaitWithLimit(pid, kLimit);
    int changed = 0;
    for (std::size_t a = 0; a < lists.size(); ++a) {
      const std::string now = ReadFile(lists[a]);
      ASSERT_NE(now.size(), 0u) << "round " << round;
      changed += now != old[a];
    }
    if (changed > 0 && changed < static_cast<int>(lists.size())) ++partly;
    std::ofstream(board.dir / "T.LOG", std::ios::app | std::ios::binary) << log2;
    RunResult r = board.Run({"-L"});
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 500);
    for (std::size_t a = 0; a < lists.size(); ++a) {
      ASSERT_EQ(ReadFile(lists[a]), fresh[a]) << "round " << round << ", area " << a;
    }
    EXPECT_FALSE(Exists(board.bin + "/TYD.TMJ")) << "round " << round;
    EXPECT_EQ(Leftovers(board, lists), std::vector<std::string>{}) << "round " << round;
    // And a further run adds nothing.
    ASSERT_EQ(board.Run({"-L"}).exitCode, 0);
    for (std::size_t a = 0; a < lists.size(); ++a) ASSERT_EQ(ReadFile(lists[a]), fresh[a]);
  }
  std::cout << "-L: run " << span / 1000 << " ms; " << kRounds << " kills, " << partly
            << " with some lists raised and others not; failures: 0\n";
}

// The build run with uploads rewrites the lists of its areas and publishes
// the text list: after a kill each is old or new, and the next run finishes.
TEST(Reliability, KilledBuildRunWithUploads) {
  ListBoard board(kTyd, "DLCOUNTER [00]\r\nMAKESTATISTIC YES\r\n");
  std::vector<std::string> outputs;
  std::string areaList;
  for (int a = 0; a < 3; ++a) {
    const std::string area = board.Area("up" + std::to_string(a));
    outputs.push_back(area + "FILES.BBS");
    areaList += AreaBlock("Uploads " + std::to_string(a), area);
  }
  board.AreaList(areaList);
  outputs.push_back(board.dir / "allfiles.txt");
  auto reset = [&] {
    for (int a = 0; a < 3; ++a) {
      const std::string area = board.dir / ("up" + std::to_string(a)) + "/";
      WriteFile(area + "FILES.BBS", "OLD.ZIP      [03] Listed before\r\n");
      WriteFile(area + "OLD.ZIP", "x");
      for (int i = 0; i < 150; ++i) WriteFile(area + "UP" + std::to_string(i) + ".TXT", "u");
    }
    WriteFile(board.dir / "allfiles.txt", "the list of the last complete run\r\n");
  };
  KillFigures f = KillAtRandomMoments(board, {"-B"}, outputs, reset, 12, 7);
  EXPECT_EQ(f.failures, 0);
}

// A small file system of its own for the area, mounted for one test.
struct TmpfsMount {
  std::string path;
  bool mounted = false;
  TmpfsMount(const std::string& where, const char* size) : path(where) {
    std::string opts = std::string("size=") + size;
    mounted = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, opts.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
};

TEST(Reliability, FullDiskEndsTheRunAndKeepsTheList) {
  ListBoard board(kTyd, "DLCOUNTER [00]\r\nT-MAIL-LOG mailer.log\r\nEXCLUDEFILES FILES.BBS\r\n");
  // A first area elsewhere whose counter -L raises before the disk is full.
  const std::string first = board.Area("first");
  WriteFile(first + "FILES.BBS", "SENT.ZIP     [01] Sent today\r\n");
  WriteFile(first + "SENT.ZIP", "x");
  WriteFile(board.dir / "mailer.log",
            "01/01 00:00:11 +S-Sent SENT.ZIP 12345 bytes, 1200 CPS OK: 0:10\r\n"
            "01/01 00:00:12 +S-Sent Z1.ZIP 12345 bytes, 1200 CPS OK: 0:10\r\n");
  std::string area = board.Area("small");
  TmpfsMount fs(area, "256k");
  if (!fs.mounted) GTEST_SKIP() << "needs root to mount a small tmpfs";
  board.AreaList(AreaBlock("First", first, "DLCOUNTERINCREASE YES\r\n") +
                 AreaBlock("Small", area, "DLCOUNTERINCREASE YES\r\n"));
  // About 180 KB on a file system of 256 KB: the rewrite cannot fit beside it.
  std::string old = "OLDDESC.ZIP  Placeholder to reget\r\n";
  for (int i = 0; old.size() < 180 * 1024; ++i) {
    old += "Z" + std::to_string(i % 977) + ".ZIP      [00] Entry text of a file in a full area\r\n";
  }
  // The files exist (empty, so they take no room), so -D keeps every entry;
  // three more are uploads for the build run.
  for (int i = 0; i < 977; ++i) WriteFile(area + "Z" + std::to_string(i) + ".ZIP", "");
  for (int i = 0; i < 3; ++i) WriteFile(area + "UPLOAD" + std::to_string(i) + ".TXT", "");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-S"},
                                               {"-D"},
                                               {"-GA"},
                                               {"-DE"},
                                               {"-B"},
                                               {"-L"},
                                               {"-RE", "Placeholder"}}) {
    const std::string& mode = args[0];
    WriteFile(area + "FILES.BBS", old);
    WriteFile(board.dir / "allfiles.txt", "published list\r\n");
    ASSERT_EQ(ReadFile(area + "FILES.BBS"), old);
    RunResult r = board.Run(args);
    EXPECT_EQ(r.exitCode, 101) << mode << r.output;
    ASSERT_GE(r.output.size(), 18u);
    EXPECT_EQ(r.output.substr(r.output.size() - 18), "Runtime error 101\n") << mode << r.output;
    EXPECT_EQ(r.output.find("Finishing TYD!"), std::string::npos) << mode;
    EXPECT_EQ(ReadFile(area + "FILES.BBS"), old) << mode;
    EXPECT_FALSE(Exists(area + "FILES.$$$")) << mode;
    EXPECT_EQ(ReadFile(board.dir / "allfiles.txt"), "published list\r\n") << mode;
  }
  // The counter of the first area was raised and logged before the disk was
  // full: the line is in the log although the run ended early.
  EXPECT_EQ(ReadFile(first + "FILES.BBS"), "SENT.ZIP     [02] Sent today\r\n");
  EXPECT_NE(ReadFile(board.bin + "/TYD.LOG").find("Updating DLCounter for file: SENT.ZIP\r\n"),
            std::string::npos);

  // -L stopped by the full disk keeps the list and owes its sends to it:
  // once there is room, the next run gives the counters of one run.
  std::string counters;
  for (int i = 0; counters.size() < 180 * 1024; ++i) {
    counters += "Z" + std::to_string(i % 977) + ".ZIP" +
                std::string(i % 977 < 10    ? 7
                            : i % 977 < 100 ? 6
                                            : 5,
                            ' ') +
                "[00] Entry text of a file in a full area\r\n";
  }
  WriteFile(area + "FILES.BBS", counters);
  // Counted afresh from a log of its own.
  std::string ini = ReadFile(board.bin + "/TYD.INI");
  ini.replace(ini.find("T-MAIL-LOG mailer.log"), 21, "T-MAIL-LOG " + board.dir.path + "/T.LOG");
  WriteFile(board.bin + "/TYD.INI", ini);
  std::filesystem::remove(board.bin + "/TYD.TML");
  std::filesystem::remove(board.bin + "/TYD.TMJ");
  WriteFile(board.dir / "T.LOG",
            "01/01 00:00:01 +S-Sent Z5.ZIP 1 OK: x\r\n"
            "01/01 00:00:02 +S-Sent Z5.ZIP 1 OK: x\r\n");
  board.AreaList(AreaBlock("Small", area, "DLCOUNTERINCREASE YES\r\n"));
  RunResult r = board.Run({"-L"});
  EXPECT_EQ(r.exitCode, 101) << r.output;
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), counters);
  EXPECT_FALSE(Exists(area + "FILES.$$$"));
  ASSERT_EQ(mount("tmpfs", area.c_str(), "tmpfs", MS_REMOUNT, "size=1m"), 0);
  std::ofstream(board.dir / "T.LOG", std::ios::app) << "01/01 00:00:03 +S-Sent Z5.ZIP 1 OK: x\r\n";
  r = board.Run({"-L"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string raised = ReadFile(area + "FILES.BBS");
  EXPECT_EQ(CountOf(raised, "Z5.ZIP       [03] "), CountOf(counters, "Z5.ZIP       [00] "));
  EXPECT_EQ(CountOf(raised, "[03]"), CountOf(raised, "Z5.ZIP       [03] "));
  ASSERT_EQ(board.Run({"-L"}).exitCode, 0);
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), raised);
}

TEST(Reliability, TwoSortRunsAtOnceNeverCorruptAList) {
  ListBoard board(kTyd);
  std::vector<std::string> lists;
  std::string areaList;
  for (int a = 0; a < 2; ++a) {
    std::string area = board.Area("area" + std::to_string(a));
    lists.push_back(area + "FILES.BBS");
    areaList += AreaBlock("Area " + std::to_string(a), area);
  }
  board.AreaList(areaList);
  // How long one run takes.
  for (std::size_t a = 0; a < lists.size(); ++a) WriteFile(lists[a], BigList(20000, a));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(board.Run({"-S"}).exitCode, 0);
  const long span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  constexpr int kRounds = 6;
  int waited = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> unsorted, sorted;
    for (std::size_t a = 0; a < lists.size(); ++a) {
      unsorted.push_back(BigList(20000, 100 * round + a));
      WriteFile(lists[a], unsorted[a]);
      ASSERT_EQ(board.Run({"-S"}).exitCode, 0);
      sorted.push_back(ReadFile(lists[a]));
      WriteFile(lists[a], unsorted[a]);
    }
    // The second run starts at another moment of the first each round, so
    // that without the lock it would overwrite the first one's work.
    pid_t first = board.Start({"-S"}, board.dir / "first.txt");
    std::this_thread::sleep_for(std::chrono::microseconds(span * round / kRounds));
    pid_t second = board.Start({"-S"}, board.dir / "second.txt");
    // While they run, every list is always whole: unsorted or sorted.
    int running = 2;
    int codes[2] = {-1, -1};
    pid_t pids[2] = {first, second};
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
      for (std::size_t a = 0; a < lists.size(); ++a) {
        const std::string now = ReadFile(lists[a]);
        ASSERT_TRUE(now == unsorted[a] || now == sorted[a])
            << "round " << round << " area " << a << ": " << now.size() << " bytes";
      }
      for (int k = 0; k < 2; ++k) {
        int status = 0;
        if (codes[k] == -1 && waitpid(pids[k], &status, WNOHANG) == pids[k]) {
          codes[k] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          --running;
        }
      }
    }
    EXPECT_EQ(codes[0], 0) << Output(board.dir / "first.txt");
    EXPECT_EQ(codes[1], 0) << Output(board.dir / "second.txt");
    for (std::size_t a = 0; a < lists.size(); ++a) {
      EXPECT_EQ(ReadFile(lists[a]), sorted[a]) << "round " << round << " area " << a;
    }
    int waitedNow = 0;
    for (const char* out : {"first.txt", "second.txt"}) {
      waitedNow += Output(board.dir / out).find("Waiting for another TYD run to finish...") !=
                   std::string::npos;
    }
    // At most one of the two waits for the other. Which rounds overlap is up
    // to the machine: on a busy one the first run may be over before the
    // second reaches the lock, so no single round must wait.
    EXPECT_LE(waitedNow, 1) << "round " << round;
    waited += waitedNow;
  }
  std::cout << "runs that waited for the other: " << waited << " of " << 2 * kRounds << "\n";
  // Started together in the first round and at other moments of the first
  // run after it, the runs overlapped at least once: the lock was met.
  EXPECT_GE(waited, 1);
}

TEST(Reliability, AnAreaInTheTemporaryDirectoryKeepsItsList) {
  for (const std::string& bin : BothBuilds()) {
    ListBoard board(bin, "DLCOUNTER [00]\r\n");
    // No TEMP and no TMP: the temporary directory is the program's own.
    const std::string area = board.bin + "/";
    WriteFile(area + "HERE.ZIP", "x");
    board.AreaList(AreaBlock("Program dir", area));
    const std::string list = area + "FILES.BBS";
    WriteFile(list, "HERE.ZIP     here\r\n\r\nGONE.ZIP     gone\r\nA.ZIP        a\r\n");
    ASSERT_EQ(board.Run({"-S"}).exitCode, 0);
    EXPECT_EQ(ReadFile(list), "A.ZIP        a\r\nGONE.ZIP     gone\r\nHERE.ZIP     here\r\n\r\n");
    ASSERT_EQ(board.Run({"-D"}).exitCode, 0);
    EXPECT_EQ(ReadFile(list), "HERE.ZIP     here\r\n\r\n");
    ASSERT_EQ(board.Run({"-GA"}).exitCode, 0);
    EXPECT_EQ(ReadFile(list), "HERE.ZIP     [00] here\r\n\r\n");
    ASSERT_EQ(board.Run({"-DE"}, {{"TEMP", area}}).exitCode, 0);
    EXPECT_EQ(ReadFile(list), "HERE.ZIP     [00] here\r\n");
    ASSERT_EQ(board.Run({"-GD"}, {{"TMP", area}}).exitCode, 0);
    EXPECT_EQ(ReadFile(list), "HERE.ZIP      here\r\n");
  }
}

TEST(Reliability, HostileListsNeverCrashOrHang) {
  std::mt19937 rng(3);
  std::string garbage;
  for (int i = 0; i < 200000; ++i) garbage.push_back(static_cast<char>(rng()));
  std::string nuls = "A.ZIP x\r\n";
  for (int i = 0; i < 2000; ++i)
    nuls += std::string("N\0ZIP ", 6) + std::string(i % 7, '\0') + "\r\n";
  const std::string cases[] = {
      garbage,
      nuls,
      std::string(100 * 1024, 'L'),  // one line, no line end
      std::string(100 * 1024, 'L') + "\r\n" + std::string(100 * 1024, ' ') + "\n",
      "B.ZIP " + std::string(100 * 1024, 'd') + "\r\nA.ZIP x",
      std::string(5000, '\r'),
      std::string(5000, '\n'),
      "[" + std::string(50000, '0') + "] x\r\n",
      "C.ZIP [99999999999999999999] huge counter\r\n",
  };
  // No file of these lists is there: without the offline guard -D and -RE
  // remove what they read as entries.
  ListBoard board(kTyd, "DLCOUNTER [00]\r\nOFFLINEGUARD 100\r\n");
  std::string area = board.Area("hostile");
  board.AreaList(AreaBlock("Hostile", area));
  int n = 0;
  for (const std::string& content : cases) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-S"},
                                                 {"-D"},
                                                 {"-DF", "*.ZIP"},
                                                 {"-GA"},
                                                 {"-GD"},
                                                 {"-DE"},
                                                 {"-RE", "x"},
                                                 {"-B"}}) {
      WriteFile(area + "FILES.BBS", content);
      pid_t pid = board.Start(args, board.dir / "out.txt");
      int rc = WaitWithLimit(pid, milliseconds(30000));
      // The build run is checked for crashes and hangs only; its outputs
      // are not this test's business.
      if (args[0] == "-B") {
        EXPECT_TRUE(rc >= 0 && rc < 128) << "case " << n << " -B: " << rc;
      } else {
        EXPECT_EQ(rc, 0) << "case " << n << " " << args[0] << "\n"
                         << Output(board.dir / "out.txt").substr(0, 2000);
      }
      EXPECT_TRUE(Exists(area + "FILES.BBS")) << "case " << n << " " << args[0];
    }
    ++n;
  }
}

}  // namespace
}  // namespace tyd::e2e
