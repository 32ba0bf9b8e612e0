/*
 * Builds the BDL list and the statistics table by the same route: template lines go straight to
 * outputs.list until a block start appears, then CollectBlock gathers the block and WriteBlock
 * writes it once per record through FillTildeFields. The BDL records come from
 * outputs.topDownloads. The statistics records are read from outputs.stats, turned into a StatsRow
 * by ParseStatsLine and summed on the way, so that the total row can follow the last area. Each
 * kind of row has its own function that maps its data to field letters.
 */
#include "lists/summary_blocks.h"

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "lists/area_writer.h"

namespace tyd::lists {

namespace {

// Upper bound for the configured quantity, so that WriteBdlList does not index past the download
// slots.
constexpr int kMaxBdlEntries = kTopDownloadSlots;

// Cuts a column out of a line that may be too short: substr throws when its start lies past the
// end, so such a column comes back empty, and a column that is only partly there comes back
// shortened.
std::string_view Columns(std::string_view line, std::size_t from, std::size_t count) {
  if (from >= line.size()) return {};
  return line.substr(from, count);
}

// A decimal number of a column; 0 when the column is not a number.
// At most 18 digits; a negative number only where negative is asked for.
std::uint64_t ColumnNumber(std::string_view text, bool* negative = nullptr) {
  const std::optional<std::int64_t> n = filesbbs::ParseDecimal(filesbbs::TrimSpacesView(text));
  // The cap is tested on both sides before the sign is removed, which also keeps the negation
  // below from overflowing.
  if (!n || *n >= filesbbs::kDecimalCap || *n <= -filesbbs::kDecimalCap) return 0;
  const bool minus = *n < 0;
  // With a flag, "-5" gives 5 and sets the flag; without one it gives 0. The flag is left
  // untouched when the column is no number, so callers start it at false.
  if (negative)
    *negative = minus;
  else if (minus)
    return 0;
  return static_cast<std::uint64_t>(minus ? -*n : *n);
}

std::string MarkerForm(std::string_view line) {
  return filesbbs::UpperAscii(filesbbs::TrimSpaces(line));
}

void ErrorWithCode(std::string_view text, int code, const std::string& name) {
  std::string line(text);
  line += std::to_string(code);
  line += filesbbs::FileNamed(name);
  line += filesbbs::kConsoleLineEnd;
  filesbbs::ErrorLine(line);
}

void WriteBlock(platform::File& out, const std::vector<std::string>& block,
                const TildeValues& values) {
  // FillTildeFields returns a new string, so the block keeps its fields and can be filled again
  // for the next record.
  for (const std::string& line : block) filesbbs::WriteTextLine(out, FillTildeFields(line, values));
}

// Collects the block lines after a "%FILESTART" line.
void CollectBlock(platform::File& tmpl, std::vector<std::string>& block) {
  std::string line;
  while (filesbbs::ReadTextFileLine(tmpl, line)) {
    if (IsBlockEnd(line)) return;
    block.push_back(line);
  }
}

}  // namespace

bool IsBlockStart(std::string_view line) { return MarkerForm(line) == "%FILESTART"; }
bool IsBlockEnd(std::string_view line) { return MarkerForm(line) == "%FILEEND"; }

namespace {

// The next run of characters up to a blank, from pos; pos moves past it and
// the blank after it.
std::string_view NextWord(std::string_view line, std::size_t& pos) {
  // Two blanks in a row give an empty word. At the end of the line pos stays at line.size(), where
  // substr is still valid, so asking for more words gives empty ones.
  std::size_t end = line.find(' ', pos);
  if (end == std::string_view::npos) end = line.size();
  std::string_view word = line.substr(pos, end - pos);
  pos = end < line.size() ? end + 1 : end;
  return word;
}

// Reads the form whose numbers are words of any length. The line must not be empty, because
// reading starts at position 1, just after the mark.
StatsRow ParseWideStatsLine(std::string_view line) {
  StatsRow row;
  std::size_t pos = 1;
  bool negative = false;
  std::uint64_t number = ColumnNumber(NextWord(line, pos), &negative);
  row.areaNumber = negative ? -static_cast<long long>(number) : static_cast<long long>(number);
  row.files = ColumnNumber(NextWord(line, pos));
  row.newFiles = ColumnNumber(NextWord(line, pos));
  std::string_view bytes = NextWord(line, pos);
  // The byte count is one run of digits, split before its last three: "1234567" gives 1234
  // thousands and 567 units. A word shorter than three characters leaves the size at zero.
  if (bytes.size() >= 3) {
    row.size.thousands = static_cast<std::int64_t>(ColumnNumber(bytes.substr(0, bytes.size() - 3)));
    row.size.units = static_cast<std::int32_t>(ColumnNumber(bytes.substr(bytes.size() - 3)));
  }
  // Four words have been taken, so pos is now at the name, which is a fixed 50 columns wide
  // because it may hold blanks itself. The path is whatever follows.
  row.name = filesbbs::TrimSpaces(Columns(line, pos, 50));
  row.path = filesbbs::TrimSpaces(Columns(line, pos + 50, std::string_view::npos));
  return row;
}

}  // namespace

// The first character decides the form. Without the wide mark, the fields sit at fixed columns
// that must match what FormatStatsLine writes.
StatsRow ParseStatsLine(std::string_view line) {
  if (!line.empty() && line[0] == kWideStatsMark) return ParseWideStatsLine(line);
  StatsRow row;
  bool negative = false;
  std::uint64_t number = ColumnNumber(Columns(line, 0, 4), &negative);
  // ColumnNumber returns the magnitude only, so the sign is put back here.
  row.areaNumber = negative ? -static_cast<long long>(number) : static_cast<long long>(number);
  row.files = ColumnNumber(Columns(line, 4, 6));
  row.newFiles = ColumnNumber(Columns(line, 10, 6));
  // The byte count fills columns 16 to 26 without a gap: "       1300" is read as 1 thousand and
  // 300 units.
  row.size.thousands = static_cast<std::int64_t>(ColumnNumber(Columns(line, 16, 8)));
  row.size.units = static_cast<std::int32_t>(ColumnNumber(Columns(line, 24, 3)));
  row.name = filesbbs::TrimSpaces(Columns(line, 27, 50));
  row.path = filesbbs::TrimSpaces(Columns(line, 77, std::string_view::npos));
  return row;
}

TildeValues StatsRowValues(const StatsRow& row) {
  TildeValues values;
  SetField(values, 'N', row.areaNumber > 0 ? std::to_string(row.areaNumber) : "");
  SetField(values, 'A', row.name);
  SetField(values, 'P', row.path);
  SetField(values, 'T', std::to_string(row.files));
  SetField(values, 'M', std::to_string(row.newFiles));
  SetField(values, 'S', FormatGroupedBytes(row.size));
  return values;
}

// No letter is known in these values, so the fields turn into spaces while the fixed text of the
// block lines is still written.
TildeValues StatsSeparatorValues() { return TildeValues{}; }

TildeValues StatsTotalValues(std::uint64_t files, std::uint64_t newFiles,
                             const filesbbs::SizeTally& size) {
  TildeValues values;
  SetField(values, 'A', "### TOTAL ###");
  SetField(values, 'T', std::to_string(files));
  SetField(values, 'M', std::to_string(newFiles));
  SetField(values, 'S', FormatGroupedBytes(size));
  return values;
}

TildeValues BdlValues(int rank, const TopDownload& entry) {
  TildeValues values;
  SetField(values, 'N', std::to_string(rank));
  SetField(values, 'F', entry.fileName);
  SetField(values, 'A', entry.partName);
  SetField(values, 'C', std::to_string(entry.downloads));
  return values;
}

// Only an upper-case "~D" counts, and the search is not repeated. In "Made ~D, again ~D" it is
// found at 5, the text resumes at 7, and the second "~D" stays.
std::string ReplaceFirstDate(std::string_view line, std::string_view today) {
  std::size_t at = line.find("~D");
  if (at == std::string_view::npos) return std::string(line);
  std::string out(line.substr(0, at));
  out += today;
  out += line.substr(at + 2);
  return out;
}

void WriteBdlList(const config::Config& config, BuildOutputs& outputs) {
  platform::File tmpl;
  int rc = platform::OpenRead(config.bdlTemplate, tmpl);
  if (rc != 0) {
    ErrorWithCode("Can''t open BDL template! Error:", rc, config.bdlTemplate);
    return;
  }
  const std::string today = filesbbs::FormatDate(0, 0, 0, "");
  // A quantity of zero or less makes the record loop below run no times, so the block is left out
  // while the ordinary lines are still copied.
  int quantity = config.bdlQuantity < kMaxBdlEntries ? config.bdlQuantity : kMaxBdlEntries;
  std::vector<std::string> block;
  std::string line;
  while (filesbbs::ReadTextFileLine(tmpl, line)) {
    if (!IsBlockStart(line)) {
      filesbbs::WriteTextLine(outputs.list, ReplaceFirstDate(line, today));
      continue;
    }
    CollectBlock(tmpl, block);
    for (int i = 0; i < quantity; ++i) {
      const TopDownload& entry = outputs.topDownloads[i];
      // A count of 0 marks an unused slot. The rank is the slot number plus one, so the slots must
      // already be in ranking order.
      if (entry.downloads == 0) break;
      WriteBlock(outputs.list, block, BdlValues(i + 1, entry));
    }
  }
  filesbbs::WriteTextLine(outputs.list, "");
  platform::Close(tmpl);
}

void WriteStatistics(const config::Config& config, BuildOutputs& outputs, config::RunStats& stats) {
  platform::File tmpl;
  int rc = platform::OpenRead(config.statTemplate, tmpl);
  if (rc != 0) {
    ErrorWithCode("Can''t open statistic template! Error:", rc, config.statTemplate);
    return;
  }
  std::uint64_t areas = 0;
  std::uint64_t files = 0;
  std::uint64_t newFiles = 0;
  filesbbs::SizeTally bytes;
  std::vector<std::string> block;
  std::string line;
  std::string statsLine;
  while (filesbbs::ReadTextFileLine(tmpl, line)) {
    if (!IsBlockStart(line)) {
      filesbbs::WriteTextLine(outputs.list, line);
      continue;
    }
    CollectBlock(tmpl, block);
    // The statistics lines may be longer than a template line (a long area
    // path), so they are read with the list line reader.
    while (filesbbs::ReadTextLine(outputs.stats, statsLine)) {
      // Reading the rows uses up the work file, so the sums are taken in the same pass as the
      // output.
      StatsRow row = ParseStatsLine(statsLine);
      ++areas;
      files += row.files;
      newFiles += row.newFiles;
      filesbbs::AddTally(bytes, row.size);
      WriteBlock(outputs.list, block, StatsRowValues(row));
    }
    // The separator and the total go through the same block as the areas, which keeps their
    // columns in line with the rows above.
    WriteBlock(outputs.list, block, StatsSeparatorValues());
    WriteBlock(outputs.list, block, StatsTotalValues(files, newFiles, bytes));
  }
  filesbbs::WriteTextLine(outputs.list, "");
  platform::Close(tmpl);
  // Stored only after the whole template has been handled; the early return for a template that
  // cannot be opened leaves stats as it was.
  stats.totalAreas = areas;
  stats.totalFiles = files;
  stats.newFiles = newFiles;
}

}  // namespace tyd::lists
