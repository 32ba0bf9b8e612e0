#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::platform {

namespace {

// Read-ahead and pending output per open file. A line reader that reads a
// 3072-byte block and seeks back to just after the line end stays inside
// this buffer, so it costs no system call per line.
constexpr std::size_t kBufferSize = 64 * 1024;

// Free buffers of this thread, at most kPoolLimit of them; the rest go back
// to the heap.
constexpr std::size_t kPoolLimit = 16;
struct BufferPool {
  std::vector<std::unique_ptr<char[]>> free;
  ~BufferPool();
};
thread_local BufferPool tPool;
// Set when the thread's pool is gone (a file closed while a thread or the
// program ends): buffers then go straight back to the heap.
thread_local bool tPoolGone = false;
BufferPool::~BufferPool() { tPoolGone = true; }

// A buffer of kBufferSize bytes, from the pool when it has one. Its bytes are
// not cleared: the file only ever reads what it wrote or read into it.
FileBuffer TakeBuffer() {
  if (tPoolGone || tPool.free.empty()) return FileBuffer(new char[kBufferSize]);
  FileBuffer b(tPool.free.back().release());
  tPool.free.pop_back();
  return b;
}

int WriteErrorCode(int) { return kDiskWriteError; }

int WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return WriteErrorCode(errno);
    }
    if (w == 0) return kDiskWriteError;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return kOk;
}

void ResetFile(File& f) {
  f.fd = -1;
  f.mode = FileMode::kClosed;
  f.isNull = false;
  f.buffer.reset();
  f.bufferPos = 0;
  f.bufferLen = 0;
  f.bufferStart = 0;
  f.atEnd = false;
  f.memory = nullptr;
}

int FlushPending(File& f) {
  if (f.mode != FileMode::kWrite || f.isNull || f.bufferPos == 0) return kOk;
  int rc = WriteAll(f.fd, f.buffer.get(), f.bufferPos);
  f.bufferStart += static_cast<std::int64_t>(f.bufferPos);
  f.bufferPos = 0;
  return rc;
}

// Opens hostPath with flags; only a regular file (a link counts as what it
// points to) is accepted. O_NONBLOCK keeps a FIFO from blocking the open; it
// is cleared again for the regular file.
int OpenRegular(const std::string& hostPath, int flags, int* fd) {
  int d = open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (d < 0) {
    if (errno == ENXIO) return kFileNotFound;  // a FIFO without a reader
    return OpenErrorCode(errno, hostPath);
  }
  struct stat st;
  if (fstat(d, &st) != 0) {
    close(d);
    return kAccessDenied;
  }
  if (!S_ISREG(st.st_mode)) {
    bool isDir = S_ISDIR(st.st_mode);
    close(d);
    return isDir || (flags & O_CREAT) ? kAccessDenied : kFileNotFound;
  }
  fcntl(d, F_SETFL, fcntl(d, F_GETFL) & ~O_NONBLOCK);
  *fd = d;
  return kOk;
}

