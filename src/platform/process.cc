// Starting an unpacker: never through a shell and never searched in PATH.
// The child gets its arguments as a vector, runs in the run's work
// directory, and reads its standard input from the null device, so a
// program that asks a question sees end of input instead of hanging the run.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

extern char** environ;

namespace tyd::platform {

namespace {

std::string WorkHost() {
  std::string host;
  if (WorkDir().empty() || ResolvePath(WorkDir(), &host) != kOk) return "";
  return host;
}

}  // namespace

namespace {

void SplitAtBlanks(const std::string& text, std::vector<std::string>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
}

// Starts prog with params split at blanks and then args, in directory
// workHost, and waits for it.
int Spawn(const std::string& workHost, const std::string& program, const std::string& params,
          const std::vector<std::string>& extra, bool stdoutToNull) {
  std::string prog;
  if (int rc = ResolvePath(program, &prog); rc != kOk) return rc;
  struct stat st;
  if (IsNullDevice(program)) return kAccessDenied;
  if (stat(prog.c_str(), &st) != 0) return errno == ENOMEM ? kNotEnoughMemory : kFileNotFound;
  if (!S_ISREG(st.st_mode) || access(prog.c_str(), X_OK) != 0) return kAccessDenied;
  prog = AbsoluteHostPath(prog);

  std::vector<std::string> args{prog};
  SplitAtBlanks(params, args);
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutToNull) {
    // Its error output goes along, so the console shows TYD's own lines only.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  if (!workHost.empty()) posix_spawn_file_actions_addchdir_np(&actions, workHost.c_str());

  // A session of its own leaves the child without a controlling terminal:
  // a program that asks for a password on /dev/tty (unzip does) gets an
  // error instead of waiting for the sysop.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  ConsoleFlush();  // our output first, then the child's
  pid_t pid;
  int err = posix_spawn(&pid, prog.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    if (err == ENOENT) return kFileNotFound;
    if (err == ENOMEM || err == EAGAIN) return kNotEnoughMemory;
    return kAccessDenied;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The child has changed its working directory behind the index's back.
  DropDirectoryIndex(workHost.empty() ? "." : workHost);
  return kOk;
}

}  // namespace

int RunProgram(const std::string& program, const std::string& params, const std::string& archive,
               bool stdoutToNull) {
  return RunProgram(program, params, archive, "", stdoutToNull);
}

int RunProgram(const std::string& program, const std::string& params, const std::string& archive,
               const std::string& trailing, bool stdoutToNull) {
  std::vector<std::string> args;
  if (!archive.empty()) {
    std::string host;
    if (int rc = ResolvePath(archive, &host); rc != kOk) return rc;
    args.push_back(AbsoluteHostPath(host));
  }
  SplitAtBlanks(trailing, args);
  return Spawn(WorkHost(), program, params, args, stdoutToNull);
}

int RunProgramIn(const std::string& room, const std::string& program, const std::string& params,
                 const std::vector<std::string>& args, bool stdoutToNull) {
  std::string host;
  if (int rc = ResolvePath(room, &host); rc != kOk) return rc;
  return Spawn(AbsoluteHostPath(host), program, params, args, stdoutToNull);
}

}  // namespace tyd::platform
