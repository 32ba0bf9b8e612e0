// Loading TYD.INI: defaults, the line grammar, the checks after loading and
// the character filter table. Bad values stop the program with the fatal
// messages of the configuration ("Error in parameter " + key, "... must be
// specified!").
#ifndef TYD_CONFIG_CONFIG_LOADER_H_
#define TYD_CONFIG_CONFIG_LOADER_H_

#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::config {

// Sets every setting to its default, empties the tables, determines tempDir
// (TEMP, else TMP, else programDir) and sets the filter table to the
// identity. outFile and outNew are left as the command line set them.
void SetDefaults(Config& config);

// Applies one line of the configuration file (already read, at most 255
// characters). Stops the program on a bad value.
void ApplyConfigLine(Config& config, std::string_view line);

// Reads the open configuration file to its end through ApplyConfigLine.
void LoadConfig(Config& config, platform::File& file);

// The checks and adjustments after loading, in their order; includes loading
// the URL and icon tables when MAKEHTML is YES and the filter table.
void CheckConfig(Config& config, RunMode mode);

// Reads FILTERTABLE into config.filterTable (identity stays when the name is
// empty; a file that cannot be opened gives the warning and the identity).
void LoadFilterTable(Config& config);

}  // namespace tyd::config

#endif  // TYD_CONFIG_CONFIG_LOADER_H_