int OpenAs(const std::string& name, File& f, FileMode mode, int flags) {
  if (IsOpen(f)) Close(f);
  ResetFile(f);
  f.name = name;
  if (IsNullDevice(name)) {
    f.hostPath = "/dev/null";
    f.isNull = true;
    f.mode = mode;
    return kOk;
  }
  int rc = ResolvePath(name, &f.hostPath);
  if (rc != kOk) return rc;
  if (mode == FileMode::kRead) {
    f.hostPath = ReadPathOf(f.hostPath);
  } else if (IsFenced(f.hostPath)) {
    f.hostPath = "/dev/null";
    f.isNull = true;
    f.mode = mode;
    return kOk;
  }
  if (flags & O_CREAT) {
    // Never open a device, FIFO or socket for writing, not even to find out.
    struct stat st;
    if (stat(f.hostPath.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return kAccessDenied;
    } else if (lstat(f.hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // A dangling link is no file: creating through it would make a file
      // wherever the link points (a link planted in an area directory could
      // aim a list's rewrite anywhere).
      return kAccessDenied;
    }
  }
  int fd = -1;
  rc = OpenRegular(f.hostPath, flags, &fd);
  if (rc == kAccessDenied && (flags & O_RDWR)) {
    // A file the owner may write but not read can still be created anew.
    rc = OpenRegular(f.hostPath, (flags & ~O_RDWR) | O_WRONLY, &fd);
  }
  if (rc != kOk) return rc;
  if (flags & O_CREAT) IndexNoteAdded(f.hostPath);
  f.fd = fd;
  f.mode = mode;
  f.buffer = TakeBuffer();
  if (flags & O_APPEND) {
    struct stat st;
    if (fstat(fd, &st) == 0) f.bufferStart = st.st_size;
  }
  return kOk;
}

// Host path of a file -> host path of what reads of it see instead.
std::map<std::string, std::string> g_overlays;

}  // namespace

const std::string& ReadPathOf(const std::string& hostPath) {
  if (g_overlays.empty()) return hostPath;
  auto it = g_overlays.find(hostPath);
  return it == g_overlays.end() ? hostPath : it->second;
}

int OverlayFile(const std::string& name, const std::string& content) {
  std::string host;
  if (int rc = ResolvePath(name, &host); rc != kOk) return rc;
  if (content.empty()) {
    g_overlays.erase(host);
    return kOk;
  }
  std::string contentHost;
  if (int rc = ResolvePath(content, &contentHost); rc != kOk) return rc;
  g_overlays[host] = contentHost;
  return kOk;
}

bool IsOpen(const File& f) { return f.mode != FileMode::kClosed; }

void OpenMemory(File& f, std::string* text) {
  if (IsOpen(f)) Close(f);
  ResetFile(f);
  f.mode = FileMode::kWrite;
  f.isNull = true;
  f.memory = text;
}

int OpenRead(const std::string& name, File& f) {
  return OpenAs(name, f, FileMode::kRead, O_RDONLY);
}

HeldFile HoldFile(const std::string& name) {
  HeldFile held;
  if (IsNullDevice(name)) return held;
  std::string host;
  if (ResolvePath(name, &host) != kOk) return held;
  // O_NONBLOCK: a FIFO under the name never blocks the run.
  const int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return held;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return held;
  }
  held.fd = fd;
  return held;
}

void ReleaseFile(HeldFile& held) {
  if (held.fd >= 0) close(held.fd);
  held.fd = -1;
}

