// Re-reading the descriptions of entries that carry a placeholder (-RE).
#ifndef TYD_MAINT_REGET_H_
#define TYD_MAINT_REGET_H_

#include <string>

#include "config/config.h"

namespace tyd::maint {

// Returns the number of entries taken in again ("New files").
int RegetDescriptions(config::Config& config, const std::string& areaDir,
                      const std::string& listPath, const std::string& oldDescription,
                      bool sortFiles, bool longDescOneLine);

}  // namespace tyd::maint

#endif  // TYD_MAINT_REGET_H_
