/*
 * Checks the parsing of statistics lines, the field values of both blocks, and the marker and date
 * helpers. The value functions are tested through FillTildeFields, so the expected strings also
 * fix the width, cutting and padding of the fields.
 */
#include "lists/summary_blocks.h"

#include <gtest/gtest.h>

namespace tyd::lists {
namespace {

TEST(StatsLineReading, ColumnsThatAreNotNumbersGiveZero) {
  // The columns are cut at 4, 10, 16, 24 and 27, giving "x", "12ab", "3", "1y" and "999". A bad
  // thousands column gives 0 without spoiling the units beside it.
  StatsRow row = ParseStatsLine("   x  12ab     3      1y999Name");
  EXPECT_EQ(row.areaNumber, 0);
  EXPECT_EQ(row.files, 0u);
  EXPECT_EQ(row.newFiles, 3u);
  EXPECT_EQ(row.size.thousands, 0);
  EXPECT_EQ(row.size.units, 999);
  EXPECT_EQ(row.name, "Name");
  EXPECT_EQ(row.path, "");

  StatsRow shortRow = ParseStatsLine("  7");
  EXPECT_EQ(shortRow.areaNumber, 7);
  EXPECT_EQ(shortRow.name, "");
}

TEST(StatisticsBlock, RowSeparatorAndTotalFields) {
  const std::string block = "~N## ~A####### ~P#### ~T### ~M# ~S##########|";
  StatsRow row;
  row.areaNumber = 4;
  row.name = "Games";
  row.path = "/srv/games/";
  row.files = 17;
  row.newFiles = 2;
  row.size = filesbbs::TallyFromBytes(999);
  EXPECT_EQ(FillTildeFields(block, StatsRowValues(row)),
            "4    Games     /srv/g 17    2   0.999       |");
  // Area number 0 gives an empty value, which still fills the three columns of "~N#".
  row.areaNumber = 0;
  EXPECT_EQ(FillTildeFields("[~N#]", StatsRowValues(row)), "[   ]");
  EXPECT_EQ(FillTildeFields(block, StatsSeparatorValues()),
            std::string(block.size() - 1, ' ') + "|");
  // "~A#######" is nine wide, so "### TOTAL ###" is cut to "### TOTAL".
  EXPECT_EQ(FillTildeFields(block, StatsTotalValues(70000, 3, filesbbs::TallyFromBytes(1300))),
            "     ### TOTAL        70000 3   1.300       |");
  EXPECT_EQ(FillTildeFields("~A##", StatsTotalValues(0, 0, {})), "### ");
}

TEST(BdlBlock, RankNameAndCountWidths) {
  TopDownload entry{"FILE.ZIP", "Games", 123};
  EXPECT_EQ(FillTildeFields("~N# ~F########### ~C### ~A####", BdlValues(3, entry)),
            "3   FILE.ZIP      123   Games ");
}

TEST(SummaryTemplates, MarkersAndDate) {
  EXPECT_TRUE(IsBlockStart("  %filestart "));
  EXPECT_TRUE(IsBlockEnd("%FileEnd"));
  // The whole line has to be the marker; a further word makes it an ordinary line.
  EXPECT_FALSE(IsBlockStart("%FILESTART x"));
  EXPECT_EQ(ReplaceFirstDate("Made ~D, again ~D", "05 Jun 1998"), "Made 05 Jun 1998, again ~D");
  EXPECT_EQ(ReplaceFirstDate("no date ~d", "05 Jun 1998"), "no date ~d");
}

}  // namespace
}  // namespace tyd::lists
