#include "maint/offline_guard.h"

#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/io_codes.h"

namespace tyd::maint {
namespace {

// The console's error line and the same text, time-stamped, in the run log
// (written here, so the console line is not logged a second time).
void Refuse(platform::File& log, const GuardedArea& area, const std::string& why) {
  const std::string text = "Area " + area.name + " left untouched: " + why;
  filesbbs::ErrorLineConsoleOnly(platform::ConsoleSafe(text) +
                                 std::string(filesbbs::kConsoleLineEnd));
  filesbbs::WriteTimeStamp(log);
  filesbbs::WriteLog(log, text + "\r\n");
}

}  // namespace

bool AreaDirectoryReadable(platform::File& log, const GuardedArea& area) {
  const int rc = platform::OpenDirectoryCheck(area.dir);
  if (rc == platform::kOk) return true;
  Refuse(log, area, "can't read " + area.dir + " ! Error: " + std::to_string(rc));
  return false;
}

bool RemovalWithinGuard(const config::Config& config, platform::File& log, const GuardedArea& area,
                        long long removed, long long entries) {
  if (removed * 100 <= static_cast<long long>(config.offlineGuard) * entries) return true;
  Refuse(log, area,
         std::to_string(removed) + " of " + std::to_string(entries) + " entries of " + area.list +
             " would be removed (OFFLINEGUARD " + std::to_string(config.offlineGuard) + "%)");
  return false;
}

}  // namespace tyd::maint
