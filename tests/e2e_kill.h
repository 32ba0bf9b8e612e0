// Runs killed at random moments: what a mode that rewrites files must leave.
//
// KillAtRandomMoments starts the run again and again and kills it with
// SIGKILL at a random moment within the length of a whole run. After each
// kill every watched output holds either its content from before the run or
// its content after a complete run, never anything else; the next run then
// gives exactly the result of one complete run and leaves no work file
// ("FILES.$$$" beside a watched output, a hidden copy ".<name>.tyd-...") and
// no work directory ("TYD.*" in the program's directory, its TempDir) behind.
//
//   KillFigures f = KillAtRandomMoments(board, {"-S"}, {list}, reset, 10, seed);
//
// `reset` puts the board back into its state before the run (it is called
// before every run). The figures say how often a kill found the old and the
// new content, and how many checks failed.
#ifndef TYD_TESTS_E2E_KILL_H_
#define TYD_TESTS_E2E_KILL_H_

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {

struct KillFigures {
  int kills = 0;
  int sawOld = 0;    // every watched output as before
  int sawNew = 0;    // every watched output as after a complete run
  int sawMixed = 0;  // some outputs old, others new (each whole)
  int failures = 0;
};

// Work files and work directories left where a watched output lies or in
// the program's directory.
inline std::vector<std::string> Leftovers(const ListBoard& board,
                                          const std::vector<std::string>& outputs) {
  std::vector<std::string> found;
  std::vector<std::string> dirs = {board.bin};
  for (const std::string& o : outputs) dirs.push_back(std::filesystem::path(o).parent_path());
  for (const std::string& dir : dirs) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename();
      if (name == "FILES.$$$" || name.find(".tyd-") != std::string::npos ||
          (name.rfind("TYD.", 0) == 0 && e.is_directory())) {
        found.push_back(e.path());
      }
    }
  }
  return found;
}

inline std::vector<std::string> ReadAll(const std::vector<std::string>& outputs) {
  std::vector<std::string> v;
  for (const std::string& o : outputs) v.push_back(Exists(o) ? ReadFile(o) : "<missing>");
  return v;
}

inline KillFigures KillAtRandomMoments(const ListBoard& board, const std::vector<std::string>& args,
                                       const std::vector<std::string>& outputs,
                                       const std::function<void()>& reset, int rounds,
                                       unsigned seed) {
  using std::chrono::steady_clock;
  KillFigures f;
  const std::string what = args.empty() ? "" : args[0];
  reset();
  const std::vector<std::string> old = ReadAll(outputs);
  auto t0 = steady_clock::now();
  RunResult full = board.Run(args);
  const long span =
      std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - t0).count();
  EXPECT_EQ(full.exitCode, 0) << what << full.output;
  const std::vector<std::string> fresh = ReadAll(outputs);
  EXPECT_NE(fresh, old) << what << ": the run changes nothing";
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    reset();
    pid_t pid = board.Start(args, board.dir / "killed.txt");
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (span + 1)));
    kill(pid, SIGKILL);
    WaitWithLimit(pid, std::chrono::milliseconds(60000));
    ++f.kills;
    const std::vector<std::string> now = ReadAll(outputs);
    bool allOld = true, allNew = true, whole = true;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      allOld = allOld && now[i] == old[i];
      allNew = allNew && now[i] == fresh[i];
      if (now[i] != old[i] && now[i] != fresh[i]) {
        whole = false;
        ADD_FAILURE() << what << " round " << round << ": " << outputs[i] << " holds "
                      << now[i].size() << " bytes, neither the old nor the new content";
      }
    }
    if (!whole) {
      ++f.failures;
      continue;
    }
    (allOld ? f.sawOld : allNew ? f.sawNew : f.sawMixed)++;
    // The next run finishes the work of the killed one.
    RunResult next = board.Run(args);
    const std::vector<std::string> after = ReadAll(outputs);
    const std::vector<std::string> left = Leftovers(board, outputs);
    if (next.exitCode != 0 || after != fresh || !left.empty()) {
      ++f.failures;
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (after[i] != fresh[i]) {
          ADD_FAILURE() << outputs[i] << " after the next run:\n"
                        << after[i].substr(0, 3000) << "\nafter a complete run:\n"
                        << fresh[i].substr(0, 3000);
        }
      }
      ADD_FAILURE() << what << " round " << round << ": the run after the kill gave exit "
                    << next.exitCode << (after == fresh ? "" : ", other content")
                    << (left.empty() ? "" : ", left " + left.front()) << "\n"
                    << next.output.substr(0, 2000);
    }
  }
  std::cout << what << ": run " << span / 1000 << " ms; " << f.kills << " kills: old " << f.sawOld
            << ", new " << f.sawNew << ", some old and some new " << f.sawMixed << ", failures "
            << f.failures << "\n";
  return f;
}

}  // namespace tyd::e2e

#endif  // TYD_TESTS_E2E_KILL_H_
