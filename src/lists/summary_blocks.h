// The two summary blocks that can end the text file list: the BDL list of
// the most downloaded files of the run and the statistics table of all
// areas. Both come from a template file of the sysop's: ordinary lines are
// copied; the lines between a "%FILESTART" line and a "%FILEEND" line (or
// the end of the file) form the record block, written once per record with
// its tilde fields filled (tilde_fields.h, left-aligned). The marker lines
// are compared after upper-casing and removing blanks at both ends and are
// not written. The block keeps every line it is given; a second block in
// the same template adds its lines to those of the first.
#ifndef TYD_LISTS_SUMMARY_BLOCKS_H_
#define TYD_LISTS_SUMMARY_BLOCKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "filesbbs/text.h"
#include "lists/build_outputs.h"
#include "lists/tilde_fields.h"

namespace tyd::lists {

// One line of the statistics work file, read back by its columns, or by
// its words in the wide form (area_writer.h FormatStatsLine); numbers that
// are not numbers give 0.
struct StatsRow {
  long long areaNumber = 0;
  std::uint64_t files = 0;
  std::uint64_t newFiles = 0;
  filesbbs::SizeTally size;
  std::string name;
  std::string path;
};
StatsRow ParseStatsLine(std::string_view line);

// Field values of the statistics block: ~N area number (empty when 0 or
// less), ~A name, ~P path, ~T files, ~M new files, ~S grouped byte count.
TildeValues StatsRowValues(const StatsRow& row);
// The separator row: every value empty.
TildeValues StatsSeparatorValues();
// The total row: ~A "### TOTAL ###", ~T, ~M and ~S the totals, ~N and ~P empty.
TildeValues StatsTotalValues(std::uint64_t files, std::uint64_t newFiles,
                             const filesbbs::SizeTally& size);

// Field values of the BDL block: ~N rank, ~F file name, ~A part name,
// ~C downloads.
TildeValues BdlValues(int rank, const TopDownload& entry);

// Today's date in the long form ("05 Jun 1998") in place of the first "~D"
// of a line.
std::string ReplaceFirstDate(std::string_view line, std::string_view today);

// True for a line that reads "%FILESTART" / "%FILEEND".
bool IsBlockStart(std::string_view line);
bool IsBlockEnd(std::string_view line);

// Writes the BDL list into outputs.list from BDLTEMPLATE and
// outputs.topDownloads (at most BDLQUANTITY entries, stopping at the first
// empty slot). A template that cannot be opened gives the error line
// "Can''t open BDL template! Error:" and the code.
void WriteBdlList(const config::Config& config, BuildOutputs& outputs);

// Writes the statistics list into outputs.list from STATTEMPLATE and the
// statistics work file (outputs.stats, open for reading at its start);
// sets stats.totalAreas, totalFiles and newFiles. A template that cannot be
// opened gives "Can''t open statistic template! Error:" and the code.
void WriteStatistics(const config::Config& config, BuildOutputs& outputs, config::RunStats& stats);

}  // namespace tyd::lists

#endif  // TYD_LISTS_SUMMARY_BLOCKS_H_
