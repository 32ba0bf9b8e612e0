// Descriptions of the loaded files, read from their FILES.BBS in the same
// pass that loads them.
#ifndef TYD_MAINT_DUPE_DESCRIPTIONS_H_
#define TYD_MAINT_DUPE_DESCRIPTIONS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tyd::maint {

// The search for one name's description reads the list from its top: a
// line that begins with the continuation prefix or with four blanks is
// passed over; a line whose first word is the name gives the text after
// that word. When that is empty the next line is read as well (a
// continuation line gives its text after the prefix, a line that begins
// with a blank the whole line) and the search goes on after it while the
// description is still empty. The scan does this for every name of a list
// at once: feed it the list's lines in order.
struct DescriptionScan {
  struct Found {
    bool done = false;
    std::string text;
  };
  std::string prefix;
  std::unordered_map<std::string, Found> names;  // upper-case name (first 255 characters)
  Found* pending = nullptr;  // the name whose own line had no text: this line may give it
  // Only the names put into `names` before the scan are searched for; the
  // others are passed over (their searches never touch another name's).
  bool onlyListed = false;
  // Then a filter of the listed names by their length and their first and
  // last letters, made at the first line, passes most other lines over
  // without a lookup.
  std::array<std::uint64_t, 16> filter{};
  bool filterMade = false;
};

void ScanDescriptionLine(DescriptionScan& scan, std::string_view line);
// The description found for an upper-case name; empty when none.
const std::string& DescriptionOf(const DescriptionScan& scan, const std::string& upperName);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPE_DESCRIPTIONS_H_
