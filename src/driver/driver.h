// The program's entry: banner, command line, configuration, run log, one
// mode, summary.
#ifndef TYD_DRIVER_DRIVER_H_
#define TYD_DRIVER_DRIVER_H_

#include <string>

namespace tyd::driver {

struct Flavor {
  const char* platformTag;  // " DOS/386" or " OS/2"
  bool os2;
};

// Runs the program; returns the exit code.
int RunTyd(int argc, char** argv, const Flavor& flavor);

}  // namespace tyd::driver

#endif  // TYD_DRIVER_DRIVER_H_
