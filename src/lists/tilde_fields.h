// Tilde fields of the header, BDL and statistics templates.
//
// A field is "~", one letter (either case) and any number of "#"
// characters; it is exactly as wide as written (2 plus the number of "#").
// The whole field is replaced by its value made exactly that wide: a longer
// value is cut at the right, a shorter one is filled with spaces on the right
// (left-aligned fields) or on the left (right-aligned fields). A letter
// without a value gives spaces. A "~" that is not followed by a letter
// (also a "~" at the end of the line) is copied unchanged. Inserted values
// are never searched for fields again.
#ifndef TYD_LISTS_TILDE_FIELDS_H_
#define TYD_LISTS_TILDE_FIELDS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "filesbbs/text.h"

namespace tyd::lists {

// The values of the letters a template knows, indexed by the upper-case
// letter. Letters left unset give spaces.
struct TildeValues {
  std::array<std::string, 26> text;
  std::array<bool, 26> known{};
  std::array<bool, 26> rightAligned{};
};

// Sets the value of letter (A-Z).
void SetField(TildeValues& values, char letter, std::string_view text, bool rightAligned = false);

// The line with every field filled.
std::string FillTildeFields(std::string_view line, const TildeValues& values);

// A byte count as thousands, "." and the remainder as exactly three digits
// (1234567 bytes give "1234.567").
std::string FormatThousandsDot(const filesbbs::SizeTally& size);

// A byte count with a "." between groups of three digits; a count below
// 1000 bytes begins with "0" (1234567 gives "1.234.567", 999 gives "0.999").
std::string FormatGroupedBytes(const filesbbs::SizeTally& size);

// The remainder of a tally as exactly three digits.
std::string ThreeDigits(std::int32_t units);

}  // namespace tyd::lists

#endif  // TYD_LISTS_TILDE_FIELDS_H_
