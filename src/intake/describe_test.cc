/*
 * Tests that drive DescribeNewFile and NewFileExtension with small hand-made files. A case usually
 * puts its bytes into the scratch area, sets the config_ fields it depends on, calls Describe and
 * compares the returned flag and text with what it expects. The byte helpers build just enough of
 * a header for a type to be recognised, or one byte too few. config_, the work directory and
 * bytes_ live on between the cases of one test, so a later case also shows whether an earlier one
 * left something behind.
 */
#include "intake/describe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "intake/intake_test_util.h"

namespace tyd::intake {
namespace {

// Takes int values so that bytes above 0x7F and zero bytes can be listed plainly; a zero in a
// string literal would end the string.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// Gives n zero bytes with patch laid over them from offset at, which must not exceed n. A patch
// that runs past the end makes the string grow, so it is cut back: At(32, 0, 40 x's) is 32 x's.
std::string At(std::size_t n, std::size_t at, const std::string& patch) {
  std::string s(n, '\0');
  s.replace(at, patch.size(), patch);
  return s.substr(0, n);
}

// A 128-byte ID3v1 tag: the title in the 30 bytes from offset 3, the artist from offset 33, the
// rest zero. The first resize pads a short title and cuts a long one, so the artist stays in
// place.
std::string Id3(const std::string& title, const std::string& artist) {
  std::string t = "TAG" + title;
  t.resize(33, '\0');
  t += artist;
  t.resize(128, '\0');
  return t;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return s;
}

// Diz and DizExists hide the versions of IntakeTest, which read the work directory:
// DescribeNewFile hands the description back in bytes_ and deletes the file.
class DescribeTest : public IntakeTest {
 protected:
  // Passes no outcome made ahead, so an archive is unpacked within this call.
  bool Describe(const std::string& name) {
    return DescribeNewFile(config_, run_, area_ + name, name, &bytes_);
  }
  // The description the last Describe gave; nothing may be left behind in
  // the work directory.
  std::string Diz() { return bytes_; }
  // bytes_ is not reset between calls, so after a failing case this is false only if
  // DescribeNewFile emptied the text of the case before.
  bool DizExists() {
    return !bytes_.empty() || std::filesystem::exists(run_.workDir + "FILE_ID.DIZ");
  }
  // The run log with every time stamp shown as "#T ".
  std::string StampedLog() {
    return std::regex_replace(Log(), std::regex("#    [0-9][0-9]:[0-9][0-9]:[0-9][0-9]   "), "#T ");
  }
  std::string bytes_;
};

TEST_F(DescribeTest, HeaderLinesOfPicturesModulesAndMpegAudio) {
  const std::string frame = Bytes({0xFF, 0xFB, 0x90, 0x40, 0x00});  // MPEG-1 III 128k 44100
  // The file is 3280000 bytes in all, tag included. At 128 kbit/s, 16000 bytes a second, that is
  // 205 seconds, the "3m 25s" expected of FULL.MP3.
  const std::string mp3 = frame + std::string(3280000 - 5 - 128, '\0') + Id3("Song", "Band");
  struct Case {
    const char* name;
    std::string bytes;
    bool fullMp3;
    bool result;
    std::string diz;  // "-" when no FILE_ID.DIZ may exist
  };
  // GIF sizes are little-endian (0x80 0x02 is 640). JPEG sizes are big-endian with the height
  // first: 0, 200, 1, 44 is 300x200. A JPEG size marker at offset 1022 is still found, one at 1500
  // is not and leaves the text without a size. RIFF.MP3 has its first frame at offset 72.
  const Case cases[] = {
      {"P.GIF", "GIF89a" + Bytes({0x80, 0x02, 0xE0, 0x01, 0}), false, true, "GIF image 640x480"},
      {"SHORT.GIF", "GIF89a" + Bytes({0x80, 0x02, 0xE0}), false, false, "-"},
      {"P.BMP", At(60, 18, Bytes({2, 0, 0, 0, 3, 0, 0, 0})), false, true, "BMP image 2x3x0"},
      {"P.BMP.BAK", "x", false, false, "-"},
      {"TRUNC.BMP", "BM" + std::string(40, '\0'), false, false, "-"},
      {"P.JPG", At(600, 300, Bytes({0xFF, 0xC0, 0, 17, 8, 0, 200, 1, 44})), false, true,
       "JPEG image 300x200"},
      {"FAR.JPG", At(2000, 1500, Bytes({0xFF, 0xC0, 0, 17, 8, 0, 200, 1, 44})), false, true,
       "JPEG image "},
      {"EDGE.JPG", At(1100, 1022, Bytes({0xFF, 0xC1, 0, 17, 8, 0, 2, 0, 3})), false, true,
       "JPEG image 3x2"},
      {"CUT.JPG", At(1025, 1022, Bytes({0xFF, 0xC1, 0})), false, false, "-"},
      {"SONG.MOD", At(1084, 0, "my song"), false, true, "my song"},
      {"SONG.S3M", At(32, 0, std::string(40, 'x')), false, true, std::string(31, 'x')},
      {"EMPTY.STM", "", false, false, "-"},
      {"TINY.MOD", std::string(31, 'a'), false, false, "-"},
      {"SONG.XM", At(80, 0, "Extended Module: Tune" + std::string(16, ' ') + "\x1a"), false, true,
       "Tune"},
      {"TINY.XM", "Extended Module: Tune", false, false, "-"},
      {"TAGGED.MP3", mp3, false, true, "Song,Band\r\n"},
      {"FULL.MP3", mp3, true, true,
       "Song,Band\r\nTime: 3m 25s. MPEG-1 layer III version 1,j-stereo,128 kbit/s,44100 Hz\r\n"},
      {"NOTAG.MP3", frame + std::string(1000, '\0'), false, false, "-"},
      {"NOTAGFULL.MP3", frame + std::string(15995, '\0'), true, true,
       "Time: 0m 1s. MPEG-1 layer III version 1,j-stereo,128 kbit/s,44100 Hz\r\n"},
      {"FREE.MP3", Bytes({0xFF, 0xFB, 0x00, 0x40, 0}) + std::string(200, '\0'), true, false, "-"},
      {"RIFF.MP3", At(500, 0, "RIFF").replace(72, 5, frame) + Id3("Wav", ""), false, true,
       "Wav\r\n"},
      {"RIFFSHORT.MP3", "RIFF" + std::string(70, '\0'), true, false, "-"},
      {"NOSYNC.MP3", std::string(500, 'x') + Id3("T", "A"), true, false, "-"},
      {"FOUR.MP3", Bytes({0xFF, 0xFB, 0x90, 0x40}), true, false, "-"},
      {"SHORT.MP3", frame + Id3("T", "A").substr(0, 100), true, false, "-"},
      {"README", "text", false, false, "-"},
      {"DATA.BIN", "x", false, false, "-"},
  };
  for (const Case& c : cases) {
    PutArea(c.name, c.bytes);
    config_.getFullMp3Info = c.fullMp3;
    EXPECT_EQ(Describe(c.name), c.result) << c.name;
    if (c.diz == "-") {
      EXPECT_FALSE(DizExists()) << c.name;
    } else {
      EXPECT_EQ(Diz(), c.diz) << c.name;
    }
  }
  EXPECT_EQ(Log(), "") << "only unpackers write to the run log";
}

TEST_F(DescribeTest, MpegAudioAfterId3v2Tags) {
  const std::string frame = Bytes({0xFF, 0xFB, 0x90, 0x40, 0x00});  // MPEG-1 III 128k 44100
  // Builds an ID3v2.3 tag. Its size field leaves out the 10-byte header and holds 7 bits in each
  // byte: the PADDED.MP3 body of 17 + 16 + 5000 = 5033 bytes is written 0, 0, 39, 41.
  auto tag = [](const std::string& frames, int extraSize = 0) {
    std::string body = frames + std::string(16, '\0');
    std::size_t n = body.size() + extraSize;
    return "ID3" +
           Bytes({3, 0, 0, static_cast<int>(n >> 21) & 0x7F, static_cast<int>(n >> 14) & 0x7F,
                  static_cast<int>(n >> 7) & 0x7F, static_cast<int>(n) & 0x7F}) +
           body + std::string(extraSize, '\0');
  };
  // The frame size counts the text encoding byte too, so "Tagged" gives 7. Only the lowest size
  // byte is filled, which limits value to 254 bytes.
  auto text = [](const std::string& id, const std::string& value) {
    return id + Bytes({0, 0, 0, static_cast<int>(value.size()) + 1, 0, 0, 0}) + value;
  };
  const std::string v2 = tag(text("TIT2", "Tagged") + text("TPE1", "Band"));
  const std::string audio = frame + std::string(16000 - 5, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    bool fullMp3;
    bool result;
    std::string diz;  // "-" when no FILE_ID.DIZ may exist
  };
  const std::string tech =
      "Time: 0m 1s. MPEG-1 layer III version 1,j-stereo,128 kbit/s,44100 Hz\r\n";
  // An ID3v1 title wins over the ID3v2 one, and of two ID3v2 tags the first gives the title. A
  // title without an audio frame behind it gives no description. HUGE.MP3 claims 268435455 bytes,
  // far past its end, so its audio is not reached.
  const Case cases[] = {
      {"V2.MP3", v2 + audio, false, true, "Tagged,Band\r\n"},
      {"V2FULL.MP3", v2 + audio, true, true, "Tagged,Band\r\n" + tech},
      {"V2V1.MP3", v2 + audio + Id3("Old tag", ""), false, true, "Old tag\r\n"},
      {"PADDED.MP3", tag(text("TIT2", "Padded"), 5000) + audio, false, true, "Padded\r\n"},
      {"TWOTAGS.MP3", tag(text("TIT2", "First")) + tag(text("TIT2", "Second")) + audio, false, true,
       "First\r\n"},
      {"NOTITLE.MP3", tag(text("TALB", "Album")) + audio, true, true, tech},
      {"NOFRAME.MP3", v2 + std::string(2000, 'x'), true, false, "-"},
      {"ONLYTAG.MP3", v2, true, false, "-"},
      {"HUGE.MP3", "ID3" + Bytes({3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}) + audio, true, false, "-"},
  };
  for (const Case& c : cases) {
    PutArea(c.name, c.bytes);
    config_.getFullMp3Info = c.fullMp3;
    EXPECT_EQ(Describe(c.name), c.result) << c.name;
    if (c.diz == "-") {
      EXPECT_FALSE(DizExists()) << c.name;
    } else {
      EXPECT_EQ(Diz(), c.diz) << c.name;
    }
  }
}

TEST_F(DescribeTest, PngAndBlankModules) {
  // The length 16 is passed because the literal holds zero bytes. Width and height are big-endian,
  // and bit depth 8 gives the 256 colours.
  PutArea("P.PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                       Bytes({0, 0, 2, 0x80, 0, 0, 1, 0xE0, 8, 3, 0, 0, 0}) + "rest");
  EXPECT_TRUE(Describe("P.PNG"));
  EXPECT_EQ(Diz(), "PNG image 640x480x256");
  PutArea("BAD.PNG", "\x89PNG\r\n");
  EXPECT_FALSE(Describe("BAD.PNG"));
  // Titles of nothing but blanks and control bytes count as no description, not as an empty one.
  for (const char* blank : {"BLANK.XM", "BLANK.MOD"}) {
    PutArea(blank, At(1084, 0,
                      std::string(blank).find("XM") != std::string::npos
                          ? "Extended Module:                      \x1a"
                          : "\x01\x02  "));
    EXPECT_FALSE(Describe(blank)) << blank;
    EXPECT_FALSE(DizExists()) << blank;
  }
}

// X.TXT has no description source of its own, so a stale file that survived would show up as its
// text. The is_empty check covers the spellings DizExists does not look for.
TEST_F(DescribeTest, OldFileIdDizIsDeletedFirst) {
  Put(run_.workDir + "file_id.diz", "stale\r\n");
  Put(run_.workDir + "FILE_ID.DIZ", "stale\r\n");
  Put(run_.workDir + "File_Id.Diz", "stale\r\n");
  PutArea("X.TXT", "x");
  EXPECT_FALSE(Describe("X.TXT"));
  EXPECT_FALSE(DizExists());
  EXPECT_TRUE(std::filesystem::is_empty(run_.workDir));
}

// A missing crack list file fails, whereas an empty one (F.CRK below) still gives a bare line end.
TEST_F(DescribeTest, MissingFileGivesNoDescription) {
  for (const char* name : {"GONE.GIF", "GONE.MOD", "GONE.MP3", "GONE.CRK"}) {
    EXPECT_FALSE(Describe(name)) << name;
  }
}

TEST_F(DescribeTest, CrackListPicksTheLineOfTheFirstMatchingPrefix) {
  Put(root_ + "/TYD.CRK", "Name: \r\nsubject=\r\n");
  config_.crackList = root_ + "/TYD.CRK";
  struct Case {
    const char* name;
    std::string bytes;
    std::string diz;
  };
  const std::string huge(100 * 1024, 'h');
  // The order of the prefixes decides, not that of the lines: in A.CRK "name: " wins although the
  // subject line comes first. Without a match the first line is taken, cut to 255 characters as in
  // E.CRK.
  const Case cases[] = {
      {"A.CRK", "first\r\nSUBJECT=game crack\r\nname: Other \r\n", "Other \r\n"},
      {"B.XCK", "first\r\nx\r\nSubject=last line", "last line\r\n"},
      {"C.CRK", "first line\r\nnothing\r\n", "first line\r\n"},
      {"D.CRK", huge + "\r\nname: after the long line\r\n", "after the long line\r\n"},
      {"E.CRK", huge, std::string(255, 'h') + "\r\n"},
      {"F.CRK", "", "\r\n"},
  };
  for (const Case& c : cases) {
    PutArea(c.name, c.bytes);
    EXPECT_TRUE(Describe(c.name)) << c.name;
    EXPECT_EQ(Diz(), c.diz) << c.name;
  }
  // With no prefix list to read, the first line is used. A.CRK is still in the area from the loop
  // above.
  for (const std::string& list : {std::string(""), root_ + "/MISSING.CRK"}) {
    config_.crackList = list;
    EXPECT_TRUE(Describe("A.CRK"));
    EXPECT_EQ(Diz(), "first\r\n") << list;
  }
}

TEST_F(DescribeTest, UnpackerChosenByFirstMatchingPattern) {
  // A pattern that matches GIF takes the picture's place; the first match wins.
  config_.unpackers = {{"G*", "/bin/cp", "/bin/false"}, {"GIF", "/bin/false", "/bin/false"}};
  PutArea("pic.gif", "from the unpacker\r\n");
  EXPECT_TRUE(Describe("pic.gif"));
  EXPECT_EQ(Diz(), "from the unpacker\r\n");
  EXPECT_EQ(StampedLog(), "#T Processing new file: pic.gif\r\n");
  // "G*" is still the first match, but now its third field, /bin/false, is run and makes no file.
  config_.os2Build = true;
  EXPECT_FALSE(Describe("pic.gif"));
  EXPECT_FALSE(DizExists()) << "the OS/2 build runs the OS/2 command";
}

TEST_F(DescribeTest, UnpackerThatCannotStart) {
  Put(root_ + "/noexec", "#!/bin/sh\n");
  chmod((root_ + "/noexec").c_str(), 0644);
  PutArea("a.zip", "x");
  // The logged command line shows the path in upper case, while the "Processing" line keeps the
  // name as given.
  const std::string path = Upper(area_ + "a.zip");
  struct Case {
    std::string command;
    const char* code;
  };
  const Case cases[] = {{root_ + "/missing -x", "2"}, {root_ + "/noexec", "5"}};
  for (const Case& c : cases) {
    config_.unpackers = {{"ZIP", c.command, ""}};
    // Starts an empty log for each case so that the comparison sees only its own lines. run_.log
    // points at log_ itself and stays valid.
    platform::Close(log_);
    ASSERT_EQ(platform::Create(root_ + "/TYD.LOG", log_), 0);
    EXPECT_FALSE(Describe("a.zip")) << c.command;
    EXPECT_FALSE(DizExists());
    EXPECT_EQ(StampedLog(), "#T Processing new file: a.zip\r\n#T Error: " + std::string(c.code) +
                                " while processing " + c.command + " " + path + " FILE_ID.DIZ\r\n")
        << c.command;
  }
}

TEST_F(DescribeTest, UnpackerReadingStandardInputOrPrintingALot) {
  // "sh -c read ..." waits for a line on standard input: it gets end of file.
  config_.unpackers = {{"IN", "/bin/sh -c read", ""}, {"OUT", "/bin/cat", ""}};
  PutArea("ask.in", "x");
  EXPECT_FALSE(Describe("ask.in"));
  // 4 MB is more than a pipe normally holds: if the output went into one that nobody read, the
  // unpacker would block and the test hang.
  PutArea("big.out", std::string(4 << 20, 'y'));
  EXPECT_FALSE(Describe("big.out"));
  EXPECT_FALSE(DizExists());
}

TEST_F(DescribeTest, ExtensionIsTheTextAfterTheLastDot) {
  struct Case {
    const char* path;
    bool has;
    const char* ext;
  };
  // The last dot of the whole path counts, even one in a directory name, hence "2/README". A dot
  // at the very end gives true with an empty extension.
  const Case cases[] = {{"C:\\FILES\\game.zip", true, "ZIP"},
                        {"/srv/v1.2/readme", true, "2/README"},
                        {"C:\\FILES\\README", false, ""},
                        {"/a/b.", true, ""}};
  for (const Case& c : cases) {
    std::string ext;
    EXPECT_EQ(NewFileExtension(c.path, &ext), c.has) << c.path;
    if (c.has) {
      EXPECT_EQ(ext, c.ext) << c.path;
    }
  }
}

}  // namespace
}  // namespace tyd::intake
