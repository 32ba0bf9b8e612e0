#include "driver/build_run.h"

namespace tyd::driver {

void RunBuild(config::Config&, config::RunStats&, const BuildLevels&) {}

}  // namespace tyd::driver
