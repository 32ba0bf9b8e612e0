/*
 * Tests loading the two side tables from real files and choosing icons by mask. The loading tests
 * write a file into a fresh directory, point a Config at it and compare both the records and the
 * exact console text. Runs that end the process happen in a child whose output goes to a file. The
 * icon tests need no files: they fill the table directly.
 */
#include "config/url_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/console.h"

namespace tyd::config {
namespace {

class TableFile : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tyd-table-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable array.
    dir_ = mkdtemp(tmpl);
  }
  // Also removes the output files of the child processes.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
  }
  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  config::Config config_;
};

TEST_F(TableFile, LoadsRecordsAndReportsUnusableLines) {
  config_.parseFile = Write("TYD.URL",
                            "C:\\FILES\\   /pub/  \r\n"
                            "\r\n"
                            "oneword\r\n"
                            "\tD:\\CD\\\t/cd/ with  spaces \r\n" +
                                std::string(10240, 'w') + "\r\n" + "K " + std::string(10240, 'v') +
                                "\r\n" + "   \r\n");
  // An old record that must be gone after the load.
  config_.urlTable = {{"stale", "record"}};
  testing::internal::CaptureStdout();
  LoadUrlTable(config_);
  // Flushed before the capture ends, so that text still held by the console is part of it.
  platform::ConsoleFlush();
  std::string console = testing::internal::GetCapturedStdout();
  const std::string blank = std::string(70, ' ') + "\r";
  EXPECT_EQ(console, blank + "Line 2 from URL file ignored!\n" + blank +
                         "Line 3 from URL file ignored!\n" + blank +
                         "Line 5 from URL file ignored!\n" + blank +
                         "Line 7 from URL file ignored!\n");
  ASSERT_EQ(config_.urlTable.size(), 3u);
  EXPECT_EQ(config_.urlTable[0].key, "C:\\FILES\\");
  EXPECT_EQ(config_.urlTable[0].value, "/pub/");
  EXPECT_EQ(config_.urlTable[1].key, "D:\\CD\\");
  EXPECT_EQ(config_.urlTable[1].value, "/cd/ with  spaces");
  // A long line is cut at 255 characters.
  EXPECT_EQ(config_.urlTable[2].key, "K");
  // `K ` takes two of the 255 characters, which leaves 253 for the value.
  EXPECT_EQ(config_.urlTable[2].value, std::string(253, 'v'));
}

TEST_F(TableFile, IconWarningsNameTheIconFile) {
  config_.iconFile = Write("TYD.ICO", "zip.gif .ZIP\r\nbad\r\n");
  testing::internal::CaptureStdout();
  LoadIconTable(config_);
  platform::ConsoleFlush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string(70, ' ') + "\rLine 2 from icon file ignored!\n");
  ASSERT_EQ(config_.iconTable.size(), 1u);
  EXPECT_EQ(config_.iconTable[0].key, "zip.gif");
}

TEST_F(TableFile, EmptyIconFileNameLeavesTheTableEmpty) {
  config_.iconFile = "";
  // Filled beforehand, so an early return without clearing would be noticed.
  config_.iconTable = {{"x", "*"}};
  LoadIconTable(config_);
  EXPECT_TRUE(config_.iconTable.empty());
}

// The fatal stop: the message on the console and exit code 1.
TEST_F(TableFile, MissingFileEndsTheRun) {
  struct Case {
    bool icon;
    const char* message;
  } cases[] = {
      {false, "Can''t open URL file! Error:2 (%/none.url)\n\n"},
      {true, "Can''t open icon file! Error:2 (%/none.ico)\n\n"},
  };
  // Each case uses its own output file and a child, because the load exits.
  for (const Case& c : cases) {
    std::string out = dir_ + (c.icon ? "/icon.out" : "/url.out");
    config_.parseFile = dir_ + "/none.url";
    config_.iconFile = dir_ + "/none.ico";
    EXPECT_EXIT(
        {
          int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          dup2(fd, 1);
          if (c.icon) {
            LoadIconTable(config_);
          } else {
            LoadUrlTable(config_);
          }
        },
        testing::ExitedWithCode(1), "");
    std::string message = c.message;
    // The directory name is only known at run time; % holds its place in the expected text.
    message.replace(message.find('%'), 1, dir_);
    EXPECT_EQ(ReadHostFile(out), std::string(70, ' ') + "\r" + message) << c.icon;
  }
}

// Records are tried in order, so the last `.ZIP` record is never reached behind `*`. `ZIP` is
// shorter than `.ZIP` and falls through to `any`.
TEST(IconFor, FirstMatchingRecordWins) {
  config::Config config;
  config.iconTable = {
      {"archive", "  .zip   .ARJ "},
      {"long", "VERYLONGMASK.TXT"},
      {"star", "*.ZIP"},
      {"text", ".TXT .TXT"},
      {"any", "*"},
      {"never", ".ZIP"},
  };
  struct Case {
    const char* name;
    const char* icon;
  } cases[] = {
      {"file.zip", "archive"}, {"GAME.ARJ", "archive"}, {"A.TXT", "text"},
      {"README", "any"},       {"ZIP", "any"},          {"X.LZH", "any"},
  };
  for (const Case& c : cases) EXPECT_EQ(IconFor(config, c.name), c.icon) << c.name;

  config.iconTable = {{"star", "*.ZIP"}, {"short", ".Z"}};
  // `*.ZIP` has five characters, so it is compared with `E.ZIP`, the last five of the name.
  EXPECT_EQ(IconFor(config, "FILE.ZIP"), "star");
  EXPECT_EQ(IconFor(config, "ZIP"), "");  // shorter than the mask
  EXPECT_EQ(IconFor(config, "A.Z"), "short");
  // A `*` in front hides the more exact record after it.
  config.iconTable = {{"any", "*"}, {"zip", ".ZIP"}};
  EXPECT_EQ(IconFor(config, "FILE.ZIP"), "any");
  config.iconTable.clear();
  EXPECT_EQ(IconFor(config, "FILE.ZIP"), "");
}

}  // namespace
}  // namespace tyd::config
