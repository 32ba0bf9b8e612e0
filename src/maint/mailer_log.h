// Download counters from the T-Mail mailer logs (-L).
#ifndef TYD_MAINT_MAILER_LOG_H_
#define TYD_MAINT_MAILER_LOG_H_

#include <cstdint>
#include <string>
#include <unordered_map>

#include "config/config.h"

namespace tyd::maint {

// Files sent by the mailer since the last run, by upper-cased name, with
// their send counts.
struct SentFileList {
  std::unordered_map<std::string, std::int64_t> counts;
};

void LoadMailerLogs(config::Config& config, SentFileList& sent);
// Returns the number of entries whose counter was raised.
int UpdateCountersFromLogs(config::Config& config, const SentFileList& sent,
                           const std::string& areaDir, const std::string& listPath);

}  // namespace tyd::maint

#endif  // TYD_MAINT_MAILER_LOG_H_
