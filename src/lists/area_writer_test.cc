/*
 * Checks the helpers of the area writer that return text or change a table in memory, so the tests
 * themselves open no list, page or work file. The statistics line is checked in both directions:
 * FormatStatsLine makes it and ParseStatsLine must get the same numbers, name and path back.
 * Several tests go on from the table, totals or levels that earlier statements left, so the order
 * of their statements matters.
 */
#include "lists/area_writer.h"

#include <gtest/gtest.h>

#include "lists/summary_blocks.h"

namespace tyd::lists {
namespace {

using Table = TopDownloadTable;

// Stops at the first slot with a count of 0, which works because the table fills from the front
// without gaps.
std::string Downloads(const Table& t) {
  std::string s;
  for (const auto& e : t) {
    if (e.downloads == 0) break;
    s += e.fileName + "=" + std::to_string(e.downloads) + " ";
  }
  return s;
}

TEST(TopDownloads, EqualCountsKeepTheEarlierFileInFront) {
  Table t{};
  OfferTopDownload(t, "A", "P", 5);
  OfferTopDownload(t, "B", "P", 9);
  OfferTopDownload(t, "C", "P", 5);
  OfferTopDownload(t, "D", "P", 0);
  OfferTopDownload(t, "E", "P", -3);
  EXPECT_EQ(Downloads(t), "B=9 A=5 C=5 ");
  EXPECT_EQ(t[0].partName, "P");
}

TEST(TopDownloads, FullTableTakesOnlyGreaterCounts) {
  Table t{};
  for (int i = 0; i < 20; ++i) OfferTopDownload(t, "F" + std::to_string(i), "P", 3);
  // With all 20 slots at 3, an equal count finds no smaller slot and is dropped. The 4 below takes
  // slot 0 instead and pushes F19 out.
  OfferTopDownload(t, "SAME", "P", 3);
  EXPECT_EQ(t[19].fileName, "F19");
  OfferTopDownload(t, "MORE", "P", 4);
  EXPECT_EQ(t[0].fileName, "MORE");
  EXPECT_EQ(t[1].fileName, "F0");
  EXPECT_EQ(t[19].fileName, "F18");
}

TEST(StatsLine, FixedColumnsAndReadBack) {
  AreaTotals totals;
  totals.fileCount = 17;
  totals.newCount = 2;
  totals.totalSize = filesbbs::TallyFromBytes(1234567);
  std::string line = FormatStatsLine(3, totals, "Games", "C:\\FILES\\GAMES\\");
  // The columns are 4, 6, 6, 8 and 3 wide. 1234567 bytes are split into 1234 thousands and the
  // remainder 567, which stand side by side and so read as one number.
  EXPECT_EQ(line, "   3    17     2    1234567Games" + std::string(45, ' ') + "C:\\FILES\\GAMES\\");

  StatsRow row = ParseStatsLine(line);
  EXPECT_EQ(row.areaNumber, 3);
  EXPECT_EQ(row.files, 17u);
  EXPECT_EQ(row.newFiles, 2u);
  EXPECT_EQ(row.size.thousands, 1234);
  EXPECT_EQ(row.size.units, 567);
  EXPECT_EQ(row.name, "Games");
  EXPECT_EQ(row.path, "C:\\FILES\\GAMES\\");

  // Below 1000 bytes the thousands column shows a 0; a long name is cut.
  totals.totalSize = filesbbs::TallyFromBytes(999);
  line = FormatStatsLine(12, totals, std::string(60, 'n'), "/srv/a/");
  EXPECT_EQ(line.substr(0, 27), "  12    17     2       0999");
  EXPECT_EQ(line.substr(27), std::string(50, 'n') + "/srv/a/");
}

TEST(StatsLine, NumbersTooWideForTheirColumnsTakeTheWideForm) {
  AreaTotals totals;
  totals.fileCount = 1000000;
  totals.newCount = 7;
  // Twelve digits do not fit the eight columns of the thousands, nor does the file count above fit
  // its six. In the wide form the remainder 5 is still written as 005, or the joined byte count
  // would be wrong.
  totals.totalSize.thousands = 123456789012;
  totals.totalSize.units = 5;
  std::string line = FormatStatsLine(2, totals, "Huge", "/srv/huge/");
  EXPECT_EQ(line, "+2 1000000 7 123456789012005 Huge" + std::string(46, ' ') + "/srv/huge/");
  StatsRow row = ParseStatsLine(line);
  EXPECT_EQ(row.areaNumber, 2);
  EXPECT_EQ(row.files, 1000000u);
  EXPECT_EQ(row.newFiles, 7u);
  EXPECT_EQ(row.size.thousands, 123456789012);
  EXPECT_EQ(row.size.units, 5);
  EXPECT_EQ(row.name, "Huge");
  EXPECT_EQ(row.path, "/srv/huge/");

  // The widest numbers that fit keep the fixed columns.
  totals.fileCount = 999999;
  totals.newCount = 999999;
  totals.totalSize.thousands = 99999999;
  line = FormatStatsLine(9999, totals, "A", "p");
  // The 24 nines are the four full columns (4 + 6 + 6 + 8), and 005 is the remainder left from the
  // totals above.
  EXPECT_EQ(line.substr(0, 28), std::string(24, '9') + "005A");
  EXPECT_EQ(ParseStatsLine(line).size.thousands, 99999999);
}

TEST(LevelName, FirstMatchUpToTheFirstFreePair) {
  config::Config config;
  for (int i = 0; i < 20; ++i) config.areaLevels[i] = {100 + i, "L" + std::to_string(i)};
  // Entries 4 and 5 now both hold level 104, so the lookup has to return the earlier name, L4.
  config.areaLevels[5].level = 104;
  EXPECT_EQ(LevelName(config, 104), "L4");
  EXPECT_EQ(LevelName(config, 119), "L19");
  EXPECT_EQ(LevelName(config, 7), "");
  // A negative level may be stored, but an area level outside 0..32767
  // matches no entry.
  config.areaLevels[0] = {-5, "Guests"};
  EXPECT_EQ(LevelName(config, -5), "");
  // A stored level of -1 keeps its name; the walk stops at the first free
  // pair (level -1 and no name).
  config.areaLevels[3] = {-1, "Stored"};
  EXPECT_EQ(LevelName(config, 104), "L4");
  config.areaLevels[3] = {-1, ""};
  // L4 is still stored in entry 4, but the free pair in entry 3 now ends the walk before it.
  EXPECT_EQ(LevelName(config, 104), "");
}

TEST(AreaHeader, TemplateFields) {
  config::Config config;
  config.areaLevels[0] = {2, "Members"};
  filesbbs::SizeTally size = filesbbs::TallyFromBytes(1234567);
  // A field is as wide as its whole mark, the "~" and the letter included: ~F#### gives six
  // columns. The count and the size are right-aligned, the other fields left-aligned.
  EXPECT_EQ(FillAreaHeaderLine("~N# ~A######## Files: ~F#### ~K######## ~L###### ~U#", config,
                               "Games", 7, 2, 17, size),
            "7   Games      Files:     17   1234.567 Members  2  ");
  // ~F has no value in a sub-area header and leaves two blanks, the width of its mark.
  EXPECT_EQ(FillSubAreaHeaderLine("-- ~A####### ~F --", "Extras"), "-- Extras       --");
}

TEST(AreaHeader, BuiltInForms) {
  EXPECT_EQ(BuiltInAreaHeader(7, "  Games "), "\r\n**************************\r\n7  Games" +
                                                  std::string(65, ' ') +
                                                  "\r\n**************************\r\n\r\n");
  EXPECT_EQ(BuiltInSubAreaHeader(" Extra "),
            "\r\n**************************\r\nAdded subarea Extra" + std::string(55, ' ') +
                "\r\n**************************\r\n\r\n");
}

}  // namespace
}  // namespace tyd::lists
