#include "platform/system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::platform {

namespace {

// flock with the result as a code: kLockViolation when another process
// holds the lock (only without wait), kAccessDenied for a file system that
// gives no lock.
int FlockCode(int fd, bool wait) {
  int rc;
  do rc = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return kOk;
  return errno == EWOULDBLOCK ? kLockViolation : kAccessDenied;
}

std::string g_workDir;   // as handed out: a name for the file calls, ends with "/"
std::string g_workHost;  // the same directory as a host path
int g_workLockFd = -1;   // the lock on the work directory, held for the run
bool g_fenced = false;   // FenceWrites: nothing outside the work directory written
std::string g_workReal;  // the work directory with links and dots resolved
std::vector<int> g_lockFds;
std::vector<File*> g_exitFlush;

constexpr std::string_view kWorkDirStem = "TYD.";

}  // namespace

std::string GetEnv(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

DateTime Now() {
  // The clock is asked for every entry (its age); within one second, and
  // while the time zone stays, the answer is the one worked out last.
  struct LastNow {
    time_t t = -1;
    const char* zone = nullptr;
    long zoneOffset = 0;
    DateTime d;
  };
  thread_local LastNow last;
  time_t t = time(nullptr);
  if (t == last.t && last.zone == tzname[0] && last.zoneOffset == timezone) return last.d;
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return DateTime{};
  last.t = t;
  last.zone = tzname[0];
  last.zoneOffset = timezone;
  last.d = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return last.d;
}

int UtcOffsetMinutes(const DateTime& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  if (mktime(&tm) == static_cast<time_t>(-1)) return 0;
  return static_cast<int>(tm.tm_gmtoff / 60);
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

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// "TYD.<pid>.XXXXXX": the process id of the run that made it, or 0.
long OwnerOfWorkDir(std::string_view leaf) {
  if (leaf.substr(0, kWorkDirStem.size()) != kWorkDirStem) return 0;
  leaf.remove_prefix(kWorkDirStem.size());
  std::size_t dot = leaf.find('.');
  if (dot == 0 || dot == std::string_view::npos || leaf.size() - dot - 1 != 6) return 0;
  long pid = 0;
  for (char c : leaf.substr(0, dot)) {
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Work directories that killed runs left in hostTemp: those of a process
// that is no longer alive and whose lock nobody holds. Nothing else is
// touched: not a directory of a run still going, not another user's, not a
// name of another form.
void RemoveDeadWorkDirs(const std::string& hostTemp) {
  DIR* d = opendir(hostTemp.empty() ? "." : hostTemp.c_str());
  if (d == nullptr) return;
  std::vector<std::string> dead;
  while (struct dirent* e = readdir(d)) {
    const long pid = OwnerOfWorkDir(e->d_name);
    if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
    if (!ProcessIsGone(pid)) continue;
    dead.push_back(hostTemp + e->d_name);
  }
  closedir(d);
  for (const std::string& dir : dead) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
      IndexNoteRemoved(dir);
    }
    close(fd);
  }
}

}  // namespace

bool ProcessIsGone(long pid) {
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int CreateWorkDir(const std::string& tempDir, std::string* workDir) {
  workDir->clear();
  std::string host;
  if (!tempDir.empty()) {
    if (int rc = ResolvePath(tempDir, &host); rc != kOk) return rc;
    if (host.back() != '/') host += '/';
  }
  RemoveDeadWorkDirs(host);
  std::string tmpl = host + std::string(kWorkDirStem) + std::to_string(getpid()) + ".XXXXXX";
  // mkdtemp makes a fresh name with permissions 0700.
  if (mkdtemp(tmpl.data()) == nullptr) {
    int err = errno;
    return err == ENOENT ? kPathNotFound : OpenErrorCode(err, tmpl);
  }
  // Locked for the whole run: a later run removes it only when this one is
  // gone (a killed run leaves it behind).
  g_workLockFd = open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (g_workLockFd >= 0 && flock(g_workLockFd, LOCK_EX | LOCK_NB) != 0) {
    close(g_workLockFd);
    g_workLockFd = -1;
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

void FenceWrites() {
  g_fenced = true;
  g_workReal.clear();
  if (g_workHost.empty()) return;
  if (char* real = realpath(g_workHost.c_str(), nullptr)) {
    g_workReal = real;
    free(real);
  }
}

bool WritesFenced() { return g_fenced; }

bool IsFenced(const std::string& hostPath) {
  if (!g_fenced) return false;
  if (g_workReal.empty() || hostPath.empty()) return true;
  // The directory the name lies in, with links and dots resolved: a name
  // inside the work directory (or a room in it) is the run's own.
  char* real = realpath(HostParent(hostPath).c_str(), nullptr);
  if (real == nullptr) return true;
  const std::string dir = real;
  free(real);
  return !(dir == g_workReal ||
           (dir.size() > g_workReal.size() && dir.compare(0, g_workReal.size(), g_workReal) == 0 &&
            dir[g_workReal.size()] == '/'));
}

int KeepWorkFile(const std::string& workName) {
  if (g_workHost.empty()) return kPathNotFound;
  // A preview keeps nothing: the file goes with the work directory.
  if (g_fenced) return kOk;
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

void RemoveWorkDir() {
  if (g_workHost.empty()) return;
  // Indexes are keyed by inode; one of a removed directory must not outlive it.
  DropAllDirectoryIndexes();
  nftw(g_workHost.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  if (g_workLockFd >= 0) close(g_workLockFd);
  g_workLockFd = -1;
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
  if (int rc = FlockCode(fd, wait); rc != kOk) {
    close(fd);
    return rc;
  }
  g_lockFds.push_back(fd);  // held until the process ends
  return kOk;
}

bool IsHeld(const HeldLock& lock) { return lock.fd >= 0; }

int LockNamedFile(const std::string& name, bool wait, HeldLock* lock) {
  Unlock(lock);
  if (IsNullDevice(name)) return kFileNotFound;
  std::string host;
  if (int rc = ResolvePath(name, &host); rc != kOk) return rc;
  // A file replaced by a rename while the lock was awaited is not the file
  // the name holds now: the new one is locked in its turn.
  for (int attempt = 0; attempt < 64; ++attempt) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return OpenErrorCode(errno, host);
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return kFileNotFound;
    }
    if (int rc = FlockCode(fd, wait); rc != kOk) {
      close(fd);
      return rc;
    }
    struct stat now;
    if (stat(host.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      lock->fd = fd;
      lock->device = static_cast<std::uint64_t>(held.st_dev);
      lock->inode = static_cast<std::uint64_t>(held.st_ino);
      return kOk;
    }
    close(fd);
  }
  return kAccessDenied;
}

int LockDirectoryOf(const std::string& name, bool wait, HeldLock* lock) {
  Unlock(lock);
  std::string host;
  if (int rc = ResolvePath(name, &host); rc != kOk) return rc;
  const std::string dir = HostParent(host);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return OpenErrorCode(errno, dir);
  if (int rc = FlockCode(fd, wait); rc != kOk) {
    close(fd);
    return rc;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) {
    lock->device = static_cast<std::uint64_t>(st.st_dev);
    lock->inode = static_cast<std::uint64_t>(st.st_ino);
  }
  lock->fd = fd;
  return kOk;
}

void Unlock(HeldLock* lock) {
  if (lock->fd >= 0) close(lock->fd);
  *lock = HeldLock{};
}

void KeepFreedMemory() {
  // Blocks up to 32 MB come from the heap and stay there when freed; the
  // heap gives back what lies free at its top only beyond 256 MB. The
  // memory of a run is still bounded by its largest area.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void SleepMilliseconds(int ms) {
  struct timespec t {
    ms / 1000, (ms % 1000) * 1000000L
  };
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void FlushAtExit(File* f) { g_exitFlush.push_back(f); }

void ForgetAtExit(File* f) { std::erase(g_exitFlush, f); }

void Exit(int code) {
  // A worker whose output is captured does not end the run itself: the
  // thread that replays its capture ends it, once everything written
  // before it is out.
  if (ConsoleCapture* capture = CurrentConsoleCapture(); capture != nullptr) {
    capture->exitCode = code;
    if (capture->stopped != nullptr) capture->stopped(*capture, capture->context);
    SetConsoleCapture(nullptr);
    ReplayConsoleCapture(*capture);
  }
  // Whatever the run wrote is put out, also when it ends early; a failure
  // here cannot be reported any more.
  for (File* f : g_exitFlush) Flush(*f);
  g_exitFlush.clear();
  ConsoleRestore();
  RemoveWorkDir();
  exit(code);
}

void RuntimeError(int code) {
  ConsoleWrite("Runtime error " + std::to_string(code) + "\n");
  Exit(code);
}

}  // namespace tyd::platform
