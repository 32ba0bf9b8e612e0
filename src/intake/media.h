// Information lines read from the headers of pictures, MPEG audio files and
// tracker modules. Every reader works on bytes the caller has read from the
// file and never looks outside them; a header that is too short gives no
// line (false), so the entry gets the NODESCRIPTION text.
#ifndef TYD_INTAKE_MEDIA_H_
#define TYD_INTAKE_MEDIA_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tyd::intake {

// Bytes each reader needs from the start of the file.
constexpr std::size_t kGifHeadBytes = 10;     // width at 6, height at 8
constexpr std::size_t kBmpHeadBytes = 48;     // width 18, height 22, colours 46
constexpr std::size_t kJpegScanBytes = 1024;  // the marker is looked for here
constexpr std::size_t kJpegHeadBytes = 1031;  // a marker at 1022 has size bytes up to 1030
constexpr std::size_t kModuleHeadBytes = 32;  // MOD, STM, S3M
constexpr std::size_t kXmHeadBytes = 37;      // 21 bytes from offset 16
constexpr std::size_t kMpegTagBytes = 128;    // the tag block at the end
constexpr std::size_t kMpegHeadBytes = 5;
constexpr std::size_t kRiffHeadOffset = 72;       // the frame header inside a RIFF file
constexpr std::size_t kPngHeadBytes = 26;         // signature and the IHDR chunk's fields
constexpr std::size_t kId3v2HeaderBytes = 10;     // the header of an ID3v2 tag
constexpr std::size_t kId3v2ReadBytes = 1 << 20;  // of a tag, for its title and artist

// "GIF image 640x480" from the first kGifHeadBytes bytes; false when fewer.
bool GifLine(std::string_view head, std::string* line);
// "BMP image WxHxC"; false when head holds fewer than kBmpHeadBytes bytes.
// C is the colours field of the header, or 4294967296 for 32 bits per pixel.
bool BmpLine(std::string_view head, std::string* line);
// "PNG image WxHxC" from the IHDR chunk: C is 2 to the power of the bits per
// pixel. False when head is not the start of a PNG file with a valid IHDR.
bool PngLine(std::string_view head, std::string* line);
// "JPEG image " followed by WxH when a start-of-frame marker (FF C0 to FF CF
// but C4, C8 and CC: baseline, progressive, lossless, arithmetic coded)
// starts below offset 1023 of head. head is the start of the file, up to
// kJpegHeadBytes bytes. False when the marker's size bytes lie past the end
// of the file.
bool JpegLine(std::string_view head, std::string* line);
// The song title of a MOD, STM or S3M module (xm false) or of an XM module
// (xm true), without control bytes. False when head is shorter than the bytes
// the type reads, or the title is blank.
bool ModuleTitle(std::string_view head, bool xm, std::string* line);

// The four header bytes b0..b3 of an MPEG audio frame (b4 is read, unused).
struct MpegHeader {
  std::uint8_t b[kMpegHeadBytes] = {};
};
// True when b0 is FF and the top three bits of b1 are set.
bool HasFrameSync(const MpegHeader& h);
// The tag line from the last 128 bytes of the file: title, then ",field"
// for each of artist, album, year and comment that is not empty. Each field
// ends at its first zero byte, loses its control bytes and is trimmed of
// blanks. Empty when there is no "TAG" before the first zero byte of the
// block.
std::string Mp3TagLine(std::string_view tail);
// The size of the ID3v2 tag at the start of head (its header, body and
// footer), or 0 when head does not begin with a valid ID3v2 header.
std::size_t Id3v2Size(std::string_view head);
// The tag line of an ID3v2 tag (versions 2.2 to 2.4): the title (frame TIT2,
// or TT2), then "," and the artist (TPE1, or TP1) when there is one. Text in
// ISO-8859-1, UTF-16 or UTF-8 becomes 8-bit text: characters above 255 and
// control bytes are dropped, blanks trimmed. tag starts with the tag's header
// and may be cut short; empty when it gives neither title nor artist.
std::string Id3v2TagLine(std::string_view tag);
// "Time: 3m 25s. MPEG-1 layer III version 1,j-stereo,128 kbit/s,44100 Hz"
// (no line end). False when the layer bits are reserved, the rate index is
// 0 (free format) or 15, or the sampling index is 3: no bit rate or no
// playing time can be given.
bool Mp3TechLine(const MpegHeader& h, std::uint64_t fileSize, std::string* line);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_MEDIA_H_
