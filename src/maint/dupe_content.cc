#include "maint/dupe_content.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tyd::maint {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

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

// The entries of the loaded cache in an open table with their identities
// in it, every shared file being looked up; `kept` marks the entries still
// true.
struct CacheIndex {
  struct Slot {
    FileIdentity id;
    const std::pair<const FileIdentity, CachedHash>* entry = nullptr;  // null: free
  };
  std::vector<Slot> slots;
  std::vector<char> kept;
  std::size_t mask = 0;
  std::size_t keptCount = 0;
};

constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

std::size_t HomeOf(const FileIdentity& id, std::size_t mask) {
  return static_cast<std::size_t>(((id.inode ^ id.device << 40) * 0x9E3779B97F4A7C15ULL) >> 32) &
         mask;
}

std::size_t TableSize(std::size_t entries) {
  std::size_t capacity = 16;
  while (capacity < 2 * entries) capacity *= 2;
  return capacity;
}

CacheIndex IndexCache(const HashCache& cache) {
  CacheIndex index;
  const std::size_t capacity = TableSize(cache.files.size());
  index.slots.assign(capacity, CacheIndex::Slot{});
  index.kept.assign(capacity, 0);
  index.mask = capacity - 1;
  for (const auto& e : cache.files) {
    std::size_t k = HomeOf(e.first, index.mask);
    while (index.slots[k].entry != nullptr) k = (k + 1) & index.mask;
    index.slots[k] = {e.first, &e};
  }
  return index;
}

