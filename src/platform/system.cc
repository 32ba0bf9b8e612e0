#include "platform/system.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::platform {

namespace {

std::string g_workDir;   // as handed out: a name for the file calls, ends with "/"
std::string g_workHost;  // the same directory as a host path
std::vector<int> g_lockFds;

}  // namespace

std::string GetEnv(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

DateTime Now() {
  time_t t = time(nullptr);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return DateTime{};
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::uint32_t PackDateTime(const DateTime& t) {
  // The FAT format covers 1980 to 2107 in 2-second steps.
  if (t.year < 1980) return (1u << 5 | 1u) << 16;
  if (t.year > 2107) return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  std::uint32_t date =
      static_cast<std::uint32_t>((t.year - 1980) << 9 | (t.month & 15) << 5 | (t.day & 31));
  std::uint32_t time = static_cast<std::uint32_t>((t.hour & 31) << 11 | (t.minute & 63) << 5 |
                                                  ((t.second / 2) & 31));
  return date << 16 | time;
}

DateTime UnpackDateTime(std::uint32_t packed) {
  std::uint32_t date = packed >> 16, time = packed & 0xFFFF;
  DateTime t;
  t.year = 1980 + static_cast<int>(date >> 9);
  t.month = static_cast<int>(date >> 5 & 15);
  t.day = static_cast<int>(date & 31);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>(time >> 5 & 63);
  t.second = static_cast<int>(time & 31) * 2;
  return t;
}

int CreateWorkDir(const std::string& tempDir, std::string* workDir) {
  workDir->clear();
  std::string host;
  if (!tempDir.empty()) {
    if (int rc = ResolvePath(tempDir, &host); rc != kOk) return rc;
    if (host.back() != '/') host += '/';
  }
  std::string tmpl = host + "TYD.XXXXXX";
  // mkdtemp makes a fresh name with permissions 0700.
  if (mkdtemp(tmpl.data()) == nullptr) {
    int err = errno;
    return err == ENOENT ? kPathNotFound : OpenErrorCode(err, tmpl);
  }
  IndexNoteAdded(tmpl);
  g_workHost = tmpl;
  g_workDir = tempDir;
  if (!g_workDir.empty() && !IsSeparator(g_workDir.back()) && g_workDir.back() != ':') {
    g_workDir += '\\';
  }
  g_workDir += HostLeaf(tmpl) + "/";
  *workDir = g_workDir;
  return kOk;
}

const std::string& WorkDir() { return g_workDir; }

int KeepWorkFile(const std::string& workName) {
  if (g_workHost.empty()) return kPathNotFound;
  std::size_t cut = workName.find_last_of("/\\:");
  std::string leaf = cut == std::string::npos ? workName : workName.substr(cut + 1);
  std::string from;
  if (int rc = ResolvePath(g_workDir + leaf, &from); rc != kOk) return rc;
  std::string to = HostParent(g_workHost) + "/" + HostLeaf(from);
  if (rename(from.c_str(), to.c_str()) != 0) return OpenErrorCode(errno, from);
  IndexNoteRemoved(from);
  IndexNoteAdded(to);
  return kOk;
}

namespace {
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}
}  // namespace

void RemoveWorkDir() {
  if (g_workHost.empty()) return;
  // Indexes are keyed by inode; one of a removed directory must not outlive it.
  DropAllDirectoryIndexes();
  nftw(g_workHost.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  g_workHost.clear();
  g_workDir.clear();
}

namespace {
// DOS code of a failed creation in the work directory: a full disk is a
// write error, as for a work file that cannot be written.
int CreateErrorCode(int err, const std::string& host) {
  if (err == ENOSPC || err == EDQUOT) return kDiskWriteError;
  return OpenErrorCode(err, host);
}
}  // namespace

int CreateRoom(std::string* room) {
  room->clear();
  if (g_workHost.empty()) return kPathNotFound;
  std::string tmpl = g_workHost + "/R.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return CreateErrorCode(errno, tmpl);
  IndexNoteAdded(tmpl);
  *room = g_workDir + HostLeaf(tmpl) + "/";
  return kOk;
}

int LinkIntoRoom(const std::string& target, const std::string& room, const std::string& linkName) {
  std::string hostTarget, hostRoom;
  if (int rc = ResolvePath(target, &hostTarget); rc != kOk) return rc;
  if (int rc = ResolvePath(room, &hostRoom); rc != kOk) return rc;
  if (hostTarget.empty() || hostTarget[0] != '/') {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE) return kPathNotFound;
      buf.resize(buf.size() * 2);
    }
    std::string cwd = buf.data();
    hostTarget = (cwd == "/" ? "" : cwd) + "/" + hostTarget;
  }
  std::string link = hostRoom + "/" + linkName;
  if (symlink(hostTarget.c_str(), link.c_str()) != 0) return CreateErrorCode(errno, link);
  IndexNoteAdded(link);
  return kOk;
}

void RemoveRoom(const std::string& room) {
  std::string host;
  if (room.empty() || ResolvePath(room, &host) != kOk) return;
  // Indexes are keyed by inode, which a later room may be given again.
  DropDirectoryIndex(host);
  nftw(host.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  IndexNoteRemoved(host);
}

int LockFile(const std::string& name, bool wait) {
  if (IsNullDevice(name)) return kOk;
  std::string host;
  if (int rc = ResolvePath(name, &host); rc != kOk) return rc;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return OpenErrorCode(errno, host);
  int rc;
  do rc = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return kAccessDenied;
  }
  g_lockFds.push_back(fd);  // held until the process ends
  return kOk;
}

void Exit(int code) {
  ConsoleRestore();
  RemoveWorkDir();
  exit(code);
}

void RuntimeError(int code) {
  ConsoleWrite("Runtime error " + std::to_string(code) + "\n");
  Exit(code);
}

}  // namespace tyd::platform
