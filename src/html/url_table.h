// The URL table (PARSEFILE: local directory prefix, web address prefix) and
// the icon table (ICONFILE: icon text, file masks).
#ifndef TYD_HTML_URL_TABLE_H_
#define TYD_HTML_URL_TABLE_H_

#include <string>

#include "config/config.h"

namespace tyd::html {

// Load into config.urlTable / config.iconTable. A file that cannot be opened
// ends the program with its message and exit code 1.
void LoadUrlTable(config::Config& config);
void LoadIconTable(config::Config& config);
// The icon text for a file name; empty when no record matches.
std::string IconFor(const config::Config& config, const std::string& fileName);

}  // namespace tyd::html

#endif  // TYD_HTML_URL_TABLE_H_
