#include "intake/media.h"

#include <algorithm>

#include "filesbbs/text.h"
#include "intake/diz_text.h"

namespace tyd::intake {

namespace {

unsigned Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

unsigned Le16(std::string_view s, std::size_t i) { return Byte(s, i) | (Byte(s, i + 1) << 8); }

std::int32_t Le32(std::string_view s, std::size_t i) {
  std::uint32_t v = Byte(s, i) | (Byte(s, i + 1) << 8) | (Byte(s, i + 2) << 16) |
                    (static_cast<std::uint32_t>(Byte(s, i + 3)) << 24);
  return static_cast<std::int32_t>(v);
}

std::uint32_t Be32(std::string_view s, std::size_t i) {
  return (static_cast<std::uint32_t>(Byte(s, i)) << 24) | (Byte(s, i + 1) << 16) |
         (Byte(s, i + 2) << 8) | Byte(s, i + 3);
}

// The 28-bit value of four bytes of 7 bits each; false when a byte has its
// top bit set.
bool Syncsafe(std::string_view s, std::size_t i, std::uint32_t* value) {
  *value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (Byte(s, i + k) & 0x80) return false;
    *value = (*value << 7) | Byte(s, i + k);
  }
  return true;
}

// 2 to the power of n in decimal.
std::string PowerOfTwo(unsigned n) {
  std::string digits = "1";  // least significant first
  for (unsigned i = 0; i < n; ++i) {
    int carry = 0;
    for (char& d : digits) {
      int v = (d - '0') * 2 + carry;
      d = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    if (carry) digits.push_back(static_cast<char>('0' + carry));
  }
  return std::string(digits.rbegin(), digits.rend());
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

// Appends code point c as one 8-bit character when it has one.
void AppendLatin1(unsigned long c, std::string* out) {
  if (c != 0 && c <= 0xFF) out->push_back(static_cast<char>(c));
}

// The first text of an ID3v2 text frame's data (its encoding byte first) as
// 8-bit text: characters above 255 dropped, then control bytes dropped and
// blanks trimmed.
std::string Id3v2Text(std::string_view data) {
  if (data.empty()) return {};
  unsigned encoding = Byte(data, 0);
  data.remove_prefix(1);
  std::string out;
  if (encoding == 0) {  // ISO-8859-1
    out = std::string(UpToZero(data));
  } else if (encoding == 1 || encoding == 2) {  // UTF-16 with byte order mark, UTF-16BE
    bool bigEndian = encoding == 2;
    if (encoding == 1 && data.size() >= 2) {
      if (Byte(data, 0) == 0xFE && Byte(data, 1) == 0xFF) {
        bigEndian = true;
        data.remove_prefix(2);
      } else if (Byte(data, 0) == 0xFF && Byte(data, 1) == 0xFE) {
        data.remove_prefix(2);
      }
    }
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      unsigned unit = bigEndian ? (Byte(data, i) << 8) | Byte(data, i + 1) : Le16(data, i);
      if (unit == 0) break;
      AppendLatin1(unit, &out);  // surrogates are above 255 and dropped with their pairs
    }
  } else if (encoding == 3) {  // UTF-8
    std::string_view text = UpToZero(data);
    for (std::size_t i = 0; i < text.size();) {
      unsigned lead = Byte(text, i);
      std::size_t length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
      if (length == 0 || i + length > text.size()) {
        ++i;  // a byte that starts no character
        continue;
      }
      unsigned long c = length == 1 ? lead : lead & (0x7F >> length);
      bool valid = true;
      for (std::size_t k = 1; k < length; ++k) {
        unsigned next = Byte(text, i + k);
        if ((next & 0xC0) != 0x80) valid = false;
        c = (c << 6) | (next & 0x3F);
      }
      if (valid) AppendLatin1(c, &out);
      i += valid ? length : 1;
    }
  }
  return filesbbs::TrimSpaces(DropControlBytes(out));
}

// The bytes of an unsynchronised part of a tag with each FF 00 turned back
// into FF.
std::string Resynchronise(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (Byte(s, i) == 0xFF && i + 1 < s.size() && s[i + 1] == '\0') ++i;
  }
  return out;
}

bool IsFrameIdByte(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// True when a frame of an ID3v2 tag may start at `at` of body: a frame
// identifier, the padding or the end.
bool FrameMayStart(std::string_view body, std::size_t at, std::size_t idLength) {
  if (at >= body.size() || Byte(body, at) == 0) return true;
  if (at + idLength > body.size()) return false;
  for (std::size_t k = 0; k < idLength; ++k) {
    if (!IsFrameIdByte(Byte(body, at + k))) return false;
  }
  return true;
}

}  // namespace

bool GifLine(std::string_view head, std::string* line) {
  if (head.size() < kGifHeadBytes) return false;
  *line = "GIF image " + std::to_string(Le16(head, 6)) + "x" + std::to_string(Le16(head, 8));
  return true;
}

bool BmpLine(std::string_view head, std::string* line) {
  if (head.size() < kBmpHeadBytes) return false;
  // The bits per pixel stand at 28 in every header but the 12-byte one of
  // OS/2 1.x. The colours field holds what it holds; for 32 bits the count is
  // larger than any 32-bit field.
  bool infoHeader = static_cast<std::uint32_t>(Le32(head, 14)) >= 40;
  std::string colours =
      infoHeader && Le16(head, 28) == 32 ? PowerOfTwo(32) : std::to_string(Le16(head, 46));
  *line = "BMP image " + std::to_string(Le32(head, 18)) + "x" + std::to_string(Le32(head, 22)) +
          "x" + colours;
  return true;
}

bool PngLine(std::string_view head, std::string* line) {
  if (head.size() < kPngHeadBytes) return false;
  if (head.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
      head.substr(12, 4) != "IHDR") {
    return false;
  }
  unsigned depth = Byte(head, 24);
  unsigned channels = 0;
  switch (Byte(head, 25)) {
    case 0:
      channels = 1;
      break;  // grey
    case 2:
      channels = 3;
      break;  // red, green, blue
    case 3:
      channels = 1;
      break;  // palette index
    case 4:
      channels = 2;
      break;  // grey and alpha
    case 6:
      channels = 4;
      break;  // red, green, blue and alpha
    default:
      return false;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return false;
  *line = "PNG image " + std::to_string(Be32(head, 16)) + "x" + std::to_string(Be32(head, 20)) +
          "x" + PowerOfTwo(depth * channels);
  return true;
}

bool JpegLine(std::string_view head, std::string* line) {
  std::size_t scan = head.size() < kJpegScanBytes ? head.size() : kJpegScanBytes;
  *line = "JPEG image ";
  for (std::size_t k = 0; k + 1 < scan && k < kJpegScanBytes - 1; ++k) {
    unsigned marker = Byte(head, k + 1);
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
    // conditions) share the range of the start-of-frame markers.
    if (Byte(head, k) != 0xFF || (marker & 0xF0) != 0xC0 || marker == 0xC4 || marker == 0xC8 ||
        marker == 0xCC) {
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
  std::string title;
  if (xm) {
    if (head.size() < kXmHeadBytes) return false;
    title = filesbbs::TrimSpaces(DropControlBytes(UpToZero(head.substr(16, 21))));
  } else {
    if (head.size() < kModuleHeadBytes) return false;
    title = DropControlBytes(UpToZero(head.substr(0, 31)));
  }
  if (filesbbs::TrimSpacesView(title).empty()) return false;
  *line = std::move(title);
  return true;
}

bool HasFrameSync(const MpegHeader& h) { return h.b[0] == 0xFF && (h.b[1] & 0xE0) == 0xE0; }

std::string Mp3TagLine(std::string_view tail) {
  std::size_t p = UpToZero(tail).find("TAG");
  if (p == std::string_view::npos) return {};
  auto field = [&](std::size_t offset, std::size_t n) {
    return filesbbs::TrimSpaces(DropControlBytes(UpToZero(Field(tail, p + 3 + offset, n))));
  };
  std::string text = field(0, 30);
  for (const std::string& f : {field(30, 30), field(60, 30), field(90, 4), field(94, 30)}) {
    if (!f.empty()) text += "," + f;
  }
  return text;
}

std::size_t Id3v2Size(std::string_view head) {
  if (head.size() < kId3v2HeaderBytes || head.substr(0, 3) != "ID3" || Byte(head, 3) == 0xFF ||
      Byte(head, 4) == 0xFF) {
    return 0;
  }
  std::uint32_t size = 0;
  if (!Syncsafe(head, 6, &size)) return 0;
  bool footer = Byte(head, 3) >= 4 && (Byte(head, 5) & 0x10);
  return kId3v2HeaderBytes + size + (footer ? kId3v2HeaderBytes : 0);
}

std::string Id3v2TagLine(std::string_view tag) {
  if (Id3v2Size(tag) == 0) return {};
  unsigned major = Byte(tag, 3);
  unsigned flags = Byte(tag, 5);
  if (major < 2 || major > 4) return {};
  if (major == 2 && (flags & 0x40)) return {};  // a compressed 2.2 tag
  std::uint32_t bodySize = 0;
  Syncsafe(tag, 6, &bodySize);
  std::string body(Field(tag, kId3v2HeaderBytes, bodySize));
  // Up to 2.3 unsynchronisation covers the whole tag; 2.4 marks it per frame.
  if (major <= 3 && (flags & 0x80)) body = Resynchronise(body);
  std::size_t pos = 0;
  if (flags & 0x40) {  // extended header
    if (body.size() < 4) return {};
    std::uint32_t extended = 0;
    if (major == 3) {
      extended = 4 + Be32(body, 0);  // its size does not count its own four bytes
    } else if (!Syncsafe(body, 0, &extended)) {
      return {};
    }
    pos = extended;
  }
  const std::size_t idLength = major == 2 ? 3 : 4;
  const std::size_t headerLength = major == 2 ? 6 : 10;
  std::string title;
  std::string artist;
  while (pos + headerLength <= body.size() && Byte(body, pos) != 0) {
    if (!FrameMayStart(body, pos, idLength)) break;
    std::string_view id = std::string_view(body).substr(pos, idLength);
    std::uint64_t size = 0;
    if (major == 2) {
      size = (Byte(body, pos + 3) << 16) | (Byte(body, pos + 4) << 8) | Byte(body, pos + 5);
    } else if (major == 3) {
      size = Be32(body, pos + 4);
    } else {
      // 2.4 sizes are syncsafe; some writers put plain 32-bit sizes there.
      std::uint32_t syncsafe = 0;
      std::uint64_t plain = Be32(body, pos + 4);
      bool valid = Syncsafe(body, pos + 4, &syncsafe);
      size = valid ? syncsafe : plain;
      if (valid && syncsafe != plain && !FrameMayStart(body, pos + headerLength + syncsafe, 4) &&
          FrameMayStart(body, pos + headerLength + plain, 4)) {
        size = plain;
      }
    }
    std::size_t start = pos + headerLength;
    std::string_view data =
        std::string_view(body).substr(start, std::min<std::uint64_t>(size, body.size() - start));
    bool wanted = id == "TIT2" || id == "TT2" || id == "TPE1" || id == "TP1";
    if (wanted && major >= 3) {
      unsigned formatFlags = Byte(body, pos + 9);
      std::string resynchronised;
      if (major == 3) {
        if (formatFlags & 0xC0) wanted = false;  // compressed or encrypted
        if (formatFlags & 0x20) data = data.substr(data.empty() ? 0 : 1);  // group byte
      } else {
        if (formatFlags & 0x0C) wanted = false;  // compressed or encrypted
        if (formatFlags & 0x40) data = data.substr(data.empty() ? 0 : 1);  // group byte
        if (formatFlags & 0x02) {
          resynchronised = Resynchronise(data);
          data = resynchronised;
        }
        if (formatFlags & 0x01) data = data.substr(data.size() < 4 ? data.size() : 4);  // length
      }
      if (wanted) (id[1] == 'I' ? title : artist) = Id3v2Text(data);
    } else if (wanted) {
      (id[1] == 'T' ? title : artist) = Id3v2Text(data);
    }
    if (size > body.size() - start) break;
    pos = start + size;
  }
  if (title.empty() && artist.empty()) return {};
  return artist.empty() ? title : title + "," + artist;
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
