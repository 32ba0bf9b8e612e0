#include "maint/dupe_content.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace tyd::maint {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct ContentKey {
  std::uint64_t size;
  Digest digest;
  bool operator==(const ContentKey& o) const { return size == o.size && digest == o.digest; }
};
struct ContentKeyHash {
  std::size_t operator()(const ContentKey& k) const {
    std::uint64_t h;
    std::memcpy(&h, k.digest.data(), sizeof h);
    return static_cast<std::size_t>(h ^ k.size * 0x9E3779B97F4A7C15ULL);
  }
};

// One distinct file (by identity) whose digest the search needs.
struct Slot {
  std::uint32_t entry;  // the first entry that names it
  bool known = false;
  Digest digest{};
  int rc = 0;
  std::uint64_t readBytes = 0;
};

// The digest of each file read, taken on the thread that reads it. A
// thread reads one file at a time, so one context per thread serves.
struct ThreadHasher {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t file = std::numeric_limits<std::size_t>::max();
  std::uint64_t round = 0;
  ~ThreadHasher() { EVP_MD_CTX_free(ctx); }
};

// How many files have each size (0, 1 or 2 meaning two or more): an open
// table, as every file of the board is counted and most sizes occur once.
struct SizeCounts {
  struct Slot {
    std::uint64_t size = 0;
    std::uint32_t count = 0;  // 0: free
  };
  std::vector<Slot> slots;
  std::size_t mask = 0;
};

SizeCounts MakeSizeCounts(std::size_t files) {
  std::size_t capacity = 16;
  while (capacity < 2 * files) capacity *= 2;
  return {std::vector<SizeCounts::Slot>(capacity), capacity - 1};
}

SizeCounts::Slot& SlotOfSize(SizeCounts& t, std::uint64_t size) {
  std::size_t k = static_cast<std::size_t>((size * 0x9E3779B97F4A7C15ULL) >> 20) & t.mask;
  while (t.slots[k].count != 0 && t.slots[k].size != size) k = (k + 1) & t.mask;
  return t.slots[k];
}

// The entries of the loaded cache in an open table, every file of the
// board being looked up in it; `kept` marks the entries still true.
struct CacheIndex {
  std::vector<const std::pair<const FileIdentity, CachedHash>*> slots;
  std::vector<char> kept;
  std::size_t mask = 0;
  std::size_t keptCount = 0;
};

constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

std::size_t HomeOf(const CacheIndex& index, const FileIdentity& id) {
  return static_cast<std::size_t>((id.inode * 0x9E3779B97F4A7C15ULL ^ id.device) >> 17) &
         index.mask;
}

CacheIndex IndexCache(const HashCache& cache) {
  CacheIndex index;
  std::size_t capacity = 16;
  while (capacity < 2 * cache.files.size()) capacity *= 2;
  index.slots.assign(capacity, nullptr);
  index.kept.assign(capacity, 0);
  index.mask = capacity - 1;
  for (const auto& e : cache.files) {
    std::size_t k = HomeOf(index, e.first);
    while (index.slots[k] != nullptr) k = (k + 1) & index.mask;
    index.slots[k] = &e;
  }
  return index;
}

// The slot of the cached digest of a file whose size and modification
// time are those recorded; kNoSlot otherwise.
std::size_t FindCached(const CacheIndex& index, const platform::FileFacts& f) {
  const FileIdentity id = IdentityOf(f);
  for (std::size_t k = HomeOf(index, id);; k = (k + 1) & index.mask) {
    const auto* e = index.slots[k];
    if (e == nullptr) return kNoSlot;
    if (!(e->first == id)) continue;
    const CachedHash& h = e->second;
    if (h.size != f.size || h.mtimeSeconds != f.mtimeSeconds || h.mtimeNanos != f.mtimeNanos)
      return kNoSlot;
    return k;
  }
}

void KeepCached(CacheIndex& index, std::size_t k) {
  if (index.kept[k]) return;
  index.kept[k] = 1;
  ++index.keptCount;
}

}  // namespace

std::vector<DupeGroup> GroupByContent(const std::vector<std::uint64_t>& sizes,
                                      const std::vector<const Digest*>& digests) {
  std::unordered_map<ContentKey, std::uint32_t, ContentKeyHash> groupOf;
  std::vector<DupeGroup> groups;
  for (std::uint32_t i = 0; i < sizes.size(); ++i) {
    if (digests[i] == nullptr) continue;
    auto [it, fresh] = groupOf.try_emplace(ContentKey{sizes[i], *digests[i]},
                                           static_cast<std::uint32_t>(groups.size()));
    if (fresh) {
      groups.push_back({i, {}});
    } else {
      groups[it->second].members.push_back(i);
    }
  }
  groups.erase(std::remove_if(groups.begin(), groups.end(),
                              [](const DupeGroup& g) { return g.members.empty(); }),
               groups.end());
  return groups;
}

