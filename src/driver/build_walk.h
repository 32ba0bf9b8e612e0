// The walk of the build run over the area list: every selected area with
// its sub-areas, built (lists::BuildArea) on the walk's own thread or, with
// BUILDTHREADS above 1, on worker threads that take whole areas in area
// order. The built areas are handed to the run's outputs strictly in area
// order on the walk's thread, each after its own console and log lines,
// so every output, console line and log line is the one a build on one
// thread makes.
#ifndef TYD_DRIVER_BUILD_WALK_H_
#define TYD_DRIVER_BUILD_WALK_H_

#include "config/area_list.h"
#include "config/config.h"
#include "driver/build_run.h"
#include "driver/run.h"
#include "lists/area_writer.h"

namespace tyd::driver {

// One built area as the outputs receive it.
struct BuiltArea {
  const config::AreaDef& area;
  int blockNumber;  // among the blocks with a PATH, selected or not
  int areaIndex;    // the area's number in the run
  int pageNumber;   // the number of its page (index<n>.htm)
  lists::AreaResult& result;
};

// What the walk needs of the run's outputs.
struct AreaOutputs {
  bool webJson = false;  // the areas record their JSON list steps
  bool webFeed = false;  // and their feed entries
  lists::NewFilesPage* newPage = nullptr;
  // Receives each built area, in area order, on the walk's thread.
  void (*emit)(void* context, const BuiltArea& area) = nullptr;
  void* context = nullptr;
};

// The threads that build areas: BUILDTHREADS, else the number of cores
// (at most 8); one for a preview.
int BuildThreads(const config::Config& config);

// Walks run.areaList from where it stands to its end.
void WalkBuildAreas(const config::Config& config, Run& run, const BuildLevels& levels,
                    const AreaOutputs& outputs);

}  // namespace tyd::driver

#endif  // TYD_DRIVER_BUILD_WALK_H_
