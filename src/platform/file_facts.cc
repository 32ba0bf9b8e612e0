#include "platform/file_facts.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <unordered_map>

#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::platform {

namespace {

constexpr unsigned kMaxThreads = 8;
constexpr std::size_t kReadPiece = 1 << 20;

unsigned ThreadsFor(std::size_t items, std::size_t perThread, unsigned wanted) {
  unsigned n = wanted != 0 ? wanted : std::max(1u, std::thread::hardware_concurrency());
  n = std::min(n, kMaxThreads);
  const std::size_t useful = (items + perThread - 1) / perThread;
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(n, useful)));
}

// Runs work() on `threads` threads (the calling one among them).
template <typename Work>
void OnThreads(unsigned threads, Work work) {
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

void FactsOf(const struct stat& st, bool hidden, FileFacts* f) {
  *f = FileFacts{};
  if (!S_ISREG(st.st_mode) || hidden) return;
  f->normalFile = true;
  f->size = static_cast<std::uint64_t>(st.st_size);
  f->mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  f->mtimeNanos = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  f->device = static_cast<std::uint64_t>(st.st_dev);
  f->inode = static_cast<std::uint64_t>(st.st_ino);
}

// The whole lookup of FindNormalFile, for a name that is not there in the
// spelling given (or holds separators of its own).
void LookUpByName(const std::string& name, FileFacts* f) {
  *f = FileFacts{};
  if (IsNullDevice(name)) return;
  std::string host;
  PathStat found;
  if (ResolvePathStat(name, &host, &found) != kOk || found.state == PathStat::kAbsent) return;
  struct stat st;
  if (found.state == PathStat::kPresent) {
    st = found.st;
  } else if (stat(host.c_str(), &st) != 0) {
    return;
  }
  const std::string leaf = HostLeaf(host);
  FactsOf(st, !leaf.empty() && leaf[0] == '.', f);
}

bool PlainLeaf(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || IsNullDevice(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return IsSeparator(c) || c == '\0'; });
}

std::string JoinHost(const std::string& hostDir, std::string_view leaf) {
  std::string p = hostDir;
  if (!p.empty() && p.back() != '/') p += '/';
  p.append(leaf.data(), leaf.size());
  return p;
}

}  // namespace

DirLookup PrepareLookup(const std::string& dir) {
  DirLookup lookup;
  lookup.dir = dir;
  if (ResolvePath(dir, &lookup.hostDir) != kOk) lookup.hostDir.clear();
  return lookup;
}

void StatNames(const DirLookup& lookup, const std::vector<std::string>& names,
               std::vector<FileFacts>& out, std::vector<char>& marked) {
  out.assign(names.size(), FileFacts{});
  marked.assign(names.size(), 1);
  if (lookup.hostDir.empty()) return;
  const int dirFd = open(lookup.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (!PlainLeaf(name)) continue;
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, 0) == 0) {
      FactsOf(st, name[0] == '.', &out[i]);
      marked[i] = 0;
    } else {
      // Not there in this spelling: perhaps in another case.
      marked[i] = errno == ENOENT ? 1 : 0;
    }
  }
  close(dirFd);
}

void LookUpMarked(const DirLookup& lookup, const std::vector<std::string>& names,
                  const std::vector<char>& marked, std::vector<FileFacts>& out) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (marked[i]) LookUpByName(lookup.dir + names[i], &out[i]);
  }
}

void FindNormalFiles(const std::string& dir, const std::vector<std::string>& names,
                     std::vector<FileFacts>& out) {
  const DirLookup lookup = PrepareLookup(dir);
  std::vector<char> marked;
  StatNames(lookup, names, out, marked);
  LookUpMarked(lookup, names, marked, out);
}

