/*
 * Checks that the mode table agrees with itself and with both lookups, that missing settings stop
 * a mode with the right message, and that the counter update loads the URL table when it is
 * needed. A fatal message ends the process, so those cases run in a child whose console output is
 * caught in a file.
 */
#include "driver/run_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/test_dir.h"

namespace tyd::driver {
namespace {

// Runs `step` in a child process with its standard output in a file and
// returns what it wrote; the child must end with exit code 1.
std::string OutputOfExit(const std::function<void()>& step) {
  // Made before the child starts, so parent and child share the path and the file outlives the
  // child.
  platform::TestDir dir;
  const std::string out = dir / "console.out";
  // The death test itself can match only standard error, and its empty pattern accepts anything
  // there; the message goes to standard output, hence the dup2. If the step returns instead of
  // stopping, Exit(0) gives the wrong code and the expectation fails.
  EXPECT_EXIT(
      {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        step();
        platform::Exit(0);
      },
      testing::ExitedWithCode(1), "");
  return platform::GetFile(out);
}

// Passes the lines through the program's own line parser on top of the defaults. An empty error
// text means the line was accepted.
config::Config Loaded(const std::vector<std::string>& lines) {
  config::Config config;
  config::SetDefaults(config);
  for (const std::string& line : lines) EXPECT_EQ(config::ConfigLineError(config, line), "");
  return config;
}

// The mode must have a row, as the result of the lookup is used without a null test.
void Check(config::Config& config, RunMode mode) {
  config::CheckConfig(config, FindRunMode(mode)->check);
}

// insert().second is false for a value already in the set. Options and aliases share one set, so
// an alias that equals another row's option is caught too.
TEST(RunModes, EveryModeHasOneRowAndOneOption) {
  std::set<std::string> options;
  std::set<int> modes;
  for (const RunModeRow& row : RunModes()) {
    EXPECT_TRUE(modes.insert(row.mode).second) << row.option;
    EXPECT_TRUE(options.insert(row.option).second) << row.option;
    if (row.alias != nullptr) {
      EXPECT_TRUE(options.insert(row.alias).second) << row.alias;
    }
    // Comparing addresses proves that the lookup ends at this very row and not at an earlier one
    // with the same key.
    EXPECT_EQ(FindRunModeOption(row.option), &row);
    EXPECT_EQ(FindRunMode(row.mode), &row);
    // The usage line names the option; only help has none and no operation.
    EXPECT_EQ(row.usage == nullptr, row.run == nullptr) << row.option;
    if (row.usage != nullptr) {
      EXPECT_EQ(std::string(row.usage).rfind(std::string(" ") + row.option, 0), 0u) << row.usage;
    }
    // A row needs a target field exactly when its argument is plain text or a description.
    EXPECT_EQ(row.field == nullptr,
              row.argument == ModeArgument::kNone || row.argument == ModeArgument::kBuild)
        << row.option;
  }
  EXPECT_EQ(FindRunModeOption("-Q"), nullptr);
}

TEST(RunModes, CountersModesStopWithoutTheirSettings) {
  struct Case {
    std::vector<std::string> lines;
    RunMode mode;
    const char* output;
  } cases[] = {
      {{"OUTFILE x"}, kAddCounters, "DLCOUNTER must be specified!\n\n"},
      {{"OUTFILE x", "DLCOUNTER [0]"}, kUpdateCounters, "T-MAIL-LOG must be specified!\n\n"},
      // The mode's checks come after the required names.
      {{"OUTFILE x", "LOGFILE"}, kAddCounters, "Log file must be specified!\n\n"},
  };
  for (const Case& c : cases) {
    config::Config config = Loaded(c.lines);
    // The output is compared whole, so a check that printed anything besides its message would
    // fail here.
    EXPECT_EQ(OutputOfExit([&] { Check(config, c.mode); }), c.output) << c.output;
  }
}

TEST(RunModes, CounterUpdateLoadsTheUrlTableForWebServerLogs) {
  platform::TestDir dir;
  platform::PutFile(dir / "TYD.URL", "C:\\FILES\\ /files/\r\n");
  for (const char* format : {"BINKD", "HTTP"}) {
    config::Config config = Loaded({"OUTFILE x", "PARSEFILE " + (dir / "TYD.URL"),
                                    std::string("MAILERLOG ") + format + " x.log"});
    Check(config, kUpdateCounters);
    // The file has one mapping line, so the table holds one entry for HTTP. For BINKD it stays
    // empty although PARSEFILE is set.
    EXPECT_EQ(config.urlTable.size(), std::string(format) == "HTTP" ? 1u : 0u) << format;
  }
}

}  // namespace
}  // namespace tyd::driver
