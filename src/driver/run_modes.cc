/*
 * Holds the table that ties each option to its usage line, its configuration check and its
 * operation, and the two lookups that scan it. The small functions ahead of the table fit each
 * module's own parameters to the common ModeRun signature. Checks get a changeable Config, because
 * the one for counter updates also loads the URL table into it; operations see the settings as
 * const and report through the run's counters.
 */
#include "driver/run_modes.h"

#include <algorithm>
#include <cstdint>

#include "config/url_table.h"
#include "driver/area_walk.h"
#include "driver/build_run.h"
#include "driver/command_line.h"
#include "filesbbs/report.h"
#include "maint/area_discovery.h"

namespace tyd::driver {

namespace {

using config::Config;

void Build(ModeRun& r) { RunBuild(r.config, r.run, r.stats, r.commandLine.buildLevels); }

void FindAreas(ModeRun& r) {
  // The count comes back signed and newAreas is unsigned, so a negative result is raised to 0
  // first. Cast directly, -1 would become 18446744073709551615, which the summary would show as
  // 184467.
  r.stats.newAreas = static_cast<std::uint64_t>(
      std::max(0, maint::FindNewAreas(r.config, r.run.areaList, r.run.log, r.commandLine.rootDir)));
}

void ExportAreas(ModeRun& r) {
  maint::ExportAreaList(r.run.areaList, r.run.log, r.commandLine.exportFile);
}

// The modes that run the operation of the area walk's table in every area.
void Walk(ModeRun& r) {
  // Many rows share this function, so the mode passed here is what tells the walk which operation
  // to do. The mask and the old description go along in every mode, though they are the arguments
  // of -DF and -RE.
  WalkAreas(r.config, r.run, r.commandLine.mode,
            WalkArguments{r.commandLine.deleteMask, r.commandLine.oldDescription}, r.stats);
}

void CheckBuild(Config& config) {
  // The feed names itself by its URL.
  if (!config.atomFeed.empty() && config.feedUrl.empty()) {
    filesbbs::FatalStop("FEEDURL must be specified!");
  }
}

// The template supplies the framing characters and the least number of digits of the field.
// FormatCounterField makes an empty string from an empty template, so the mode would have nothing
// to add.
void CheckAddCounters(Config& config) {
  if (config.dlCounter.empty()) filesbbs::FatalStop("DLCOUNTER must be specified!");
}

// At least one log must be named in any case. The URL table is loaded when PARSEFILE is set,
// makeHtml is off and one or more of the logs has the format "HTTP"; a single such log among
// others is enough.
void CheckUpdateCounters(Config& config) {
  if (config.mailerLogs.empty()) filesbbs::FatalStop("T-MAIL-LOG must be specified!");
  // Web server logs are mapped back to the areas through the URL table.
  if (!config.makeHtml && !config.parseFile.empty() &&
      std::any_of(config.mailerLogs.begin(), config.mailerLogs.end(),
                  [](const config::MailerLogDef& d) { return d.format == "HTTP"; })) {
    config::LoadUrlTable(config);
  }
}

using A = ModeArgument;
using CL = CommandLine;

// The initialisers are positional, so a field added to RunModeRow has to be added at the same
// place in every row. The two flags at the end are takesFilesIn and writesSummary. Options and
// aliases must be unique, because the lookup takes the first match.
constexpr RunModeRow kRunModes[] = {
    {kBuild, "-B", nullptr, " -B[level,..] [<outfile>] - build filelists", "building filelist",
     A::kBuild, nullptr, CheckBuild, Build, true, true},
    {kFindAreas, "-F", nullptr, " -F <root directory>      - find directories for new FILES.BBS",
     "finding new areas", A::kText, &CL::rootDir, nullptr, FindAreas, false, true},
    {kExportAreas, "-X", nullptr,
     " -X <export file>         - export directory list into other format",
     "exporting directory list", A::kText, &CL::exportFile, nullptr, ExportAreas, false, false},
    {kDeleteOffline, "-D", nullptr,
     " -D                       - delete offline files from FILES.BBS", "deleting offline files",
     A::kNone, nullptr, nullptr, Walk, false, true},
    {kSortFiles, "-S", nullptr, " -S                       - sort files in FILES.BBS",
     "sorting files", A::kNone, nullptr, nullptr, Walk, false, true},
    {kAddCounters, "-GA", nullptr, " -GA                      - add dlcounter to all FILES.BBS",
     "adding download counters", A::kNone, nullptr, CheckAddCounters, Walk, false, true},
    {kDeleteCounters, "-GD", nullptr,
     " -GD                      - delete dlcounter from all FILES.BBS",
     "deleting download counters", A::kNone, nullptr, nullptr, Walk, false, true},
    {kUpdateCounters, "-L", nullptr,
     " -L                       - update dlcounters from T-Mail log", "increasing DLCounters",
     A::kNone, nullptr, CheckUpdateCounters, Walk, false, true},
    {kDeleteByMask, "-DF", nullptr,
     " -DF <file mask>          - delete specific file(s) from ALL FILES.BBS",
     "delete files by mask", A::kText, &CL::deleteMask, nullptr, Walk, false, true},
    {kDeleteEmptyLines, "-DE", nullptr,
     " -DE                      - delete empty lines from FILES.BBS", "delete empty lines",
     A::kNone, nullptr, nullptr, Walk, false, true},
    {kRegetDescription, "-RE", nullptr,
     " -RE <old description>    - reget description from files with desc <old desc>",
     "reget description", A::kDescription, &CL::oldDescription, nullptr, Walk, true, true},
    {kFindDupes, "-FD", nullptr, " -FD                      - find duplicate files",
     "finding duplicate files", A::kNone, nullptr, nullptr, Walk, false, true},
    {kFindDupesByName, "-FDF", nullptr,
     " -FDF                     - find duplicate files by full name", "finding duplicate files",
     A::kNone, nullptr, nullptr, Walk, false, true},
    {kFindDupesByContent, "-FDC", nullptr,
     " -FDC                     - find duplicate files by content", "finding duplicate files",
     A::kNone, nullptr, nullptr, Walk, false, true},
    {kHelp, "-?", "-HELP", nullptr, "", A::kNone, nullptr, nullptr, nullptr, false, false},
};

}  // namespace

// The table has static storage, so the span and pointers to its rows stay valid for the whole run.
std::span<const RunModeRow> RunModes() { return kRunModes; }

// The row is found by its mode field, not by position: the rows follow the usage text and not the
// order of the enum.
const RunModeRow* FindRunMode(RunMode mode) {
  for (const RunModeRow& row : kRunModes) {
    if (row.mode == mode) return &row;
  }
  return nullptr;
}

// The whole option must match, so "-D" does not catch "-DF", and "-B" is found only once its
// levels have been split off.
const RunModeRow* FindRunModeOption(const std::string& option) {
  for (const RunModeRow& row : kRunModes) {
    // The null test has to come first, since comparing a std::string with a null pointer is
    // undefined.
    if (option == row.option || (row.alias != nullptr && option == row.alias)) return &row;
  }
  return nullptr;
}

}  // namespace tyd::driver
