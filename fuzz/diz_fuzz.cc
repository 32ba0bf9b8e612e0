// libFuzzer target for the description text of new entries: the bytes of a
// description file become description lines through a filter table taken
// from the input, and are laid out after a name field. Whatever the bytes,
// no list line may exceed what the line reader reads back whole, no control
// byte other than TAB may reach the list, and no more than the line cap may
// be taken.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "intake/diz_text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tyd::intake;
  // The first bytes choose the layout and a few filter table entries.
  std::array<unsigned char, 256> table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  std::size_t used = 0;
  bool oneLine = false;
  bool nameLineEnded = false;
  std::size_t prefixLength = 32;
  std::size_t headLength = 13;
  if (size >= 4) {
    oneLine = data[0] & 1;
    nameLineEnded = data[0] & 2;
    prefixLength = data[1] * 16;  // up to 4080: also more than a line holds
    headLength = data[2] * 16;
    std::size_t mappings = data[3] % 8;
    used = 4;
    for (std::size_t m = 0; m < mappings && used + 2 <= size; ++m, used += 2) {
      table[data[used]] = data[used + 1];
    }
  }
  // A copy of exactly the rest of the bytes on the heap, so that
  // AddressSanitizer sees any read past its end.
  std::string bytes(reinterpret_cast<const char*>(data) + used, size - used);
  std::vector<std::string> lines = DizLines(bytes, table);
  Check(lines.size() <= kDizMaxLines);
  for (const std::string& line : lines) {
    Check(line.size() > 2);
    std::string_view body = line;
    if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") body.remove_suffix(2);
    for (char c : body) Check(static_cast<unsigned char>(c) >= 32 || c == '\t');
  }
  const std::string prefix(prefixLength, ' ');
  std::string text = DescriptionText(lines, prefix, headLength, nameLineEnded, oneLine);
  // Every list line the text makes, the open name line included, fits the
  // line reader; only a head or prefix that is itself too long may not.
  std::string entry = (nameLineEnded ? "" : std::string(headLength, 'N')) + text;
  if (text.empty()) {
    Check(nameLineEnded);
  } else {
    Check(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
  }
  if (headLength < kListLineMax && prefixLength < kListLineMax) {
    for (std::size_t start = 0; start < entry.size();) {
      std::size_t end = entry.find("\r\n", start);
      Check(end != std::string::npos && end - start <= kListLineMax);
      start = end + 2;
    }
  }
  return 0;
}
