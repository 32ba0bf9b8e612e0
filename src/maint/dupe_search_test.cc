/*
 * Checks the indexed search and its pairwise comparison against a second, slower implementation
 * kept in the test. A table of hand-judged pairs ties both comparisons to expected answers, which
 * lets the random tests use the reference as their judge. Those tests then compare the mask match,
 * single pairs and whole reports. Reports are compared as text, so a failure shows names instead
 * of indexes.
 */
#include "maint/dupe_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tyd::maint {
namespace {

// A plain reference: each rule written out as it reads, the file mask
// compared by the general algorithm with "*" and "?", and the search
// comparing every pair.
char RefUpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Walks mask position i and name position j together, both counted from 1. A match needs the whole
// mask used up and no name character left over. There is no backtracking: after "*" the scan stops
// at the first name character equal to the next mask character. The rewritten and collapsed forms
// hold no "*", since it lies below "A" and is dropped.
bool RefMatchMask(const std::string& name, const std::string& mask) {
  const std::size_t n = name.size(), m = mask.size();
  auto nameAt = [&](std::size_t k) { return RefUpperChar(name[k - 1]); };
  auto maskAt = [&](std::size_t k) { return RefUpperChar(mask[k - 1]); };
  std::size_t i = 1, j = 1;
  bool ok = true;
  while (i <= m && ok) {
    const char c = maskAt(i);
    if (c == '*') {
      ++i;
      if (i > m) {
        j = n + 1;
      } else {
        while (j <= n && nameAt(j) != maskAt(i)) ++j;
        if (j > n) ok = false;
      }
    } else if (c == '?') {
      ++i;
      ++j;
      if (j > n && i <= m) ok = false;
    } else if (j <= n && nameAt(j) == c) {
      ++i;
      ++j;
    } else {
      ok = false;
    }
  }
  // Catches a mask that ends too early: "ABC" against "AB" leaves j at 3, still inside the name.
  if (j <= n) ok = false;
  return ok;
}

struct RefForms {
  std::string full, base, rewritten, collapsed;
  bool letters = false;
};

RefForms MakeRefForms(const std::string& name) {
  RefForms f;
  // With the dot added here, the search for the first dot on the next line finds one for every
  // name.
  f.full = name.find('.') == std::string::npos ? name + "." : name;
  f.base = f.full.substr(0, f.full.find('.'));
  // The unsigned type matters: as a signed char, codes from 128 up would be negative and be
  // dropped as below "A".
  for (unsigned char c : f.base) {
    if (c >= '0' && c <= '9') {
      f.rewritten += '?';
    } else if (c < 'A' || c > 239) {
      continue;
    } else {
      f.rewritten += static_cast<char>(c);
      // Any kept character that is not a digit counts as a letter, including "_" and "~".
      f.letters = true;
    }
  }
  for (char c : f.rewritten) {
    if (c == '?' && !f.collapsed.empty() && f.collapsed.back() == '?') continue;
    f.collapsed += c;
  }
  return f;
}

// Argument order matters, because b supplies the mask. Apart from the exit for full names, every
// rule is evaluated even after one has held.
bool RefLookAlike(const RefForms& a, const RefForms& b, bool byFullName) {
  bool result = false;
  if (a.full == b.full) result = true;
  if (byFullName) return result;
  if (a.base == b.base) result = true;
  if (a.base.size() == b.base.size()) {
    int differ = 0;
    for (std::size_t k = 0; k < a.base.size(); ++k) differ += a.base[k] != b.base[k];
    if (differ <= 1) result = true;
  }
  if (a.letters && b.letters && RefMatchMask(a.rewritten, b.rewritten) && a.rewritten.size() > 3 &&
      b.rewritten.size() > 3) {
    result = true;
  }
  const std::string& x = a.collapsed;
  const std::string& y = b.collapsed;
  if (x.size() > 3 && y.size() > 3 && RefMatchMask(x, y)) result = true;
  // Comparing with the length of the other text makes each half a "starts with" test; when the
  // tested text is the shorter one, the lengths differ and the half is false.
  if ((y.compare(0, x.size(), x) == 0 || x.compare(0, y.size(), y) == 0) && x.size() > 3 &&
      y.size() > 3) {
    result = true;
  }
  if (x.size() >= 4 && y.size() >= 4 && x.compare(0, 4, y, 0, 4) == 0) result = true;
  return result;
}

std::vector<DupeGroup> RefSearch(const std::vector<std::string>& names, bool byFullName) {
  std::vector<RefForms> forms;
  for (const std::string& n : names) forms.push_back(MakeRefForms(n));
  std::vector<bool> flagged(names.size());
  std::vector<DupeGroup> groups;
  // Written as a + 1 < size so that an empty list does not wrap around below zero. An entry
  // already flagged still gets its turn as a, so it can head a group of its own.
  for (std::size_t a = 0; a + 1 < names.size(); ++a) {
    DupeGroup g;
    g.head = static_cast<std::uint32_t>(a);
    for (std::size_t b = a + 1; b < names.size(); ++b) {
      if (flagged[b] || !RefLookAlike(forms[a], forms[b], byFullName)) continue;
      flagged[b] = true;
      g.members.push_back(static_cast<std::uint32_t>(b));
    }
    if (!g.members.empty()) groups.push_back(g);
  }
  return groups;
}

std::string Describe(const std::vector<DupeGroup>& groups, const std::vector<std::string>& names) {
  std::string s;
  for (const DupeGroup& g : groups) {
    s += names[g.head] + ":";
    for (std::uint32_t m : g.members) s += " " + names[m];
    s += "\n";
  }
  return s;
}

TEST(NamesLookAlike, EachRuleWithAPositiveAndANegativePair) {
  struct Case {
    const char* a;
    const char* b;
    bool byFullName;
    bool expected;
  };
  const Case cases[] = {
      // Equal full names; a missing dot counts as one at the end.
      {"FOO.ZIP", "FOO.ZIP", true, true},
      {"FOO", "FOO.", true, true},
      {"FOO.ZIP", "FOO.ARJ", true, false},
      {"DOOM2.ZIP", "DOOM3.ZIP", true, false},
      // Equal bases.
      {"README.TXT", "README.DOC", false, true},
      {".ZIP", ".ARJ", false, true},
      {"AB.ZIP", "CD.ZIP", false, false},
      // Bases of equal length that differ in one position.
      {"AB.ZIP", "AC.ZIP", false, true},
      {"A.ZIP", "B.ZIP", false, true},
      {"1.ZIP", "2.ZIP", false, true},
      {"\xE0\xE1\xE2X.ZIP", "\xE0\xE1\xE2Y.ZIP", false, true},
      {"AB.ZIP", "BA.ZIP", false, false},
      {"NC55.ZIP", "NC.ZIP", false, false},
      // The rewritten base of the first matches the second's as a mask.
      {"QABRST.ZIP", "Q12RST.ZIP", false, true},
      {"QABRSU.ZIP", "Q12RST.ZIP", false, false},
      {"Q12RST.ZIP", "QABRST.ZIP", false, false},       // the first is the name, not the mask
      {"\xF5\xF6-!WXYZ.ZIP", "WXYZ.ARJ", false, true},  // codes above 239 and punctuation dropped
      {"_WXYZ.ZIP", "WXYZ.ARJ", false, false},          // "_" is above "A": kept
      {"1234.ZIP", "5678.ZIP", false, false},           // no letters
      {"QRST.ZIP", "Q1ST5.ZIP", false, true},           // mask one longer, ending in "?"
      {"QRSX.ZIP", "Q1ST5.ZIP", false, false},
      // The collapsed bases: mask, prefix, first four.
      {"AXBCD.ZIP", "A12BCD.ZIP", false, true},
      {"AXBCE.ZIP", "A12BCD.ZIP", false, false},
      {"GAME1.ZIP", "GAME12.ZIP", false, true},
      {"DOOM.ZIP", "DOOMEDIT.ZIP", false, true},
      {"DOO.ZIP", "DOOMEDIT.ZIP", false, false},
      {"ABCDXYZ.ZIP", "ABCDQ.ARJ", false, true},
      {"ABCX.ZIP", "ABDY.ZIP", false, false},
      {"PKZ204G.EXE", "PKZIP.EXE", false, false},
      {"PKZIP.EXE", "PKZ204G.EXE", false, false},
      {"!!!!.ZIP", "####.ZIP", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesLookAlike(c.a, c.b, c.byFullName), c.expected)
        << c.a << " / " << c.b << (c.byFullName ? " by full name" : "");
    // The reference must give the hand-written answer too, otherwise both implementations could
    // agree on a wrong one.
    EXPECT_EQ(RefLookAlike(MakeRefForms(c.a), MakeRefForms(c.b), c.byFullName), c.expected)
        << "reference: " << c.a << " / " << c.b;
  }
}

TEST(MatchesQuestionMask, AgreesWithTheGeneralMaskMatch) {
  const std::string alphabet = "AB?";
  std::vector<std::string> texts = {""};
  for (std::size_t len = 1; len <= 4; ++len) {
    std::vector<std::string> longer;
    for (const std::string& t : texts) {
      // Extends just the texts of the previous length; without this test shorter ones would be
      // generated again. The lengths 0 to 4 give 1 + 3 + 9 + 27 + 81 = 121 texts, and each is
      // tried against each as name and mask.
      if (t.size() != len - 1) continue;
      for (char c : alphabet) longer.push_back(t + c);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string& name : texts) {
    for (const std::string& mask : texts) {
      EXPECT_EQ(MatchesQuestionMask(name, mask), RefMatchMask(name, mask))
          << "'" << name << "' against '" << mask << "'";
    }
  }
}

// Names as a board has them: common stems, version numbers, one-letter
// variants, digits, punctuation and codes 128-255.
std::string BoardName(std::mt19937& rng) {
  static const char* const kStems[] = {"DOOM", "DUKE", "WIN",  "PKZ",   "ARJ",  "GAME", "QUAKE",
                                       "TOOL", "UTIL", "NC",   "VC",    "PC",   "3D",   "4DOS",
                                       "ZIP",  "A",    "READ", "SETUP", "DEMO", "X",    "\xE0\xE1"};
  static const char* const kTails[] = {"",   "1",  "2",    "12", "95", "204G", "V1_2", "-2",
                                       "ED", "IT", "EDIT", "S",  "!",  "\xF5", "0",    "99B"};
  static const char* const kExts[] = {".ZIP", ".ARJ", ".TXT", ".EXE", "", ".", ".TAR.GZ", ".LZH"};
  std::uniform_int_distribution<int> pick(0, 1 << 30);
  std::string s = kStems[pick(rng) % std::size(kStems)];
  s += kTails[pick(rng) % std::size(kTails)];
  if (pick(rng) % 4 == 0) s += static_cast<char>('A' + pick(rng) % 26);
  // A leading digit puts "?" at the front of the rewritten base, which makes it a mask the index
  // has to hold.
  if (pick(rng) % 6 == 0) s = static_cast<char>('0' + pick(rng) % 10) + s;
  s += kExts[pick(rng) % std::size(kExts)];
  return s;
}

// Short names over a small alphabet, so that every rule fires often.
std::string DenseName(std::mt19937& rng) {
  static const std::string kChars = "AB12.-_~\xE0\xF5";
  std::uniform_int_distribution<int> len(0, 8), ch(0, static_cast<int>(kChars.size()) - 1);
  std::string s;
  for (int k = len(rng); k > 0; --k) s += kChars[ch(rng)];
  return s;
}

TEST(FindDupeGroups, GivesTheReportOfThePairwiseSearch) {
  struct Round {
    const char* what;
    std::string (*make)(std::mt19937&);
    int count;
    bool byFullName;
  };
  // The 3000 board names exceed the mask search's chunk of 2048, so that round also checks joining
  // the results of two chunks. One generator runs through the rounds, so changing a count changes
  // the names of later rounds.
  const Round rounds[] = {
      {"board names", BoardName, 3000, false},
      {"dense names", DenseName, 2000, false},
      {"board names by full name", BoardName, 3000, true},
      {"dense names by full name", DenseName, 2000, true},
  };
  std::mt19937 rng(1998);
  for (const Round& r : rounds) {
    std::vector<std::string> names;
    for (int k = 0; k < r.count; ++k) names.push_back(r.make(rng));
    // List order decides which entry heads a group and which side is the mask, so both searches
    // must see the same order. The views point into these strings, which must stay unchanged from
    // here on.
    std::sort(names.begin(), names.end());
    std::vector<std::string_view> views(names.begin(), names.end());
    const std::string ref = Describe(RefSearch(names, r.byFullName), names);
    for (unsigned threads : {1u, 4u}) {
      const std::string fast = Describe(FindDupeGroups(views, r.byFullName, threads), names);
      EXPECT_EQ(fast, ref) << r.what << ", " << threads << " threads";
    }
  }
}

TEST(FindDupeGroups, LongNamesAndOddCharacters) {
  // No name here exceeds 255 characters, because the reference does not shorten names. The two
  // long runs of "A" differ at the last position alone, and the base of 200 dropped characters has
  // an empty rewritten form.
  std::vector<std::string> names = {
      "",
      "",
      std::string(255, 'A'),
      std::string(254, 'A') + "B",
      std::string(255, '1'),
      std::string(200, '\xFF') + ".ZIP",
      std::string(128, '\x80') + std::string(127, '9'),
      "..",
      "~1.ZIP",
      "~2.ZIP",
  };
  std::sort(names.begin(), names.end());
  std::vector<std::string_view> views(names.begin(), names.end());
  EXPECT_EQ(Describe(FindDupeGroups(views, false), names),
            Describe(RefSearch(names, false), names));
  EXPECT_EQ(Describe(FindDupeGroups(views, true), names), Describe(RefSearch(names, true), names));

  // Longer names than the loader ever stores are compared by their first 255.
  const std::vector<std::string> longer = {std::string(300, 'A'), std::string(299, 'A') + "B"};
  std::vector<std::string_view> longViews(longer.begin(), longer.end());
  // By full name only equality counts, so the group can arise only from the cut: the names first
  // differ at index 299.
  auto groups = FindDupeGroups(longViews, true);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].members, std::vector<std::uint32_t>{1});
}

TEST(NamesLookAlike, AgreesWithTheReferenceOnRandomPairs) {
  std::mt19937 rng(404);
  for (int k = 0; k < 20000; ++k) {
    // The remainders by 2 and 3 together produce all four pairings of the two generators. The
    // pairs are not sorted, so the asymmetric mask rules are also tried with the greater name
    // first.
    std::string a = k % 2 ? BoardName(rng) : DenseName(rng);
    std::string b = k % 3 ? BoardName(rng) : DenseName(rng);
    for (bool full : {false, true}) {
      EXPECT_EQ(NamesLookAlike(a, b, full), RefLookAlike(MakeRefForms(a), MakeRefForms(b), full))
          << "'" << a << "' / '" << b << "'";
    }
  }
}

}  // namespace
}  // namespace tyd::maint
