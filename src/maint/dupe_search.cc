// The search gives the report of comparing every entry A with every later
// entry B, without comparing all pairs. It rests on two observations:
//
// 1. Most rules are cliques: equal full names, equal empty bases, bases of
//    one length that agree everywhere but at position p (one key per p:
//    the base without that position), and collapsed bases that share their
//    first 4 characters (which also covers the prefix rule, since a prefix
//    of at least 4 characters shares them). When the first member of such a
//    group is taken as A, every later member is a candidate, so after that
//    all of them are reported and the group has nothing more to give.
// 2. The mask rules depend only on B's mask text. Once some A matches it,
//    every later entry with that mask is reported, so each distinct mask
//    text is used at most once. A mask without "?" in its first 4 positions
//    that matches means the first 4 characters agree, which the first-4
//    rule already covers; only the other masks are indexed, by their
//    pattern of "?" positions and the hash of their remaining characters.
//
// The groups and the mask matches are found in parallel; the report is
// then assembled in one pass over the entries in list order.
#include "maint/dupe_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <unordered_map>

namespace tyd::maint {

namespace {

constexpr std::uint64_t kHashBase = 0x100000001b3ULL;

bool IsDigitChar(unsigned char c) { return c >= '0' && c <= '9'; }

std::string_view FullPart(std::string_view name, std::string* storage) {
  if (name.find('.') != std::string_view::npos) return name;
  *storage = std::string(name) + ".";
  return *storage;
}

// Runs body(i) for i in [0, count) on up to `threads` threads, handing out
// the indexes in chunks.
void ParallelFor(std::size_t count, unsigned threads, std::size_t chunk,
                 const std::function<void(std::size_t, std::size_t)>& body) {
  if (count == 0) return;
  std::size_t chunks = (count + chunk - 1) / chunk;
  unsigned n = threads;
  if (n > chunks) n = static_cast<unsigned>(chunks);
  if (n <= 1) {
    body(0, count);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&]() {
    for (;;) {
      std::size_t c = next.fetch_add(1);
      if (c >= chunks) return;
      std::size_t begin = c * chunk;
      body(begin, std::min(count, begin + chunk));
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(n - 1);
  for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

// Groups of entries (ascending indexes) held in one flat array.
struct GroupStore {
  std::vector<std::uint32_t> members;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // offset, count

  void Add(const std::uint32_t* first, std::size_t count) {
    spans.emplace_back(static_cast<std::uint32_t>(members.size()),
                       static_cast<std::uint32_t>(count));
    members.insert(members.end(), first, first + count);
  }
};

// Runs of equal keys in (key, index) pairs sorted by key then index: each
// run of two or more becomes a group.
template <typename Key, typename Equal>
void CollectRuns(const std::vector<std::pair<Key, std::uint32_t>>& sorted, Equal equal,
                 GroupStore& out) {
  std::vector<std::uint32_t> run;
  std::size_t i = 0;
  while (i < sorted.size()) {
    std::size_t j = i + 1;
    while (j < sorted.size() && equal(sorted[i], sorted[j])) ++j;
    if (j - i >= 2) {
      run.clear();
      for (std::size_t k = i; k < j; ++k) run.push_back(sorted[k].second);
      out.Add(run.data(), run.size());
    }
    i = j;
  }
}

// A "?" pattern: bit k set when position k holds "?".
using Pattern = std::array<std::uint64_t, 4>;

Pattern PatternOf(std::string_view s) {
  Pattern p{};
  for (std::size_t k = 0; k < s.size() && k < 256; ++k) {
    if (s[k] == '?') p[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  return p;
}

bool HasBit(const Pattern& p, std::size_t k) { return (p[k / 64] >> (k % 64)) & 1; }

bool SubsetOf(const Pattern& inner, const Pattern& outer) {
  for (int w = 0; w < 4; ++w) {
    if (inner[w] & ~outer[w]) return false;
  }
  return true;
}

// The masks of one mask rule, indexed by length and "?" pattern.
struct MaskShape {
  std::size_t length = 0;
  Pattern pattern{};
  std::vector<std::uint8_t> literalPositions;
  // Hash of the literal characters in order -> mask classes with that hash.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> byHash;
};

struct MaskClass {
  std::string_view text;
  std::vector<std::uint32_t> members;  // ascending
  bool used = false;
};

struct MaskIndex {
  std::vector<MaskClass> classes;
  std::vector<MaskShape> shapes;
  std::vector<std::vector<std::uint32_t>> shapesByLength;  // 0..256
};

std::uint64_t HashAt(std::string_view s, const std::vector<std::uint8_t>& positions) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::uint8_t k : positions) h = h * kHashBase + static_cast<unsigned char>(s[k]) + 1;
  return h;
}

bool HasQuestionInFirst4(std::string_view s) {
  return s.substr(0, 4).find('?') != std::string_view::npos;
}

// texts[i] is the form of entry i, eligible[i] whether entry i takes part in
// the rule (as name and as mask).
MaskIndex BuildMaskIndex(const std::vector<std::string_view>& texts,
                         const std::vector<char>& eligible) {
  MaskIndex index;
  index.shapesByLength.resize(257);
  std::vector<std::pair<std::string_view, std::uint32_t>> masks;
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    if (eligible[i] && HasQuestionInFirst4(texts[i])) masks.emplace_back(texts[i], i);
  }
  std::sort(masks.begin(), masks.end());
  std::map<std::pair<std::size_t, Pattern>, std::uint32_t> shapeIds;
  for (std::size_t i = 0; i < masks.size();) {
    std::size_t j = i;
    MaskClass mc;
    mc.text = masks[i].first;
    while (j < masks.size() && masks[j].first == masks[i].first)
      mc.members.push_back(masks[j++].second);
    const std::uint32_t classId = static_cast<std::uint32_t>(index.classes.size());
    const Pattern pattern = PatternOf(mc.text);
    auto key = std::make_pair(mc.text.size(), pattern);
    auto found = shapeIds.find(key);
    std::uint32_t shapeId;
    if (found == shapeIds.end()) {
      shapeId = static_cast<std::uint32_t>(index.shapes.size());
      shapeIds.emplace(key, shapeId);
      MaskShape shape;
      shape.length = mc.text.size();
      shape.pattern = pattern;
      for (std::size_t k = 0; k < mc.text.size(); ++k) {
        if (mc.text[k] != '?') shape.literalPositions.push_back(static_cast<std::uint8_t>(k));
      }
      index.shapes.push_back(std::move(shape));
      index.shapesByLength[mc.text.size()].push_back(shapeId);
    } else {
      shapeId = found->second;
    }
    MaskShape& shape = index.shapes[shapeId];
    shape.byHash[HashAt(mc.text, shape.literalPositions)].push_back(classId);
    index.classes.push_back(std::move(mc));
    i = j;
  }
  return index;
}

// The mask classes whose mask the text of entry `a` matches and that have a
// member after `a`, appended to out.
void MatchMasks(const MaskIndex& index, std::string_view t, std::uint32_t a,
                std::vector<std::uint32_t>& out) {
  const std::size_t n = t.size();
  const Pattern own = PatternOf(t);
  auto tryShape = [&](const MaskShape& shape) {
    if (!SubsetOf(own, shape.pattern)) return;
    auto hit = shape.byHash.find(HashAt(t, shape.literalPositions));
    if (hit == shape.byHash.end()) return;
    for (std::uint32_t classId : hit->second) {
      const MaskClass& mc = index.classes[classId];
      if (mc.members.back() <= a) continue;
      bool same = true;
      for (std::uint8_t k : shape.literalPositions) {
        if (t[k] != mc.text[k]) {
          same = false;
          break;
        }
      }
      if (same) out.push_back(classId);
    }
  };
  if (n <= 256) {
    for (std::uint32_t s : index.shapesByLength[n]) tryShape(index.shapes[s]);
  }
  // A mask one longer matches when it ends in "?" after a character that
  // equals the text's last one.
  // (Texts of the mask rules are longer than 3, so n - 1 is a position.)
  if (n >= 1 && n + 1 <= 256) {
    for (std::uint32_t s : index.shapesByLength[n + 1]) {
      const MaskShape& shape = index.shapes[s];
      if (HasBit(shape.pattern, n) && !HasBit(shape.pattern, n - 1)) tryShape(shape);
    }
  }
}

// Per entry, the mask classes it matches (flat, in entry order).
struct MaskMatches {
  std::vector<std::uint32_t> offsets;  // entry i: [offsets[i], offsets[i+1])
  std::vector<std::uint32_t> classes;
};

MaskMatches FindMaskMatches(const MaskIndex& index, const std::vector<std::string_view>& texts,
                            const std::vector<char>& eligible, unsigned threads) {
  const std::size_t n = texts.size();
  constexpr std::size_t kChunk = 2048;
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  MaskMatches result;
  if (index.classes.empty()) return result;
  std::vector<std::vector<std::uint32_t>> chunkCounts(chunks);
  std::vector<std::vector<std::uint32_t>> chunkClasses(chunks);
  ParallelFor(n, threads, kChunk, [&](std::size_t begin, std::size_t end) {
    const std::size_t c = begin / kChunk;
    std::vector<std::uint32_t>& counts = chunkCounts[c];
    std::vector<std::uint32_t>& found = chunkClasses[c];
    counts.assign(end - begin, 0);
    for (std::size_t i = begin; i < end; ++i) {
      if (!eligible[i]) continue;
      std::size_t before = found.size();
      MatchMasks(index, texts[i], static_cast<std::uint32_t>(i), found);
      counts[i - begin] = static_cast<std::uint32_t>(found.size() - before);
    }
  });
  result.offsets.assign(n + 1, 0);
  std::uint32_t total = 0;
  for (std::size_t c = 0; c < chunks; ++c) {
    for (std::size_t k = 0; k < chunkCounts[c].size(); ++k) {
      result.offsets[c * kChunk + k] = total;
      total += chunkCounts[c][k];
    }
    result.classes.insert(result.classes.end(), chunkClasses[c].begin(), chunkClasses[c].end());
  }
  result.offsets[n] = total;
  return result;
}

// The groups of the position rule for bases of length len: one pass per
// position p, keyed by the base without that position.
void PositionGroups(const std::vector<std::string_view>& bases,
                    const std::vector<std::uint32_t>& ofLength, std::size_t len, std::size_t p,
                    GroupStore& out) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
  keys.reserve(ofLength.size());
  for (std::uint32_t i : ofLength) {
    std::string_view b = bases[i];
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t k = 0; k < len; ++k) {
      if (k != p) h = h * kHashBase + static_cast<unsigned char>(b[k]) + 1;
    }
    keys.emplace_back(h, i);
  }
  // Sorted by hash alone; entries of one hash almost always share the text
  // without position p, and only a run where they do not (two texts with
  // one hash) is sorted by that text, so that equal texts form one run.
  auto skipLess = [&](std::uint32_t x, std::uint32_t y) {
    std::string_view a = bases[x], b = bases[y];
    for (std::size_t k = 0; k < len; ++k) {
      if (k == p || a[k] == b[k]) continue;
      return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]);
    }
    return false;
  };
  auto skipEqual = [&](std::uint32_t x, std::uint32_t y) {
    std::string_view a = bases[x], b = bases[y];
    for (std::size_t k = 0; k < len; ++k) {
      if (k != p && a[k] != b[k]) return false;
    }
    return true;
  };
  std::sort(keys.begin(), keys.end());
  std::vector<std::uint32_t> run;
  std::size_t i = 0;
  while (i < keys.size()) {
    std::size_t j = i + 1;
    while (j < keys.size() && keys[j].first == keys[i].first) ++j;
    if (j - i >= 2) {
      run.clear();
      bool same = true;
      for (std::size_t k = i; k < j; ++k) {
        run.push_back(keys[k].second);
        same = same && skipEqual(keys[i].second, keys[k].second);
      }
      if (same) {
        out.Add(run.data(), run.size());
      } else {
        std::stable_sort(run.begin(), run.end(), skipLess);
        std::size_t a = 0;
        while (a < run.size()) {
          std::size_t b = a + 1;
          while (b < run.size() && skipEqual(run[a], run[b])) ++b;
          if (b - a >= 2) {
            std::vector<std::uint32_t> part(run.begin() + a, run.begin() + b);
            std::sort(part.begin(), part.end());
            out.Add(part.data(), part.size());
          }
          a = b;
        }
      }
    }
    i = j;
  }
}