std::uint32_t PackedLocalTime(std::int64_t seconds) {
  // The local date of one day is converted once: a board's files cluster
  // on few days, and the conversion takes the time zone lock every time.
  struct Day {
    std::int64_t start = 0, end = 0;  // [start, end): one date, one UTC offset
    DateTime date;
  };
  thread_local Day day;
  if (seconds >= day.start && seconds < day.end) {
    const std::int64_t s = seconds - day.start;
    DateTime t = day.date;
    t.hour = static_cast<int>(s / 3600);
    t.minute = static_cast<int>(s / 60 % 60);
    t.second = static_cast<int>(s % 60);
    return PackDateTime(t);
  }
  const time_t tt = static_cast<time_t>(seconds);
  struct tm tm;
  if (localtime_r(&tt, &tm) == nullptr) return PackDateTime(DateTime{});
  DateTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  // Keep the day when its last second has the same date and UTC offset
  // (no change of summer time within it).
  const std::int64_t start = seconds - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  const time_t last = static_cast<time_t>(start + 86399);
  struct tm lt;
  if (localtime_r(&last, &lt) != nullptr && lt.tm_mday == tm.tm_mday && lt.tm_hour == 23 &&
      lt.tm_min == 59 && lt.tm_sec == 59 && lt.tm_gmtoff == tm.tm_gmtoff) {
    day.start = start;
    day.end = start + 86400;
    day.date = t;
  }
  return PackDateTime(t);
}

void ReadFiles(const std::vector<FileRef>& files, unsigned threads,
               const std::function<void(std::size_t, std::string_view)>& piece,
               const std::function<void(std::size_t, int, std::uint64_t)>& done) {
  // Directories are resolved once each, here, before any thread starts: the
  // resolver's indexes are not shared between threads.
  std::unordered_map<std::string_view, std::string> hostDirs;
  std::vector<const std::string*> hostDirOf(files.size(), nullptr);
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto [it, fresh] = hostDirs.try_emplace(files[i].dir);
    if (fresh && ResolvePath(std::string(files[i].dir), &it->second) != kOk) it->second.clear();
    hostDirOf[i] = &it->second;
  }
  std::vector<char> byName(files.size(), 0);
  auto readOne = [&](std::size_t i, const std::string& hostPath, char* buf, bool retryByName) {
    // Without blocking: a name swapped for a FIFO since it was looked up
    // must not stop the run; it is refused below as no regular file.
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      if (retryByName && (errno == ENOENT || errno == ENOTDIR)) {
        byName[i] = 1;
        return;
      }
      done(i, OpenErrorCode(errno, hostPath), 0);
      return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      done(i, kAccessDenied, 0);
      return;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t total = 0;
    int rc = kOk;
    for (;;) {
      ssize_t r = read(fd, buf, kReadPiece);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        rc = kDiskReadError;
        break;
      }
      if (r == 0) break;
      total += static_cast<std::uint64_t>(r);
      piece(i, std::string_view(buf, static_cast<std::size_t>(r)));
    }
    close(fd);
    done(i, rc, total);
  };
  std::atomic<std::size_t> next{0};
  auto work = [&]() {
    std::unique_ptr<char[]> buf(new char[kReadPiece]);
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= files.size()) return;
      const std::string name(files[i].name);
      if (hostDirOf[i]->empty() || !PlainLeaf(name)) {
        byName[i] = 1;
        continue;
      }
      readOne(i, JoinHost(*hostDirOf[i], name), buf.get(), true);
    }
  };
  OnThreads(ThreadsFor(files.size(), 1, threads), work);
  // Names that need the resolver (another case on disk, separators of
  // their own) are read here, on this thread.
  std::unique_ptr<char[]> buf;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!byName[i]) continue;
    if (!buf) buf.reset(new char[kReadPiece]);
    std::string host;
    const std::string name = std::string(files[i].dir) + std::string(files[i].name);
    if (int rc = ResolvePath(name, &host); rc != kOk) {
      done(i, rc, 0);
      continue;
    }
    readOne(i, host, buf.get(), false);
  }
}

}  // namespace tyd::platform
