#include "driver/driver.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_list.h"
#include "config/config.h"
#include "config/config_loader.h"
#include "driver/area_walk.h"
#include "driver/build_run.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "driver/run_log.h"
#include "driver/run_modes.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "intake/new_file_scan.h"
#include "maint/area_discovery.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/system.h"

namespace tyd::driver {

namespace {

using config::Config;
using filesbbs::kConsoleLineEnd;
using platform::ConsoleWrite;
using platform::SetColor;

// The usage text: its head line, the line of every mode in the order of
// the table of modes, then the options that go with any mode.
constexpr const char* kUsageHead = "TYD accept followed parameters (only one per time):";
constexpr const char* kUsageTail[] = {
    "",
    " In additional You can add parameter",
    " -CFG <config file>       - other INI file",
    " -N                       - show what the mode would change, write nothing",
};

void WriteBanner(const Flavor& flavor) {
  SetColor(filesbbs::kColorBlue);
  platform::ConsoleWriteBlocks(8);
  SetColor(filesbbs::kColorWhite);
  ConsoleWrite(" TYD - filelist builder v." + std::string(filesbbs::kVersion));
  SetColor(filesbbs::kColorLightGreen);
  ConsoleWrite(flavor.platformTag);
  ConsoleWrite(kConsoleLineEnd);
  SetColor(filesbbs::kColorYellow);
  platform::ConsoleWriteBlocks(8);
  SetColor(filesbbs::kColorWhite);
  ConsoleWrite(" Free software for file area keepers of bulletin boards");
  ConsoleWrite(kConsoleLineEnd);
  ConsoleWrite(kConsoleLineEnd);
}

void WriteUsage() {
  ConsoleWrite(kUsageHead);
  ConsoleWrite(kConsoleLineEnd);
  for (const RunModeRow& row : RunModes()) {
    if (row.usage == nullptr) continue;
    ConsoleWrite(row.usage);
    ConsoleWrite(kConsoleLineEnd);
  }
  for (const char* line : kUsageTail) {
    ConsoleWrite(line);
    ConsoleWrite(kConsoleLineEnd);
  }
  SetColor(filesbbs::kColorLightGrey);
  ConsoleWrite(kConsoleLineEnd);
}

// -RE without a text to compare would match every entry of every area.
// The run stops before anything is read or written: the usage line of -RE
// and the reason.
[[noreturn]] void RefuseEmptyOldDescription() {
  ConsoleWrite(FindRunMode(kRegetDescription)->usage);
  ConsoleWrite(kConsoleLineEnd);
  filesbbs::FatalStop("Old description must be specified!");
}

// What TYD writes into area directories, so that the new file scan passes
// over it: the list of every area and sub-area, the JSON list and the feed,
// and with MAKEHTML where the pages go (HTMLPATH for the index and the page of new files, the HTML
// directory of every area for its page).
void CollectOwnFiles(const Config& config, Run& run) {
  auto add = [](std::vector<std::pair<std::uint64_t, std::uint64_t>>& to, const std::string& dir) {
    std::uint64_t device = 0, inode = 0;
    if (platform::DirectoryIdentity(dir.empty() ? "." : dir, &device, &inode)) {
      to.emplace_back(device, inode);
    }
  };
  intake::BoardFiles& board = run.board;
  if (config.makeHtml) add(board.indexPageDirs, config.htmlPath);
  config::AreaDef area;
  while (!config::AtEndOfFile(run.areaList)) {
    config::ReadAreaBlock(config, run.areaList, area);
    if (area.path.empty()) continue;
    if (config.makeHtml) add(board.areaPageDirs, area.htmlPath);
    intake::NoteBoardList(board, area.filesBbs);
    for (const config::SubArea& sub : area.subAreas) {
      if (sub.path.empty()) break;
      intake::NoteBoardList(board, sub.filesBbs);
    }
  }
  // The JSON list and the feed are the board's too, wherever they are put.
  if (!config.jsonFile.empty()) intake::NoteBoardList(board, config.jsonFile);
  if (!config.atomFeed.empty()) intake::NoteBoardList(board, config.atomFeed);
  std::sort(board.lists.begin(), board.lists.end());
  int rc = platform::Seek(run.areaList, 0);
  if (rc != platform::kOk) platform::RuntimeError(rc);
}

// The console line is blanked before these fatal messages.
void BlankConsoleLine() { ConsoleWrite(std::string(70, ' ') + "\r"); }

// The run's own directory for work files. When TempDir cannot hold it, the
// work file names point into a directory that does not exist, so that every
// work file fails with the message of the operation that wanted it.
void MakeWorkDir(const Config& config, Run& run) {
  if (platform::CreateWorkDir(config.tempDir, &run.workDir) == platform::kOk &&
      !run.workDir.empty()) {
    return;
  }
  for (int n = 0;; ++n) {
    std::string name = config.tempDir + "TYD-NO-WORK-DIR-" + std::to_string(n);
    if (!platform::DirectoryExists(name) && !platform::FileExists(name)) {
      run.workDir = name + "/";
      return;
    }
  }
}

// The log is appended to, or created when missing. The second attempt never
// truncates: another run starting at the same moment may have created the
// log and written to it in between.
void OpenLog(const Config& config, Run& run) {
  if (platform::OpenAppend(config.logFile, run.log) == platform::kOk) return;
  const int rc = platform::OpenAppendOrCreate(config.logFile, run.log);
  if (rc == platform::kOk) return;
  SetColor(filesbbs::kColorLightRed);
  BlankConsoleLine();
  filesbbs::FatalStop("Can't open log file! Error: " + std::to_string(rc) +
                      filesbbs::FileNamed(config.logFile));
}

void OpenAreaList(const Config& config, Run& run) {
  const int found = platform::OpenRead(config.directoryList, run.areaList);
  if (found == platform::kOk) return;
  // A preview creates nothing: a missing area list reads as an empty one.
  if (platform::WritesFenced() && found == platform::kFileNotFound &&
      platform::OpenRead("NUL", run.areaList) == platform::kOk) {
    return;
  }
  // A missing area list is created empty (without truncating: a run started
  // at the same moment may have created it and added areas in between).
  bool ok = platform::OpenAppendOrCreate(config.directoryList, run.areaList) == platform::kOk;
  if (ok) {
    ok = platform::Close(run.areaList) == platform::kOk &&
         platform::OpenRead(config.directoryList, run.areaList) == platform::kOk;
  }
  if (ok) return;
  SetColor(filesbbs::kColorLightRed);
  BlankConsoleLine();
  platform::Close(run.log);
  filesbbs::FatalStop("Can't load directory list file!" +
                      filesbbs::FileNamed(config.directoryList));
}

// Two runs over the same board (a batch job and a manual run, say) must not
// rewrite the same lists at the same time. A run therefore holds an
// exclusive lock on its area list from here to its end; a second run over
// the same area list says that it waits and waits until the first has
// ended, then goes on as if it had been started then. The lock goes with
// the process, so a run that is killed releases it too. Where the file
// system gives no lock at all the run goes on without one, and says nothing.
void LockAreaList(const Config& config) {
  if (platform::LockFile(config.directoryList, false) != platform::kLockViolation) return;
  SetColor(filesbbs::kColorYellow);
  ConsoleWrite("Waiting for another TYD run to finish...");
  ConsoleWrite(kConsoleLineEnd);
  platform::ConsoleFlush();
  platform::LockFile(config.directoryList, true);
}

}  // namespace

int RunTyd(int argc, char** argv, const Flavor& flavor) {
  WriteBanner(flavor);

  const std::string programDir = ProgramDirOf(argc > 0 && argv[0] ? argv[0] : "");
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  const CommandLine cl = ScanParameters(params);

  const RunModeRow& mode = *FindRunMode(cl.mode);
  if (mode.run == nullptr) {
    WriteUsage();
    return 0;
  }
  if (cl.mode == kRegetDescription && cl.oldDescription.empty()) {
    RefuseEmptyOldDescription();
  }

  Config config;
  config.programDir = programDir;
  const std::string configPath = cl.configPath.empty() ? programDir + "TYD.INI" : cl.configPath;
  platform::File configFile;
  if (platform::OpenRead(configPath, configFile) != platform::kOk) {
    filesbbs::FatalStop("Can't load config file!" + filesbbs::FileNamed(configPath));
  }

  config::RunStats stats;
  if (cl.outFileGiven) {
    config.outFile = cl.outFile;
    config.outNew = "NUL";  // no separate new files list
  } else {
    config.outFile.clear();
    config.outNew.clear();
  }
  config::SetDefaults(config);
  config.platformTag = flavor.platformTag;
  config.os2Build = flavor.os2;
  config::LoadConfig(config, configFile);
  platform::Close(configFile);
  config::CheckConfig(config, mode.check);
  Run run;
  MakeWorkDir(config, run);
  // A preview writes nothing outside the run's own work directory.
  if (cl.preview) platform::FenceWrites();

  OpenLog(config, run);
  // A run that ends with the run-time error report still puts out its log.
  platform::FlushAtExit(&run.log);
  OpenAreaList(config, run);
  filesbbs::RewriteSettings rewrites;
  rewrites.backups = config.backupLists;
  rewrites.preview = cl.preview;
  rewrites.log = &run.log;
  filesbbs::SetRewriteSettings(rewrites);
  LockAreaList(config);
  WriteStartLine(run.log);
  filesbbs::SetErrorLog(&run.log);
  SetColor(filesbbs::kColorWhite);
  ConsoleWrite(std::string("Starting TYD for ") + mode.phrase);
  ConsoleWrite(kConsoleLineEnd);
  if (cl.preview) {
    ConsoleWrite("Preview: the changes are shown, nothing is written");
    ConsoleWrite(kConsoleLineEnd);
  }

  // The new file scan passes over what TYD itself keeps in the areas.
  if (mode.takesFilesIn) CollectOwnFiles(config, run);
  ModeRun modeRun{config, run, stats, cl};
  mode.run(modeRun);
  // The build run ends on a blanked console line, the walks with a line end.
  if (cl.preview) filesbbs::ShowListChanges(cl.mode == kBuild);
  if (mode.writesSummary) WriteSummary(run.log, stats);
  FinishRun(config, run);
  platform::ForgetAtExit(&run.log);
  return 0;
}

}  // namespace tyd::driver
