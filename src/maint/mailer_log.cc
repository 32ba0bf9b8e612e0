#include "maint/mailer_log.h"

namespace tyd::maint {

void LoadMailerLogs(config::Config&, SentFileList&) {}
int UpdateCountersFromLogs(config::Config&, const SentFileList&, const std::string&,
                           const std::string&) {
  return 0;
}

}  // namespace tyd::maint
