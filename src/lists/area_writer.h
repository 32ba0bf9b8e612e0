// The area list writer of the build run. An area is built (BuildArea) part
// by part: the area's own directory, then each of its sub-areas. Each part
// first lets the new file scan take new files into its FILES.BBS, then
// renders every entry with the area's file line template into the area's
// sections of the text list and the new files list and feeds the area's
// HTML page. Areas may be built on several threads at once; the finished
// areas are then written into the run's outputs (EmitArea) one after the
// other in area order: the area header and the collected sections into the
// text list and the new files list, the area's line into the statistics
// work file.
#ifndef TYD_LISTS_AREA_WRITER_H_
#define TYD_LISTS_AREA_WRITER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "filesbbs/codepage.h"
#include "filesbbs/text.h"
#include "intake/intake_run.h"
#include "lists/build_outputs.h"
#include "lists/web_build.h"
#include "platform/file.h"

namespace tyd::lists {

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
};

// The inputs of one part.
struct AreaPart {
  std::string dirPath;   // the part's directory (a separator is added when missing)
  std::string areaPath;  // the area's own path, the same for all parts
  std::string partName;  // area name or sub-area name; empty: dirPath is shown
  std::string areaName;  // the area's NAME
  std::string listName;  // the part's FILES.BBS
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
};

// The run's page of new files (kWorkNewPage), opened from the first part
// with new files on and kept open to the end of the walk. Only the thread
// that writes the run's outputs touches it.
struct NewFilesPage {
  std::string workDir;  // the run's work directory, where the page is made
  platform::File file;
};

// One area as the build run hands it to the thread that builds it: the
// area's own fields (in `area`) and its parts, its own directory first,
// then its sub-areas (each with its directory, name and list).
struct AreaJob {
  AreaPart area;
  struct Part {
    std::string dirPath;
    std::string partName;
    std::string listName;
  };
  std::vector<Part> parts;
  // The number of the area's page (index<n>.htm): the area's number, or
  // with STABLEPAGES its block among the blocks with a PATH. 0 when it is
  // not known yet (the area's number depends on the output of the areas
  // before it): resolvePageNumber then waits for it.
  int pageNumber = 0;
  int (*resolvePageNumber)(void* context) = nullptr;
  // Called between the steps of the area: returns when the area may go on
  // (a worker whose run is being stopped waits there for the end).
  void (*checkpoint)(void* context) = nullptr;
  // Takes (true) and gives back (false) the turn of the new file scans:
  // scans share the run's work files, so one scans at a time. A worker of
  // a run that is being stopped waits in it for the end. Null: no other
  // area is built at the same time.
  void (*scanTurn)(void* context, bool take) = nullptr;
  void* context = nullptr;
  // Work files of sections that outgrow memory carry the slot in their
  // names, so areas built at once use files of their own.
  int slot = 0;
  bool webJson = false;  // the run writes a JSON list
  bool webFeed = false;  // the run writes a feed
  // The run's page of new files: only written to in console order (see
  // platform::RunInConsoleOrder), on the thread that writes the outputs.
  NewFilesPage* newPage = nullptr;
  // The run's work directory and what the new file scan works with.
  const intake::IntakeRun* intake = nullptr;
};

// What building an area leaves for the outputs of the run.
struct AreaResult {
  AreaTotals totals;
  // The last part finished the area: the sections go into the lists as
  // listWritten and newWritten say (both false with SKIPEMPTY and nothing
  // to list), with the area's line in the statistics.
  bool finished = false;
  bool listWritten = false;
  bool newWritten = false;
  // The area counts as built: it gets an index entry and a number.
  bool produced = false;
  // The area's most downloaded files, in the order the run offers them.
  TopDownloadTable topDownloads{};
  WebAreaRecord web;
  std::uint64_t addedFiles = 0;  // entries taken in by the new file scan
  int pageNumber = 0;            // once resolved
};

// Work file names inside the run's work directory (the sections only when
// they outgrow memory; with a slot number after the stem for slots above 0).
constexpr std::string_view kWorkList = "FILES.BBS";
constexpr std::string_view kWorkNew = "FILES.NEW";
constexpr std::string_view kWorkNewPage = "NEW.HTM";

// Builds one area: the new file scan of each part, the lists read and
// rendered into the area's sections, its HTML page put in place, its rows
// of the page of new files and its JSON and feed steps. Console lines
// ("Processing area: ...") and log lines are written as usual (the caller
// may capture them).
void BuildArea(const config::Config& config, AreaJob& job, AreaResult& result);

// The area's part of the run's outputs, written in area order by the build
// run (areaIndex is the area's number in the run):
// - the area header and its sections into the text list and the new files
//   list (the sections are emptied either way);
void EmitAreaLists(const config::Config& config, BuildOutputs& outputs, AreaResult& result,
                   int areaIndex, int areaLevel, const std::string& areaName);
// - its line in the statistics work file, when it went into the lists;
void EmitAreaStatistics(BuildOutputs& outputs, const AreaResult& result, int areaIndex,
                        const std::string& areaName, const std::string& areaPath);
// - its most downloaded files into the run's table.
void EmitAreaTopDownloads(BuildOutputs& outputs, const AreaResult& result);

// Closes the run's page of new files; the build run calls it after the
// last area, before it finishes the page.
void CloseNewFilesPage(NewFilesPage& page);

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
