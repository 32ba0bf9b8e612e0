// What must hold for the list editing commands whatever happens to a run:
// a run killed at any moment, a full disk, two runs at once, an area in the
// temporary directory, hostile list content.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

TEST(Reliability, KilledRunLeavesTheOldOrTheNewList) {
  ListBoard board(kTyd);
  std::string area = board.Area("big");
  const std::string list = area + "FILES.BBS";
  WriteFile(area + "KEEP.ZIP", "x");
  board.AreaList(AreaBlock("Big", area));
  const std::string old = BigList(120000, 5);
  std::mt19937 rng(99);
  struct Mode {
    std::vector<std::string> args;
  } modes[] = {{{"-S"}}, {{"-D"}}, {{"-DF", "*.ARJ"}}};
  for (const Mode& m : modes) {
    // The new content, and how long a whole run takes.
    WriteFile(list, old);
    auto t0 = std::chrono::steady_clock::now();
    RunResult full = board.Run(m.args);
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(full.exitCode, 0) << m.args[0];
    const std::string fresh = ReadFile(list);
    ASSERT_NE(fresh, old) << m.args[0];
    const long span = std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 6 / 5;
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 12; ++round) {
      WriteFile(list, old);
      pid_t pid = board.Start(m.args, board.dir / "out.txt");
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % (span + 1)));
      kill(pid, SIGKILL);
      WaitWithLimit(pid, kLimit);
      const std::string now = ReadFile(list);
      ASSERT_TRUE(now == old || now == fresh)
          << m.args[0] << " round " << round << ": list of " << now.size() << " bytes";
      (now == old ? sawOld : sawNew)++;
    }
    // A later run over the leftovers of a killed one still does its work.
    WriteFile(list, old);
    ASSERT_EQ(board.Run(m.args).exitCode, 0);
    EXPECT_EQ(ReadFile(list), fresh) << m.args[0];
    EXPECT_FALSE(Exists(area + "FILES.$$$")) << m.args[0];
    std::cout << m.args[0] << ": run " << span / 1000 << " ms; killed with old list " << sawOld
              << ", with new list " << sawNew << "\n";
  }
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
  ListBoard board(kTyd, "DLCOUNTER [00]\r\n");
  std::string area = board.Area("small");
  TmpfsMount fs(area, "256k");
  if (!fs.mounted) GTEST_SKIP() << "needs root to mount a small tmpfs";
  board.AreaList(AreaBlock("Small", area));
  // About 160 KB: the rewrite cannot fit beside it.
  std::string old;
  for (int i = 0; i < 4000; ++i) old += "Z" + std::to_string(i % 977) + ".ZIP      Entry text\r\n";
  // The files exist (empty, so they take no room), so -D keeps every entry.
  for (int i = 0; i < 977; ++i) WriteFile(area + "Z" + std::to_string(i) + ".ZIP", "");
  for (const char* mode : {"-S", "-D", "-GA", "-DE"}) {
    WriteFile(area + "FILES.BBS", old);
    ASSERT_EQ(ReadFile(area + "FILES.BBS"), old);
    RunResult r = board.Run({mode});
    EXPECT_EQ(r.exitCode, 101) << mode << r.output;
    ASSERT_GE(r.output.size(), 18u);
    EXPECT_EQ(r.output.substr(r.output.size() - 18), "Runtime error 101\n") << mode << r.output;
    EXPECT_EQ(r.output.find("Finishing TYD!"), std::string::npos) << mode;
    EXPECT_EQ(ReadFile(area + "FILES.BBS"), old) << mode;
    EXPECT_FALSE(Exists(area + "FILES.$$$")) << mode;
  }
}

TEST(Reliability, TwoSortRunsAtOnceNeverCorruptAList) {
  ListBoard board(kTyd);
  std::vector<std::string> lists;
  std::string areaList;
  for (int a = 0; a < 3; ++a) {
    std::string area = board.Area("area" + std::to_string(a));
    lists.push_back(area + "FILES.BBS");
    areaList += AreaBlock("Area " + std::to_string(a), area);
  }
  board.AreaList(areaList);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> sorted;
    for (std::size_t a = 0; a < lists.size(); ++a) {
      WriteFile(lists[a], BigList(30000, 100 * round + a));
      ASSERT_EQ(board.Run({"-S"}).exitCode, 0);
      sorted.push_back(ReadFile(lists[a]));
      WriteFile(lists[a], BigList(30000, 100 * round + a));
    }
    pid_t first = board.Start({"-S"}, board.dir / "first.txt");
    pid_t second = board.Start({"-S"}, board.dir / "second.txt");
    EXPECT_EQ(WaitWithLimit(first, kLimit), 0) << Output(board.dir / "first.txt");
    EXPECT_EQ(WaitWithLimit(second, kLimit), 0) << Output(board.dir / "second.txt");
    for (std::size_t a = 0; a < lists.size(); ++a) {
      EXPECT_EQ(ReadFile(lists[a]), sorted[a]) << "round " << round << " area " << a;
    }
  }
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
  for (int i = 0; i < 2000; ++i) nuls += std::string("N\0ZIP ", 6) + std::string(i % 7, '\0') + "\r\n";
  const std::string cases[] = {
      garbage,
      nuls,
      std::string(100 * 1024, 'L'),                        // one line, no line end
      std::string(100 * 1024, 'L') + "\r\n" + std::string(100 * 1024, ' ') + "\n",
      "B.ZIP " + std::string(100 * 1024, 'd') + "\r\nA.ZIP x",
      std::string(5000, '\r'),
      std::string(5000, '\n'),
      "[" + std::string(50000, '0') + "] x\r\n",
      "C.ZIP [99999999999999999999] huge counter\r\n",
  };
  ListBoard board(kTyd, "DLCOUNTER [00]\r\n");
  std::string area = board.Area("hostile");
  board.AreaList(AreaBlock("Hostile", area));
  int n = 0;
  for (const std::string& content : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-S"}, {"-D"}, {"-DF", "*.ZIP"}, {"-GA"}, {"-GD"}, {"-DE"},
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
