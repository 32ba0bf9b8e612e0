#include "platform/path.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/internal.h"
#include "platform/io_codes.h"

namespace tyd::platform {

namespace {

// A directory is known by its device and inode, so the same directory
// reached under two spellings ("a/../b" and "b", a drive and its host path)
// shares one index and one update keeps both current.
struct DirKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirKey& o) const { return dev == o.dev && ino == o.ino; }
};
struct DirKeyHash {
  std::size_t operator()(const DirKey& k) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.ino) * 1000003u ^
                                      static_cast<std::uint64_t>(k.dev));
  }
};

// Upper-cased name (a-z only) to the names on disk that fold to it, sorted
// in byte order so the first is the one DOS-style lookup picks.
using DirIndex = std::unordered_map<std::string, std::vector<std::string>>;

std::unordered_map<DirKey, DirIndex, DirKeyHash> g_indexes;

// Directory components already resolved: the host path as spelled from the
// name to the directory found for it. Spares the stat calls of a walk down
// the same directories for every name in them.
struct ResolvedDir {
  std::string host;
  DirKey key;
};
std::unordered_map<std::string, ResolvedDir> g_dirMemo;
PathStats g_stats;
// The indexes are shared by the threads that make descriptions of new files.
std::mutex g_indexMutex;

// The directories of the last names looked up in their exact spelling,
// held open: the names of an area's list all lie in one directory, and a
// status call relative to it spares the kernel the walk of the whole path
// for every entry. A failure there falls back to the whole path, so the
// answer is always the one the whole path gives.
// The directory used longest ago gives up its slot, so the few that a build
// comes back to for every area (its own, the work and the HTML directory)
// stay open between the areas.
struct OpenDirectory {
  std::string path;
  int fd = -1;
  std::uint64_t used = 0;  // when it was last used
};
struct OpenDirectories {
  OpenDirectory slots[4];
  std::uint64_t clock = 0;
  ~OpenDirectories() {
    for (OpenDirectory& d : slots) {
      if (d.fd >= 0) close(d.fd);
    }
  }
};
thread_local OpenDirectories tOpenDirectories;

int StatExact(const std::string& path, struct stat* st) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
    return stat(path.c_str(), st);
  }
  const std::string_view dir(path.data(), slash);
  OpenDirectories& open = tOpenDirectories;
  OpenDirectory* d = nullptr;
  for (OpenDirectory& slot : open.slots) {
    if (slot.fd >= 0 && slot.path == dir) d = &slot;
  }
  if (d == nullptr) {
    d = &open.slots[0];
    for (OpenDirectory& slot : open.slots) {
      if (slot.used < d->used) d = &slot;
    }
    if (d->fd >= 0) close(d->fd);
    d->path.assign(dir);
    d->fd = ::open(d->path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d->fd < 0) {
      d->used = 0;
      return stat(path.c_str(), st);
    }
  }
  d->used = ++open.clock;
  if (fstatat(d->fd, path.c_str() + slash + 1, st, 0) == 0) return 0;
  return stat(path.c_str(), st);
}

