/*
 * Pins the six-column counter format and the exact text of the summary lines in both spacings, log
 * and console.
 */
#include "driver/run_log.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tyd::driver {
namespace {

TEST(FormatCounter, WidthSixAndCut) {
  EXPECT_EQ(FormatCounter(std::uint64_t{0}), "     0");
  EXPECT_EQ(FormatCounter(std::uint64_t{7}), "     7");
  EXPECT_EQ(FormatCounter(std::uint64_t{65536}), " 65536");
  EXPECT_EQ(FormatCounter(std::uint64_t{123456}), "123456");
  // Seven digits lose the last one: the result is the leading digits, not a rounded or capped
  // value.
  EXPECT_EQ(FormatCounter(std::int64_t{1234567}), "123456");
  // The sign takes one of the six columns, so three blanks are left for "-12".
  EXPECT_EQ(FormatCounter(std::int64_t{-12}), "   -12");
  EXPECT_EQ(FormatCounter(std::uint64_t{18446744073709551615u}), "184467");
}

TEST(FormatSummary, LogAndConsoleLabels) {
  config::RunStats stats;
  stats.totalAreas = 3;
  stats.totalFiles = 70000;
  // One digit too long on purpose: the cut has to hold inside a whole line, where 123456 then
  // stands directly against its label.
  stats.dupedFiles = 1234567;
  stats.addedFiles = 1;
  stats.newFiles = 2;
  stats.newAreas = 4;
  stats.deletedFiles = 5;
  stats.dlUpdated = 6;
  SummaryLines log = FormatSummary(stats, false);
  EXPECT_EQ(log.line[0], "Total areas  :     3 Total files: 70000 Duped files:123456");
  EXPECT_EQ(log.line[1], "Added files  :     1 New files  :     2 New areas  :     4");
  EXPECT_EQ(log.line[2], "Deleted files:     5 DL updated :     6");
  SummaryLines console = FormatSummary(stats, true);
  EXPECT_EQ(console.line[0], "Total areas  :     3   Total files: 70000   Duped files:123456");
  EXPECT_EQ(console.line[1], "Added files  :     1   New files  :     2   New areas  :     4");
  EXPECT_EQ(console.line[2], "Deleted files:     5   DL updated :     6");
}

}  // namespace
}  // namespace tyd::driver
