#include "maint/reget.h"

namespace tyd::maint {

int RegetDescriptions(config::Config&, const std::string&, const std::string&, const std::string&,
                      bool, bool) {
  return 0;
}

}  // namespace tyd::maint
