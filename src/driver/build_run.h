// The build run ("-B"): the text file list, the new files list, HTML pages,
// BDL and statistics in one pass over the area list.
#ifndef TYD_DRIVER_BUILD_RUN_H_
#define TYD_DRIVER_BUILD_RUN_H_

#include <array>

#include "config/config.h"
#include "driver/run.h"

namespace tyd::driver {

constexpr int kMaxBuildLevels = 20;
// Free slots hold -1; when the first slot is -1 every area is built.
using BuildLevels = std::array<int, kMaxBuildLevels>;

// Runs the whole build mode. Fatal failures (an output that cannot be
// created) end the program; the caller writes the summary afterwards.
void RunBuild(const config::Config& config, Run& run, config::RunStats& stats,
              const BuildLevels& levels);

}  // namespace tyd::driver

#endif  // TYD_DRIVER_BUILD_RUN_H_
