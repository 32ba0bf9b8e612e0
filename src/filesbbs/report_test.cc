#include "filesbbs/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/test_dir.h"

namespace tyd::filesbbs {
namespace {

// The console bytes of the report calls, written by a child process whose
// standard output is a file (so no colour sequences are written).
TEST(Report, ConsoleBytes) {
  platform::TestDir dir;
  const std::string out = dir / "console.out";
  EXPECT_EXIT(
      {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        ProgressLine("Processing area: Games");
        BlankProgressLine();
        ErrorLine("Can't open x\n");
        FatalStop("Directory list must be specified!");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(platform::GetFile(out), "\r" + std::string(79, ' ') + "\rProcessing area: Games\r" +
                                        "\r" + std::string(79, ' ') + "\r" + std::string(70, ' ') +
                                        "\rCan't open x\n" +
                                        "Directory list must be specified!\n\n");
}

// While a run log is set, an error line also goes there with a time stamp
// and without the carriage returns and line end of the console text; the
// console-only form and a cleared log leave the log alone.
TEST(Report, ErrorLinesGoIntoTheRunLog) {
  platform::TestDir dir;
  const std::string out = dir / "console.out";
  const std::string logName = dir / "run.log";
  EXPECT_EXIT(
      {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        platform::File log;
        if (platform::Create(logName, log) != 0) platform::Exit(2);
        ErrorLine("before the log\n");
        SetErrorLog(&log);
        ErrorLine("Can't open x ! Error: 2 (/a/x)\n");
        ErrorLineConsoleOnly("File not found: /a/y\n");
        ErrorLine("\rpadded    \r\n");
        SetErrorLog(nullptr);
        ErrorLine("after the log\n");
        platform::Close(log);
        platform::Exit(0);
      },
      testing::ExitedWithCode(0), "");
  std::string log = platform::GetFile(logName);
  for (std::size_t at = 0; (at = log.find("#    ", at)) != std::string::npos; at += 5) {
    log.replace(at + 5, 8, "hh:mm:ss");
  }
  EXPECT_EQ(log,
            "#    hh:mm:ss   Can't open x ! Error: 2 (/a/x)\r\n"
            "#    hh:mm:ss   padded\r\n");
  const std::string blank = std::string(70, ' ') + "\r";
  EXPECT_EQ(platform::GetFile(out),
            blank + "before the log\n" + blank + "Can't open x ! Error: 2 (/a/x)\n" + blank +
                "File not found: /a/y\n" + blank + "\rpadded    \r\n" + blank + "after the log\n");
}

}  // namespace
}  // namespace tyd::filesbbs
