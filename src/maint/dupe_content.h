// The search by content (-FDC): files of the same size are read and their
// SHA-256 compared; a file whose size no other file has is never read, and
// a file the hash cache knows unchanged is not read again.
#ifndef TYD_MAINT_DUPE_CONTENT_H_
#define TYD_MAINT_DUPE_CONTENT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "maint/dupe_hash_cache.h"
#include "maint/dupe_search.h"
#include "platform/file_facts.h"

namespace tyd::maint {

// One entry of the sorted list, as the search by content sees it.
struct ContentFile {
  std::string_view dir;   // the area part's directory
  std::string_view name;  // the file's name in it
  platform::FileFacts facts;
};

struct ContentStats {
  std::size_t compared = 0;                           // entries whose size another entry shares
  std::size_t read = 0;                               // files read and hashed in this run
  std::size_t cached = 0;                             // files whose hash came from the cache
  std::vector<std::pair<std::uint32_t, int>> failed;  // entry, DOS code of a file not read whole
  bool cacheChanged = false;  // the cache to be written differs from the one loaded
};

// The groups of entries of equal size and equal digest; entries without a
// digest (null) take no part. Each group is headed by its first entry in
// list order; groups come in the order of their heads.
std::vector<DupeGroup> GroupByContent(const std::vector<std::uint64_t>& sizes,
                                      const std::vector<const Digest*>& digests);

// The digest of every entry whose size another entry shares, from the
// cache or read now; `known` false for the others and for files that could
// not be read whole. `cache` is the cache loaded at the start and becomes
// the one to write: the files of this run whose digest is known, unchanged
// since it was taken. Files are read on up to `threads` threads (0: all
// cores, at most 8).
struct ContentDigest {
  bool known = false;
  Digest digest{};
};
std::vector<ContentDigest> ContentDigests(const std::vector<ContentFile>& files, HashCache& cache,
                                          ContentStats& stats, unsigned threads = 0);

// Finds the groups of equal content among `files` (in list order), by
// ContentDigests and GroupByContent.
std::vector<DupeGroup> FindContentGroups(const std::vector<ContentFile>& files, HashCache& cache,
                                         ContentStats& stats, unsigned threads = 0);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPE_CONTENT_H_