std::string UpperAz(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

void JoinInto(std::string& host, std::string_view comp) {
  if (!host.empty() && host.back() != '/') host += '/';
  host.append(comp.data(), comp.size());
}

const char* StatName(const std::string& host) { return host.empty() ? "." : host.c_str(); }

void AddToIndex(DirIndex& idx, const std::string& leaf) {
  std::vector<std::string>& names = idx[UpperAz(leaf)];
  auto it = std::lower_bound(names.begin(), names.end(), leaf);
  if (it == names.end() || *it != leaf) names.insert(it, leaf);
}

DirIndex& LoadIndex(const DirKey& key, const std::string& hostDir) {
  auto found = g_indexes.find(key);
  if (found != g_indexes.end()) return found->second;
  DirIndex& idx = g_indexes[key];
  ++g_stats.directoryReads;
  // A directory that cannot be read gets an empty index: lookups there keep
  // their spelling, and the directory is not tried again on every call.
  if (DIR* d = opendir(StatName(hostDir))) {
    while (dirent* e = readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      idx[UpperAz(n)].emplace_back(n);
      ++g_stats.entriesIndexed;
    }
    closedir(d);
  }
  for (auto& [upper, names] : idx) {
    if (names.size() > 1) std::sort(names.begin(), names.end());
  }
  return idx;
}

bool KeyOf(const std::string& hostDir, DirKey* key) {
  struct stat st;
  if (stat(StatName(hostDir), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *key = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

const PathStats& GetPathStats() { return g_stats; }

// As for DOS, a name ends at its first zero byte; the OS would cut it there
// anyway, so the resolver and the null device test see the same name.
static std::string_view AsciiZ(const std::string& name) {
  return std::string_view(name.data(), std::min(name.size(), std::strlen(name.c_str())));
}

bool IsNullDevice(const std::string& fullName) {
  std::string_view name = AsciiZ(fullName);
  std::size_t end = name.size();
  while (end > 0 && IsSeparator(name[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !IsSeparator(name[begin - 1])) --begin;
  if (begin == 0 && end >= 2 && name[1] == ':') begin = 2;
  std::string_view last = name.substr(begin, end - begin);
  std::string_view stem = last.substr(0, last.find('.'));
  return stem.size() == 3 && UpperAz(stem) == "NUL";
}

int ResolvePath(const std::string& fullName, std::string* hostPath) {
  return ResolvePathStat(fullName, hostPath, nullptr);
}

int ResolvePathStat(const std::string& fullName, std::string* hostPath, PathStat* found) {
  if (found != nullptr) found->state = PathStat::kUnknown;
  std::string_view name = AsciiZ(fullName);
  if (IsNullDevice(fullName)) {
    *hostPath = "/dev/null";
    return kOk;
  }
  std::string base;
  std::size_t pos = 0;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    char var[] = "TYD_DRIVE_X";
    var[10] = static_cast<char>(name[0] & ~0x20);
    const char* root = std::getenv(var);
    if (root == nullptr || *root == '\0') return kInvalidDrive;
    base = root;
    pos = 2;
  } else if (!name.empty() && IsSeparator(name[0])) {
    base = "/";
  }

  std::vector<std::string_view> comps;
  while (pos < name.size()) {
    std::size_t next = pos;
    while (next < name.size() && !IsSeparator(name[next])) ++next;
    if (next > pos) comps.emplace_back(name.data() + pos, next - pos);
    pos = next + 1;
  }

  // The exact spelling first: one stat, and a board whose names match the
  // disk never pays for case folding.
  std::string exact = base;
  for (std::string_view c : comps) JoinInto(exact, c);
  if (exact.empty()) exact = ".";
  struct stat st;
  if (StatExact(exact, &st) == 0) {
    if (found != nullptr) {
      found->state = PathStat::kPresent;
      found->st = st;
    }
    *hostPath = exact;
    return kOk;
  }
  if (errno != ENOENT && errno != ENOTDIR) {
    *hostPath = exact;
    return kOk;
  }

  // Component by component: exact spelling, else the directory's index.
  // The exact spelling above needs none of the shared indexes, so the
  // threads that look up names at once only wait for each other here.
  std::lock_guard<std::mutex> lock(g_indexMutex);
  std::string host = base;
  DirKey key{};
  bool haveKey = false;
  bool missing = false;   // a component matched nothing: the rest is kept as spelled
  bool asSpelled = true;  // host is still the exact spelling, which failed as a whole
  for (std::size_t i = 0; i < comps.size(); ++i) {
    std::string_view c = comps[i];
    bool last = i + 1 == comps.size();
    if (missing || c == "." || c == "..") {
      JoinInto(host, c);
      haveKey = false;
      continue;
    }
    std::string cand = host;
    JoinInto(cand, c);
    if (!last) {
      auto memo = g_dirMemo.find(cand);
      if (memo != g_dirMemo.end()) {
        if (memo->second.host != cand) asSpelled = false;
        host = memo->second.host;
        key = memo->second.key;
        haveKey = true;
        continue;
      }
    }
    // The whole exact spelling is known to fail, so its last component need
    // not be tried again when everything before it kept its spelling.
    int err = ENOENT;
    if (!(last && asSpelled)) {
      if (stat(cand.c_str(), &st) == 0) {
        host = std::move(cand);
        if (last && found != nullptr) {
          found->state = PathStat::kPresent;
          found->st = st;
        }
        if (S_ISDIR(st.st_mode)) {
          haveKey = true;
          key = {st.st_dev, st.st_ino};
          if (!last) g_dirMemo[host] = {host, key};
        } else {
          missing = true;
        }
        continue;
      }
      err = errno;
    }
    if (err != ENOENT || (!haveKey && !KeyOf(host, &key))) {
      host = std::move(cand);
      missing = true;
      continue;
    }
    DirIndex& idx = LoadIndex(key, host);
    ++g_stats.indexLookups;
    auto hit = idx.find(UpperAz(c));
    if (hit == idx.end()) {
      // The last name is not there in its own spelling (that stat failed
      // with ENOENT) nor in any other case.
      if (last && found != nullptr) found->state = PathStat::kAbsent;
      host = std::move(cand);
      missing = true;
      continue;
    }
    JoinInto(host, hit->second.front());
    asSpelled = false;
    haveKey = false;
    if (!last) {
      if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        haveKey = true;
        key = {st.st_dev, st.st_ino};
        g_dirMemo[cand] = {host, key};
      } else {
        missing = true;
      }
    }
  }
  if (host.empty()) host = ".";
  *hostPath = std::move(host);
  return kOk;
}

std::string OnDiskSpelling(const std::string& fullName) {
  std::string out(AsciiZ(fullName));
  if (IsNullDevice(fullName)) return out;
  std::string host;
  if (ResolvePath(fullName, &host) != kOk) return out;
  // The resolver turns each component of the name into one component at the
  // end of the host path, so the two lists line up from their ends.
  struct Span {
    std::size_t at, size;
  };
  auto components = [](std::string_view text, std::size_t from, bool anySeparator) {
    std::vector<Span> spans;
    std::size_t pos = from;
    while (pos < text.size()) {
      std::size_t next = pos;
      while (next < text.size() && !(anySeparator ? IsSeparator(text[next]) : text[next] == '/')) {
        ++next;
      }
      if (next > pos) spans.push_back({pos, next - pos});
      pos = next + 1;
    }
    return spans;
  };
  const bool drive = out.size() >= 2 && out[1] == ':' &&
                     ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z'));
  std::size_t from = drive ? 2 : 0;
  std::vector<Span> mine = components(out, from, true);
  std::vector<Span> disk = components(host, 0, false);
  if (mine.size() > disk.size()) return out;
  std::size_t offset = disk.size() - mine.size();
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Span& d = disk[offset + i];
    // Another spelling is only ever another case of the same letters.
    if (d.size == mine[i].size) out.replace(mine[i].at, mine[i].size, host, d.at, d.size);
  }
  return out;
}

void DropDirectoryIndex(const std::string& hostDir) {
  std::lock_guard<std::mutex> lock(g_indexMutex);
  g_dirMemo.clear();
  DirKey key;
  if (!g_indexes.empty() && KeyOf(hostDir, &key)) g_indexes.erase(key);
}

void ForgetResolvedDirectories() {
  std::lock_guard<std::mutex> lock(g_indexMutex);
  g_dirMemo.clear();
}

void DropAllDirectoryIndexes() {
  std::lock_guard<std::mutex> lock(g_indexMutex);
  g_indexes.clear();
  g_dirMemo.clear();
}

std::string HostParent(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string HostLeaf(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

void IndexNoteAdded(const std::string& hostPath) {
  std::lock_guard<std::mutex> lock(g_indexMutex);
  DirKey key;
  if (g_indexes.empty() || !KeyOf(HostParent(hostPath), &key)) return;
  auto it = g_indexes.find(key);
  if (it != g_indexes.end()) AddToIndex(it->second, HostLeaf(hostPath));
}

void IndexNoteRemoved(const std::string& hostPath) {
  std::lock_guard<std::mutex> lock(g_indexMutex);
  DirKey key;
  if (g_indexes.empty() || !KeyOf(HostParent(hostPath), &key)) return;
  auto it = g_indexes.find(key);
  if (it == g_indexes.end()) return;
  std::string leaf = HostLeaf(hostPath);
  auto names = it->second.find(UpperAz(leaf));
  if (names == it->second.end()) return;
  auto& v = names->second;
  v.erase(std::remove(v.begin(), v.end(), leaf), v.end());
  if (v.empty()) it->second.erase(names);
}

int OpenErrorCode(int err, const std::string& hostPath) {
  switch (err) {
    case ENOENT: {
      struct stat st;
      std::string parent = HostParent(hostPath);
      return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kNotEnoughMemory;
    default:
      return kAccessDenied;
  }
}

std::string AbsoluteHostPath(const std::string& host) {
  if (!host.empty() && host[0] == '/') return host;
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return host;
    buf.resize(buf.size() * 2);
  }
  std::string cwd = buf.data();
  if (cwd.back() != '/') cwd += '/';
  return host == "." ? cwd : cwd + host;
}

std::string HostPathText(const std::string& name) {
  std::string host;
  if (ResolvePath(name, &host) != kOk) {
    return name + " (drive " + name.substr(0, 2) + " has no TYD_DRIVE_" +
           static_cast<char>(name[0] & ~0x20) + ")";
  }
  host = AbsoluteHostPath(host);
  // "/./" and a trailing "/." say nothing about where the file is.
  std::string clean;
  std::size_t pos = 0;
  while (pos < host.size()) {
    std::size_t next = host.find('/', pos);
    if (next == std::string::npos) next = host.size();
    std::string_view comp(host.data() + pos, next - pos);
    if (comp != "." && !(comp.empty() && pos > 0)) {
      if (pos > 0) clean += '/';
      clean += comp;
    }
    pos = next + 1;
  }
  if (clean.empty()) clean = "/";
  if (!host.empty() && host.back() == '/' && clean.back() != '/') clean += '/';
  return clean;
}

}  // namespace tyd::platform
