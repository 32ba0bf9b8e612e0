// Loading TYD.INI: defaults, the line grammar, the checks after loading and
// the character filter table. Bad values stop the program with the fatal
// messages of the configuration ("Error in parameter " + key, "... must be
// specified!").
#ifndef TYD_CONFIG_CONFIG_LOADER_H_
#define TYD_CONFIG_CONFIG_LOADER_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "filesbbs/entry.h"
#include "platform/file.h"

namespace tyd::config {

// Sets every setting to its default, empties the tables, determines tempDir
// (TEMP, else TMP, else programDir) and sets the filter table to the
// identity. outFile and outNew are left as the command line set them.
void SetDefaults(Config& config);

// Applies one line of the configuration file (as read; it is cut at 255
// characters here). Returns the fatal message for a bad value ("Error in
// parameter " + key, or + "DLCOUNTER ! Must more then 2 characters!"), empty
// when the line was applied or passed over.
std::string ConfigLineError(Config& config, std::string_view line);

// ConfigLineError, and a bad value stops the program with its message
// (filesbbs::FatalStop, exit code 1).
void ApplyConfigLine(Config& config, std::string_view line);

// The key of a line that is no key of the file (upper case, as the line
// grammar cuts it); empty for a known key, an empty line and a comment line
// (";" or "#" first).
std::string UnknownKeyOf(std::string_view line);

// Reads the open configuration file to its end through ApplyConfigLine. A
// line whose key is unknown gives the warning "Warning: unknown key " + key +
// " in line " + number + " ignored" (yellow) and the run goes on.
void LoadConfig(Config& config, platform::File& file);

// The checks and adjustments after loading, in their order: trailing
// separators (tempDir and htmlPath get a backslash when not empty and not
// ending in a backslash or "/"; htmlIndex a "/"), the required names (each missing
// one stops with its "... must be specified!" message), the URL and icon
// tables when MAKEHTML is YES, the mode's own checks (modeCheck: those of
// its row in the table of modes; null for none), BDLQUANTITY at most 20,
// programDir in front of the names found beside the program when they hold
// no backslash or "/", and the filter table.
void CheckConfig(Config& config, void (*modeCheck)(Config& config) = nullptr);

// Reads FILTERTABLE into config.filterTable (identity stays when the name is
// empty; a file that cannot be opened gives the warning "Can't open filter
// table! Error: " + code and the identity stays).
void LoadFilterTable(Config& config);

// One line of the filter table: "source target", each a character code
// (filesbbs::ParseCharCode); no target means 0 (the character is dropped).
// Empty lines do nothing.
void ApplyFilterLine(Config& config, std::string_view line);

// The settings of the entry reader and of the test of new files.
filesbbs::EntrySettings EntrySettingsOf(const Config& config);
filesbbs::NewFileRule NewFileRuleOf(const Config& config);

// The keys of the configuration file, in the order of the key table, with
// the two unpacker key prefixes "DOS.UNPACK" and "OS/2.UNPACK" last (a key
// that begins with one of them is an unpacker line). For the check that the
// documentation names every key.
std::vector<std::string> KnownConfigKeys();

}  // namespace tyd::config

#endif  // TYD_CONFIG_CONFIG_LOADER_H_
