/*
 * Opens directories, lists their entries with types, and steps down into subdirectories relative
 * to an already open handle. A WalkDir carries that handle together with the device and inode
 * numbers that identify the directory. Whoever opens one must release it with CloseWalkDir. Links
 * are reported as links unless the caller asks for them to be followed.
 */
#include "platform/walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::platform {

namespace {

EntryType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::kFile;
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISLNK(mode)) return EntryType::kLink;
  return EntryType::kOther;
}

// Records of the directory read straight from the kernel: a buffer of them
// per call, with no stream set up and no second copy of each name.
constexpr std::size_t kListBuffer = 32 * 1024;

}  // namespace

int OpenWalkDir(const std::string& name, WalkDir* dir) {
  *dir = WalkDir{};
  std::string host;
  // An empty name stands for the current directory.
  if (int rc = ResolvePath(name.empty() ? "." : name, &host); rc != kOk) return rc;
  // O_DIRECTORY makes the open fail on anything but a directory, and O_CLOEXEC keeps the handle
  // out of programs started later.
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG ? kPathNotFound
                                                                  : OpenErrorCode(err, host);
  }
  struct stat st;
  // Asks the open handle rather than the name, so the numbers belong to the directory actually
  // opened even if the name has since been replaced.
  if (fstat(fd, &st) != 0) {
    close(fd);
    return kAccessDenied;
  }
  *dir = {fd, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return kOk;
}

// Reads from the handle's current position to the end and does not rewind, so a handle yields its
// full list once. On failure `out` is left empty, never half filled.
int ListWalkDir(const WalkDir& dir, std::vector<WalkEntry>& out) {
  out.clear();
  if (dir.handle < 0) return kAccessDenied;
  // Aligned because the records are read in place through a dirent64 pointer.
  alignas(struct dirent64) char buf[kListBuffer];
  for (;;) {
    const ssize_t got = getdents64(dir.handle, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return kAccessDenied;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + at);
      // Records vary in length. The step comes before the "." and ".." test, whose continue would
      // otherwise meet the same record forever.
      at += d->d_reclen;
      const char* n = d->d_name;
      // Only the exact names "." and ".." are skipped; ".a" and "..a" are kept.
      if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
      EntryType type;
      switch (d->d_type) {
        case DT_REG:
          type = EntryType::kFile;
          break;
        case DT_DIR:
          type = EntryType::kDirectory;
          break;
        case DT_LNK:
          type = EntryType::kLink;
          break;
        case DT_UNKNOWN: {
          // File systems that keep no type in the directory: one status
          // call, of the entry itself.
          struct stat st;
          type = fstatat(dir.handle, n, &st, AT_SYMLINK_NOFOLLOW) == 0 ? TypeOfMode(st.st_mode)
                                                                       : EntryType::kOther;
          break;
        }
        default:
          type = EntryType::kOther;
          break;
      }
      out.push_back({std::string(n), type});
    }
  }
  // The kernel returns entries in no useful order. Sorting by byte value makes the result
  // repeatable, with "B" before "a".
  std::sort(out.begin(), out.end(),
            [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
  return kOk;
}

EntryType TypeFollowingLink(const WalkDir& dir, const std::string& name) {
  struct stat st;
  // Flag 0 follows links, so a link whose target is missing fails here and counts as kOther.
  if (dir.handle < 0 || fstatat(dir.handle, name.c_str(), &st, 0) != 0) return EntryType::kOther;
  EntryType type = TypeOfMode(st.st_mode);
  return type == EntryType::kLink ? EntryType::kOther : type;
}

SubdirResult OpenWalkSubdir(const WalkDir& dir, const std::string& name, bool followLink,
                            WalkDir* out) {
  *out = WalkDir{};
  if (dir.handle < 0) return SubdirResult::kNone;
  struct stat st;
  const int fd = openat(dir.handle, name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd >= 0) {
    if (fstat(fd, &st) != 0) {
      close(fd);
      return SubdirResult::kNone;
    }
    *out = {fd, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return SubdirResult::kOpened;
  }
  // Not opened: a link (when links are not followed), a directory that
  // cannot be read, or no directory at all.
  if (fstatat(dir.handle, name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    // Covers an entry that has vanished and, when links are followed, one that leads nowhere.
    return SubdirResult::kNone;
  }
  // Can be true only with followLink false, since otherwise the status is that of the target.
  if (S_ISLNK(st.st_mode)) return SubdirResult::kLink;
  if (!S_ISDIR(st.st_mode)) return SubdirResult::kNone;
  // The identity is filled in even though no handle was obtained, so the caller can still tell
  // which directory could not be read.
  out->device = static_cast<std::uint64_t>(st.st_dev);
  out->inode = static_cast<std::uint64_t>(st.st_ino);
  return SubdirResult::kUnreadable;
}

void CloseWalkDir(WalkDir& dir) {
  if (dir.handle >= 0) close(dir.handle);
  // Marks the directory as closed, so a second call does not close a descriptor number that may
  // since have been reused.
  dir.handle = -1;
}

}  // namespace tyd::platform
