// The command line of a run: the blank-separated parameters turned into the
// run mode and its arguments.
//
// Options are recognised in their comparison form (surrounding quotes
// removed, upper case), so "/b", "-B" and '"-b"' are the same option; a
// leading "/" stands for "-". Only one mode per run: a later mode option
// replaces an earlier one. A parameter that is no option is the argument of
// the mode set so far (a later one replaces an earlier one) or is ignored.
#ifndef TYD_DRIVER_COMMAND_LINE_H_
#define TYD_DRIVER_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "driver/build_run.h"
#include "driver/run_modes.h"

namespace tyd::driver {

struct CommandLine {
  RunMode mode = kHelp;
  std::string configPath;      // -CFG <file>, upper case; empty: the default
  std::string exportFile;      // -X <file>, comparison form
  std::string rootDir;         // -F <dir>, comparison form
  std::string deleteMask;      // -DF <mask>, comparison form
  std::string oldDescription;  // -RE <text>, case kept
  std::string outFile;         // -B <file>, as typed
  bool outFileGiven = false;   // an output file followed -B
  bool preview = false;        // -N: show the changes, write nothing
  BuildLevels buildLevels;     // free slots -1

  CommandLine() { buildLevels.fill(-1); }
};

// The program's directory: argv[0] up to and including its last "/" or
// "\"; empty when it has neither.
std::string ProgramDirOf(std::string_view argv0);

// Adds the levels of a "-B<levels>" option (the text after "-B"): pieces
// between commas that are signed 16-bit decimal numbers go into the first
// free slot; other pieces, and numbers beyond the twentieth slot, are
// dropped.
void AddBuildLevels(std::string_view text, BuildLevels& levels);

// Scans the parameters (argv[1..]) from first to last.
CommandLine ScanParameters(const std::vector<std::string>& params);

}  // namespace tyd::driver

#endif  // TYD_DRIVER_COMMAND_LINE_H_
