#include "maint/editing.h"

namespace tyd::maint {

int DeleteOfflineEntries(config::Config&, const std::string&, const std::string&) { return 0; }
int AddOrDeleteCounters(config::Config&, const std::string&, const std::string&, bool) {
  return 0;
}
int SortFilesBbs(config::Config&, const std::string&, const std::string&) { return 0; }
int DeleteEntriesByMask(config::Config&, const std::string&, const std::string&,
                        const std::string&) {
  return 0;
}
int DeleteBlankLines(config::Config&, const std::string&) { return 0; }

}  // namespace tyd::maint
