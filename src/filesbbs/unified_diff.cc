#include "filesbbs/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace tyd::filesbbs {
namespace {

enum class Op : std::uint8_t { kEqual, kDelete, kInsert };

struct Aligner {
  const std::vector<int>& a;  // line ids of the old text
  const std::vector<int>& b;  // line ids of the new text
  std::vector<Op> ops;
  // The greedy search of a range costs about its size times the edits it
  // allows; the edits allowed per range come from the size of the whole
  // texts, so that all ranges together cost about 20 million steps (a sort
  // of a long list splits into many ranges, each far from aligned).
  long maxEdits = 1000;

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
    std::unordered_map<int, std::pair<int, long>> count;  // id -> (uses, position in a)
    for (std::size_t i = a0; i < a1; ++i) {
      auto& c = count[a[i]];
      c.first += 1;
      c.second = static_cast<long>(i);
    }
    std::unordered_map<int, int> inB;
    for (std::size_t j = b0; j < b1; ++j) {
      auto it = count.find(b[j]);
      if (it != count.end() && it->second.first == 1) inB[b[j]] += 1;
    }
    // (position in a, position in b) of the unique common lines, in b order.
    std::vector<std::pair<long, long>> pairs;
    for (std::size_t j = b0; j < b1; ++j) {
      auto it = inB.find(b[j]);
      if (it != inB.end() && it->second == 1)
        pairs.emplace_back(count[b[j]].second, static_cast<long>(j));
    }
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
  std::unordered_map<std::string_view, int> ids;
  ids.reserve(oldLines.size() + newLines.size());
  const auto idsOf = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    for (std::string_view l : lines)
      out.push_back(ids.emplace(l, static_cast<int>(ids.size())).first->second);
    return out;
  };
  const std::vector<int> a = idsOf(oldLines);
  const std::vector<int> b = idsOf(newLines);
  Aligner aligner{a, b, {}};
  const long total = static_cast<long>(a.size() + b.size());
  aligner.maxEdits = std::min<long>(1000, std::max<long>(4, 20'000'000 / std::max<long>(1, total)));
  aligner.Align(0, a.size(), 0, b.size());
  const std::vector<Op>& ops = aligner.ops;

  std::string out = "--- ";
  out.append(fileName);
  out += "\n+++ ";
  out.append(fileName);
  out += '\n';
  // Position of each op in the old and the new text.
  std::vector<std::size_t> posA(ops.size() + 1);
  std::vector<std::size_t> posB(ops.size() + 1);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    posA[i + 1] = posA[i] + (ops[i] != Op::kInsert ? 1 : 0);
    posB[i + 1] = posB[i] + (ops[i] != Op::kDelete ? 1 : 0);
  }
  std::size_t i = 0;
  while (i < ops.size()) {
    if (ops[i] == Op::kEqual) {
      ++i;
      continue;
    }
    // A hunk: from kContext lines before the change to kContext lines after
    // the last change that is at most 2 * kContext equal lines from the next.
    const std::size_t begin = i >= kContext ? i - kContext : 0;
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
    out += "@@ -";
    AppendRange(out, posA[begin], posA[end] - posA[begin]);
    out += " +";
    AppendRange(out, posB[begin], posB[end] - posB[begin]);
    out += " @@\n";
    for (std::size_t k = begin; k < end; ++k) {
      switch (ops[k]) {
        case Op::kEqual:
          AppendLine(out, ' ', oldLines[posA[k]]);
          break;
        case Op::kDelete:
          AppendLine(out, '-', oldLines[posA[k]]);
          break;
        case Op::kInsert:
          AppendLine(out, '+', newLines[posB[k]]);
          break;
      }
    }
    i = end;
  }
  return out;
}

}  // namespace tyd::filesbbs
