#include "driver/build_run.h"

#include <string>
#include <string_view>

#include "config/area_list.h"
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

bool LevelSelected(const BuildLevels& levels, int areaLevel) {
  if (levels[0] == -1) return true;
  // An area level outside 0..32767 matches no entry of a level list.
  if (areaLevel < 0 || areaLevel > 32767) return false;
  for (int level : levels) {
    if (level == -1) break;
    if (level == areaLevel) return true;
  }
  return false;
}

// Walks the area list: every selected area, then its sub-areas.
void WalkAreas(const config::Config& config, Run& run, lists::BuildOutputs& outputs,
               config::RunStats& stats, const BuildLevels& levels, platform::File* index,
               lists::WebBuild* web) {
  lists::AreaTotals totals;
  config::AreaDef area;
  int areaIndex = 1;
  int blockNumber = 0;  // blocks with a PATH, selected or not
  const intake::IntakeRun intake = IntakeOf(run);
  while (!config::AtEndOfFile(run.areaList)) {
    config::ReadAreaBlock(config, run.areaList, area);
    if (area.path.empty()) continue;
    ++blockNumber;
    if (!LevelSelected(levels, area.areaLevel)) continue;
    bool produced = false;
    filesbbs::ProgressLine("Processing area: " + platform::ConsoleSafe(area.name));

    lists::AreaPart part;
    part.areaPath = area.path;
    part.areaName = area.name;
    part.areaIndex = areaIndex;
    part.pageNumber = config.stablePages ? blockNumber : areaIndex;
    part.areaLevel = area.areaLevel;
    part.addNewFiles = area.addNewFiles;
    part.sortFiles = area.sortFiles;
    part.longDescOneLine = area.longDescOneLine;
    part.makeHtml = config.makeHtml;
    part.htmlPath = area.htmlPath;
    part.templateName = area.areaTemplate;
    part.codePage = area.codePage;
    part.web = web;
    if (web != nullptr) {
      lists::WebAreaBegin(config, *web, areaIndex, area.name, area.areaLevel, area.codePage);
    }

    part.dirPath = area.path;
    part.partName = area.name;
    part.listName = area.filesBbs;
    part.isFirstPart = true;
    part.isLastPart = area.subAreas[0].path.empty();
    if (lists::WriteAreaPart(config, intake, outputs, stats, part, totals)) produced = true;
    for (int i = 0; i < config::kMaxSubAreas && !area.subAreas[i].path.empty(); ++i) {
      const config::SubArea& sub = area.subAreas[i];
      filesbbs::ProgressLine("Processing subarea: " +
                             platform::ConsoleSafe(sub.name.empty() ? area.name : sub.name));
      part.dirPath = sub.path;
      part.partName = sub.name;
      part.listName = sub.filesBbs;
      part.isFirstPart = false;
      part.isLastPart = i + 1 == config::kMaxSubAreas || area.subAreas[i + 1].path.empty();
      if (lists::WriteAreaPart(config, intake, outputs, stats, part, totals)) produced = true;
    }
    if (web != nullptr) {
      lists::WebAreaEnd(*web, produced,
                        {totals.fileCount, lists::BytesOfTally(totals.totalSize), totals.newCount,
                         lists::BytesOfTally(totals.newSize)});
    }
    // Only the last part of an area reports that it wrote the area, so the
    // area gets one index entry, named as its page heading names it: its
    // NAME, or its directory when it has none.
    if (produced) {
      if (index) {
        html::WriteIndexEntry(*index, config,
                              area.name.empty() ? html::PageName(config, area.codePage, area.path)
                                                : html::PageText(config, area.codePage, area.name),
                              area.htmlIndex, part.pageNumber);
      }
      ++areaIndex;
    }
  }
  lists::CloseNewFilesPage(totals);
}

