// The look-alike comparison of file names and the search for groups of
// look-alike names in a sorted list.
//
// Two names look alike when one of these holds (names in upper case; the
// extension runs from the first dot, a name without a dot gets one at its
// end; the base is the text before the first dot):
//   - the full names are equal (the only rule of the search by full name);
//   - the bases are equal, or of equal length and differ in one position;
//   - the rewritten bases (digits become "?", other characters below "A"
//     and above code 239 are dropped) both hold a letter, are longer than 3
//     and the first matches the second taken as a file mask;
//   - the collapsed bases (every run of "?" of the rewritten base made one
//     "?") are longer than 3 and the first matches the second as a mask;
//   - one collapsed base is a prefix of the other, both longer than 3;
//   - the collapsed bases have at least 4 characters and share the first 4.
// The mask rules are not symmetric: the earlier name of the sorted list is
// the one matched against the later one as the mask.
#ifndef TYD_MAINT_DUPE_SEARCH_H_
#define TYD_MAINT_DUPE_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tyd::maint {

// The forms of one name that the comparison works on.
struct NameForms {
  std::string_view base;  // before the first dot (points into the name)
  std::string rewritten;  // digits as "?", characters below "A" and above 239 dropped
  bool hasLetters = false;
  std::string collapsed;  // runs of "?" of rewritten made one "?"
};

NameForms MakeNameForms(std::string_view name);

// True when `name` matches `mask` as a file mask where "?" stands for one
// character (the rewritten and collapsed bases hold no "*"): the texts are of
// equal length and agree where the mask has no "?", or the mask is one
// longer, ends in "?" and the name's last character equals the mask's
// character before that "?".
bool MatchesQuestionMask(std::string_view name, std::string_view mask);

// The look-alike comparison of a (the earlier name) and b. Both in upper case.
bool NamesLookAlike(std::string_view a, std::string_view b, bool byFullName);

// One group of the report: the entry that heads it and the later entries
// reported as its duplicates, in list order.
struct DupeGroup {
  std::uint32_t head = 0;
  std::vector<std::uint32_t> members;
};

// The groups that the pairwise search over `names` (sorted) reports: for
// every entry A in order, every later entry B not yet reported for which
// NamesLookAlike(A, B) holds is reported in A's group. The result equals
// that search's, but candidates are found through indexes of the names'
// forms instead of by comparing all pairs; the independent parts run on
// `threads` threads (0: all cores). A name longer than 255 characters is
// compared by its first 255.
std::vector<DupeGroup> FindDupeGroups(const std::vector<std::string_view>& names, bool byFullName,
                                      unsigned threads = 0);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPE_SEARCH_H_
