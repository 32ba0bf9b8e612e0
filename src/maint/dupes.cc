#include "maint/dupes.h"

namespace tyd::maint {

int LoadDupeCandidates(config::Config&, DupeList&, const std::string&, const std::string&, int,
                       int) {
  return 0;
}
std::int64_t WriteDupeReport(config::Config&, DupeList&, std::int64_t loaded, bool) {
  return loaded;
}

}  // namespace tyd::maint
