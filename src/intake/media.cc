#include "intake/media.h"

#include "filesbbs/text.h"

namespace tyd::intake {

namespace {

unsigned Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

unsigned Le16(std::string_view s, std::size_t i) { return Byte(s, i) | (Byte(s, i + 1) << 8); }

std::int32_t Le32(std::string_view s, std::size_t i) {
  std::uint32_t v = Byte(s, i) | (Byte(s, i + 1) << 8) | (Byte(s, i + 2) << 16) |
                    (static_cast<std::uint32_t>(Byte(s, i + 3)) << 24);
  return static_cast<std::int32_t>(v);
}

// The bytes of s up to its first zero byte.
std::string_view UpToZero(std::string_view s) {
  std::size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

// Bytes [from, from + n) of s, cut at the end of s.
std::string_view Field(std::string_view s, std::size_t from, std::size_t n) {
  if (from >= s.size()) return {};
  return s.substr(from, n);
}

// Bit rates in kbit/s by the 4-bit rate index 0..14 (ISO 11172-3, 13818-3).
constexpr int kMpeg1Rates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
};
// MPEG-2 LSF and MPEG-2.5: layer I, and layers II and III alike.
constexpr int kLsfRates[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kSamplingRates[3][4] = {
    {44100, 48000, 32000, 0},  // MPEG-1
    {22050, 24000, 16000, 0},  // MPEG-2 LSF
    {11025, 12000, 8000, 0},   // MPEG-2.5
};
constexpr const char* kVersionNames[3] = {"MPEG-1", "MPEG-2 LSF", "MPEG-2.5"};
constexpr const char* kVersionNumbers[3] = {"1", "2", "2.5"};
constexpr const char* kLayerNames[3] = {"I", "II", "III"};
constexpr const char* kChannelModes[4] = {"stereo", "j-stereo", "dual-ch", "single-ch"};

}  // namespace

bool GifLine(std::string_view head, std::string* line) {
  if (head.size() < kGifHeadBytes) return false;
  *line = "GIF image " + std::to_string(Le16(head, 6)) + "x" + std::to_string(Le16(head, 8));
  return true;
}

bool BmpLine(std::string_view head, std::string* line) {
  if (head.size() < kBmpHeadBytes) return false;
  *line = "BMP image " + std::to_string(Le32(head, 18)) + "x" + std::to_string(Le32(head, 22)) +
          "x" + std::to_string(Le16(head, 46));
  return true;
}

bool JpegLine(std::string_view head, std::string* line) {
  std::size_t scan = head.size() < kJpegScanBytes ? head.size() : kJpegScanBytes;
  *line = "JPEG image ";
  for (std::size_t k = 0; k + 1 < scan && k < kJpegScanBytes - 1; ++k) {
    if (Byte(head, k) != 0xFF || (Byte(head, k + 1) != 0xC0 && Byte(head, k + 1) != 0xC1)) {
      continue;
    }
    // The size bytes may lie past the scanned block; the caller reads them
    // from the file when it has them.
    if (k + 8 >= head.size()) return false;
    unsigned height = 256 * Byte(head, k + 5) + Byte(head, k + 6);
    unsigned width = 256 * Byte(head, k + 7) + Byte(head, k + 8);
    *line += std::to_string(width) + "x" + std::to_string(height);
    return true;
  }
  return true;
}

bool ModuleTitle(std::string_view head, bool xm, std::string* line) {
  if (xm) {
    if (head.size() < kXmHeadBytes) return false;
    *line = std::string(filesbbs::TrimSpacesView(UpToZero(head.substr(16, 21))));
  } else {
    if (head.size() < kModuleHeadBytes) return false;
    *line = std::string(UpToZero(head.substr(0, 31)));
  }
  return true;
}

bool HasFrameSync(const MpegHeader& h) { return h.b[0] == 0xFF && (h.b[1] & 0xE0) == 0xE0; }

std::string Mp3TagLine(std::string_view tail) {
  std::size_t p = UpToZero(tail).find("TAG");
  if (p == std::string_view::npos) return {};
  auto field = [&](std::size_t offset, std::size_t n) {
    return std::string(filesbbs::TrimSpacesView(UpToZero(Field(tail, p + 3 + offset, n))));
  };
  std::string text = field(0, 30);
  for (const std::string& f : {field(30, 30), field(60, 30), field(90, 4), field(94, 30)}) {
    if (!f.empty()) text += "," + f;
  }
  return text;
}

bool Mp3TechLine(const MpegHeader& h, std::uint64_t fileSize, std::string* line) {
  unsigned versionBits = (h.b[1] >> 3) & 3;
  int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  unsigned layerBits = (h.b[1] >> 1) & 3;
  if (layerBits == 0) return false;             // reserved: no layer 4
  int layer = 4 - static_cast<int>(layerBits);  // 1..3
  unsigned rateIndex = h.b[2] >> 4;
  unsigned samplingIndex = (h.b[2] >> 2) & 3;
  unsigned mode = h.b[3] >> 6;
  if (rateIndex == 0 || rateIndex == 15 || samplingIndex == 3) return false;
  int bitRate =
      version == 0 ? kMpeg1Rates[layer - 1][rateIndex] : kLsfRates[layer == 1 ? 0 : 1][rateIndex];
  int samplingRate = kSamplingRates[version][samplingIndex];
  std::uint64_t seconds = fileSize / (static_cast<std::uint64_t>(bitRate) * 125);
  *line = "Time: " + std::to_string(seconds / 60) + "m " + std::to_string(seconds % 60) + "s. " +
          kVersionNames[version] + " layer " + kLayerNames[layer - 1] + " version " +
          kVersionNumbers[version] + "," + kChannelModes[mode] + "," + std::to_string(bitRate) +
          " kbit/s," + std::to_string(samplingRate) + " Hz";
  return true;
}

}  // namespace tyd::intake
