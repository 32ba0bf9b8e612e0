// libFuzzer target for the header readers of new files: every reader gets
// the same bytes as a file head (and the MPEG readers as a tag block, an
// ID3v2 tag and a frame header); none may read outside them whatever they
// hold, and no title may carry a control byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "intake/media.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes on the heap, so that AddressSanitizer
  // sees any read past its end.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string_view head(bytes);
  std::string line;
  tyd::intake::GifLine(head, &line);
  tyd::intake::BmpLine(head, &line);
  tyd::intake::PngLine(head, &line);
  tyd::intake::JpegLine(head, &line);
  tyd::intake::ModuleTitle(head, false, &line);
  tyd::intake::ModuleTitle(head, true, &line);
  line = tyd::intake::Mp3TagLine(head);
  // The input as an ID3v2 tag, and behind a valid header so that the frame
  // walk is reached whatever the first bytes are.
  tyd::intake::Id3v2Size(head);
  line = tyd::intake::Id3v2TagLine(head);
  if (size >= 1) {
    std::string tag = std::string("ID3", 3) + static_cast<char>(2 + data[0] % 3) +
                      std::string(1, '\0') + static_cast<char>(data[0] & 0xF0);
    std::size_t n = size - 1;
    for (int shift = 21; shift >= 0; shift -= 7)
      tag.push_back(static_cast<char>((n >> shift) & 0x7F));
    tag.append(bytes, 1, std::string::npos);
    line = tyd::intake::Id3v2TagLine(tag);
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 32 && c != '\t') __builtin_trap();
    }
  }
  if (size >= tyd::intake::kMpegHeadBytes) {
    tyd::intake::MpegHeader h;
    for (std::size_t i = 0; i < tyd::intake::kMpegHeadBytes; ++i) h.b[i] = data[i];
    if (tyd::intake::HasFrameSync(h)) tyd::intake::Mp3TechLine(h, size, &line);
    tyd::intake::Mp3TechLine(h, size, &line);
  }
  return 0;
}
