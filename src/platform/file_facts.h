// Many files of one directory at a time, for the duplicate finder: one stat
// per name made relative to the open directory (the kernel does not walk
// the whole path again for every name), and whole-file reads spread over
// several threads. Names are DOS-form as everywhere: a name that is not
// there in its own spelling is looked up as FindNormalFile does.
#ifndef TYD_PLATFORM_FILE_FACTS_H_
#define TYD_PLATFORM_FILE_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tyd::platform {

// What one stat tells of a file.
struct FileFacts {
  bool normalFile = false;  // a regular file that is not hidden
  std::uint64_t size = 0;
  std::int64_t mtimeSeconds = 0;  // modification time, seconds since 1970 (UTC)
  std::int64_t mtimeNanos = 0;    // and the nanoseconds within that second
  std::uint64_t device = 0;       // the file's identity on the host
  std::uint64_t inode = 0;
};

// Looks up every name of `names` in directory `dir` (DOS-form, with or
// without a trailing separator) as a normal file, as FindNormalFile(dir +
// name) would; out[i] holds the facts of names[i]. One stat per name that
// is there in its own spelling.
void FindNormalFiles(const std::string& dir, const std::vector<std::string>& names,
                     std::vector<FileFacts>& out);

// The same in three steps, so that the stat calls of many directories can
// run on several threads: PrepareLookup resolves the directory (on the
// program's main thread, like every resolution of a name), StatNames may
// run on any thread and marks the names it could not settle, and
// LookUpMarked settles those on the main thread again.
struct DirLookup {
  std::string dir;      // as given
  std::string hostDir;  // resolved; empty when the directory cannot be used directly
};
DirLookup PrepareLookup(const std::string& dir);
void StatNames(const DirLookup& lookup, const std::vector<std::string>& names,
               std::vector<FileFacts>& out, std::vector<char>& marked);
void LookUpMarked(const DirLookup& lookup, const std::vector<std::string>& names,
                  const std::vector<char>& marked, std::vector<FileFacts>& out);

// The FAT packed local date-time of a modification time (as DirEntry's
// packedTime): years before 1980 give 1980-01-01 00:00:00.
std::uint32_t PackedLocalTime(std::int64_t seconds);

// One file to read: its directory and its name in that directory.
struct FileRef {
  std::string_view dir;
  std::string_view name;
};

// Reads every file of `files` whole on up to `threads` threads (0: the
// number of cores, at most 8). For each file, piece(i, bytes) is called with
// its content in order (several calls for a large file, none for an empty
// one), then done(i, rc, total) once with the DOS code of the first failure
// (0 when the file was read to its end) and the number of bytes read. All
// calls for one file come from the same thread; calls for different files
// may run at the same time.
void ReadFiles(const std::vector<FileRef>& files, unsigned threads,
               const std::function<void(std::size_t, std::string_view)>& piece,
               const std::function<void(std::size_t, int, std::uint64_t)>& done);

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_FILE_FACTS_H_
