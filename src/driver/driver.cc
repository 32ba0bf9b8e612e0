#include "driver/driver.h"

namespace tyd::driver {

int RunTyd(int, char**, const Flavor&) { return 0; }

}  // namespace tyd::driver
