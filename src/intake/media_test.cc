/*
 * Builds picture, module and MPEG audio headers byte by byte in memory and compares the line each
 * reader makes of them with the exact expected text. Small helpers assemble the input: some place
 * raw bytes at chosen offsets, others stack frames into a complete tag with its own size fields,
 * which the readers then take apart again. Most tests walk a table of cases and report the case's
 * name or expected line when one fails. Several inputs sit just at and just below a reader's
 * minimum length, so a changed offset or length limit shows up here. No state passes between
 * tests.
 */
#include "intake/media.h"

#include <gtest/gtest.h>

#include <string>

namespace tyd::intake {
namespace {

// Takes ints so that values above 127 and zero bytes can be listed without casts; a plain string
// literal would end at its first zero when turned into a std::string. The cast keeps just the low
// 8 bits, so callers split wider numbers themselves.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// A buffer of n zero bytes with `patch` written at `at`.
std::string Buffer(std::size_t n, std::size_t at = 0, const std::string& patch = "") {
  // `at` must not exceed n, or replace throws.
  std::string s(n, '\0');
  s.replace(at, patch.size(), patch);
  // A patch that runs past the end makes replace lengthen the string, so it is cut back to n here.
  // Buffer(6, 0, sof) thus gives the first 6 of the 9 bytes of sof, which is how the truncated
  // cases are made.
  return s.substr(0, n);
}

TEST(PictureLine, GifAndBmpFromFixedOffsets) {
  std::string line;
  // Both sizes are little endian at offsets 6 and 8: 80 02 is 0x0280 = 640 and E0 01 is 0x01E0 =
  // 480. The string is exactly kGifHeadBytes long, so dropping one byte must make the reader
  // refuse it.
  std::string gif = "GIF89a" + Bytes({0x80, 0x02, 0xE0, 0x01});
  ASSERT_TRUE(GifLine(gif, &line));
  EXPECT_EQ(line, "GIF image 640x480");
  EXPECT_FALSE(GifLine(gif.substr(0, 9), &line)) << "9 bytes";

  // Width at 18 is 0x00000320 = 800; height at 22 is 0xFFFFFF38, which as a signed 32-bit number
  // is -200. The header size at 14 stays 0, below 40, so the count comes from the colours field at
  // 46.
  std::string bmp = Buffer(48, 18, Bytes({0x20, 0x03, 0, 0, 0x38, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(BmpLine(bmp, &line));
  EXPECT_EQ(line, "BMP image 800x-200x0");  // signed height, colours 0
  // The field is little endian, so a low byte of 0 and a high byte of 1 make 0x0100 = 256.
  bmp[46] = 0x00;
  bmp[47] = 0x01;
  ASSERT_TRUE(BmpLine(bmp, &line));
  EXPECT_EQ(line, "BMP image 800x-200x256");
  EXPECT_FALSE(BmpLine(bmp.substr(0, 47), &line));
  EXPECT_FALSE(BmpLine("", &line));
}

TEST(PictureLine, JpegStartOfFrameSearch) {
  struct Case {
    const char* what;
    std::string head;
    bool ok;
    const char* line;
  };
  // Counted from the FF, the height is at 5 and 6 and the width at 7 and 8, both high byte first;
  // the line prints them the other way round, width before height.
  std::string sof = Bytes({0xFF, 0xC0, 0, 17, 8, 0x01, 0xE0, 0x02, 0x80});  // 480 high, 640 wide
  std::string sof1 = Bytes({0xFF, 0xC1, 0, 17, 8, 0x00, 0x10, 0x00, 0x20});
  // The search tries start offsets up to 1022. A marker there has its last size byte at 1022 + 8 =
  // 1030, so 1031 bytes suffice, while 1029 bytes make the reader return false. A marker at 1023
  // is not looked at, which counts as no marker: the result is true with no size after the prefix.
  // An FF in the last byte has no marker byte after it and is passed over in the same way.
  const Case cases[] = {
      {"marker at 2", Buffer(200, 2, sof), true, "JPEG image 640x480"},
      {"C1 marker", Buffer(200, 0, sof1), true, "JPEG image 32x16"},
      {"first marker wins", Buffer(300, 10, sof1 + sof), true, "JPEG image 32x16"},
      {"no marker", Buffer(1031, 0, Bytes({0xFF, 0xD8, 0xFF, 0xE0})), true, "JPEG image "},
      {"empty file", "", true, "JPEG image "},
      {"marker at 1023 is past the search", Buffer(1031, 1023, sof.substr(0, 8)), true,
       "JPEG image "},
      {"marker at 1022, size bytes from the file", Buffer(1031, 1022, sof), true,
       "JPEG image 640x480"},
      {"marker at 1022, file ends in its size bytes", Buffer(1029, 1022, sof), false, ""},
      {"truncated after marker", Buffer(6, 0, sof), false, ""},
      {"lone FF at the end", Buffer(10, 9, Bytes({0xFF})), true, "JPEG image "},
  };
  for (const Case& c : cases) {
    std::string line;
    EXPECT_EQ(JpegLine(c.head, &line), c.ok) << c.what;
    // The text is compared on success alone, because JpegLine has already written its "JPEG image
    // " prefix when it finds the size bytes missing and returns false.
    if (c.ok) {
      EXPECT_EQ(line, c.line) << c.what;
    }
  }
}

TEST(PictureLine, JpegEveryStartOfFrameMarker) {
  // Progressive, lossless, hierarchical and arithmetic coded frames carry
  // their size like the baseline frame; the first marker of any of them wins.
  for (int marker :
       {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
    // The marker under test carries 0x0258 = 600 high and 0x0320 = 800 wide.
    std::string head = Buffer(300, 20, Bytes({0xFF, marker, 0, 17, 8, 0x02, 0x58, 0x03, 0x20}));
    // A 1x1 baseline frame further on acts as a decoy: if the marker at 20 were not recognised,
    // the search would go on to this one and the line would end in 1x1.
    head.replace(100, 9, Bytes({0xFF, 0xC0, 0, 17, 8, 0, 1, 0, 1}));
    std::string line;
    ASSERT_TRUE(JpegLine(head, &line)) << marker;
    EXPECT_EQ(line, "JPEG image 800x600") << std::hex << marker;
  }
  // Huffman tables (C4), the reserved C8 and arithmetic conditions (CC)
  // share the range but carry no size.
  for (int other : {0xC4, 0xC8, 0xCC, 0xD8, 0xE0, 0xBF}) {
    // Here the roles are swapped: the bytes at 20 look like a frame of 800x600 but must be
    // skipped. D8, E0 and BF lie outside C0 to CF altogether.
    std::string head = Buffer(300, 20, Bytes({0xFF, other, 0, 17, 8, 0x02, 0x58, 0x03, 0x20}));
    // The real frame, 2 high and 3 wide, proves that the search goes on after a marker it rejects.
    head.replace(100, 9, Bytes({0xFF, 0xC2, 0, 17, 8, 0, 2, 0, 3}));
    std::string line;
    ASSERT_TRUE(JpegLine(head, &line)) << other;
    EXPECT_EQ(line, "JPEG image 3x2") << std::hex << other;
  }
}

TEST(PictureLine, BmpColoursDoNotOverflow) {
  struct Case {
    int headerSize, bits, coloursField;
    const char* line;
  };
  // At 32 bits per pixel the count is 2 to the power of 32 = 4294967296, one more than an unsigned
  // 32-bit number holds, and it replaces the colours field. At 8 or 24 bits the field is printed
  // as it stands, even when 0. With a header size of 12, the 32 at offset 28 must be ignored.
  const Case cases[] = {
      {40, 8, 256, "BMP image 16x16x256"},
      {40, 24, 0, "BMP image 16x16x0"},
      {40, 32, 0, "BMP image 16x16x4294967296"},
      {124, 32, 0, "BMP image 16x16x4294967296"},  // a version 5 header
      {12, 32, 0, "BMP image 16x16x0"},            // OS/2 1.x header: no bit count at 28
  };
  for (const Case& c : cases) {
    // Starting at offset 14, this sets the header size, the width at 18 and the height at 22, each
    // as a little-endian 32-bit number whose low byte alone is filled; a case's header size must
    // therefore stay below 256.
    std::string bmp = Buffer(54, 14, Bytes({c.headerSize, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0}));
    bmp[28] = static_cast<char>(c.bits);
    bmp[46] = static_cast<char>(c.coloursField & 0xFF);
    bmp[47] = static_cast<char>(c.coloursField >> 8);
    std::string line;
    ASSERT_TRUE(BmpLine(bmp, &line));
    EXPECT_EQ(line, c.line);
  }
}

TEST(PictureLine, PngFromTheHeaderChunk) {
  auto png = [](int width, int height, int depth, int type) {
    // The length 16 is given because the literal contains zero bytes: 8 of signature, 4 of chunk
    // length and 4 of chunk type. Width then falls at 16, height at 20, depth at 24 and colour
    // type at 25, where PngLine reads them.
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
           Bytes({width >> 24, (width >> 16) & 255, (width >> 8) & 255, width & 255, height >> 24,
                  (height >> 16) & 255, (height >> 8) & 255, height & 255, depth, type, 0, 0, 0});
  };
  struct Case {
    const char* what;
    std::string head;
    const char* line;  // nullptr: no line
  };
  // The last number is 2 to the power of depth times channels: 8 bits in 3 channels give 2^24 =
  // 16777216. At 16 bits in 4 channels it is 2^64, one more than a 64-bit integer holds, so the
  // reader has to work in decimal digits. The width of 1 and height of 70000 (0x00011170) show
  // that more than two bytes of a size are read.
  const Case cases[] = {
      {"truecolour", png(640, 480, 8, 2), "PNG image 640x480x16777216"},
      {"palette", png(1, 70000, 8, 3), "PNG image 1x70000x256"},
      {"palette of 4 bits", png(32, 32, 4, 3), "PNG image 32x32x16"},
      {"black and white", png(2, 2, 1, 0), "PNG image 2x2x2"},
      {"grey and alpha", png(2, 2, 8, 4), "PNG image 2x2x65536"},
      {"truecolour and alpha", png(2, 2, 8, 6), "PNG image 2x2x4294967296"},
      {"64 bits per pixel", png(2, 2, 16, 6), "PNG image 2x2x18446744073709551616"},
      {"header only", png(2, 2, 8, 2).substr(0, kPngHeadBytes), "PNG image 2x2x16777216"},
      {"cut short", png(2, 2, 8, 2).substr(0, kPngHeadBytes - 1), nullptr},
      {"unknown colour type", png(2, 2, 8, 5), nullptr},
      {"impossible depth", png(2, 2, 3, 0), nullptr},
      {"not a PNG", "GIF89a" + png(2, 2, 8, 2).substr(6), nullptr},
      {"first chunk not IHDR",
       "\x89PNG\r\n\x1a\n" + std::string(4, '\0') + "gAMA" + png(2, 2, 8, 2).substr(16), nullptr},
  };
  for (const Case& c : cases) {
    std::string line;
    // A null expected line stands for a refusal, so one field of the case gives both the result
    // and the text.
    EXPECT_EQ(PngLine(c.head, &line), c.line != nullptr) << c.what;
    if (c.line) {
      EXPECT_EQ(line, c.line) << c.what;
    }
  }
}

TEST(ModuleTitle, TitleUpToZeroWithinItsField) {
  struct Case {
    const char* what;
    std::string head;
    bool xm;
    bool ok;
    const char* title;
  };
  std::string longName(40, 'A');
  // A module needs 32 bytes but its title takes at most 31 of them, so 32 letters come out as 31.
  // "Extended Module:" is 16 bytes long and the XM name field starts right after it; the blank in
  // "Extended Module: " is therefore already part of the name and is trimmed. Titles of the other
  // modules keep their outer blanks, yet one made of blanks alone is still refused. Bytes such as
  // 8B are not control bytes and stay.
  const Case cases[] = {
      {"mod", Buffer(32, 0, "space debris"), false, true, "space debris"},
      {"mod, 31 bytes at most", longName.substr(0, 32), false, true,
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
      {"mod, 31 bytes", Buffer(31, 0, "x"), false, false, ""},
      {"mod, empty file", "", false, false, ""},
      {"mod, title with leading blank kept", Buffer(40, 0, " song "), false, true, " song "},
      {"xm", Buffer(60, 0, "Extended Module: Unreal II           \x1a"), true, true, "Unreal II"},
      {"xm, name fills 21 bytes", Buffer(37, 0, "Extended Module:" + std::string(21, 'z')), true,
       true, "zzzzzzzzzzzzzzzzzzzzz"},
      {"xm, 36 bytes", Buffer(36, 0, "Extended Module: abc"), true, false, ""},
      {"xm, blank name", Buffer(37, 0, "Extended Module:" + std::string(21, ' ')), true, false, ""},
      {"xm, empty name", Buffer(60, 0, "Extended Module: "), true, false, ""},
      {"xm, control bytes dropped", Buffer(60, 0, "Extended Module: \x01Tu\x1bne\x02 "), true, true,
       "Tune"},
      {"mod, empty title", Buffer(40, 0, ""), false, false, ""},
      {"mod, blank title", Buffer(40, 0, "    "), false, false, ""},
      {"mod, control bytes dropped", Buffer(40, 0, "\x1f\x8b\x08"), false, true, "\x8b"},
      {"mod, only control bytes", Buffer(40, 0, "\x1f\x08\x07"), false, false, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    EXPECT_EQ(ModuleTitle(c.head, c.xm, &line), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(line, c.title) << c.what;
    }
  }
}

std::string Tag(const std::string& title, const std::string& artist, const std::string& album,
                const std::string& year, const std::string& comment, char pad = '\0') {
  auto field = [&](const std::string& s, std::size_t n) {
    // Cutting and padding to exactly n bytes keeps the next field at its fixed offset whatever the
    // text's length.
    std::string f = s.substr(0, n);
    f.resize(n, pad);
    return f;
  };
  // The parts add up to 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes, the size of the block at the
  // end of a file. Mp3TagLine does not read the last byte.
  return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
         field(comment, 30) + std::string(1, '\x11');
}

TEST(Mp3TagLine, FieldsEndAtZeroAndAreTrimmed) {
  struct Case {
    const char* what;
    std::string tail;
    std::string line;
  };
  // The title's place is kept even when it is empty, hence the leading comma in ",Someone"; other
  // empty fields vanish together with their comma. With "TAG" at 100, the title starts at 103 and
  // has 25 bytes left rather than 30, and the later fields start past the end and are empty.
  const Case cases[] = {
      {"zero padded", Tag("Title", "Artist", "Album", "1998", "Comment"),
       "Title,Artist,Album,1998,Comment"},
      {"blank padded", Tag(" Title", "Artist", "", "", "", ' '), "Title,Artist"},
      {"empty title, artist set", Tag("", "Someone", "", "", ""), ",Someone"},
      {"all empty", Tag("", "", "", "", ""), ""},
      {"comment with track byte", Tag("T", "", "", "", std::string("Cm\0\x05", 4)), "T,Cm"},
      {"control bytes dropped", Tag("\x1b[5mT\x07", "\x01", "", "", ""), "[5mT"},
      {"no tag", std::string(128, 'x'), ""},
      {"TAG after a zero byte", std::string(10, '\0') + "TAG" + std::string(115, 'a'), ""},
      {"TAG not at the start: fields cut at the block end",
       std::string(100, 'x') + "TAGabc" + std::string(22, 'y'), "abcyyyyyyyyyyyyyyyyyyyyyy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mp3TagLine(c.tail), c.line) << c.what;
  }
}

std::string SyncsafeBytes(std::size_t n) {
  // Seven bits go into each byte, highest first, so the top bits stay clear: 1000 = 7 * 128 + 104
  // becomes 00 00 07 68. Sizes must stay below 2^28, as higher bits are lost.
  return Bytes({static_cast<int>((n >> 21) & 0x7F), static_cast<int>((n >> 14) & 0x7F),
                static_cast<int>((n >> 7) & 0x7F), static_cast<int>(n & 0x7F)});
}

std::string Be32Bytes(std::size_t n) {
  return Bytes({static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 255),
                static_cast<int>((n >> 8) & 255), static_cast<int>(n & 255)});
}

// A frame of an ID3v2 tag of version `major`; plainSize writes a 2.4 size
// as a plain 32-bit number, as some writers do.
std::string Frame(int major, const std::string& id, const std::string& data, int flags = 0,
                  bool plainSize = false) {
  if (major == 2) {
    // A 2.2 frame header has six bytes, a three-letter name and a three-byte size, and no flag
    // bytes, so `flags` has no effect here.
    std::size_t n = data.size();
    return id +
           Bytes({static_cast<int>(n >> 16), static_cast<int>((n >> 8) & 255),
                  static_cast<int>(n & 255)}) +
           data;
  }
  std::string size = major == 3 || plainSize ? Be32Bytes(data.size()) : SyncsafeBytes(data.size());
  // `flags` becomes the tenth header byte, the one the reader tests for compression, encryption,
  // grouping and the like; the ninth is always 0.
  return id + size + Bytes({0, flags}) + data;
}

std::string Id3v2(int major, const std::string& frames, int flags = 0, std::size_t padding = 20) {
  // The zero padding ends the reader's walk over the frames, and it counts towards the size
  // written in the tag header. Cases in which a frame must run into the end of the tag pass a
  // padding of 0.
  std::string body = frames + std::string(padding, '\0');
  return "ID3" + Bytes({major, 0, flags}) + SyncsafeBytes(body.size()) + body;
}

// The leading zero byte is the encoding mark for ISO-8859-1. It is built by count because the
// literal "\0" would become an empty string.
std::string Latin1(const std::string& text) { return std::string(1, '\0') + text; }

// UTF-16 with a byte order mark, from code units.
std::string Utf16(std::initializer_list<int> units, bool bigEndian = false) {
  // Encoding byte 1 is followed by the byte order mark: FE FF for high byte first, FF FE for low
  // byte first.
  std::string s = std::string(1, '\x01') + (bigEndian ? "\xFE\xFF" : "\xFF\xFE");
  for (int u : units) {
    char lo = static_cast<char>(u & 255), hi = static_cast<char>(u >> 8);
    s += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return s;
}

TEST(Id3v2, TagSizeFromItsHeader) {
  struct Case {
    const char* what;
    std::string head;
    std::size_t size;
  };
  // The size covers the 10-byte header, so a body of 1000 gives 1010; a footer adds 10 more, 10 +
  // 100 + 10 = 120, but from version 4 on only. A size byte of 80 has its top bit set and makes
  // the header invalid, which is reported as 0.
  const Case cases[] = {
      {"2.3", "ID3" + Bytes({3, 0, 0}) + SyncsafeBytes(1000), 1010},
      {"syncsafe, 28 bits", "ID3" + Bytes({4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}), 10 + 0x0FFFFFFF},
      {"2.4 footer", "ID3" + Bytes({4, 0, 0x10}) + SyncsafeBytes(100), 120},
      {"footer flag of 2.3 means nothing", "ID3" + Bytes({3, 0, 0x10}) + SyncsafeBytes(100), 110},
      {"size byte with top bit", "ID3" + Bytes({3, 0, 0, 0, 0, 0x80, 0}), 0},
      {"version FF", "ID3" + Bytes({0xFF, 0, 0}) + SyncsafeBytes(1), 0},
      {"header cut short", "ID3" + Bytes({3, 0, 0, 0, 0, 1}), 0},
      {"no tag", Bytes({0xFF, 0xFB, 0x90, 0x40, 0, 0, 0, 0, 0, 0}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Id3v2Size(c.head), c.size) << c.what;
}

TEST(Id3v2, TitleAndArtistFromTheTextFrames) {
  // With its encoding byte the data is 301 bytes. Written plainly, that is 00 00 01 2D, which also
  // reads as a syncsafe 173. After 173 bytes the reader would land among the z's, which cannot
  // begin a frame name, while after 301 it finds TIT2, so it takes the plain size. The true
  // syncsafe form 00 00 02 2D leads straight to TIT2 and is kept.
  const std::string big(300, 'z');  // a frame whose size needs two syncsafe bytes
  struct Case {
    const char* what;
    std::string tag;
    std::string line;
  };
  // Literals are split after some hex escapes because a following letter such as a, b or C would
  // be read as another hex digit. The extended headers differ: a 2.3 size of 6 leaves out its own
  // four bytes, so frames start at 10, while in 2.4 the 6 includes them. Cutting a tag at 23 bytes
  // leaves 10 of tag header, 10 of frame header, the encoding byte and "Ti". The garbage bytes
  // stop the walk, so the artist after them is not found.
  const Case cases[] = {
      {"2.3 ISO-8859-1",
       Id3v2(3, Frame(3, "TSSE", Latin1("LAME")) + Frame(3, "TIT2", Latin1("My Title")) +
                    Frame(3, "TPE1", Latin1("The Artist"))),
       "My Title,The Artist"},
      {"8-bit characters kept", Id3v2(3, Frame(3, "TIT2", Latin1("Caf\xE9"))), "Caf\xE9"},
      {"UTF-16 little endian, as lame writes",
       Id3v2(3, Frame(3, "TIT2", Utf16({'T', 0xEF, 't', 'l', 'e'})) +
                    Frame(3, "TPE1", Utf16({0xC4, 'r', 't'}))),
       "T\xEFtle,\xC4rt"},
      {"UTF-16 big endian, beyond 8 bits dropped",
       Id3v2(3, Frame(3, "TIT2", Utf16({0x0417, 0x0430, ' ', 'x', 0xD83D, 0xDE00, '!'}, true))),
       "x!"},
      {"UTF-16 ends at a zero unit", Id3v2(4, Frame(4, "TIT2", Utf16({'A', 0, 'B'}))), "A"},
      {"2.4 UTF-16BE without mark", Id3v2(4, Frame(4, "TPE1", std::string("\x02\0B\0a\0n\0d", 9))),
       ",Band"},
      {"2.4 UTF-8",
       Id3v2(4, Frame(4, "TIT2",
                      "\x03"
                      "Caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x8E\xB5!")),
       "Caf\xE9 !"},
      {"2.4 UTF-8 broken sequences",
       Id3v2(4, Frame(4, "TIT2",
                      "\x03"
                      "a\xC3"
                      "b\x80"
                      "c\xE2\x82")),
       "abc"},
      {"2.4 several texts: the first", Id3v2(4, Frame(4, "TIT2", std::string("\0One\0Two", 8))),
       "One"},
      {"2.4 syncsafe sizes",
       Id3v2(4, Frame(4, "TXXX", Latin1(big)) + Frame(4, "TIT2", Latin1("After"))), "After"},
      {"2.4 plain sizes of some writers",
       Id3v2(4,
             Frame(4, "TXXX", Latin1(big), 0, true) + Frame(4, "TIT2", Latin1("After"), 0, true)),
       "After"},
      {"2.3 sizes are plain",
       Id3v2(3, Frame(3, "COMM", Latin1(big)) + Frame(3, "TIT2", Latin1("After"))), "After"},
      {"2.2 three-letter frames",
       Id3v2(2, Frame(2, "TT2", Latin1("Old")) + Frame(2, "TP1", Utf16({'B', 'y'}))), "Old,By"},
      {"2.2 four-letter names are no frames of it", Id3v2(2, Frame(3, "TIT2", Latin1("x"))), ""},
      {"blanks trimmed, control bytes dropped",
       Id3v2(3,
             Frame(3, "TIT2", Latin1("  \x1b[2JTi\ttle\x07  ")) + Frame(3, "TPE1", Latin1("  "))),
       "[2JTi\ttle"},
      {"artist only", Id3v2(3, Frame(3, "TPE1", Latin1("Someone"))), ",Someone"},
      {"neither", Id3v2(3, Frame(3, "TALB", Latin1("Album"))), ""},
      {"no frames", Id3v2(3, ""), ""},
      {"2.3 unsynchronised tag",
       Id3v2(3, Frame(3, "TIT2", std::string("\x01\xFF\x00\xFEH\0i\0", 8)), 0x80), "Hi"},
      {"2.4 unsynchronised frame",
       Id3v2(4, Frame(4, "TIT2", std::string("\x01\xFF\x00\xFEH\0i\0", 8), 0x02)), "Hi"},
      {"2.4 data length indicator",
       Id3v2(4, Frame(4, "TIT2", SyncsafeBytes(4) + Latin1("Len"), 0x01)), "Len"},
      {"2.3 grouped frame", Id3v2(3, Frame(3, "TIT2", "\x07" + Latin1("Grp"), 0x20)), "Grp"},
      {"2.3 compressed frame passed over",
       Id3v2(3, Frame(3, "TIT2", Latin1("zzzz"), 0x80) + Frame(3, "TPE1", Latin1("Art"))), ",Art"},
      {"2.4 encrypted frame passed over", Id3v2(4, Frame(4, "TIT2", Latin1("x"), 0x04)), ""},
      {"2.3 extended header",
       Id3v2(3, Be32Bytes(6) + std::string(6, '\0') + Frame(3, "TIT2", Latin1("Ext")), 0x40),
       "Ext"},
      {"2.4 extended header",
       Id3v2(4, SyncsafeBytes(6) + Bytes({1, 0}) + Frame(4, "TIT2", Latin1("Ext")), 0x40), "Ext"},
      {"2.2 compressed tag", Id3v2(2, Frame(2, "TT2", Latin1("x")), 0x40), ""},
      {"frame larger than the tag", Id3v2(3, Frame(3, "TIT2", Latin1("Cut")).substr(0, 13), 0, 0),
       "Cu"},
      {"frame size past the end",
       Id3v2(3, "TIT2" + Be32Bytes(1000) + Bytes({0, 0, 0}) + "Huge", 0, 0), "Huge"},
      {"tag read only in part", Id3v2(3, Frame(3, "TIT2", Latin1("Title"))).substr(0, 23), "Ti"},
      {"garbage after the frames",
       Id3v2(3, Frame(3, "TIT2", Latin1("T")) + "\x01\x02garbage" + Frame(3, "TPE1", Latin1("A"))),
       "T"},
      {"version 5", "ID3" + Bytes({5, 0, 0}) + SyncsafeBytes(30) + Frame(3, "TIT2", Latin1("x")),
       ""},
      {"not a tag", "TAG" + std::string(125, 'x'), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Id3v2TagLine(c.tag), c.line) << c.what;
}

MpegHeader Header(int b1, int b2, int b3) {
  MpegHeader h;
  // The fifth byte keeps its default of 0.
  h.b[0] = 0xFF;
  h.b[1] = static_cast<std::uint8_t>(b1);
  h.b[2] = static_cast<std::uint8_t>(b2);
  h.b[3] = static_cast<std::uint8_t>(b3);
  return h;
}

TEST(Mp3TechLine, VersionsLayersRatesFromTheStandardTables) {
  struct Case {
    int b1, b2, b3;
    std::uint64_t size;
    const char* line;
  };
  // Bytes per second are the kbit/s figure times 125, and the time is rounded down: 3280000 / (128
  // * 125) = 205 seconds, or 3m 25s. In the second byte, FB has version bits 3 (MPEG-1) and layer
  // bits 1, and 4 - 1 gives layer III. In the third, 0x18 is rate index 1 and sampling index 2.
  // The same index means different rates by version and layer: 14 is 320 in MPEG-1 layer III but
  // 160 in MPEG-2 LSF.
  const Case cases[] = {
      // MPEG-1 layer III, index 9 = 128 kbit/s, 44100 Hz, joint stereo.
      {0xFB, 0x90, 0x40, 3280000,
       "Time: 3m 25s. MPEG-1 layer III version 1,j-stereo,128 kbit/s,44100 Hz"},
      {0xFB, 0xE4, 0x00, 320000,
       "Time: 0m 8s. MPEG-1 layer III version 1,stereo,320 kbit/s,48000 Hz"},
      {0xFB, 0x18, 0xC0, 4000,
       "Time: 0m 1s. MPEG-1 layer III version 1,single-ch,32 kbit/s,32000 Hz"},
      {0xFD, 0xE0, 0x80, 48000,
       "Time: 0m 1s. MPEG-1 layer II version 1,dual-ch,384 kbit/s,44100 Hz"},
      {0xFD, 0x20, 0x00, 6000, "Time: 0m 1s. MPEG-1 layer II version 1,stereo,48 kbit/s,44100 Hz"},
      {0xFF, 0xE0, 0x00, 56000, "Time: 0m 1s. MPEG-1 layer I version 1,stereo,448 kbit/s,44100 Hz"},
      {0xFF, 0x90, 0x00, 36000, "Time: 0m 1s. MPEG-1 layer I version 1,stereo,288 kbit/s,44100 Hz"},
      // MPEG-2 LSF: lower sampling frequencies and their own rate tables.
      {0xF3, 0x80, 0x40, 64 * 125 * 61,
       "Time: 1m 1s. MPEG-2 LSF layer III version 2,j-stereo,64 kbit/s,22050 Hz"},
      {0xF3, 0xE4, 0x00, 20000,
       "Time: 0m 1s. MPEG-2 LSF layer III version 2,stereo,160 kbit/s,24000 Hz"},
      {0xF5, 0x18, 0x00, 1000,
       "Time: 0m 1s. MPEG-2 LSF layer II version 2,stereo,8 kbit/s,16000 Hz"},
      {0xF7, 0xE0, 0x00, 32000,
       "Time: 0m 1s. MPEG-2 LSF layer I version 2,stereo,256 kbit/s,22050 Hz"},
      {0xF7, 0x90, 0x00, 18000,
       "Time: 0m 1s. MPEG-2 LSF layer I version 2,stereo,144 kbit/s,22050 Hz"},
      // MPEG-2.5 (version bits 0, and the reserved 1 read the same way).
      {0xE3, 0x10, 0x00, 1000,
       "Time: 0m 1s. MPEG-2.5 layer III version 2.5,stereo,8 kbit/s,11025 Hz"},
      {0xEB, 0x84, 0x00, 8000,
       "Time: 0m 1s. MPEG-2.5 layer III version 2.5,stereo,64 kbit/s,12000 Hz"},
      {0xE7, 0x18, 0x00, 0, "Time: 0m 0s. MPEG-2.5 layer I version 2.5,stereo,32 kbit/s,8000 Hz"},
  };
  for (const Case& c : cases) {
    std::string line;
    ASSERT_TRUE(Mp3TechLine(Header(c.b1, c.b2, c.b3), c.size, &line)) << c.line;
    EXPECT_EQ(line, c.line);
  }
}

TEST(Mp3TechLine, NoLineWithoutBitRateOrSamplingRate) {
  // In order: rate index 0, rate index 15, sampling index 3 (9C), and layer bits 0 (F9). Each row
  // breaks one field and leaves the others valid, so each check is tested by itself.
  const int bad[][2] = {{0xFB, 0x00}, {0xFB, 0xF0}, {0xFB, 0x9C}, {0xF9, 0x90}};
  for (const auto& b : bad) {
    std::string line = "unchanged";
    EXPECT_FALSE(Mp3TechLine(Header(b[0], b[1], 0), 100000, &line)) << b[0] << " " << b[1];
  }
}

TEST(Mp3Header, FrameSync) {
  // E0 has just the three required bits set, and DF lacks the lowest of them, so the pair pins the
  // mask.
  EXPECT_TRUE(HasFrameSync(Header(0xE0, 0, 0)));
  EXPECT_FALSE(HasFrameSync(Header(0xDF, 0, 0)));
  MpegHeader riff;
  riff.b[0] = 'R';
  riff.b[1] = 'I';
  EXPECT_FALSE(HasFrameSync(riff));
}

}  // namespace
}  // namespace tyd::intake
