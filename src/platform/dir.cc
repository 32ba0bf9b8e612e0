#include "platform/dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/internal.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::platform {

namespace {

char FoldAz(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool Glob(std::string_view mask, std::string_view name) {
  // Iterative * and ? matching with one backtrack point.
  std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == '?' || FoldAz(mask[m]) == FoldAz(name[n]))) {
      ++m;
      ++n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// The mask rule of DOS file searches: a star tries every length, "*.*"
// and "*" match every name, and a mask ending in ".*" also matches the name
// without extension ("FILES.*" matches "FILES"). (Masks inside lists and
// settings follow filesbbs::MatchListMask, whose star takes the first
// occurrence only.)
bool MatchFindMask(std::string_view mask, std::string_view name) {
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  if (Glob(mask, name)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return Glob(mask.substr(0, mask.size() - 2), name);
  }
  return false;
}

// Fills entry from st; false when the entry does not exist for TYD (neither
// a regular file nor a directory).
bool EntryOf(const std::string& name, const struct stat& st, DirEntry* e) {
  std::uint8_t attr;
  if (S_ISREG(st.st_mode)) {
    attr = kAttrArchive;
  } else if (S_ISDIR(st.st_mode)) {
    attr = kAttrDirectory;
  } else {
    return false;
  }
  if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
  if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
  e->name = name;
  e->attr = attr;
  e->size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  e->packedTime = PackedMtime(st.st_mtime);
  // The later of modification and status change: a file moved or copied
  // into the directory with its old date arrived at its status change.
  e->arrivalTime = st.st_ctime > st.st_mtime ? PackedMtime(st.st_ctime) : e->packedTime;
  return true;
}

}  // namespace

// The local day of the last time converted, when its distance from UTC is
// the same from its first second to its last: the files of a board share
// few days, and a time of a known day needs no conversion.
namespace {

struct KnownDay {
  time_t start = 0;
  time_t end = 0;  // start of the next day; start == end: none known
  DateTime date;
  // The time zone the day was worked out in (a new one is set by tzset).
  const char* zone = nullptr;
  long zoneOffset = 0;
};
// A few days are kept: an entry's modification and status-change times
// often lie on two days (an old file that arrived today), and files of a
// list alternate between a handful of days.
struct KnownDays {
  KnownDay days[4];
  unsigned next = 0;  // the slot the next new day takes
};
thread_local KnownDays tKnownDays;

}  // namespace

std::uint32_t PackedMtime(time_t t) {
  KnownDays& known = tKnownDays;
  for (const KnownDay& day : known.days) {
    if (t >= day.start && t < day.end && day.zone == tzname[0] && day.zoneOffset == timezone) {
      const long secs = static_cast<long>(t - day.start);
      DateTime d = day.date;
      d.hour = static_cast<int>(secs / 3600);
      d.minute = static_cast<int>(secs / 60 % 60);
      d.second = static_cast<int>(secs % 60);
      return PackDateTime(d);
    }
  }
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return PackDateTime(DateTime{});
  DateTime d{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  // The day is kept only when its first and last seconds have the same
  // offset and date as this time.
  const time_t start = t - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  const time_t last = start + 86399;
  struct tm lastTm;
  struct tm startTm;
  if (localtime_r(&last, &lastTm) != nullptr && localtime_r(&start, &startTm) != nullptr &&
      lastTm.tm_gmtoff == tm.tm_gmtoff && startTm.tm_gmtoff == tm.tm_gmtoff &&
      lastTm.tm_mday == tm.tm_mday && startTm.tm_mday == tm.tm_mday && lastTm.tm_hour == 23 &&
      lastTm.tm_min == 59 && lastTm.tm_sec == 59) {
    KnownDay& day = known.days[known.next];
    known.next = (known.next + 1) % 4;
    day.start = start;
    day.end = start + 86400;
    day.date = d;
    day.zone = tzname[0];
    day.zoneOffset = timezone;
  }
  return PackDateTime(d);
}

int FindEntries(const std::string& dir, const std::string& mask, std::uint8_t attrAllowed,
                std::vector<DirEntry>& out) {
  out.clear();
  std::string host;
  if (int rc = ResolvePath(dir, &host); rc != kOk) return rc;
  DIR* d = opendir(host.c_str());
  if (d == nullptr) {
    int err = errno;
    return err == ENOENT ? kPathNotFound : OpenErrorCode(err, host);
  }
  const std::uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  while (dirent* de = readdir(d)) {
    std::string_view n = de->d_name;
    if (n == "." || n == ".." || !MatchFindMask(mask, n)) continue;
    struct stat st;
    if (fstatat(dirfd(d), de->d_name, &st, 0) != 0) continue;  // dangling link
    DirEntry e;
    if (!EntryOf(de->d_name, st, &e)) continue;
    if ((e.attr & special) & ~attrAllowed) continue;
    out.push_back(std::move(e));
  }
  closedir(d);
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return kOk;
}

// The resolver's own stat of the path is used when it made one, so a name
// in its exact spelling costs one stat and a name it found missing none.
bool FindNormalFile(const std::string& name, DirEntry* entry) {
  if (IsNullDevice(name)) return false;
  std::string host;
  PathStat found;
  if (ResolvePathStat(name, &host, &found) != kOk) return false;
  if (found.state == PathStat::kAbsent) return false;
  struct stat st;
  if (found.state == PathStat::kPresent) {
    st = found.st;
  } else if (stat(host.c_str(), &st) != 0) {
    return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  DirEntry e;
  if (!EntryOf(HostLeaf(host), st, &e) || (e.attr & kAttrHidden)) return false;
  if (entry != nullptr) *entry = std::move(e);
  return true;
}

bool FileExists(const std::string& name) {
  if (IsNullDevice(name)) return false;
  std::string host;
  struct stat st;
  return ResolvePath(name, &host) == kOk && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& name) {
  std::string host;
  struct stat st;
  return ResolvePath(name, &host) == kOk && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tyd::platform

// Directory identity for walks that must not follow a link loop.
#include <sys/stat.h>

#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::platform {

int OpenDirectoryCheck(const std::string& name) {
  std::string host;
  int rc = ResolvePath(name.empty() ? "." : name, &host);
  if (rc != kOk) return rc;
  DIR* d = opendir(host.c_str());
  if (d == nullptr) {
    const int err = errno;
    return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG ? kPathNotFound
                                                                  : OpenErrorCode(err, host);
  }
  closedir(d);
  return kOk;
}

bool DirectoryWithin(const std::string& name, const std::string& root) {
  std::string host, rootHost;
  if (ResolvePath(name, &host) != kOk || ResolvePath(root, &rootHost) != kOk) return false;
  char* real = realpath(host.c_str(), nullptr);
  char* realRoot = realpath(rootHost.c_str(), nullptr);
  bool within = false;
  if (real != nullptr && realRoot != nullptr) {
    std::string_view r(real), top(realRoot);
    struct stat st;
    within = stat(real, &st) == 0 && S_ISDIR(st.st_mode) && r.starts_with(top) &&
             (r.size() == top.size() || top == "/" || r[top.size()] == '/');
  }
  free(real);
  free(realRoot);
  return within;
}

bool DirectoryIdentity(const std::string& name, std::uint64_t* device, std::uint64_t* inode) {
  std::string host;
  if (ResolvePath(name, &host) != kOk) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *device = static_cast<std::uint64_t>(st.st_dev);
  *inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace tyd::platform
