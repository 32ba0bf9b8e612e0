// The URL table and the icon table: two small side files of the HTML pages.
//
// Both are plain text files with one record per line: a key, one or more
// spaces, a value (TABs count as four spaces; spaces around the line and
// around the value are dropped). A line without a space, an empty line
// included, is not used and is reported by its number (counted from 1).
//
//   URL file (PARSEFILE):  local directory prefix   web address prefix
//   icon file (ICONFILE):  icon text                file masks separated by spaces
//
// The tables are loaded once at start-up when MAKEHTML is YES and are kept,
// in file order, for the whole run.
#ifndef TYD_CONFIG_URL_TABLE_H_
#define TYD_CONFIG_URL_TABLE_H_

#include <string>
#include <vector>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::config {

// Load into config.urlTable / config.iconTable (emptied first). A file that
// cannot be opened ends the program with its message and exit code 1. An
// empty ICONFILE name leaves the icon table empty.
void LoadUrlTable(config::Config& config);
void LoadIconTable(config::Config& config);

// Reads an open table file into `table`; `what` names the table in the
// warnings ("URL" or "icon").
void ReadTable(platform::File& file, const char* what, std::vector<config::TableRecord>& table);

// The icon text for a file name: the key of the first record one of whose
// masks matches the end of the name ("*" matches every name); empty when no
// record matches.
std::string IconFor(const config::Config& config, const std::string& fileName);

// The icon table with its masks split and upper-cased once, for looking up
// many names (the rows of a page); IconFor gives the same answers.
struct IconMasks {
  std::string icon;
  std::vector<std::string> masks;
};
std::vector<IconMasks> PrepareIcons(const std::vector<config::TableRecord>& iconTable);
const std::string& IconForPrepared(const std::vector<IconMasks>& icons,
                                   const std::string& fileName);

}  // namespace tyd::config

#endif  // TYD_CONFIG_URL_TABLE_H_
