// What one run holds besides its settings: the area list and the run log it
// has open, its own work directory and where the board's own files lie. The
// driver owns the record from start-up to the end of the run and hands each
// layer below the piece it needs.
#ifndef TYD_DRIVER_RUN_H_
#define TYD_DRIVER_RUN_H_

#include <string>

#include "intake/intake_run.h"
#include "platform/file.h"

namespace tyd::driver {

struct Run {
  // DIRECTORYLIST, open for reading (and locked) for the whole run.
  platform::File areaList;
  // LOGFILE, open for appending.
  platform::File log;
  // The run's own directory for work files (inside TempDir, ends with "/").
  // Every work file name of the run is workDir + its fixed name.
  std::string workDir;
  // Filled before the areas are walked by the modes that take files in.
  intake::BoardFiles board;
};

// The piece of the run the intake of new files works with.
inline intake::IntakeRun IntakeOf(Run& run) { return {run.workDir, &run.log, &run.board}; }

}  // namespace tyd::driver

#endif  // TYD_DRIVER_RUN_H_