// Groups by an exact text key.
void TextKeyGroups(const std::vector<std::pair<std::string_view, std::uint32_t>>& unsortedKeys,
                   GroupStore& out) {
  auto keys = unsortedKeys;
  std::sort(keys.begin(), keys.end());
  CollectRuns(
      keys, [](const auto& x, const auto& y) { return x.first == y.first; }, out);
}

}  // namespace

NameForms MakeNameForms(std::string_view name) {
  NameForms f;
  f.base = name.substr(0, name.find('.'));
  f.rewritten.reserve(f.base.size());
  for (unsigned char c : f.base) {
    if (IsDigitChar(c)) {
      f.rewritten.push_back('?');
    } else if (c >= 'A' && c <= 239) {
      f.rewritten.push_back(static_cast<char>(c));
      f.hasLetters = true;
    }
  }
  f.collapsed.reserve(f.rewritten.size());
  for (char c : f.rewritten) {
    if (c == '?' && !f.collapsed.empty() && f.collapsed.back() == '?') continue;
    f.collapsed.push_back(c);
  }
  return f;
}

bool MatchesQuestionMask(std::string_view name, std::string_view mask) {
  const std::size_t n = name.size();
  const std::size_t m = mask.size();
  std::size_t fixed = n;  // positions that must agree or be "?" in the mask
  if (m == n + 1) {
    if (mask[n] != '?') return false;
    if (n > 0) {
      if (mask[n - 1] == '?' || mask[n - 1] != name[n - 1]) return false;
      fixed = n - 1;
    }
  } else if (m != n) {
    return false;
  }
  for (std::size_t k = 0; k < fixed; ++k) {
    if (mask[k] != '?' && mask[k] != name[k]) return false;
  }
  return true;
}

