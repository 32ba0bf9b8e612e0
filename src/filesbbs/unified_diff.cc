#include "filesbbs/unified_diff.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tyd::filesbbs {
namespace {

enum class Op : std::uint8_t { kEqual, kDelete, kInsert };

// The hunks of the diff that ops (one per line of either text) spell.
std::string Hunks(const std::vector<std::string_view>& oldLines,
                  const std::vector<std::string_view>& newLines, const std::vector<Op>& ops,
                  std::string_view fileName);

struct Aligner {
  const std::vector<int>& a;  // line ids of the old text
  const std::vector<int>& b;  // line ids of the new text
  std::vector<Op> ops;
  // The greedy search of a range costs about its size times the edits it
  // allows; the edits allowed per range come from the size of the whole
  // texts, so that all ranges together cost about 20 million steps (a sort
  // of a long list splits into many ranges, each far from aligned).
  long maxEdits = 1000;
  struct Seen {
    int usesA = 0;
    int usesB = 0;
    long posA = 0;
  };
  std::vector<Seen> seen;  // per line id, all zero between uses

  void Emit(Op op, std::size_t n) { ops.insert(ops.end(), n, op); }

  void Replace(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    Emit(Op::kDelete, a1 - a0);
    Emit(Op::kInsert, b1 - b0);
  }

