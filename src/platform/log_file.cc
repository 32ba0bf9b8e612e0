/*
 * Reads a log, plain or gzip-compressed, through one set of calls. OpenLog opens the file, notes
 * its identity, size and time, and for a compressed name puts a zlib stream on a second
 * descriptor; from then on log.gz decides which way ReadLog and SeekLog go. Plain reads go
 * straight to the descriptor and not through the file layer's Read. The null device opens normally
 * and reads as empty.
 */
#include "platform/log_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::platform {
namespace {

// struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. A time that
// cannot be converted gives a default DateTime.
DateTime LocalTime(time_t t) {
  struct tm tm;
  DateTime d;
  if (localtime_r(&t, &tm) == nullptr) return d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

}  // namespace

// Goes by the name alone. Setting bit 0x20 folds case, so 'G' (0x47) compares as 'g' (0x67).
bool IsCompressedLogName(const std::string& name) {
  const std::size_t n = name.size();
  return n >= 3 && name[n - 3] == '.' && (name[n - 2] | 0x20) == 'g' && (name[n - 1] | 0x20) == 'z';
}

int OpenLog(const std::string& name, LogFile& log) {
  CloseLog(log);
  int rc = OpenRead(name, log.file);
  if (rc != kOk) return rc;
  if (log.file.isNull) return kOk;
  struct stat st;
  if (fstat(log.file.fd, &st) != 0) {
    Close(log.file);
    return kAccessDenied;
  }
  log.device = static_cast<std::uint64_t>(st.st_dev);
  log.inode = static_cast<std::uint64_t>(st.st_ino);
  log.size = static_cast<std::int64_t>(st.st_size);
  log.modified = LocalTime(st.st_mtime);
  log.compressed = IsCompressedLogName(name);
  if (log.compressed) {
    // gzclose closes the descriptor it was given and Close closes the file's own, so each needs
    // one of its own.
    int fd = dup(log.file.fd);
    if (fd < 0) {
      Close(log.file);
      return kTooManyOpenFiles;
    }
    gzFile gz = gzdopen(fd, "rb");
    if (gz == nullptr) {
      // A failed gzdopen leaves the descriptor open.
      close(fd);
      Close(log.file);
      return kNotEnoughMemory;
    }
    // zlib accepts a new buffer size only before the first read.
    gzbuffer(gz, 1 << 17);
    log.gz = gz;
  }
  return kOk;
}

int ReadLog(LogFile& log, char* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (log.file.isNull || n == 0) return kOk;
  if (log.gz != nullptr) {
    // gzread returns its count as an int; the cap of 1 << 30 keeps it in range. A larger request
    // simply comes back short.
    unsigned want = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    int r = gzread(static_cast<gzFile>(log.gz), buf, want);
    if (r < 0) return kDiskReadError;
    *got = static_cast<std::size_t>(r);
    return kOk;
  }
  ssize_t r;
  do r = read(log.file.fd, buf, n);
  while (r < 0 && errno == EINTR);
  if (r < 0) return kDiskReadError;
  *got = static_cast<std::size_t>(r);
  return kOk;
}

// Leaves the read position alone, so it can be mixed with ReadLog. It goes on until n bytes are
// there, and fewer with kOk mean the end of the file. A compressed log gives nothing, as file
// offsets are not text offsets there.
int ReadLogAt(const LogFile& log, std::int64_t offset, char* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (log.file.isNull || log.gz != nullptr) return kOk;
  while (*got < n) {
    ssize_t r = pread(log.file.fd, buf + *got, n - *got,
                      static_cast<off_t>(offset) + static_cast<off_t>(*got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return kDiskReadError;
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return kOk;
}

int SeekLog(LogFile& log, std::int64_t offset, std::int64_t* reached) {
  *reached = 0;
  if (log.file.isNull) return kOk;
  if (offset < 0) offset = 0;
  if (log.gz != nullptr) {
    // zlib seeks forward by reading; a text shorter than offset ends early.
    std::vector<char> skip(1 << 16);
    // Counts from where the stream stands now, so offset is a position in the text only on a
    // freshly opened log. An offset of 100000 is skipped as 65536 and then 34464 bytes.
    std::int64_t at = 0;
    while (at < offset) {
      std::size_t want = static_cast<std::size_t>(
          std::min<std::int64_t>(offset - at, static_cast<std::int64_t>(skip.size())));
      std::size_t got = 0;
      if (int rc = ReadLog(log, skip.data(), want, &got); rc != kOk) return rc;
      if (got == 0) break;
      at += static_cast<std::int64_t>(got);
    }
    *reached = at;
    return kOk;
  }
  // Held to the size noted at opening: with 500 bytes then, an offset of 800 reaches 500 even if
  // the file has grown since.
  std::int64_t to = offset < log.size ? offset : log.size;
  if (lseek(log.file.fd, static_cast<off_t>(to), SEEK_SET) < 0) return kDiskReadError;
  *reached = to;
  return kOk;
}

void CloseLog(LogFile& log) {
  if (log.gz != nullptr) gzclose(static_cast<gzFile>(log.gz));
  // Cleared so that a second CloseLog, or the one at the start of OpenLog, does not close the
  // stream twice.
  log.gz = nullptr;
  Close(log.file);
  log.compressed = false;
}

// Follows links, so a link and its target have the same identity. On failure the outputs are left
// untouched.
bool FileIdentity(const std::string& name, std::uint64_t* device, std::uint64_t* inode) {
  std::string host;
  if (ResolvePath(name, &host) != kOk) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *device = static_cast<std::uint64_t>(st.st_dev);
  *inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

// Asks the descriptor, not the name, so the answer holds for the opened file even after a rename.
bool OpenFileIdentity(const File& f, std::uint64_t* device, std::uint64_t* inode) {
  struct stat st;
  if (f.fd < 0 || fstat(f.fd, &st) != 0) return false;
  *device = static_cast<std::uint64_t>(st.st_dev);
  *inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace tyd::platform
