// The hash cache of the search by content (HASHCACHE, default TYD.HSH in
// ProgramDir): for every file whose content was hashed, its identity on the
// host, its size and modification time, and the SHA-256 of its content. A
// file whose identity, size and modification time are all unchanged is not
// read again.
//
// The file is text, one file a line after a signature line:
//   TYD hash cache 1
//   <device> <inode> <size> <mtime seconds>.<nanoseconds, 9 digits> <64 hex digits>
// Lines end with CR LF. A line that does not have this form is passed over,
// and a file without the signature is not used at all, so a damaged cache
// only makes files be read again.
#ifndef TYD_MAINT_DUPE_HASH_CACHE_H_
#define TYD_MAINT_DUPE_HASH_CACHE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file.h"
#include "platform/file_facts.h"

namespace tyd::maint {

using Digest = std::array<unsigned char, 32>;

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};
struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& k) const {
    return static_cast<std::size_t>(k.inode * 0x9E3779B97F4A7C15ULL ^ k.device);
  }
};

struct CachedHash {
  std::uint64_t size = 0;
  std::int64_t mtimeSeconds = 0;
  std::int64_t mtimeNanos = 0;
  Digest digest{};
};

struct HashCache {
  std::unordered_map<FileIdentity, CachedHash, FileIdentityHash> files;
};

inline FileIdentity IdentityOf(const platform::FileFacts& f) { return {f.device, f.inode}; }

// The cached digest of a file whose size and modification time are those
// recorded; null otherwise.
const Digest* LookUpHash(const HashCache& cache, const platform::FileFacts& f);

// Parses the text of a cache file into `cache` (which is cleared first).
// Returns the number of lines taken.
std::size_t ParseHashCache(std::string_view text, HashCache& cache);
// The text of a cache file: the signature line and one line per file, in
// the order of identity.
std::string FormatHashCache(const HashCache& cache);

// Reads the cache file; a file that is missing or cannot be read gives an
// empty cache. A file that is there and not empty but does not begin with
// the signature is no hash cache (another file under that name): it gives
// an empty cache and sets *foreign, and must not be written over.
HashCache LoadHashCache(const std::string& name, bool* foreign = nullptr);
// The same in two steps, so that the cache can be read while other work
// goes on: OpenHashCache resolves the name and opens the file (on the
// program's main thread, like every resolution of a name); ReadHashCache
// may run on any thread, reads and closes the file (a file that is not
// open gives an empty cache).
void OpenHashCache(const std::string& name, platform::File& f);
HashCache ReadHashCache(platform::File& f, bool* foreign = nullptr);
// Writes the cache file through a work file in workDir that is put in place
// in one step, so the cache is always either the old or the new one whole.
// Returns the DOS code of the first failure, 0 on success.
int SaveHashCache(const HashCache& cache, const std::string& workDir, const std::string& name);

std::string DigestHex(const Digest& d);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPE_HASH_CACHE_H_
