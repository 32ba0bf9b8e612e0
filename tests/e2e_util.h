// Helpers for the end-to-end tests: a scratch directory per test, files
// written and read as exact bytes, and runs of the built executables.
#ifndef TYD_TESTS_E2E_UTIL_H_
#define TYD_TESTS_E2E_UTIL_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tyd::e2e {

inline const std::string kTyd = TYD_BIN;
inline const std::string kTydOs2 = TYD_OS2_BIN;
inline const std::string kSourceDir = TYD_SOURCE_DIR;
inline const std::string kCorpusDir = TYD_CORPUS_DIR;

// A fresh directory under /tmp, removed when the object goes away.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char tmpl[] = "/tmp/tyd-e2e-XXXXXX";
    char* p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~ScratchDir() {
    if (!path.empty()) {
      std::error_code ec;
      std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(path, ec);
    }
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error, in order
};

// Runs `program` with `args` in directory `cwd`. The environment is cleared
// except PATH; `env` adds variables (TEMP, TMP, TYD_DRIVE_C, ...). Standard
// input is the null device.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env = {}) {
  RunResult result;
  char outTmpl[] = "/tmp/tyd-e2e-out-XXXXXX";
  int outFd = mkstemp(outTmpl);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int nullFd = open("/dev/null", O_RDONLY);
    dup2(nullFd, 0);
    dup2(outFd, 1);
    dup2(outFd, 2);
    std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin"};
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = ReadFile(outTmpl);
  close(outFd);
  unlink(outTmpl);
  return result;
}

// Both executables, for tests that must hold for each build.
inline const std::vector<std::string>& BothBuilds() {
  static const std::vector<std::string> builds = {kTyd, kTydOs2};
  return builds;
}

}  // namespace tyd::e2e

#endif  // TYD_TESTS_E2E_UTIL_H_
