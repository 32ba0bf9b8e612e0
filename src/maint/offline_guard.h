// The guard of the commands that remove entries of files that are gone (-D,
// -RE): an area whose directory cannot be read (a drive not mounted, a
// typing error in the area list), or whose list would lose more than
// OFFLINEGUARD percent of its entries at once, is left untouched, with an
// error line on the console and a line in the run log naming the area.
#ifndef TYD_MAINT_OFFLINE_GUARD_H_
#define TYD_MAINT_OFFLINE_GUARD_H_

#include <string>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::maint {

// The area part a guarded command works on: its name (for the messages),
// its directory and its list.
struct GuardedArea {
  std::string name;
  std::string dir;
  std::string list;
};

// True when the area's directory can be listed; otherwise reports
// "Area <name> left untouched: can't read <dir> ! Error: <code>" (on the
// console and into the run log) and returns false.
bool AreaDirectoryReadable(platform::File& log, const GuardedArea& area);

// True when removing `removed` of the list's `entries` entries stays within
// OFFLINEGUARD; otherwise reports "Area <name> left untouched: <removed> of
// <entries> entries of <list> would be removed (OFFLINEGUARD <n>%)" and
// returns false.
bool RemovalWithinGuard(const config::Config& config, platform::File& log, const GuardedArea& area,
                        long long removed, long long entries);

}  // namespace tyd::maint

#endif  // TYD_MAINT_OFFLINE_GUARD_H_
