#include "intake/media.h"

#include <gtest/gtest.h>

#include <string>

namespace tyd::intake {
namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// A buffer of n zero bytes with `patch` written at `at`.
std::string Buffer(std::size_t n, std::size_t at = 0, const std::string& patch = "") {
  std::string s(n, '\0');
  s.replace(at, patch.size(), patch);
  return s.substr(0, n);
}

TEST(PictureLine, GifAndBmpFromFixedOffsets) {
  std::string line;
  std::string gif = "GIF89a" + Bytes({0x80, 0x02, 0xE0, 0x01});
  ASSERT_TRUE(GifLine(gif, &line));
  EXPECT_EQ(line, "GIF image 640x480");
  EXPECT_FALSE(GifLine(gif.substr(0, 9), &line)) << "9 bytes";

  std::string bmp = Buffer(48, 18, Bytes({0x20, 0x03, 0, 0, 0x38, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(BmpLine(bmp, &line));
  EXPECT_EQ(line, "BMP image 800x-200x0");  // signed height, colours 0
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
  std::string sof = Bytes({0xFF, 0xC0, 0, 17, 8, 0x01, 0xE0, 0x02, 0x80});  // 480 high, 640 wide
  std::string sof1 = Bytes({0xFF, 0xC1, 0, 17, 8, 0x00, 0x10, 0x00, 0x20});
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
    if (c.ok) {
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
      {"xm, blank name", Buffer(37, 0, "Extended Module:" + std::string(21, ' ')), true, true, ""},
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
    std::string f = s.substr(0, n);
    f.resize(n, pad);
    return f;
  };
  return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
         field(comment, 30) + std::string(1, '\x11');
}

TEST(Mp3TagLine, FieldsEndAtZeroAndAreTrimmed) {
  struct Case {
    const char* what;
    std::string tail;
    std::string line;
  };
  const Case cases[] = {
      {"zero padded", Tag("Title", "Artist", "Album", "1998", "Comment"),
       "Title,Artist,Album,1998,Comment"},
      {"blank padded", Tag(" Title", "Artist", "", "", "", ' '), "Title,Artist"},
      {"empty title, artist set", Tag("", "Someone", "", "", ""), ",Someone"},
      {"all empty", Tag("", "", "", "", ""), ""},
      {"comment with track byte", Tag("T", "", "", "", std::string("Cm\0\x05", 4)), "T,Cm"},
      {"no tag", std::string(128, 'x'), ""},
      {"TAG after a zero byte", std::string(10, '\0') + "TAG" + std::string(115, 'a'), ""},
      {"TAG not at the start: fields cut at the block end",
       std::string(100, 'x') + "TAGabc" + std::string(22, 'y'), "abcyyyyyyyyyyyyyyyyyyyyyy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mp3TagLine(c.tail), c.line) << c.what;
  }
}

MpegHeader Header(int b1, int b2, int b3) {
  MpegHeader h;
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
  const int bad[][2] = {{0xFB, 0x00}, {0xFB, 0xF0}, {0xFB, 0x9C}, {0xF9, 0x90}};
  for (const auto& b : bad) {
    std::string line = "unchanged";
    EXPECT_FALSE(Mp3TechLine(Header(b[0], b[1], 0), 100000, &line)) << b[0] << " " << b[1];
  }
}

TEST(Mp3Header, FrameSync) {
  EXPECT_TRUE(HasFrameSync(Header(0xE0, 0, 0)));
  EXPECT_FALSE(HasFrameSync(Header(0xDF, 0, 0)));
  MpegHeader riff;
  riff.b[0] = 'R';
  riff.b[1] = 'I';
  EXPECT_FALSE(HasFrameSync(riff));
}

}  // namespace
}  // namespace tyd::intake