std::vector<ContentDigest> ContentDigests(const std::vector<ContentFile>& files, HashCache& cache,
                                          ContentStats& stats, unsigned threads) {
  stats = ContentStats{};
  const std::size_t n = files.size();
  SizeCounts sizeCount = MakeSizeCounts(n);
  for (const ContentFile& f : files) {
    SizeCounts::Slot& slot = SlotOfSize(sizeCount, f.facts.size);
    slot.size = f.facts.size;
    if (slot.count < 2) ++slot.count;
  }

  CacheIndex index = IndexCache(cache);
  std::unordered_map<FileIdentity, std::uint32_t, FileIdentityHash> slotOf;
  std::vector<Slot> slots;
  std::vector<std::uint32_t> slotOfEntry(n, kNone);
  std::vector<std::uint32_t> toRead;
  for (std::uint32_t i = 0; i < n; ++i) {
    const platform::FileFacts& facts = files[i].facts;
    const std::size_t cached = FindCached(index, facts);
    if (SlotOfSize(sizeCount, facts.size).count < 2) {
      // Not compared in this run; what the cache knows of it stays.
      if (cached != kNoSlot) KeepCached(index, cached);
      continue;
    }
    ++stats.compared;
    auto [it, fresh] =
        slotOf.try_emplace(IdentityOf(facts), static_cast<std::uint32_t>(slots.size()));
    slotOfEntry[i] = it->second;
    if (!fresh) continue;
    Slot slot{i};
    if (cached != kNoSlot) {
      KeepCached(index, cached);
      slot.known = true;
      slot.digest = index.slots[cached]->second.digest;
      ++stats.cached;
    } else {
      toRead.push_back(static_cast<std::uint32_t>(slots.size()));
    }
    slots.push_back(slot);
  }

  // The largest files first, so that no thread is left with a big one at
  // the end.
  std::sort(toRead.begin(), toRead.end(), [&](std::uint32_t a, std::uint32_t b) {
    return files[slots[a].entry].facts.size > files[slots[b].entry].facts.size;
  });
  std::vector<platform::FileRef> refs;
  refs.reserve(toRead.size());
  for (std::uint32_t s : toRead)
    refs.push_back({files[slots[s].entry].dir, files[slots[s].entry].name});
  if (!refs.empty()) {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    static std::uint64_t rounds = 0;
    const std::uint64_t round = ++rounds;
    auto hasher = [&](std::size_t k) -> ThreadHasher& {
      thread_local ThreadHasher h;
      if (h.file != k || h.round != round) {
        EVP_DigestInit_ex(h.ctx, md, nullptr);
        h.file = k;
        h.round = round;
      }
      return h;
    };
    platform::ReadFiles(
        refs, threads,
        [&](std::size_t k, std::string_view bytes) {
          EVP_DigestUpdate(hasher(k).ctx, bytes.data(), bytes.size());
        },
        [&](std::size_t k, int rc, std::uint64_t total) {
          ThreadHasher& h = hasher(k);
          Slot& slot = slots[toRead[k]];
          slot.rc = rc;
          slot.readBytes = total;
          unsigned int len = 0;
          EVP_DigestFinal_ex(h.ctx, slot.digest.data(), &len);
          h.file = std::numeric_limits<std::size_t>::max();
          // A file that changed its size while it was read is left out.
          slot.known = rc == 0 && total == files[slot.entry].facts.size;
        });
    EVP_MD_free(md);
  }
  stats.read = refs.size();
  for (const Slot& slot : slots) {
    if (slot.rc != 0) stats.failed.push_back({slot.entry, slot.rc});
  }
  // With nothing read and every cached file still true, the cache to write
  // is the one loaded.
  if (stats.read > 0 || index.keptCount != cache.files.size()) {
    HashCache next;
    next.files.reserve(index.keptCount + stats.read);
    for (std::size_t k = 0; k < index.slots.size(); ++k) {
      if (index.kept[k]) next.files.insert(*index.slots[k]);
    }
    for (const Slot& slot : slots) {
      if (!slot.known) continue;
      const platform::FileFacts& facts = files[slot.entry].facts;
      next.files[IdentityOf(facts)] = {facts.size, facts.mtimeSeconds, facts.mtimeNanos,
                                       slot.digest};
    }
    stats.cacheChanged = stats.read > 0 || next.files.size() != cache.files.size();
    index = CacheIndex{};
    cache = std::move(next);
  }

  std::vector<ContentDigest> digests(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (slotOfEntry[i] == kNone || !slots[slotOfEntry[i]].known) continue;
    digests[i] = {true, slots[slotOfEntry[i]].digest};
  }
  return digests;
}

std::vector<DupeGroup> FindContentGroups(const std::vector<ContentFile>& files, HashCache& cache,
                                         ContentStats& stats, unsigned threads) {
  const std::vector<ContentDigest> found = ContentDigests(files, cache, stats, threads);
  std::vector<std::uint64_t> sizes(files.size());
  std::vector<const Digest*> digests(files.size(), nullptr);
  for (std::size_t i = 0; i < files.size(); ++i) {
    sizes[i] = files[i].facts.size;
    if (found[i].known) digests[i] = &found[i].digest;
  }
  return GroupByContent(sizes, digests);
}

}  // namespace tyd::maint