bool NamesLookAlike(std::string_view a, std::string_view b, bool byFullName) {
  std::string fa, fb;
  if (FullPart(a, &fa) == FullPart(b, &fb)) return true;
  if (byFullName) return false;
  const NameForms x = MakeNameForms(a);
  const NameForms y = MakeNameForms(b);
  if (x.base == y.base) return true;
  if (x.base.size() == y.base.size()) {
    int differ = 0;
    for (std::size_t k = 0; k < x.base.size() && differ < 2; ++k) differ += x.base[k] != y.base[k];
    if (differ <= 1) return true;
  }
  if (x.hasLetters && y.hasLetters && x.rewritten.size() > 3 && y.rewritten.size() > 3 &&
      MatchesQuestionMask(x.rewritten, y.rewritten)) {
    return true;
  }
  const std::string& cx = x.collapsed;
  const std::string& cy = y.collapsed;
  if (cx.size() > 3 && cy.size() > 3) {
    if (MatchesQuestionMask(cx, cy)) return true;
    // Prefix of either, both longer than 3: then the first 4 agree as well.
    if (cx.compare(0, 4, cy, 0, 4) == 0) return true;
  }
  return false;
}

std::vector<DupeGroup> FindDupeGroups(const std::vector<std::string_view>& input, bool byFullName,
                                      unsigned threads) {
  const std::size_t n = input.size();
  std::vector<DupeGroup> groups;
  if (n < 2) return groups;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

  // Names are texts of at most 255 characters (the patterns and position
  // tables below rely on it); a longer one is compared by its first 255.
  std::vector<std::string_view> cut(input.begin(), input.end());
  for (std::string_view& name : cut) name = name.substr(0, 255);
  const std::vector<std::string_view>& names = cut;

  std::vector<NameForms> forms(n);
  ParallelFor(n, threads, 4096, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) forms[i] = MakeNameForms(names[i]);
  });

  // The clique groups, each list of tasks filling its own store.
  std::vector<std::function<void(GroupStore&)>> tasks;
  std::vector<std::string> fullStorage;
  std::vector<std::string_view> bases(n);
  for (std::size_t i = 0; i < n; ++i) bases[i] = forms[i].base;
  std::vector<std::vector<std::uint32_t>> byLength;
  if (byFullName) {
    fullStorage.resize(n);
    tasks.push_back([&](GroupStore& out) {
      std::vector<std::pair<std::string_view, std::uint32_t>> keys;
      keys.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i)
        keys.emplace_back(FullPart(names[i], &fullStorage[i]), i);
      TextKeyGroups(keys, out);
    });
  } else {
    byLength.resize(257);
    for (std::uint32_t i = 0; i < n; ++i)
      byLength[std::min<std::size_t>(bases[i].size(), 256)].push_back(i);
    // Equal empty bases.
    tasks.push_back([&](GroupStore& out) {
      if (byLength[0].size() >= 2) out.Add(byLength[0].data(), byLength[0].size());
    });
    // Shared first 4 characters of the collapsed bases.
    tasks.push_back([&](GroupStore& out) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::string& c = forms[i].collapsed;
        if (c.size() < 4) continue;
        std::uint32_t k;
        std::memcpy(&k, c.data(), 4);
        keys.emplace_back(k, i);
      }
      std::sort(keys.begin(), keys.end());
      CollectRuns(
          keys, [](const auto& x, const auto& y) { return x.first == y.first; }, out);
    });
    // One differing position.
    for (std::size_t len = 1; len < byLength.size(); ++len) {
      if (byLength[len].size() < 2) continue;
      for (std::size_t p = 0; p < len; ++p) {
        tasks.push_back(
            [&, len, p](GroupStore& out) { PositionGroups(bases, byLength[len], len, p, out); });
      }
    }
  }
  std::vector<GroupStore> stores(tasks.size());
  ParallelFor(tasks.size(), threads, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) tasks[t](stores[t]);
  });

  // Every clique group is taken up by its first member.
  struct Fire {
    std::uint32_t head;
    std::uint32_t store;
    std::uint32_t span;
  };
  std::vector<Fire> fires;
  for (std::uint32_t s = 0; s < stores.size(); ++s) {
    for (std::uint32_t g = 0; g < stores[s].spans.size(); ++g) {
      fires.push_back({stores[s].members[stores[s].spans[g].first], s, g});
    }
  }
  std::sort(fires.begin(), fires.end(),
            [](const Fire& x, const Fire& y) { return x.head < y.head; });

  // The mask rules.
  MaskIndex rewrittenIndex, collapsedIndex;
  MaskMatches rewrittenMatches, collapsedMatches;
  if (!byFullName) {
    std::vector<std::string_view> rewritten(n), collapsed(n);
    std::vector<char> rewrittenOk(n), collapsedOk(n);
    for (std::size_t i = 0; i < n; ++i) {
      rewritten[i] = forms[i].rewritten;
      collapsed[i] = forms[i].collapsed;
      rewrittenOk[i] = forms[i].hasLetters && forms[i].rewritten.size() > 3;
      collapsedOk[i] = forms[i].collapsed.size() > 3;
    }
    rewrittenIndex = BuildMaskIndex(rewritten, rewrittenOk);
    collapsedIndex = BuildMaskIndex(collapsed, collapsedOk);
    rewrittenMatches = FindMaskMatches(rewrittenIndex, rewritten, rewrittenOk, threads);
    collapsedMatches = FindMaskMatches(collapsedIndex, collapsed, collapsedOk, threads);
  }

  // The report in list order.
  std::vector<char> flagged(n, 0);
  std::vector<std::uint32_t> candidates;
  std::size_t nextFire = 0;
  auto takeMasks = [&](MaskIndex& index, const MaskMatches& matches, std::uint32_t a) {
    if (matches.offsets.empty()) return;
    for (std::uint32_t k = matches.offsets[a]; k < matches.offsets[a + 1]; ++k) {
      MaskClass& mc = index.classes[matches.classes[k]];
      if (mc.used) continue;
      mc.used = true;
      auto from = std::upper_bound(mc.members.begin(), mc.members.end(), a);
      candidates.insert(candidates.end(), from, mc.members.end());
    }
  };
  for (std::uint32_t a = 0; a + 1 < n; ++a) {
    candidates.clear();
    while (nextFire < fires.size() && fires[nextFire].head < a) ++nextFire;
    while (nextFire < fires.size() && fires[nextFire].head == a) {
      const GroupStore& store = stores[fires[nextFire].store];
      const auto& span = store.spans[fires[nextFire].span];
      candidates.insert(candidates.end(), store.members.begin() + span.first + 1,
                        store.members.begin() + span.first + span.second);
      ++nextFire;
    }
    takeMasks(rewrittenIndex, rewrittenMatches, a);
    takeMasks(collapsedIndex, collapsedMatches, a);
    if (candidates.empty()) continue;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    DupeGroup group;
    group.head = a;
    for (std::uint32_t b : candidates) {
      if (flagged[b]) continue;
      flagged[b] = 1;
      group.members.push_back(b);
    }
    if (!group.members.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace tyd::maint
