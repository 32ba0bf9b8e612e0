// A board for the end-to-end tests of the list editing commands: the program
// linked into bin/ (its ProgramDir, where TYD.INI, TYD.DIR and TYD.LOG live),
// area directories beside it, and runs that can be given a time limit or be
// started in the background and killed.
#ifndef TYD_TESTS_E2E_LIST_BOARD_H_
#define TYD_TESTS_E2E_LIST_BOARD_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"

namespace tyd::e2e {

struct ListBoard {
  ScratchDir dir;
  std::string bin;
  std::string program;

  explicit ListBoard(const std::string& executable, const std::string& ini = "")
      : bin(dir / "bin") {
    std::filesystem::create_directories(bin);
    program = bin + "/tyd";
    std::filesystem::create_symlink(executable, program);
    WriteFile(bin + "/TYD.INI", "OUTFILE allfiles.txt\r\n" + ini);
    WriteFile(bin + "/TYD.DIR", "");
  }

  // Creates an area directory below the board; returns it with a trailing /.
  std::string Area(const std::string& name) const {
    std::string path = dir / name;
    std::filesystem::create_directories(path);
    return path + "/";
  }
  void AreaList(const std::string& text) const { WriteFile(bin + "/TYD.DIR", text); }

  RunResult Run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) const {
    return RunProgram(program, args, dir.path, env);
  }

  // Starts a run in the background, output to the named file.
  pid_t Start(const std::vector<std::string>& args, const std::string& outPath) const {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(127);
      int nullFd = open("/dev/null", O_RDONLY);
      int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(nullFd, 0);
      dup2(outFd, 1);
      dup2(outFd, 2);
      std::vector<std::string> argStrings = {program};
      argStrings.insert(argStrings.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& s : argStrings) argv.push_back(s.data());
      argv.push_back(nullptr);
      char path[] = "PATH=/usr/bin:/bin";
      char* envp[] = {path, nullptr};
      execve(program.c_str(), argv.data(), envp);
      _exit(127);
    }
    return pid;
  }
};

// Waits for a child; kills it when it is still running after `limit`.
// Returns the exit code, 128 + signal, or -1 when it had to be killed.
inline int WaitWithLimit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// An area block of the area list.
inline std::string AreaBlock(const std::string& name, const std::string& path,
                             const std::string& extra = "") {
  return "NAME " + name + "\r\nPATH " + path + "\r\n" + extra + "\r\n";
}

// The console's progress line of an area.
inline std::string ProgressOf(const std::string& name) {
  return "\r" + std::string(79, ' ') + "\r" + "Processing area: " + name + "\r";
}

// An error line of the per-area work as the console shows it.
inline std::string ErrorLineOf(const std::string& text) {
  return std::string(70, ' ') + "\r" + text + "\n";
}

inline std::string DeleteLineOf(const std::string& path) {
  std::string text = "Delete file: " + path;
  if (text.size() < 79) text.resize(79, ' ');
  return ErrorLineOf(text);
}

}  // namespace tyd::e2e

#endif  // TYD_TESTS_E2E_LIST_BOARD_H_
