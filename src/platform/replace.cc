// Putting a finished work file in place of a list. The list is never
// deleted first: rename(2) over it replaces it in one step, so at every
// moment the name holds either the old or the new content whole.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::platform {

namespace {

int SyncDirectory(const std::string& hostDir) {
  int d = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return kDiskWriteError;
  int rc = fsync(d) == 0 || errno == EINVAL ? kOk : kDiskWriteError;
  close(d);
  return rc;
}

// A copy beside a target is named ".<target>.tyd-<pid>.XXXXXX" and locked
// by its maker until it is renamed over the target.
constexpr std::string_view kCopyMark = ".tyd-";

// The process id in the name of a copy, or 0 for a name of another form.
long OwnerOfCopy(std::string_view leaf) {
  if (leaf.size() < 2 || leaf[0] != '.' || leaf.size() < 7) return 0;
  std::string_view rest = leaf.substr(0, leaf.size() - 7);  // the ".XXXXXX"
  if (leaf[leaf.size() - 7] != '.') return 0;
  std::size_t mark = rest.rfind(kCopyMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view digits = rest.substr(mark + kCopyMark.size());
  if (digits.empty() || digits.size() > 9) return 0;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Removes the copies that runs no longer alive (killed in the middle of a
// copy) left in hostDir: those whose maker is gone and whose lock nobody
// holds. Each directory is looked at once per run.
void RemoveDeadCopies(const std::string& hostDir) {
  static std::mutex seenMutex;
  static std::set<std::string> seen;
  {
    std::lock_guard<std::mutex> lock(seenMutex);
    if (!seen.insert(hostDir).second) return;
  }
  DIR* d = opendir(hostDir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> dead;
  while (struct dirent* e = readdir(d)) {
    const long pid = OwnerOfCopy(e->d_name);
    if (pid > 0 && pid != static_cast<long>(getpid()) && ProcessIsGone(pid)) {
      dead.push_back(hostDir + "/" + e->d_name);
    }
  }
  closedir(d);
  for (const std::string& path : dead) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlink(path.c_str());
      IndexNoteRemoved(path);
    }
    close(fd);
  }
}

// Copies what is left to read of `in` to `out`.
int CopyContent(int in, int out) {
  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t r = read(in, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return kDiskReadError;
    if (r == 0) return kOk;
    const char* p = buf.data();
    while (r > 0) {
      ssize_t w = write(out, p, static_cast<std::size_t>(r));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return kDiskWriteError;
      p += w;
      r -= w;
    }
  }
}

// The work file lies on another file system: copy it into a new hidden file
// beside the target, push it to the disk, then rename that over the target.
int CopyBeside(const std::string& hostWork, const std::string& hostTarget, mode_t mode,
               const struct stat* owner) {
  int in = open(hostWork.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return OpenErrorCode(errno, hostWork);
  std::string dir = HostParent(hostTarget);
  RemoveDeadCopies(dir);
  std::string tmp = dir + "/." + HostLeaf(hostTarget) + std::string(kCopyMark) +
                    std::to_string(getpid()) + ".XXXXXX";
  int out = mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    int rc = OpenErrorCode(errno, tmp);
    close(in);
    return rc;
  }
  // Held until the copy is renamed or removed (the descriptor is closed).
  flock(out, LOCK_EX | LOCK_NB);
  int rc = CopyContent(in, out);
  close(in);
  if (rc == kOk && owner != nullptr && fchown(out, owner->st_uid, owner->st_gid) != 0) {
    // Not allowed: the copy belongs to the user of the run.
  }
  if (rc == kOk && fchmod(out, mode) != 0) rc = kAccessDenied;
  if (rc == kOk && fsync(out) != 0) rc = kDiskWriteError;
  if (close(out) != 0 && rc == kOk) rc = kDiskWriteError;
  if (rc == kOk && rename(tmp.c_str(), hostTarget.c_str()) != 0) {
    rc = OpenErrorCode(errno, hostTarget);
  }
  if (rc != kOk) {
    unlink(tmp.c_str());
    return rc;
  }
  SyncDirectory(dir);
  IndexNoteAdded(hostTarget);
  if (unlink(hostWork.c_str()) == 0) IndexNoteRemoved(hostWork);
  return kOk;
}

// Reads up to n bytes at offset `at`, as many as the file holds there;
// -1 on a read error.
ssize_t ReadFullAt(int fd, char* buf, std::size_t n, off_t at) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, buf + got, n - got, at + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Whether two open regular files of `size` bytes hold the same bytes.
bool SameBytes(int a, int b, off_t size) {
  constexpr std::size_t kChunk = 64 * 1024;
  // Read into before compared: not cleared first.
  const std::unique_ptr<char[]> x(new char[kChunk]), y(new char[kChunk]);
  for (off_t at = 0; at < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(kChunk, size - at));
    if (ReadFullAt(a, x.get(), n, at) != static_cast<ssize_t>(n) ||
        ReadFullAt(b, y.get(), n, at) != static_cast<ssize_t>(n) ||
        std::memcmp(x.get(), y.get(), n) != 0) {
      return false;
    }
    at += static_cast<off_t>(n);
  }
  return true;
}

// Whether the work file holds exactly what the (regular) target holds.
bool SameContent(const std::string& hostWork, const std::string& hostTarget) {
  int w = open(hostWork.c_str(), O_RDONLY | O_CLOEXEC);
  if (w < 0) return false;
  // O_NONBLOCK: a FIFO planted under the target's name never blocks the run.
  int t = open(hostTarget.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool same = false;
  struct stat ws, ts;
  if (t >= 0 && fstat(w, &ws) == 0 && fstat(t, &ts) == 0 && S_ISREG(ws.st_mode) &&
      S_ISREG(ts.st_mode) && ws.st_size == ts.st_size &&
      !(ws.st_dev == ts.st_dev && ws.st_ino == ts.st_ino)) {
    same = SameBytes(w, t, ws.st_size);
  }
  if (t >= 0) close(t);
  close(w);
  return same;
}

// Whether the (regular) target holds exactly `text`: one open, one stat
// and one read of the target, no work file.
bool SameAsText(const std::string& hostTarget, std::string_view text) {
  // O_NONBLOCK: a FIFO planted under the target's name never blocks the run.
  int t = open(hostTarget.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (t < 0) return false;
  struct stat ts;
  bool same = fstat(t, &ts) == 0 && S_ISREG(ts.st_mode) &&
              static_cast<std::uint64_t>(ts.st_size) == text.size();
  if (same) {
    constexpr std::size_t kChunk = 64 * 1024;
    // Read into before compared: not cleared first.
    const std::unique_ptr<char[]> x(new char[std::min(kChunk, text.size())]);
    for (std::size_t at = 0; same && at < text.size();) {
      const std::size_t n = std::min(kChunk, text.size() - at);
      same = ReadFullAt(t, x.get(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n) &&
             std::memcmp(x.get(), text.data() + at, n) == 0;
      at += n;
    }
  }
  close(t);
  return same;
}

mode_t DefaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int ReplaceFile(const std::string& workFile, const std::string& target) {
  std::string hostWork, hostTarget;
  if (int rc = ResolvePath(workFile, &hostWork); rc != kOk) return rc;
  if (WritesFenced() && !IsNullDevice(target)) {
    if (int rc = ResolvePath(target, &hostTarget); rc != kOk) return rc;
    if (IsFenced(hostTarget)) {
      // A preview: the finished work file is dropped, the target stays.
      if (!IsNullDevice(workFile) && !IsFenced(hostWork) && unlink(hostWork.c_str()) == 0) {
        IndexNoteRemoved(hostWork);
      }
      return kOk;
    }
  }
  struct stat ws;
  if (IsNullDevice(workFile)) return kFileNotFound;
  if (stat(hostWork.c_str(), &ws) != 0) return OpenErrorCode(errno, hostWork);
  if (!S_ISREG(ws.st_mode)) return kFileNotFound;
  if (IsNullDevice(target)) {
    // The output goes nowhere: the finished work file is simply dropped.
    if (unlink(hostWork.c_str()) == 0) IndexNoteRemoved(hostWork);
    return kOk;
  }
  if (int rc = ResolvePath(target, &hostTarget); rc != kOk) return rc;

  // A list that is a symbolic link is replaced where the link points, so the
  // link stays.
  struct stat ts;
  if (lstat(hostTarget.c_str(), &ts) == 0 && S_ISLNK(ts.st_mode)) {
    if (char* real = realpath(hostTarget.c_str(), nullptr)) {
      hostTarget = real;
      free(real);
    }
  }
  mode_t mode = DefaultMode();
  bool hadTarget = false;
  if (stat(hostTarget.c_str(), &ts) == 0) {
    if (!S_ISREG(ts.st_mode)) return kAccessDenied;
    if (ts.st_dev == ws.st_dev && ts.st_ino == ws.st_ino) return kOk;
    mode = ts.st_mode & 07777;
    hadTarget = true;
  }
  // The new list keeps the old one's owner where that is allowed (a run as
  // root must not take a board's lists away from the board's own user).
  if (hadTarget && (ts.st_uid != ws.st_uid || ts.st_gid != ws.st_gid)) {
    if (chown(hostWork.c_str(), ts.st_uid, ts.st_gid) != 0) {
      // Not allowed: the list simply belongs to the user of the run.
    }
  }
  if (chmod(hostWork.c_str(), mode) != 0 && errno != EPERM) return OpenErrorCode(errno, hostWork);
  if (rename(hostWork.c_str(), hostTarget.c_str()) == 0) {
    IndexNoteRemoved(hostWork);
    IndexNoteAdded(hostTarget);
    return kOk;
  }
  if (errno != EXDEV) return OpenErrorCode(errno, hostTarget);
  return CopyBeside(hostWork, hostTarget, mode, hadTarget ? &ts : nullptr);
}

int ReplaceFileIfChanged(const std::string& workFile, const std::string& target) {
  // A preview leaves every target as it is anyway.
  if (!WritesFenced() && !IsNullDevice(workFile) && !IsNullDevice(target)) {
    std::string hostWork, hostTarget;
    if (ResolvePath(workFile, &hostWork) == kOk && ResolvePath(target, &hostTarget) == kOk &&
        SameContent(hostWork, hostTarget)) {
      if (unlink(hostWork.c_str()) != 0) return OpenErrorCode(errno, hostWork);
      IndexNoteRemoved(hostWork);
      return kOk;
    }
  }
  return ReplaceFile(workFile, target);
}

int ReplaceWithTextIfChanged(const std::string& target, std::string_view text,
                             const std::string& workFile) {
  if (!WritesFenced() && !IsNullDevice(target)) {
    std::string hostTarget;
    if (ResolvePath(target, &hostTarget) == kOk && SameAsText(hostTarget, text)) return kOk;
  }
  File work;
  if (int rc = Create(workFile, work); rc != kOk) return rc;
  int rc = Write(work, text);
  const int closed = Close(work);
  if (rc == kOk) rc = closed;
  if (rc != kOk) {
    Delete(workFile);
    return rc;
  }
  return ReplaceFile(workFile, target);
}

int KeepUnderName(const std::string& name, const std::string& keepName) {
  if (IsNullDevice(name) || IsNullDevice(keepName)) return kAccessDenied;
  std::string hostFrom, hostTo;
  if (int rc = ResolvePath(name, &hostFrom); rc != kOk) return rc;
  if (int rc = ResolvePath(keepName, &hostTo); rc != kOk) return rc;
  if (IsFenced(hostTo)) return kOk;
  struct stat st;
  if (stat(hostFrom.c_str(), &st) != 0) return OpenErrorCode(errno, hostFrom);
  if (!S_ISREG(st.st_mode)) return kFileNotFound;
  if (linkat(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    IndexNoteAdded(hostTo);
    return kOk;
  }
  if (errno == EEXIST) return kAccessDenied;
  if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
    return OpenErrorCode(errno, hostTo);
  }
  // No hard links here (a FAT or network mount): a copy of its own.
  int in = open(hostFrom.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return OpenErrorCode(errno, hostFrom);
  int out = open(hostTo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                 st.st_mode & 07777);
  if (out < 0) {
    const int rc = OpenErrorCode(errno, hostTo);
    close(in);
    return rc;
  }
  int rc = CopyContent(in, out);
  close(in);
  if (rc == kOk && fsync(out) != 0) rc = kDiskWriteError;
  if (close(out) != 0 && rc == kOk) rc = kDiskWriteError;
  if (rc != kOk) {
    unlink(hostTo.c_str());
    return rc;
  }
  IndexNoteAdded(hostTo);
  return kOk;
}

}  // namespace tyd::platform
