// libFuzzer target for the header readers of new files: every reader gets
// the same bytes as a file head (and the MPEG readers as a tag block and a
// frame header); none may read outside them whatever they hold.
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
  tyd::intake::JpegLine(head, &line);
  tyd::intake::ModuleTitle(head, false, &line);
  tyd::intake::ModuleTitle(head, true, &line);
  line = tyd::intake::Mp3TagLine(head);
  if (size >= tyd::intake::kMpegHeadBytes) {
    tyd::intake::MpegHeader h;
    for (std::size_t i = 0; i < tyd::intake::kMpegHeadBytes; ++i) h.b[i] = data[i];
    if (tyd::intake::HasFrameSync(h)) tyd::intake::Mp3TechLine(h, size, &line);
    tyd::intake::Mp3TechLine(h, size, &line);
  }
  return 0;
}
