// The area walk of the maintenance modes: every block of the area list is
// read in turn and the mode's operation runs for the area's directory and
// for each of its sub-areas, under the area's switches; the results go into
// the summary counters.
#ifndef TYD_DRIVER_AREA_WALK_H_
#define TYD_DRIVER_AREA_WALK_H_

#include <string>

#include "config/config.h"
#include "driver/run.h"
#include "driver/run_modes.h"

namespace tyd::driver {

// The arguments of the modes that take one (the command line's values).
struct WalkArguments {
  std::string deleteMask;      // -DF, upper case
  std::string oldDescription;  // -RE, case kept
};

// True for the modes that run through WalkAreas.
bool IsWalkMode(RunMode mode);

// Walks run.areaList from its current position to its end for
// `mode` (a walk mode). Prints the progress lines, ends with a blanked
// console line and a line end. -L loads the mailer logs first; -FD,
// -FDF and -FDC write the dupe report after the walk when entries were loaded.
void WalkAreas(const config::Config& config, Run& run, RunMode mode, const WalkArguments& args,
               config::RunStats& stats);

}  // namespace tyd::driver

#endif  // TYD_DRIVER_AREA_WALK_H_
