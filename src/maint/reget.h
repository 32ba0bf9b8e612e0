// Re-reading the descriptions of entries that carry a placeholder (-RE).
#ifndef TYD_MAINT_REGET_H_
#define TYD_MAINT_REGET_H_

#include <string>

#include "config/config.h"

namespace tyd::maint {

// Removes from listPath every entry whose description (a leading download
// counter left out, blanks trimmed) begins with oldDescription, case
// counting, showing "Removing file:" with its name; then runs the new file
// scan on the area (sortFiles: insert in name order; longDescOneLine: one-
// line descriptions), which takes the removed entries' files in again.
// Returns the scan's count ("New files"); 0 with a message when the list
// cannot be opened or its work file ("FILES.$$$" beside it) not created.
int RegetDescriptions(config::Config& config, const std::string& areaDir,
                      const std::string& listPath, const std::string& oldDescription,
                      bool sortFiles, bool longDescOneLine);

}  // namespace tyd::maint

#endif  // TYD_MAINT_REGET_H_