// Puts the finished HTML index and the page of new files into HTMLPATH.
void FinishHtml(const config::Config& config, const std::string& workDir, platform::File& index,
                const std::string& indexWork) {
  if (config.makeNewHtml) {
    std::string newWork = workDir + std::string(lists::kWorkNewPage);
    platform::File newPage;
    if (platform::OpenAppend(newWork, newPage) == 0) {
      html::WritePageEnd(newPage, config);
      filesbbs::CloseOrDie(newPage);
      lists::MoveHtmlWorkFile(newWork, config.htmlPath + "new." + config.htmlExtension);
      html::WriteIndexEntry(index, config, std::string(kNewFilesShownName), config.htmlIndex, 0);
    }
  }
  html::WriteIndexFoot(index, config);
  filesbbs::CloseOrDie(index);
  std::string indexName = "index0." + config.htmlExtension;
  if (lists::MoveHtmlWorkFile(indexWork, config.htmlPath + indexName) != 0) {
    // HTMLPATH cannot be written: the index is kept in TempDir under its
    // work name, so the run's work is not lost.
    platform::KeepWorkFile(indexName);
  }
}

}  // namespace

void RunBuild(const config::Config& config, Run& run, config::RunStats& stats,
              const BuildLevels& levels) {
  lists::BuildOutputs outputs;
  const std::string listWork = WorkNameOf(run.workDir, config.outFile, kListWork);
  const std::string newWork = WorkNameOf(run.workDir, config.outNew, kNewListWork);
  // The message names the list, or its work file when only that failed.
  int rc = platform::CheckCreatable(config.outFile);
  const std::string* failed = rc == 0 ? &listWork : &config.outFile;
  if (rc == 0) rc = platform::Create(listWork, outputs.list);
  if (rc != 0) CantCreate("Error: ", rc, "filelist", *failed);
  rc = platform::CheckCreatable(config.outNew);
  failed = rc == 0 ? &newWork : &config.outNew;
  if (rc == 0) rc = platform::Create(newWork, outputs.newList);
  if (rc != 0) {
    platform::Close(outputs.list);
    CantCreate("Error: ", rc, "new filelist", *failed);
  }
  const std::string statsWork = run.workDir + std::string(kStatsWork);
  rc = platform::Create(statsWork, outputs.stats);
  if (rc != 0) {
    platform::Close(outputs.list);
    platform::Close(outputs.newList);
    CantCreate("Error: ", rc, "temporary files", statsWork);
  }

  const std::string today = filesbbs::FormatDate(0, 0, 0, "");
  CopyTextIntoLists(outputs, config.titleFile, today);

  platform::File index;
  const std::string indexWork = run.workDir + "index0." + config.htmlExtension;
  if (config.makeHtml) {
    rc = platform::Create(indexWork, index);
    if (rc != 0) {
      platform::Close(outputs.stats);
      platform::Close(outputs.list);
      platform::Close(outputs.newList);
      CantCreate("Can't create temporary file! Error: ", rc, "filelist", indexWork);
    }
    html::WriteIndexHead(index, config);
  }

  lists::WebBuild web;
  std::string webFailed;
  rc = lists::OpenWebBuild(config, run.workDir, web, &webFailed);
  if (rc != 0) {
    platform::Close(outputs.stats);
    platform::Close(outputs.list);
    platform::Close(outputs.newList);
    CantCreate("Error: ", rc, "JSON list", webFailed);
  }
  WalkAreas(config, run, outputs, stats, levels, config.makeHtml ? &index : nullptr,
            lists::WebBuildWanted(web) ? &web : nullptr);
  filesbbs::BlankProgressLine();

  if (config.makeHtml) FinishHtml(config, run.workDir, index, indexWork);

  lists::FinishWebBuild(config, web);

  if (config.makeBdl && outputs.topDownloads[0].downloads != 0) {
    lists::WriteBdlList(config, outputs);
  }

  if (config.makeStatistic) {
    filesbbs::CloseOrDie(outputs.stats);
    if (platform::OpenRead(statsWork, outputs.stats) == 0) {
      lists::WriteStatistics(config, outputs, stats);
    }
  }

  CopyTextIntoLists(outputs, config.footerFile, today);
  WriteTrailer(config, outputs.list);
  WriteTrailer(config, outputs.newList);

  platform::Close(outputs.stats);
  platform::Delete(statsWork);
  PublishList(outputs.list, listWork, config.outFile);
  PublishList(outputs.newList, newWork, config.outNew);
}

}  // namespace tyd::driver
