// Starting an unpacker: the program is started directly (no shell, no
// search of PATH) with its parameters split at blanks, the archive as one
// argument (its absolute host path) and the trailing parameters. The child
// runs in the work directory with standard input from the null device, so
// a program that asks a question reads end of file instead of hanging.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

extern char** environ;

namespace tyd::platform {

namespace {

void SplitAtBlanks(const std::string& text, std::vector<std::string>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(i, end - i));
    i = end;
  }
}

int StartErrorCode(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kPathNotFound;
    case ENOMEM: return kNotEnoughMemory;
    default: return kAccessDenied;
  }
}

std::string Absolute(const std::string& host) {
  if (!host.empty() && host[0] == '/') return host;
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return host;
  std::string dir = buf;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + host;
}

}  // namespace

int RunProgram(const std::string& program, const std::string& params, const std::string& archive,
               const std::string& trailing, bool stdoutToNull) {
  if (program.empty()) return kFileNotFound;
  if (IsNullDevice(program)) return kAccessDenied;
  std::string programHost;
  int rc = ResolvePath(program, &programHost);
  if (rc != kOk) return rc;
  struct stat st;
  if (stat(programHost.c_str(), &st) != 0) return StartErrorCode(errno);
  if (!S_ISREG(st.st_mode) || access(programHost.c_str(), X_OK) != 0) return kAccessDenied;
  // The child changes its directory before the program is loaded.
  programHost = Absolute(programHost);

  std::string archiveHost;
  rc = ResolvePath(archive, &archiveHost);
  if (rc != kOk) return rc;
  archiveHost = Absolute(archiveHost);

  std::string workHost;
  if (!WorkDir().empty()) {
    rc = ResolvePath(WorkDir(), &workHost);
    if (rc != kOk) return rc;
  }

  std::vector<std::string> args = {programHost};
  SplitAtBlanks(params, args);
  args.push_back(archiveHost);
  SplitAtBlanks(trailing, args);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutToNull) {
    // Error output goes along, so that the console shows TYD's own lines only.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (!workHost.empty()) posix_spawn_file_actions_addchdir_np(&actions, workHost.c_str());
  ConsoleFlush();  // our output first, then the child's
  pid_t pid = 0;
  int err = posix_spawn(&pid, programHost.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return StartErrorCode(err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The child may have created or removed names in its working directory.
  std::string dropped = workHost.empty() ? Absolute(".") : workHost;
  while (dropped.size() > 1 && dropped.back() == '/') dropped.pop_back();
  DropDirectoryIndex(dropped);
  return kOk;
}

}  // namespace tyd::platform
