// The run modes, one row each: the option that chooses the mode, its line
// of the usage text, the phrase of the start line, the mode's own checks of
// the configuration and its operation. The command line, the usage text,
// the start line and the run itself all go by this table, so a new mode is
// one row here and the module that does its work.
#ifndef TYD_DRIVER_RUN_MODES_H_
#define TYD_DRIVER_RUN_MODES_H_

#include <span>
#include <string>

#include "config/config.h"
#include "driver/run.h"

namespace tyd::driver {

// What a run does, chosen by its option.
enum RunMode {
  kHelp = 1,
  kBuild,
  kExportAreas,
  kFindAreas,
  kDeleteOffline,
  kAddCounters,
  kDeleteCounters,
  kSortFiles,
  kUpdateCounters,
  kDeleteByMask,
  kFindDupes,
  kFindDupesByName,
  kDeleteEmptyLines,
  kRegetDescription,
  kFindDupesByContent,
};

struct CommandLine;

// What an operation works with: the settings, the run, its counters and
// the command line.
struct ModeRun {
  const config::Config& config;
  Run& run;
  config::RunStats& stats;
  const CommandLine& commandLine;
};

// What the parameter after a mode's option is.
enum class ModeArgument {
  kNone,         // the mode takes none: such a parameter is ignored
  kText,         // its comparison form goes into the row's field
  kDescription,  // the text as typed, quotes joining words (-RE)
  kBuild,        // -B: levels after the option, an output file after it
};

struct RunModeRow {
  RunMode mode;
  const char* option;  // comparison form, upper case
  const char* alias;   // a second option for the mode, or null
  const char* usage;   // the mode's line of the usage text; null: none
  const char* phrase;  // "Starting TYD for <phrase>"
  ModeArgument argument;
  std::string CommandLine::*field;  // kText, kDescription: where the argument goes
  // The mode's own checks of the configuration (fatal messages), run by
  // config::CheckConfig at their place among its checks; null: none.
  void (*check)(config::Config& config);
  // The operation; null for help.
  void (*run)(ModeRun& run);
  // The mode takes files in with the new file scan, which must pass over
  // the lists and pages TYD itself keeps in the area directories.
  bool takesFilesIn;
  bool writesSummary;
};

// Every mode, in the order of the usage text.
std::span<const RunModeRow> RunModes();

// The row of a mode; null for none.
const RunModeRow* FindRunMode(RunMode mode);

// The row whose option or alias is `option` (comparison form); null for none.
const RunModeRow* FindRunModeOption(const std::string& option);

}  // namespace tyd::driver

#endif  // TYD_DRIVER_RUN_MODES_H_