  // The shortest edit script by the greedy forward search, when it needs at
  // most maxD edits; false (and nothing emitted) otherwise.
  bool Myers(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, long maxD) {
    const long n = static_cast<long>(a1 - a0);
    const long m = static_cast<long>(b1 - b0);
    // No script needs more than n + m edits: a small range gets small
    // frontiers.
    maxD = std::min(maxD, n + m);
    const long offset = maxD + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= maxD && found < 0; ++d) {
      trace.push_back(v);
      for (long k = -d; k <= d; k += 2) {
        long x;
        if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) {
          x = v[offset + k + 1];
        } else {
          x = v[offset + k - 1] + 1;
        }
        long y = x - k;
        while (x < n && y < m && a[a0 + x] == b[b0 + y]) {
          ++x;
          ++y;
        }
        v[offset + k] = x;
        if (x >= n && y >= m) {
          found = d;
          break;
        }
      }
    }
    if (found < 0) return false;
    // Walk back through the saved frontiers, collecting the script in
    // reverse.
    std::vector<Op> rev;
    long x = n;
    long y = m;
    for (long d = found; d > 0; --d) {
      const std::vector<long>& pv = trace[static_cast<std::size_t>(d)];
      const long k = x - y;
      long prevK;
      if (k == -d || (k != d && pv[offset + k - 1] < pv[offset + k + 1])) {
        prevK = k + 1;
      } else {
        prevK = k - 1;
      }
      const long prevX = pv[offset + prevK];
      const long prevY = prevX - prevK;
      while (x > prevX && y > prevY) {
        rev.push_back(Op::kEqual);
        --x;
        --y;
      }
      rev.push_back(x == prevX ? Op::kInsert : Op::kDelete);
      x = prevX;
      y = prevY;
    }
    while (x > 0 && y > 0) {
      rev.push_back(Op::kEqual);
      --x;
      --y;
    }
    ops.insert(ops.end(), rev.rbegin(), rev.rend());
    return true;
  }

  // Lines found once in each range anchor the alignment (the longest run of
  // them in the same order on both sides); the gaps between anchors are
  // aligned on their own.
  bool Anchors(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    // Per line id: its uses in a and its position there, its uses in b; in
    // scratch tables of the aligner, put back to zero before the recursion.
    for (std::size_t i = a0; i < a1; ++i) {
      Seen& c = seen[static_cast<std::size_t>(a[i])];
      c.usesA += 1;
      c.posA = static_cast<long>(i);
    }
    for (std::size_t j = b0; j < b1; ++j) {
      Seen& c = seen[static_cast<std::size_t>(b[j])];
      if (c.usesA == 1) c.usesB += 1;
    }
    // (position in a, position in b) of the unique common lines, in b order.
    std::vector<std::pair<long, long>> pairs;
    for (std::size_t j = b0; j < b1; ++j) {
      const Seen& c = seen[static_cast<std::size_t>(b[j])];
      if (c.usesA == 1 && c.usesB == 1) pairs.emplace_back(c.posA, static_cast<long>(j));
    }
    for (std::size_t i = a0; i < a1; ++i) seen[static_cast<std::size_t>(a[i])] = Seen{};
    for (std::size_t j = b0; j < b1; ++j) seen[static_cast<std::size_t>(b[j])] = Seen{};
    if (pairs.empty()) return false;
    // Longest increasing run of a positions (patience sorting).
    std::vector<long> tails;
    std::vector<long> tailIndex;
    std::vector<long> prev(pairs.size(), -1);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const long key = pairs[i].first;
      const auto pos = static_cast<std::size_t>(std::lower_bound(tails.begin(), tails.end(), key) -
                                                tails.begin());
      if (pos == tails.size()) {
        tails.push_back(key);
        tailIndex.push_back(static_cast<long>(i));
      } else {
        tails[pos] = key;
        tailIndex[pos] = static_cast<long>(i);
      }
      prev[i] = pos > 0 ? tailIndex[pos - 1] : -1;
    }
    std::vector<std::pair<long, long>> chain;
    for (long i = tailIndex.back(); i >= 0; i = prev[static_cast<std::size_t>(i)]) {
      chain.push_back(pairs[static_cast<std::size_t>(i)]);
    }
    std::reverse(chain.begin(), chain.end());
    std::size_t ai = a0;
    std::size_t bj = b0;
    for (const auto& [pa, pb] : chain) {
      Align(ai, static_cast<std::size_t>(pa), bj, static_cast<std::size_t>(pb));
      Emit(Op::kEqual, 1);
      ai = static_cast<std::size_t>(pa) + 1;
      bj = static_cast<std::size_t>(pb) + 1;
    }
    Align(ai, a1, bj, b1);
    return true;
  }

  void Align(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    std::size_t prefix = 0;
    while (a0 + prefix < a1 && b0 + prefix < b1 && a[a0 + prefix] == b[b0 + prefix]) ++prefix;
    Emit(Op::kEqual, prefix);
    a0 += prefix;
    b0 += prefix;
    std::size_t suffix = 0;
    while (a1 - suffix > a0 && b1 - suffix > b0 && a[a1 - suffix - 1] == b[b1 - suffix - 1]) {
      ++suffix;
    }
    a1 -= suffix;
    b1 -= suffix;
    if (a0 == a1 || b0 == b1) {
      Replace(a0, a1, b0, b1);
    } else {
      // The greedy search costs about (n + m) * d steps: allow it while
      // that stays small, else split at anchors, else replace the run.
      if (!Myers(a0, a1, b0, b1, maxEdits) && !Anchors(a0, a1, b0, b1)) Replace(a0, a1, b0, b1);
    }
    Emit(Op::kEqual, suffix);
  }
};

// Numbers the distinct lines: an open-addressing table of the lines' hashes
// (the standard map costs more than the whole alignment on long lists).
struct LineIds {
  struct Slot {
    std::uint64_t hash = 0;
    std::string_view line;
    int id = -1;
  };
  std::vector<Slot> slots;
  std::size_t mask = 0;
  int count = 0;

  explicit LineIds(std::size_t lines) {
    std::size_t size = 16;
    while (size < 2 * lines) size *= 2;
    slots.resize(size);
    mask = size - 1;
  }

  static std::uint64_t Hash(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }

  int IdOf(std::string_view line) {
    const std::uint64_t h = Hash(line);
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& s = slots[at];
      if (s.id < 0) {
        s = Slot{h, line, count};
        return count++;
      }
      if (s.hash == h && s.line == line) return s.id;
    }
  }
};

constexpr std::size_t kContext = 3;

void AppendRange(std::string& out, std::size_t start, std::size_t count) {
  // A range of no lines names the line before it.
  out += std::to_string(count == 0 ? start : start + 1);
  if (count != 1) {
    out += ',';
    out += std::to_string(count);
  }
}

void AppendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string UnifiedDiff(std::string_view oldText, std::string_view newText,
                        std::string_view fileName) {
  if (oldText == newText) return {};
  const std::vector<std::string_view> oldLines = SplitLines(oldText);
  const std::vector<std::string_view> newLines = SplitLines(newText);
  LineIds ids(oldLines.size() + newLines.size());
  const auto idsOf = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    for (std::string_view l : lines) out.push_back(ids.IdOf(l));
    return out;
  };
  const std::vector<int> a = idsOf(oldLines);
  const std::vector<int> b = idsOf(newLines);
  Aligner aligner{a, b, {}, 1000, {}};
  aligner.seen.resize(static_cast<std::size_t>(ids.count));
  const long total = static_cast<long>(a.size() + b.size());
  aligner.maxEdits = std::min<long>(1000, std::max<long>(4, 20'000'000 / std::max<long>(1, total)));
  aligner.Align(0, a.size(), 0, b.size());
  return Hunks(oldLines, newLines, aligner.ops, fileName);
}

namespace {

// The next line of the text at `at` (with its LF), moving `at` past it.
std::string_view NextLineOf(std::string_view text, std::size_t& at) {
  const std::size_t lf = text.find('\n', at);
  const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
  std::string_view line = text.substr(at, end - at);
  at = end;
  return line;
}

// The last few lines seen, as copies (a line source's views do not last).
template <std::size_t N>
struct LineRing {
  std::array<std::string, N> slot;
  std::size_t first = 0;
  std::size_t size = 0;

  void Push(std::string_view line) {
    if (size == N) {
      slot[first].assign(line);
      first = (first + 1) % N;
    } else {
      slot[(first + size) % N].assign(line);
      ++size;
    }
  }
  std::string_view At(std::size_t k) const { return slot[(first + k) % N]; }
  void Clear() { first = size = 0; }
};

// Builds the hunks from a stream of lines, each equal, gone or come, holding
// no more than the context around the current change.
struct HunkWriter {
  std::string out;
  std::string body;
  LineRing<kContext> before;         // equal lines that may lead a hunk
  LineRing<2 * kContext + 1> after;  // equal lines since the last change
  bool open = false;
  bool changed = false;
  std::size_t lineA = 0;  // lines of either text passed so far
  std::size_t lineB = 0;
  std::size_t startA = 0;
  std::size_t startB = 0;
  std::size_t countA = 0;
  std::size_t countB = 0;

  void Context(std::string_view line) {
    AppendLine(body, ' ', line);
    ++countA;
    ++countB;
  }
  void Close() {
    const std::size_t keep = std::min(after.size, kContext);
    for (std::size_t k = 0; k < keep; ++k) Context(after.At(k));
    out += "@@ -";
    AppendRange(out, startA, countA);
    out += " +";
    AppendRange(out, startB, countB);
    out += " @@\n";
    out += body;
    body.clear();
    before.Clear();
    for (std::size_t k = std::max(keep, after.size - std::min(after.size, kContext));
         k < after.size; ++k) {
      before.Push(after.At(k));
    }
    after.Clear();
    open = false;
  }
  void Equal(std::string_view line) {
    ++lineA;
    ++lineB;
    if (!open) {
      before.Push(line);
      return;
    }
    after.Push(line);
    if (after.size > 2 * kContext) Close();
  }
  void Change(char mark, std::string_view line) {
    changed = true;
    if (!open) {
      open = true;
      startA = lineA - before.size;
      startB = lineB - before.size;
      countA = countB = 0;
      for (std::size_t k = 0; k < before.size; ++k) Context(before.At(k));
      before.Clear();
    } else {
      for (std::size_t k = 0; k < after.size; ++k) Context(after.At(k));
      after.Clear();
    }
    AppendLine(body, mark, line);
    if (mark == '-') {
      ++lineA;
      ++countA;
    } else {
      ++lineB;
      ++countB;
    }
  }
};

}  // namespace

