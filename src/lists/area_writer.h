// The area list writer of the build run. For every area the build run calls
// WriteAreaPart once for the area's own directory and once for each of its
// sub-areas (the parts of the area). Each part first lets the new file scan
// take new files into its FILES.BBS, then renders every entry with the
// area's file line template into the work files "FILES.BBS" and "FILES.NEW"
// of the run's work directory and feeds the area's HTML page. The last part
// writes the area header and the collected sections into the text list and
// the new files list and appends the area's line to the statistics work file.
#ifndef TYD_LISTS_AREA_WRITER_H_
#define TYD_LISTS_AREA_WRITER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "filesbbs/codepage.h"
#include "filesbbs/text.h"
#include "intake/intake_run.h"
#include "lists/build_outputs.h"
#include "platform/file.h"

namespace tyd::lists {

struct WebBuild;

// One area's section of a list (the rendered entries of all its parts),
// collected until the area header, which needs the area's totals, has been
// written. It is held in memory; a section that outgrows kSectionMemory
// bytes goes on in a work file of the run's work directory.
struct ListSection {
  std::string text;      // the part not yet in the work file
  std::string workName;  // the work file, once the section has one
  platform::File work;
};
constexpr std::size_t kSectionMemory = 1 << 20;

// Totals of one area over all its parts. Counts are wider than the 16 bits
// of old lists, so an area of more than 65535 files is counted in full.
struct AreaTotals {
  std::uint64_t fileCount = 0;    // every file line, offline files included
  std::uint64_t newCount = 0;     // entries that are new
  filesbbs::SizeTally totalSize;  // bytes of the present files
  filesbbs::SizeTally newSize;    // bytes of the new files
  ListSection listSection;        // the area's section of the text list
  ListSection newSection;         // and of the new files list
  ListSection pageSection;        // the area's HTML page
  bool pageStarted = false;       // the first part began the page
  // The run's page of new files (kWorkNewPage), open from the first part
  // with new files on; it outlives the area (see CloseNewFilesPage).
  platform::File newPage;
};

// The inputs of one part, as the build run hands them over.
struct AreaPart {
  std::string dirPath;   // the part's directory (a separator is added when missing)
  std::string areaPath;  // the area's own path, the same for all parts
  std::string partName;  // area name or sub-area name; empty: dirPath is shown
  std::string areaName;  // the area's NAME
  std::string listName;  // the part's FILES.BBS
  int areaIndex = 1;
  // The number of the area's page (index<n>.htm): areaIndex, or with
  // STABLEPAGES the area's block among the blocks with a PATH.
  int pageNumber = 1;
  int areaLevel = 0;
  bool addNewFiles = false;
  bool sortFiles = false;
  bool isFirstPart = true;
  bool isLastPart = true;
  bool longDescOneLine = false;
  bool makeHtml = false;
  std::string htmlPath;      // the area's HTML directory (ends with a separator)
  std::string templateName;  // the area's file line template file
  // The code page of the area's texts (null: the board's), for the outputs
  // written in UTF-8.
  const filesbbs::CodePage* codePage = nullptr;
  // The JSON list and the feed of the run (null: neither is written).
  WebBuild* web = nullptr;
};

// Work file names inside the run's work directory (the sections only when
// they outgrow memory).
constexpr std::string_view kWorkList = "FILES.BBS";
constexpr std::string_view kWorkNew = "FILES.NEW";
constexpr std::string_view kWorkNewPage = "NEW.HTM";

// Handles one part; the new file scan takes files in with run, and the
// part's work files are made in run.workDir. Returns true only from the
// last part of an area and only when that part wrote the area's sections
// into the lists; false for every other part and after every failure (which
// prints its own error line and lets the walk go on). Adds the entries taken
// in by the new file scan to stats.addedFiles.
bool WriteAreaPart(const config::Config& config, const intake::IntakeRun& run,
                   BuildOutputs& outputs, config::RunStats& stats, const AreaPart& part,
                   AreaTotals& totals);

// Closes the run's page of new files that the parts kept open in totals;
// the build run calls it after the last area, before it finishes the page.
void CloseNewFilesPage(AreaTotals& totals);

// Offers a file to the table of most downloaded files: it takes the first
// slot whose count is smaller than downloads, the slots from there move
// down by one and the last falls out. Equal counts keep the earlier file in
// front; a count of 0 or less never enters.
void OfferTopDownload(TopDownloadTable& table, std::string_view fileName, std::string_view partName,
                      int downloads);

// The line of one area in the statistics work file: area number in columns
// 1-4, files 5-10, new files 11-16, thousands of the byte count 17-24, the
// remainder as three digits 25-27, the area name cut or filled to 50
// columns (28-77), the area path from column 78. Numbers are right-aligned.
// When a number does not fit its columns (more than 999,999 files, 100 GB
// and more) the line takes the wide form instead: kWideStatsMark, the area
// number, files, new files and the byte count separated by single blanks,
// a blank, then the name in 50 columns and the path.
constexpr char kWideStatsMark = '+';
std::string FormatStatsLine(int areaIndex, const AreaTotals& totals, std::string_view areaName,
                            std::string_view areaPath);

// The name of the first stored area level (stopping at the first free pair)
// whose number equals level; empty when none has it.
std::string LevelName(const config::Config& config, int level);

// Moves a finished HTML work file into place with ReplaceFileIfChanged: a
// page that came out as it stands stays in place and the work file is
// deleted. A failure is reported as an error line naming the target and the
// code; the run goes on. Returns the code.
int MoveHtmlWorkFile(const std::string& workFile, const std::string& target);

// The area header of one list: the AREAHEADER template with its fields
// filled (~A name, ~N area number, ~F count, ~K size as thousands.rrr,
// ~L level name, ~U level), or the built-in five lines when the template
// cannot be opened.
void WriteAreaHeader(platform::File& out, const config::Config& config, std::string_view areaName,
                     int areaIndex, int areaLevel, std::uint64_t count,
                     const filesbbs::SizeTally& size);

// The sub-area header: the SUBAREAHEADER template with ~A as partName, or
// the built-in five lines.
void WriteSubAreaHeader(platform::File& out, const config::Config& config,
                        std::string_view partName);

// The sub-area header as text, each line ended with CR LF.
std::string SubAreaHeaderText(const config::Config& config, std::string_view partName);

// The header lines as text (for the writers above and their tests).
std::string FillAreaHeaderLine(std::string_view line, const config::Config& config,
                               std::string_view areaName, int areaIndex, int areaLevel,
                               std::uint64_t count, const filesbbs::SizeTally& size);
std::string FillSubAreaHeaderLine(std::string_view line, std::string_view partName);
// The built-in headers, each line ended with CR LF.
std::string BuiltInAreaHeader(int areaIndex, std::string_view areaName);
std::string BuiltInSubAreaHeader(std::string_view partName);

}  // namespace tyd::lists

#endif  // TYD_LISTS_AREA_WRITER_H_
