// Entry point of both executables; the platform definitions of the build
// choose the tag and the unpacker key.
#include "driver/driver.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  tyd::platform::KeepFreedMemory();
#ifdef TYD_OS2_BUILD
  const tyd::driver::Flavor flavor{" OS/2", true};
#else
  const tyd::driver::Flavor flavor{" DOS/386", false};
#endif
  tyd::platform::Exit(tyd::driver::RunTyd(argc, argv, flavor));
}
