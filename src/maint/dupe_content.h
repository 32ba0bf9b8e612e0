// The search by content (-FDC): files of the same size are read and their
// SHA-256 compared; a file whose size no other file has is never read, and
// a file the hash cache knows unchanged is not read again.
#ifndef TYD_MAINT_DUPE_CONTENT_H_
#define TYD_MAINT_DUPE_CONTENT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Which entries share their size with another entry, counted as the
// entries come (numbered from 0 in list order): an open table, as every
// file of the board is counted and most sizes occur once.
struct SizeTally {
  struct Slot {
    std::uint64_t size = 0;
    std::uint32_t first = 0;  // the first entry of this size
    std::uint32_t count = 0;  // 0: free; 2 means two or more
  };
  std::vector<Slot> slots;
  std::size_t used = 0;
  std::vector<std::uint32_t> shared;  // entries whose size another shares, as found
};
void TallySize(SizeTally& tally, std::uint64_t size, std::uint32_t entry);
// The entries whose size another entry shares, in list order.
std::vector<std::uint32_t> SharedEntries(const SizeTally& tally);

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

// The same for the entries whose size another entry shares, given alone
// (`shared`, in list order); the files of the other entries are not
// compared, but what the cache knows of them stays while they are
// unchanged: `others` calls its argument with the facts of each of them.
// It is called only when the cache may have to be written anew (a file
// was read, or a cached file is not among the shared ones as it was), so a
// run that finds every shared file unchanged looks at no other file.
// Stats count the shared entries.
using OtherFiles =
    std::function<void(const std::function<void(const platform::FileFacts&)>& visit)>;
std::vector<ContentDigest> DigestsOfShared(const std::vector<ContentFile>& shared,
                                           const OtherFiles& others, HashCache& cache,
                                           ContentStats& stats, unsigned threads = 0);

// Finds the groups of equal content among `files` (in list order), by
// ContentDigests and GroupByContent.
std::vector<DupeGroup> FindContentGroups(const std::vector<ContentFile>& files, HashCache& cache,
                                         ContentStats& stats, unsigned threads = 0);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPE_CONTENT_H_
