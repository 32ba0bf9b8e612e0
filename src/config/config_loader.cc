#include "config/config_loader.h"

namespace tyd::config {

void SetDefaults(Config&) {}
void ApplyConfigLine(Config&, std::string_view) {}
void LoadConfig(Config&, platform::File&) {}
void CheckConfig(Config&, RunMode) {}
void LoadFilterTable(Config&) {}

}  // namespace tyd::config