bool UnifiedDiffKeptLines(const NextLine& oldLines, const NextLine& newLines,
                          const std::vector<bool>& kept, std::string_view fileName,
                          std::string* diff) {
  diff->clear();
  HunkWriter w;
  w.out = "--- ";
  w.out.append(fileName);
  w.out += "\n+++ ";
  w.out.append(fileName);
  w.out += '\n';
  std::string_view line;
  std::string_view came;
  for (std::size_t i = 0; oldLines(&line); ++i) {
    if (i >= kept.size()) return false;
    if (!kept[i]) {
      w.Change('-', line);
      continue;
    }
    // The kept line stands further down in the new text; the lines before
    // it there came in.
    for (;;) {
      if (!newLines(&came)) return false;
      if (came == line) break;
      w.Change('+', came);
    }
    w.Equal(line);
  }
  while (newLines(&came)) w.Change('+', came);
  if (w.open) w.Close();
  if (w.changed) diff->swap(w.out);
  return true;
}

std::string UnifiedDiffKept(std::string_view oldText, std::string_view newText,
                            const std::vector<bool>& kept, std::string_view fileName) {
  if (oldText == newText) return {};
  std::size_t atA = 0;
  std::size_t atB = 0;
  const NextLine oldLines = [&](std::string_view* l) {
    if (atA >= oldText.size()) return false;
    *l = NextLineOf(oldText, atA);
    return true;
  };
  const NextLine newLines = [&](std::string_view* l) {
    if (atB >= newText.size()) return false;
    *l = NextLineOf(newText, atB);
    return true;
  };
  std::string diff;
  if (!UnifiedDiffKeptLines(oldLines, newLines, kept, fileName, &diff)) {
    return UnifiedDiff(oldText, newText, fileName);
  }
  return diff;
}

namespace {

std::string Hunks(const std::vector<std::string_view>& oldLines,
                  const std::vector<std::string_view>& newLines, const std::vector<Op>& ops,
                  std::string_view fileName) {
  std::string out = "--- ";
  out.append(fileName);
  out += "\n+++ ";
  out.append(fileName);
  out += '\n';
  // pa, pb: the line of the old and the new text at op i.
  std::size_t pa = 0;
  std::size_t pb = 0;
  std::size_t i = 0;
  while (i < ops.size()) {
    if (ops[i] == Op::kEqual) {
      ++i;
      ++pa;
      ++pb;
      continue;
    }
    // A hunk: from kContext lines before the change to kContext lines after
    // the last change that is at most 2 * kContext equal lines from the next.
    // The lines before the change are equal ones, past the last hunk.
    const std::size_t back = std::min(i, kContext);
    const std::size_t begin = i - back;
    std::size_t end = i;
    while (true) {
      while (end < ops.size() && ops[end] != Op::kEqual) ++end;
      std::size_t run = end;
      while (run < ops.size() && ops[run] == Op::kEqual) ++run;
      if (run < ops.size() && run - end <= 2 * kContext) {
        end = run;
        continue;
      }
      end = std::min(run, end + kContext);
      break;
    }
    std::size_t ka = pa - back;
    std::size_t kb = pb - back;
    std::size_t countA = 0;
    std::size_t countB = 0;
    for (std::size_t k = begin; k < end; ++k) {
      countA += ops[k] != Op::kInsert ? 1 : 0;
      countB += ops[k] != Op::kDelete ? 1 : 0;
    }
    out += "@@ -";
    AppendRange(out, ka, countA);
    out += " +";
    AppendRange(out, kb, countB);
    out += " @@\n";
    for (std::size_t k = begin; k < end; ++k) {
      switch (ops[k]) {
        case Op::kEqual:
          AppendLine(out, ' ', oldLines[ka]);
          ++ka;
          ++kb;
          break;
        case Op::kDelete:
          AppendLine(out, '-', oldLines[ka]);
          ++ka;
          break;
        case Op::kInsert:
          AppendLine(out, '+', newLines[kb]);
          ++kb;
          break;
      }
    }
    pa = ka;
    pb = kb;
    i = end;
  }
  return out;
}

}  // namespace

}  // namespace tyd::filesbbs
