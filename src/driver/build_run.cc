#include "driver/build_run.h"

#include <iterator>
#include <string>
#include <string_view>

#include "driver/build_walk.h"
#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "html/html_writer.h"
#include "html/page_text.h"
#include "lists/area_writer.h"
#include "lists/summary_blocks.h"
#include "lists/web_build.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::driver {

namespace {

using filesbbs::kColorLightRed;
using filesbbs::kColorWhite;

constexpr std::string_view kStatsWork = "TYD.STS";
// The text lists are built under these names in the work directory and put
// in place of OUTFILE and OUTNEW at the end of the run, so a run that stops
// early (killed, a full disk) leaves the lists of the last complete run.
constexpr std::string_view kListWork = "TYD.OUT";
constexpr std::string_view kNewListWork = "TYD.NEW";
constexpr std::string_view kNewFilesShownName = "New files from last week";

// The trailer of both lists: line A, the credit line with the version and
// the platform tag, line B, line A again.
constexpr std::string_view kTrailerRule =
    "-------------------------------------------------------------------------------";
constexpr std::string_view kTrailerCredit = "  Lists built by TYD - filelist builder v.";
constexpr std::string_view kTrailerNote = "  Text and HTML file lists for the file areas of a BBS";

std::string Blank70() { return std::string(70, ' ') + "\r"; }

// The stop for an output that cannot be created: "Error: " (or the text
// given in its place) with the code, then "Can't create <what> file." and
// the host path of the file that failed.
[[noreturn]] void CantCreate(std::string_view lead, int code, std::string_view what,
                             const std::string& name) {
  platform::SetColor(kColorLightRed);
  platform::ConsoleWrite(Blank70());
  platform::ConsoleWrite(std::string(lead) + std::to_string(code) + " ");
  platform::SetColor(kColorWhite);
  filesbbs::FatalStop("Can't create " + std::string(what) + " file." + filesbbs::FileNamed(name));
}

// Copies a title or footer file into both lists; the first "~D" of a line
// becomes today's date. A file that cannot be opened is passed over.
void CopyTextIntoLists(lists::BuildOutputs& outputs, const std::string& name,
                       const std::string& today) {
  platform::File in;
  if (platform::OpenRead(name, in) != 0) return;
  std::string line;
  while (filesbbs::ReadTextFileLine(in, line)) {
    std::string out = lists::ReplaceFirstDate(line, today);
    filesbbs::WriteTextLine(outputs.list, out);
    filesbbs::WriteTextLine(outputs.newList, out);
  }
  platform::Close(in);
}

void WriteTrailer(const config::Config& config, platform::File& out) {
  filesbbs::WriteTextLine(out, kTrailerRule);
  filesbbs::WriteTextLine(
      out, std::string(kTrailerCredit) + std::string(filesbbs::kVersion) + config.platformTag);
  filesbbs::WriteTextLine(out, kTrailerNote);
  filesbbs::WriteTextLine(out, kTrailerRule);
}

// The null device stays the null device: nothing to build or put in place.
std::string WorkNameOf(const std::string& workDir, const std::string& target,
                       std::string_view work) {
  return platform::IsNullDevice(target) ? target : workDir + std::string(work);
}

// Puts a finished list in place of its output. When that fails the list is
// kept in TempDir under its work name and an error line says so.
void PublishList(platform::File& list, const std::string& work, const std::string& target) {
  int rc = platform::Flush(list, true);
  if (rc != 0) platform::RuntimeError(rc);
  filesbbs::CloseOrDie(list);
  if (work == target) return;
  rc = platform::ReplaceFile(work, target);
  if (rc == 0) return;
  filesbbs::ErrorLine("Can't replace " + target + " ! Error: " + std::to_string(rc) +
                      filesbbs::FileNamed(target) + std::string(filesbbs::kConsoleLineEnd));
  platform::KeepWorkFile(work);
}

// The state of one build run: the settings, the open outputs and what the
// run gathers for them.
struct BuildRun {
  const config::Config* config = nullptr;
  Run* record = nullptr;  // the driver's: the area list, the log, the work directory
  config::RunStats* stats = nullptr;
  lists::BuildOutputs outputs;
  std::string listWork;
  std::string newWork;
  std::string statsWork;
  std::string today;
  platform::File index;
  std::string indexWork;
  lists::WebBuild web;
  lists::NewFilesPage newPage;
};

// An output that cannot be created: the stop's lead text, the code, what
// the output is called in the message and the name that failed.
struct OpenFailure {
  std::string_view lead = "Error: ";
  int code = 0;
  std::string_view what;
  std::string name;
};

// One output of the build run. The areas' parts of every output are made
// while the areas are built (lists::BuildArea, one record per output in
// lists::AreaResult); the row opens the output at the start of the run,
// writes each built area's part in area order and finishes the output at
// the end. Adding an output means a row here and its module. Null steps
// are skipped.
struct OutputRow {
  const char* name;
  // Opens the output; false (with what failed) when it cannot be created,
  // which stops the run once the outputs opened before are closed.
  bool (*open)(BuildRun& run, OpenFailure& failure);
  void (*close)(BuildRun& run);  // closes what open opened, for such a stop
  void (*area)(BuildRun& run, const BuiltArea& built);
  void (*finish)(BuildRun& run);  // the rows finish in reverse order
};

// The text list (OUTFILE) and the new files list (OUTNEW): built as work
// files and put in place at the end, after the outputs that go into them
// (statistics, BDL) and the footer.
bool OpenLists(BuildRun& run, OpenFailure& failure) {
  const config::Config& config = *run.config;
  lists::BuildOutputs& outputs = run.outputs;
  run.listWork = WorkNameOf(run.record->workDir, config.outFile, kListWork);
  run.newWork = WorkNameOf(run.record->workDir, config.outNew, kNewListWork);
  // The message names the list, or its work file when only that failed.
  int rc = platform::CheckCreatable(config.outFile);
  const std::string* failed = rc == 0 ? &run.listWork : &config.outFile;
  if (rc == 0) rc = platform::Create(run.listWork, outputs.list);
  if (rc != 0) {
    failure = {"Error: ", rc, "filelist", *failed};
    return false;
  }
  rc = platform::CheckCreatable(config.outNew);
  failed = rc == 0 ? &run.newWork : &config.outNew;
  if (rc == 0) rc = platform::Create(run.newWork, outputs.newList);
  if (rc != 0) {
    platform::Close(outputs.list);
    failure = {"Error: ", rc, "new filelist", *failed};
    return false;
  }
  run.today = filesbbs::FormatDate(0, 0, 0, "");
  CopyTextIntoLists(outputs, config.titleFile, run.today);
  return true;
}

void CloseLists(BuildRun& run) {
  platform::Close(run.outputs.list);
  platform::Close(run.outputs.newList);
}

void ListsArea(BuildRun& run, const BuiltArea& built) {
  lists::EmitAreaLists(*run.config, run.outputs, built.result, built.areaIndex,
                       built.area.areaLevel, built.area.name);
  run.stats->addedFiles += built.result.addedFiles;
}

void FinishLists(BuildRun& run) {
  const config::Config& config = *run.config;
  CopyTextIntoLists(run.outputs, config.footerFile, run.today);
  WriteTrailer(config, run.outputs.list);
  WriteTrailer(config, run.outputs.newList);
  PublishList(run.outputs.list, run.listWork, config.outFile);
  PublishList(run.outputs.newList, run.newWork, config.outNew);
}

// The statistics (MAKESTATISTIC): a line per area in a work file, read back
// for the statistics block of the text list.
bool OpenStats(BuildRun& run, OpenFailure& failure) {
  run.statsWork = run.record->workDir + std::string(kStatsWork);
  const int rc = platform::Create(run.statsWork, run.outputs.stats);
  if (rc != 0) failure = {"Error: ", rc, "temporary files", run.statsWork};
  return rc == 0;
}

void CloseStats(BuildRun& run) { platform::Close(run.outputs.stats); }

void StatsArea(BuildRun& run, const BuiltArea& built) {
  lists::EmitAreaStatistics(run.outputs, built.result, built.areaIndex, built.area.name,
                            built.area.path);
}

void FinishStats(BuildRun& run) {
  if (run.config->makeStatistic) {
    filesbbs::CloseOrDie(run.outputs.stats);
    if (platform::OpenRead(run.statsWork, run.outputs.stats) == 0) {
      lists::WriteStatistics(*run.config, run.outputs, *run.stats);
    }
  }
  platform::Close(run.outputs.stats);
  platform::Delete(run.statsWork);
}

// The most downloaded files (MAKEBDL): the run's table, offered each area's
// files in area order, and the BDL block of the text list.
void BdlArea(BuildRun& run, const BuiltArea& built) {
  lists::EmitAreaTopDownloads(run.outputs, built.result);
}

void FinishBdl(BuildRun& run) {
  if (run.config->makeBdl && run.outputs.topDownloads[0].downloads != 0) {
    lists::WriteBdlList(*run.config, run.outputs);
  }
}

// The JSON list (JSONFILE) and the feed (ATOMFEED), written on a thread of
// their own from the areas' recorded steps.
bool OpenWeb(BuildRun& run, OpenFailure& failure) {
  std::string failed;
  const int rc = lists::OpenWebBuild(*run.config, run.record->workDir, run.web, &failed);
  if (rc != 0) failure = {"Error: ", rc, "JSON list", failed};
  return rc == 0;
}

void WebArea(BuildRun& run, const BuiltArea& built) {
  if (!lists::WebBuildWanted(run.web)) return;
  const config::AreaDef& area = built.area;
  lists::WebAreaBegin(*run.config, run.web, built.areaIndex, area.name, area.areaLevel,
                      area.codePage);
  lists::WebAreaSteps(run.web, built.result.web);
  const lists::AreaTotals& totals = built.result.totals;
  lists::WebAreaEnd(run.web, built.result.produced,
                    {totals.fileCount, lists::BytesOfTally(totals.totalSize), totals.newCount,
                     lists::BytesOfTally(totals.newSize)});
}

void FinishWeb(BuildRun& run) { lists::FinishWebBuild(*run.config, run.web); }

// The HTML pages (MAKEHTML): the areas put their own pages in place; the
// run writes the index (index0) and the page of new files.
bool OpenHtml(BuildRun& run, OpenFailure& failure) {
  const config::Config& config = *run.config;
  if (!config.makeHtml) return true;
  run.indexWork = run.record->workDir + "index0." + config.htmlExtension;
  const int rc = platform::Create(run.indexWork, run.index);
  if (rc != 0) {
    failure = {"Can't create temporary file! Error: ", rc, "filelist", run.indexWork};
    return false;
  }
  html::WriteIndexHead(run.index, config);
  return true;
}

void CloseHtml(BuildRun& run) { platform::Close(run.index); }

void HtmlArea(BuildRun& run, const BuiltArea& built) {
  const config::Config& config = *run.config;
  // Only an area that was built gets an index entry, named as its page
  // heading names it: its NAME, or its directory when it has none.
  if (!config.makeHtml || !built.result.produced) return;
  const config::AreaDef& area = built.area;
  html::WriteIndexEntry(run.index, config,
                        area.name.empty() ? html::PageName(config, area.codePage, area.path)
                                          : html::PageText(config, area.codePage, area.name),
                        area.htmlIndex, built.pageNumber);
}

// Puts the finished HTML index and the page of new files into HTMLPATH.
void FinishHtml(BuildRun& run) {
  const config::Config& config = *run.config;
  if (!config.makeHtml) return;
  if (config.makeNewHtml) {
    std::string newWork = run.record->workDir + std::string(lists::kWorkNewPage);
    platform::File newPage;
    if (platform::OpenAppend(newWork, newPage) == 0) {
      html::WritePageEnd(newPage, config);
      filesbbs::CloseOrDie(newPage);
      lists::MoveHtmlWorkFile(newWork, config.htmlPath + "new." + config.htmlExtension);
      html::WriteIndexEntry(run.index, config, std::string(kNewFilesShownName), config.htmlIndex,
                            0);
    }
  }
  html::WriteIndexFoot(run.index, config);
  filesbbs::CloseOrDie(run.index);
  std::string indexName = "index0." + config.htmlExtension;
  if (lists::MoveHtmlWorkFile(run.indexWork, config.htmlPath + indexName) != 0) {
    // HTMLPATH cannot be written: the index is kept in TempDir under its
    // work name, so the run's work is not lost.
    platform::KeepWorkFile(indexName);
  }
}

// In this order the outputs are opened and receive each area; they finish
// in the reverse order (the pages and the web outputs before the blocks
// that go into the text lists, the lists last).
constexpr OutputRow kOutputs[] = {
    {"text list and new files list", OpenLists, CloseLists, ListsArea, FinishLists},
    {"statistics", OpenStats, CloseStats, StatsArea, FinishStats},
    {"most downloaded files", nullptr, nullptr, BdlArea, FinishBdl},
    {"JSON list and feed", OpenWeb, nullptr, WebArea, FinishWeb},
    {"HTML pages", OpenHtml, CloseHtml, HtmlArea, FinishHtml},
};

void EmitBuiltArea(void* context, const BuiltArea& built) {
  BuildRun& run = *static_cast<BuildRun*>(context);
  for (const OutputRow& row : kOutputs) {
    if (row.area != nullptr) row.area(run, built);
  }
}

}  // namespace

void RunBuild(const config::Config& config, Run& driverRun, config::RunStats& stats,
              const BuildLevels& levels) {
  BuildRun run;
  run.config = &config;
  run.stats = &stats;
  run.record = &driverRun;
  run.newPage.workDir = driverRun.workDir;
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    OpenFailure failure;
    if (kOutputs[i].open == nullptr || kOutputs[i].open(run, failure)) continue;
    for (std::size_t k = i; k-- > 0;) {
      if (kOutputs[k].close != nullptr) kOutputs[k].close(run);
    }
    CantCreate(failure.lead, failure.code, failure.what, failure.name);
  }

  AreaOutputs outputs;
  outputs.webJson = run.web.json;
  outputs.webFeed = run.web.feed;
  outputs.newPage = &run.newPage;
  outputs.emit = EmitBuiltArea;
  outputs.context = &run;
  WalkBuildAreas(config, driverRun, levels, outputs);
  lists::CloseNewFilesPage(run.newPage);
  filesbbs::BlankProgressLine();

  for (std::size_t i = std::size(kOutputs); i-- > 0;) {
    if (kOutputs[i].finish != nullptr) kOutputs[i].finish(run);
  }
}

}  // namespace tyd::driver
