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
                            const std::string& cwd,
                            const std::map<std::string, std::string>& env = {}) {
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

// Links `program` into `dir` under `name` and returns the link's
// path. A run by that path has `dir` + "/" as its program directory (the
// place of TYD.INI, TYD.LOG and TYD.DIR by default).
inline std::string LinkProgram(const std::string& program, const std::string& dir,
                               const std::string& name = "tyd") {
  std::filesystem::create_directories(dir);
  const std::string link = dir + "/" + name;
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(program, link, ec);
  return link;
}

// The run log with its stamps masked: a date stamp ("# 05 Jun 1998   ") at
// the start of a line becomes "# <date>   ", a time stamp
// ("#    12:34:56   ") becomes "#    <time>   ". Every other byte stays.
inline std::string MaskLogStamps(const std::string& log) {
  auto digits = [](const std::string& s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (s[at + k] < '0' || s[at + k] > '9') return false;
    }
    return true;
  };
  std::string out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    end = end == std::string::npos ? log.size() : end + 1;
    std::string line = log.substr(pos, end - pos);
    // "# DD Mon YYYY   "
    if (line.size() >= 16 && line.compare(0, 2, "# ") == 0 && digits(line, 2, 2) &&
        line[4] == ' ' && line[8] == ' ' && digits(line, 9, 4) && line.compare(13, 3, "   ") == 0) {
      line = "# <date>   " + line.substr(16);
    } else if (line.size() >= 16 && line.compare(0, 5, "#    ") == 0 && digits(line, 5, 2) &&
               line[7] == ':' && digits(line, 8, 2) && line[10] == ':' && digits(line, 11, 2) &&
               line.compare(13, 3, "   ") == 0) {
      line = "#    <time>   " + line.substr(16);
    }
    out += line;
    pos = end;
  }
  return out;
}

}  // namespace tyd::e2e

#endif  // TYD_TESTS_E2E_UTIL_H_