// The slot of the cached digest of a file whose size and modification
// time are those recorded; kNoSlot otherwise.
std::size_t FindCached(const CacheIndex& index, const platform::FileFacts& f) {
  const FileIdentity id = IdentityOf(f);
  for (std::size_t k = HomeOf(id, index.mask);; k = (k + 1) & index.mask) {
    const CacheIndex::Slot& slot = index.slots[k];
    if (slot.entry == nullptr) return kNoSlot;
    if (!(slot.id == id)) continue;
    const CachedHash& h = slot.entry->second;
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

// The distinct files among the shared entries, by identity: an entry
// named twice (in two lists, or two names of one file) is read once.
struct IdentityTable {
  struct Slot {
    FileIdentity id;
    std::uint32_t file = kNone;  // kNone: free
  };
  std::vector<Slot> slots;
  std::size_t mask = 0;
};

// The file of `id`, or `fresh` entered as it when the identity is new.
std::uint32_t FileOfIdentity(IdentityTable& t, const FileIdentity& id, std::uint32_t fresh) {
  std::size_t k = HomeOf(id, t.mask);
  while (t.slots[k].file != kNone && !(t.slots[k].id == id)) k = (k + 1) & t.mask;
  if (t.slots[k].file == kNone) t.slots[k] = {id, fresh};
  return t.slots[k].file;
}

}  // namespace

std::vector<DupeGroup> GroupByContent(const std::vector<std::uint64_t>& sizes,
                                      const std::vector<const Digest*>& digests) {
  // Groups found in an open table of their numbers, keyed by size and
  // digest (the digest's first bytes serve as the hash).
  std::vector<DupeGroup> groups;
  std::vector<std::uint32_t> table(TableSize(sizes.size()), kNone);
  const std::size_t mask = table.size() - 1;
  for (std::uint32_t i = 0; i < sizes.size(); ++i) {
    if (digests[i] == nullptr) continue;
    const Digest& d = *digests[i];
    std::uint64_t h;
    std::memcpy(&h, d.data(), sizeof h);
    std::size_t k = static_cast<std::size_t>((h ^ sizes[i] * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
    for (;; k = (k + 1) & mask) {
      if (table[k] == kNone) {
        table[k] = static_cast<std::uint32_t>(groups.size());
        groups.push_back({i, {}});
        break;
      }
      DupeGroup& g = groups[table[k]];
      if (sizes[g.head] == sizes[i] && *digests[g.head] == d) {
        g.members.push_back(i);
        break;
      }
    }
  }
  groups.erase(std::remove_if(groups.begin(), groups.end(),
                              [](const DupeGroup& g) { return g.members.empty(); }),
               groups.end());
  return groups;
}

void TallySize(SizeTally& tally, std::uint64_t size, std::uint32_t entry) {
  auto home = [](std::uint64_t v, std::size_t mask) {
    return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
  };
  if (2 * (tally.used + 1) > tally.slots.size()) {
    std::vector<SizeTally::Slot> old = std::move(tally.slots);
    tally.slots.assign(std::max<std::size_t>(1024, 2 * old.size()), SizeTally::Slot{});
    const std::size_t mask = tally.slots.size() - 1;
    for (const SizeTally::Slot& o : old) {
      if (o.count == 0) continue;
      std::size_t k = home(o.size, mask);
      while (tally.slots[k].count != 0) k = (k + 1) & mask;
      tally.slots[k] = o;
    }
  }
  const std::size_t mask = tally.slots.size() - 1;
  std::size_t k = home(size, mask);
  while (tally.slots[k].count != 0 && tally.slots[k].size != size) k = (k + 1) & mask;
  SizeTally::Slot& slot = tally.slots[k];
  if (slot.count == 0) {
    slot = {size, entry, 1};
    ++tally.used;
    return;
  }
  if (slot.count == 1) {
    tally.shared.push_back(slot.first);
    slot.count = 2;
  }
  tally.shared.push_back(entry);
}

std::vector<std::uint32_t> SharedEntries(const SizeTally& tally) {
  std::vector<std::uint32_t> shared = tally.shared;
  std::sort(shared.begin(), shared.end());
  return shared;
}

std::vector<ContentDigest> DigestsOfShared(const std::vector<ContentFile>& shared,
                                           const OtherFiles& others, HashCache& cache,
                                           ContentStats& stats, unsigned threads) {
  stats = ContentStats{};
  const std::size_t n = shared.size();
  CacheIndex index = IndexCache(cache);
  IdentityTable slotOf;
  slotOf.slots.assign(TableSize(n), IdentityTable::Slot{});
  slotOf.mask = slotOf.slots.size() - 1;
  std::vector<Slot> slots;
  slots.reserve(n);
  std::vector<std::uint32_t> slotOfEntry(n, kNone);
  std::vector<std::uint32_t> toRead;
  for (std::uint32_t i = 0; i < n; ++i) {
    const platform::FileFacts& facts = shared[i].facts;
    ++stats.compared;
    const auto fresh = static_cast<std::uint32_t>(slots.size());
    slotOfEntry[i] = FileOfIdentity(slotOf, IdentityOf(facts), fresh);
    if (slotOfEntry[i] != fresh) continue;
    Slot slot{i};
    const std::size_t cached = FindCached(index, facts);
    if (cached != kNoSlot) {
      KeepCached(index, cached);
      slot.known = true;
      slot.digest = index.slots[cached].entry->second.digest;
      ++stats.cached;
    } else {
      toRead.push_back(static_cast<std::uint32_t>(slots.size()));
    }
    slots.push_back(slot);
  }

  // The largest files first, so that no thread is left with a big one at
  // the end.
  std::sort(toRead.begin(), toRead.end(), [&](std::uint32_t a, std::uint32_t b) {
    return shared[slots[a].entry].facts.size > shared[slots[b].entry].facts.size;
  });
  std::vector<platform::FileRef> refs;
  refs.reserve(toRead.size());
  for (std::uint32_t s : toRead)
    refs.push_back({shared[slots[s].entry].dir, shared[slots[s].entry].name});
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
          slot.known = rc == 0 && total == shared[slot.entry].facts.size;
        });
    EVP_MD_free(md);
  }
  stats.read = refs.size();
  for (const Slot& slot : slots) {
    if (slot.rc != 0) stats.failed.push_back({slot.entry, slot.rc});
  }
  // Cached files not among the shared ones stay in the cache while they are
  // unchanged; they are looked for only when the cache does not already
  // stay as it is.
  if (stats.read > 0 || index.keptCount != cache.files.size()) {
    others([&](const platform::FileFacts& facts) {
      const std::size_t cached = FindCached(index, facts);
      if (cached != kNoSlot) KeepCached(index, cached);
    });
  }
  // With nothing read and every cached file still true, the cache to write
  // is the one loaded.
  if (stats.read > 0 || index.keptCount != cache.files.size()) {
    HashCache next;
    next.files.reserve(index.keptCount + stats.read);
    for (std::size_t k = 0; k < index.slots.size(); ++k) {
      if (index.kept[k]) next.files.insert(*index.slots[k].entry);
    }
    for (const Slot& slot : slots) {
      if (!slot.known) continue;
      const platform::FileFacts& facts = shared[slot.entry].facts;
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

std::vector<ContentDigest> ContentDigests(const std::vector<ContentFile>& files, HashCache& cache,
                                          ContentStats& stats, unsigned threads) {
  SizeTally tally;
  for (std::uint32_t i = 0; i < files.size(); ++i) TallySize(tally, files[i].facts.size, i);
  const std::vector<std::uint32_t> sharedOf = SharedEntries(tally);
  std::vector<ContentFile> shared;
  shared.reserve(sharedOf.size());
  for (std::uint32_t i : sharedOf) shared.push_back(files[i]);
  const OtherFiles others = [&](const std::function<void(const platform::FileFacts&)>& visit) {
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < files.size(); ++i) {
      if (next < sharedOf.size() && sharedOf[next] == i) {
        ++next;
        continue;
      }
      visit(files[i].facts);
    }
  };
  const std::vector<ContentDigest> found = DigestsOfShared(shared, others, cache, stats, threads);
  for (auto& failed : stats.failed) failed.first = sharedOf[failed.first];
  std::vector<ContentDigest> digests(files.size());
  for (std::size_t k = 0; k < sharedOf.size(); ++k) digests[sharedOf[k]] = found[k];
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
