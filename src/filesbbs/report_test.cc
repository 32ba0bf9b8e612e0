#include "filesbbs/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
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
                                        "\r" + std::string(79, ' ') + "\r" +
                                        std::string(70, ' ') + "\rCan't open x\n" +
                                        "Directory list must be specified!\n\n");
}

}  // namespace
}  // namespace tyd::filesbbs
