/*
 * Fills the fields of template lines and formats byte counts for them. SetField stores values by
 * letter index, and FillTildeFields makes one pass over the line, copying plain text and putting
 * in padded or cut values. The number formats share ThreeDigits, which keeps the zeros of the
 * remainder.
 */
#include "lists/tilde_fields.h"

namespace tyd::lists {

namespace {

int LetterIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

}  // namespace

// A character that is no letter is ignored, and setting a letter again replaces its value and
// alignment.
void SetField(TildeValues& values, char letter, std::string_view text, bool rightAligned) {
  int i = LetterIndex(letter);
  if (i < 0) return;
  values.text[i] = std::string(text);
  values.known[i] = true;
  values.rightAligned[i] = rightAligned;
}

std::string FillTildeFields(std::string_view line, const TildeValues& values) {
  std::string out;
  out.reserve(line.size());
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t tilde = line.find('~', pos);
    if (tilde == std::string_view::npos) break;
    out.append(line.substr(pos, tilde - pos));
    int letter = tilde + 1 < line.size() ? LetterIndex(line[tilde + 1]) : -1;
    if (letter < 0) {
      out.push_back('~');
      // Only the "~" is passed over, so in "~~A" the second one can still begin a field.
      pos = tilde + 1;
      continue;
    }
    std::size_t end = tilde + 2;
    while (end < line.size() && line[end] == '#') ++end;
    // The width counts the "~" and the letter too: "~A##" is 4 wide and turns "Programming" into
    // "Prog".
    int width = static_cast<int>(end - tilde);
    if (!values.known[letter]) {
      out.append(width, ' ');
    } else if (values.rightAligned[letter]) {
      out.append(filesbbs::PadLeft(values.text[letter], width));
    } else {
      out.append(filesbbs::PadRight(values.text[letter], width));
    }
    pos = end;
  }
  if (pos < line.size()) out.append(line.substr(pos));
  return out;
}

std::string ThreeDigits(std::int32_t units) {
  // The remainder by 1000 keeps the text to three digits at most, so the subtraction below cannot
  // wrap.
  std::string s = std::to_string(units < 0 ? 0 : units % 1000);
  return std::string(3 - s.size(), '0') + s;
}

std::string FormatThousandsDot(const filesbbs::SizeTally& size) {
  return std::to_string(size.thousands) + "." + ThreeDigits(size.units);
}

std::string FormatGroupedBytes(const filesbbs::SizeTally& size) {
  std::string digits = std::to_string(size.thousands) + ThreeDigits(size.units);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in where a multiple of three digits remains: "1234567" gets one before index 1
    // and 4, giving "1.234.567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace tyd::lists
