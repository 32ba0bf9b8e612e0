// Re-reading the descriptions of entries that carry a placeholder (-RE).
#ifndef TYD_MAINT_REGET_H_
#define TYD_MAINT_REGET_H_

#include <string>

#include "config/config.h"
#include "intake/intake_run.h"

namespace tyd::maint {

// Re-describes in place every entry of listPath whose description (a
// leading download counter left out, blanks trimmed) begins with
// oldDescription, case counting: its lines around it, its name line up to
// the description and its counter field stay, the description comes new
// from the file (as the new file scan describes a file). An entry whose
// file is gone is removed, showing "Removing file:" with its name. Files
// the list does not name are taken in as by the new file scan (sortFiles:
// insert in name order; longDescOneLine: one-line descriptions). One
// rewrite of the list, under the offline guard (offline_guard.h; areaName
// names the area in its messages). The descriptions are made, and the
// guard's refusals logged, with the intake's run. Returns the entries
// re-described and added ("New files"); 0 with a message when the list
// cannot be opened, its work file not created, or the guard keeps the list.
int RegetDescriptions(const config::Config& config, const intake::IntakeRun& run,
                      const std::string& areaDir, const std::string& listPath,
                      const std::string& oldDescription, bool sortFiles, bool longDescOneLine,
                      const std::string& areaName = "");

}  // namespace tyd::maint

#endif  // TYD_MAINT_REGET_H_
