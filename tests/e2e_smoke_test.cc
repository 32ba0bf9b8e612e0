/*
 * Checks that each build, run without arguments, exits with 0.
 */
#include <gtest/gtest.h>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

TEST(Executables, BothStartAndEnd) {
  ScratchDir dir;
  for (const auto& bin : BothBuilds()) {
    RunResult r = RunProgram(bin, {}, dir.path);
    // A failed exec shows here as 127.
    EXPECT_EQ(r.exitCode, 0) << bin;
  }
}

}  // namespace
}  // namespace tyd::e2e
