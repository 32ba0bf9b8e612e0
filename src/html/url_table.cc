/*
 * Leaves the configuration untouched and gives every file an empty icon text.
 */
#include "html/url_table.h"

namespace tyd::html {

void LoadUrlTable(config::Config&) {}
void LoadIconTable(config::Config&) {}
std::string IconFor(const config::Config&, const std::string&) { return {}; }

}  // namespace tyd::html
