#include "filesbbs/line_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"

namespace tyd::filesbbs {
namespace {

using Lines = std::vector<std::string>;

class LineIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tyd-lineio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Put(const std::string& bytes) {
    std::string path = dir_ + "/LIST.BBS";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> ReadAll(const std::string& bytes) {
    platform::File f;
    EXPECT_EQ(platform::OpenRead(Put(bytes), f), 0);
    std::vector<std::string> lines;
    std::string line;
    while (ReadTextLine(f, line)) {
      lines.push_back(line);
      if (lines.size() > bytes.size() + 1) break;  // a reader that never ends
    }
    EXPECT_EQ(line, "");
    platform::Close(f);
    // A text cut in memory gives the same lines.
    Lines cut;
    std::string_view piece;
    for (std::size_t pos = 0; NextTextLine(bytes, pos, piece);) cut.emplace_back(piece);
    EXPECT_EQ(cut, lines);
    return lines;
  }

  std::string dir_;
};

TEST_F(LineIoTest, SplitsAtLfAndDropsOnlyTheCrBeforeIt) {
  struct Case {
    std::string bytes;
    Lines want;
  } cases[] = {
      {"", {}},
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"last without end", {"last without end"}},
      {"x\r\r\n", {"x\r"}},
      {"a\rb\r\n", {"a\rb"}},
      {"\n\r\n\n", {"", "", ""}},
      {"\r", {"\r"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.want) << c.bytes;
}

TEST_F(LineIoTest, ZeroByteEndsTheTextAndSkipsTheBlock) {
  // Within a short file the block is the whole rest of the file.
  EXPECT_EQ(ReadAll(std::string("ab\0cd\nef\n", 9)), Lines({"ab"}));
  // After a zero byte the next line starts at the end of the 3072-byte block.
  std::string bytes = std::string("ab\0", 3) + std::string(3069, 'x') + "tail\nnext\r\n";
  EXPECT_EQ(ReadAll(bytes), Lines({"ab", "tail", "next"}));
  // An LF before the zero byte ends the line as usual.
  EXPECT_EQ(ReadAll(std::string("ab\ncd\0ef\ngh", 11)), Lines({"ab", "cd"}));
}

TEST_F(LineIoTest, LongLinesSplitAtTheBlock) {
  EXPECT_EQ(ReadAll(std::string(3070, 'a') + "\r\nb"), Lines({std::string(3070, 'a'), "b"}));
  EXPECT_EQ(ReadAll(std::string(3071, 'a') + "\n"), Lines({std::string(3071, 'a')}));
  // The CR at the end of a full block stays; its LF starts the next read.
  EXPECT_EQ(ReadAll(std::string(3071, 'a') + "\r\nb"),
            Lines({std::string(3071, 'a') + "\r", "", "b"}));
  EXPECT_EQ(ReadAll(std::string(3072, 'a') + "\nb"), Lines({std::string(3072, 'a'), "", "b"}));
  Lines big = ReadAll(std::string(100 * 1024, 'z'));
  ASSERT_EQ(big.size(), 34u);
  EXPECT_EQ(big[0], std::string(3072, 'z'));
  EXPECT_EQ(big[33], std::string(100 * 1024 - 33 * 3072, 'z'));
}

// The block rule applied to a whole text in memory.
Lines SplitByBlocks(const std::string& data) {
  Lines lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::string block = data.substr(pos, kLineBlockSize);
    std::size_t lf = block.find('\n');
    std::size_t nul = block.find('\0');
    if (lf != std::string::npos && (nul == std::string::npos || lf < nul)) {
      std::string line = block.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      pos += lf + 1;
    } else {
      lines.push_back(block.substr(0, nul));
      pos += block.size();
    }
  }
  return lines;
}

TEST_F(LineIoTest, RandomTextsFollowTheBlockRule) {
  std::mt19937 rng(17);
  for (int round = 0; round < 20; ++round) {
    std::string data;
    while (data.size() < 200000) {
      std::size_t len = rng() % 4 == 0 ? rng() % 7000 : rng() % 90;
      for (std::size_t k = 0; k < len; ++k) {
        unsigned r = rng() % 200;
        data.push_back(r == 0 ? '\0' : r == 1 ? '\r' : static_cast<char>('a' + r % 26));
      }
      data += rng() % 3 ? "\r\n" : "\n";
    }
    if (round % 2) data.pop_back();
    ASSERT_EQ(ReadAll(data), SplitByBlocks(data)) << "round " << round;
  }
}

TEST_F(LineIoTest, WritersEndLinesWithCrLf) {
  std::string path = dir_ + "/OUT.BBS";
  platform::File f;
  ASSERT_EQ(platform::Create(path, f), 0);
  WriteText(f, "FOO.ZIP      ");
  WriteTextLine(f, "Text");
  WriteTextLine(f, "");
  WriteTextLine(f, std::string("a\0b", 3));
  CloseOrDie(f);
  EXPECT_EQ(Get(path), std::string("FOO.ZIP      Text\r\n\r\na\0b\r\n", 26));
  EXPECT_EQ(ReadAll(Get(path)), Lines({"FOO.ZIP      Text", "", "a"}));
}

// The physical line is everything up to the LF, whatever it holds; the
// block view beside it is what ReadTextLine gives at the same place.
TEST_F(LineIoTest, PhysicalLinesAreWholeWithTheBlockViewBeside) {
  const std::string longText(5000, 'L');
  const std::string edge(kLineBlockSize - 1, 'E');  // its CR LF ends outside the block
  struct Case {
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> want;  // raw, block view
  } cases[] = {
      {"a\r\nb\nc", {{"a", "a"}, {"b", "b"}, {"c", "c"}}},
      {"x\r\r\n\n", {{"x\r", "x\r"}, {"", ""}}},
      {longText + "\r\nNEXT.ZIP x\r\n",
       {{longText, longText.substr(0, kLineBlockSize)}, {"NEXT.ZIP x", "NEXT.ZIP x"}}},
      {edge + "\r\nA\r\n", {{edge, edge + "\r"}, {"A", "A"}}},
      {std::string("N\0ZIP x\r\nB.ZIP b\r\n", 18),
       {{std::string("N\0ZIP x", 7), "N"}, {"B.ZIP b", "B.ZIP b"}}},
      {longText, {{longText, longText.substr(0, kLineBlockSize)}}},
  };
  for (const Case& c : cases) {
    platform::File f;
    ASSERT_EQ(platform::OpenRead(Put(c.bytes), f), 0);
    std::vector<std::pair<std::string, std::string>> got;
    std::string raw, line;
    while (ReadPhysicalLine(f, raw, line) && got.size() <= c.want.size())
      got.emplace_back(raw, line);
    platform::Close(f);
    EXPECT_EQ(got, c.want) << c.bytes.substr(0, 40);
  }
}

// A reader given a place for the error does not end the run: a read error
// is kept there and reads as the end of the file, also on later calls.
TEST_F(LineIoTest, ReadErrorIsKeptWhenAsked) {
  platform::File f;
  ASSERT_EQ(platform::OpenRead(Put("ONE.ZIP one\r\n"), f), 0);
  // The descriptor goes away behind the file's back: every read fails.
  ASSERT_EQ(close(f.fd), 0);
  int error = 0;
  std::string line;
  EXPECT_FALSE(ReadTextLine(f, line, &error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(ReadTextLine(f, line, &error));
  EXPECT_TRUE(line.empty());
  f.fd = -1;
  platform::Close(f);
}

}  // namespace
}  // namespace tyd::filesbbs