void StartWriteOut(const File& f) {
  if (f.fd < 0 || f.isNull) return;
  // Errors (a file system without the call) change nothing: the system
  // writes the file out in its own time.
  (void)sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int Create(const std::string& name, File& f) {
  return OpenAs(name, f, FileMode::kWrite, O_RDWR | O_CREAT | O_TRUNC);
}

int OpenAppend(const std::string& name, File& f) {
  return OpenAs(name, f, FileMode::kWrite, O_WRONLY | O_APPEND);
}

int OpenAppendOrCreate(const std::string& name, File& f) {
  return OpenAs(name, f, FileMode::kWrite, O_WRONLY | O_APPEND | O_CREAT);
}

int Read(File& f, char* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (!IsOpen(f)) return kDiskReadError;
  if (f.isNull || n == 0) return kOk;
  if (f.mode == FileMode::kWrite) {
    // A created file may be read back: push the output first, read directly.
    if (int rc = FlushPending(f); rc != kOk) return rc;
    ssize_t r;
    do r = read(f.fd, buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0) return kDiskReadError;
    f.bufferStart += r;
    *got = static_cast<std::size_t>(r);
    return kOk;
  }
  if (n <= kBufferSize && f.bufferLen - f.bufferPos < n) {
    // Keep the unread tail and fill up behind it, so the whole block read
    // now stays in the buffer and a seek back into it costs nothing.
    std::size_t rest = f.bufferLen - f.bufferPos;
    std::memmove(f.buffer.get(), f.buffer.get() + f.bufferPos, rest);
    f.bufferStart += static_cast<std::int64_t>(f.bufferPos);
    f.bufferPos = 0;
    f.bufferLen = rest;
    while (f.bufferLen < n && !f.atEnd) {
      ssize_t r = read(f.fd, f.buffer.get() + f.bufferLen, kBufferSize - f.bufferLen);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return kDiskReadError;
      if (r == 0) f.atEnd = true;
      f.bufferLen += static_cast<std::size_t>(r);
    }
    // Near the end of file the buffer stays as it is, so the reader's seeks
    // back into the last block stay inside it too.
    *got = std::min(n, f.bufferLen);
    std::memcpy(buf, f.buffer.get(), *got);
    f.bufferPos = *got;
    return kOk;
  }
  while (*got < n) {
    if (f.bufferPos == f.bufferLen) {
      f.bufferStart += static_cast<std::int64_t>(f.bufferLen);
      f.bufferPos = f.bufferLen = 0;
      ssize_t r;
      do r = read(f.fd, f.buffer.get(), kBufferSize);
      while (r < 0 && errno == EINTR);
      if (r < 0) return kDiskReadError;
      if (r == 0) break;
      f.bufferLen = static_cast<std::size_t>(r);
    }
    std::size_t take = std::min(n - *got, f.bufferLen - f.bufferPos);
    std::memcpy(buf + *got, f.buffer.get() + f.bufferPos, take);
    f.bufferPos += take;
    *got += take;
  }
  return kOk;
}

int ReadAt(File& f, std::int64_t offset, char* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (!IsOpen(f) || offset < 0) return kDiskReadError;
  if (f.isNull) return kOk;
  while (*got < n) {
    ssize_t r =
        pread(f.fd, buf + *got, n - *got, static_cast<off_t>(offset) + static_cast<off_t>(*got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return kDiskReadError;
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return kOk;
}

int Write(File& f, std::string_view data) {
  if (f.mode != FileMode::kWrite) return kDiskWriteError;
  if (f.memory != nullptr) {
    f.memory->append(data);
    return kOk;
  }
  if (f.isNull || data.empty()) return kOk;
  if (f.bufferPos + data.size() > kBufferSize) {
    if (int rc = FlushPending(f); rc != kOk) return rc;
    if (data.size() >= kBufferSize) {
      int rc = WriteAll(f.fd, data.data(), data.size());
      f.bufferStart += static_cast<std::int64_t>(data.size());
      return rc;
    }
  }
  std::memcpy(f.buffer.get() + f.bufferPos, data.data(), data.size());
  f.bufferPos += data.size();
  return kOk;
}

int Seek(File& f, std::int64_t pos) {
  if (!IsOpen(f) || pos < 0) return kDiskReadError;
  if (f.isNull) return kOk;
  if (f.mode == FileMode::kRead) {
    if (pos >= f.bufferStart && pos <= f.bufferStart + static_cast<std::int64_t>(f.bufferLen)) {
      f.bufferPos = static_cast<std::size_t>(pos - f.bufferStart);
      return kOk;
    }
    if (lseek(f.fd, pos, SEEK_SET) < 0) return kDiskReadError;
    f.bufferStart = pos;
    f.bufferPos = f.bufferLen = 0;
    f.atEnd = false;
    return kOk;
  }
  if (int rc = FlushPending(f); rc != kOk) return rc;
  if (lseek(f.fd, pos, SEEK_SET) < 0) return kDiskReadError;
  f.bufferStart = pos;
  return kOk;
}

std::int64_t Tell(const File& f) {
  if (!IsOpen(f) || f.isNull) return 0;
  return f.bufferStart + static_cast<std::int64_t>(f.bufferPos);
}

int Size(File& f, std::int64_t* size) {
  *size = 0;
  if (!IsOpen(f)) return kDiskReadError;
  if (f.isNull) return kOk;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return kDiskReadError;
  *size = st.st_size;
  if (f.mode == FileMode::kWrite) *size = std::max<std::int64_t>(*size, Tell(f));
  return kOk;
}

int Flush(File& f, bool durable) {
  if (!IsOpen(f) || f.isNull || f.mode != FileMode::kWrite) return kOk;
  if (int rc = FlushPending(f); rc != kOk) return rc;
  if (durable && fsync(f.fd) != 0) return kDiskWriteError;
  return kOk;
}

int Close(File& f) {
  if (!IsOpen(f)) return kOk;
  int rc = kOk;
  if (!f.isNull) {
    rc = FlushPending(f);
    if (close(f.fd) != 0 && rc == kOk && f.mode == FileMode::kWrite) rc = kDiskWriteError;
  }
  ResetFile(f);
  return rc;
}

int CreateExclusive(const std::string& name, File& f) {
  if (IsOpen(f)) Close(f);
  ResetFile(f);
  f.name = name;
  if (IsNullDevice(name)) {
    f.hostPath = "/dev/null";
    f.isNull = true;
    f.mode = FileMode::kWrite;
    return kOk;
  }
  int rc = ResolvePath(name, &f.hostPath);
  if (rc != kOk) return rc;
  if (IsFenced(f.hostPath)) {
    f.hostPath = "/dev/null";
    f.isNull = true;
    f.mode = FileMode::kWrite;
    return kOk;
  }
  // Another creator may take the name between the removal and the creation;
  // the removal is then tried again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat st;
    if (lstat(f.hostPath.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return kAccessDenied;
      if (unlink(f.hostPath.c_str()) != 0 && errno != ENOENT) {
        return OpenErrorCode(errno, f.hostPath);
      }
      IndexNoteRemoved(f.hostPath);
    }
    int fd = open(f.hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return OpenErrorCode(errno, f.hostPath);
    }
    IndexNoteAdded(f.hostPath);
    f.fd = fd;
    f.mode = FileMode::kWrite;
    f.buffer = TakeBuffer();
    return kOk;
  }
  return kAccessDenied;
}

namespace {

void StampFromStat(const struct stat& st, FileStamp* stamp) {
  stamp->device = static_cast<std::uint64_t>(st.st_dev);
  stamp->inode = static_cast<std::uint64_t>(st.st_ino);
  stamp->size = static_cast<std::int64_t>(st.st_size);
  stamp->modifiedNs =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp->changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

}  // namespace

int StampOf(const File& f, FileStamp* stamp) {
  *stamp = FileStamp{};
  if (!IsOpen(f) || f.isNull) return kOk;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return kDiskReadError;
  StampFromStat(st, stamp);
  return kOk;
}

int StampOfName(const std::string& name, FileStamp* stamp) {
  *stamp = FileStamp{};
  if (IsNullDevice(name)) return kOk;
  std::string host;
  if (int rc = ResolvePath(name, &host); rc != kOk) return rc;
  host = ReadPathOf(host);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return OpenErrorCode(errno, host);
  StampFromStat(st, stamp);
  return kOk;
}

int CheckCreatable(const std::string& name) {
  if (IsNullDevice(name)) return kOk;
  std::string host;
  if (int rc = ResolvePath(name, &host); rc != kOk) return rc;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kAccessDenied;
    if (access(host.c_str(), W_OK) != 0) return OpenErrorCode(errno, host);
  } else if (errno != ENOENT) {
    return OpenErrorCode(errno, host);
  } else if (lstat(host.c_str(), &st) == 0) {
    return kAccessDenied;  // a dangling link: nothing is created through it
  }
  const std::string dir = HostParent(host);
  if (stat(dir.c_str(), &st) != 0)
    return errno == ENOENT ? kPathNotFound : OpenErrorCode(errno, dir);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  if (access(dir.c_str(), W_OK | X_OK) != 0) return OpenErrorCode(errno, dir);
  return kOk;
}

int Delete(const std::string& name) {
  if (IsNullDevice(name)) return kFileNotFound;
  std::string host;
  if (int rc = ResolvePath(name, &host); rc != kOk) return rc;
  if (IsFenced(host)) return kOk;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return OpenErrorCode(errno, host);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (!S_ISREG(st.st_mode)) return kFileNotFound;
  if (unlink(host.c_str()) != 0) return OpenErrorCode(errno, host);
  IndexNoteRemoved(host);
  return kOk;
}

int Rename(const std::string& from, const std::string& to) {
  if (IsNullDevice(from) || IsNullDevice(to)) return kAccessDenied;
  std::string hostFrom, hostTo;
  if (int rc = ResolvePath(from, &hostFrom); rc != kOk) return rc;
  if (int rc = ResolvePath(to, &hostTo); rc != kOk) return rc;
  if (IsFenced(hostFrom) || IsFenced(hostTo)) return kOk;
  struct stat st;
  if (stat(hostFrom.c_str(), &st) != 0) return OpenErrorCode(errno, hostFrom);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kFileNotFound;
  if (hostFrom == hostTo) return kOk;
  // As DOS does, a rename never replaces an existing name.
  if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return OpenErrorCode(errno, hostTo);
    // A file system without RENAME_NOREPLACE: a hard link cannot replace either.
    if (S_ISDIR(st.st_mode) || link(hostFrom.c_str(), hostTo.c_str()) != 0) {
      return OpenErrorCode(errno, hostTo);
    }
    unlink(hostFrom.c_str());
  }
  if (S_ISDIR(st.st_mode)) ForgetResolvedDirectories();
  IndexNoteRemoved(hostFrom);
  IndexNoteAdded(hostTo);
  return kOk;
}

void FileBufferReturn::operator()(char* buffer) const noexcept {
  if (!tPoolGone && tPool.free.size() < kPoolLimit) {
    tPool.free.emplace_back(buffer);
  } else {
    delete[] buffer;
  }
}

}  // namespace tyd::platform
