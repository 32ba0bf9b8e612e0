// The FILES.BBS editing commands of the maintenance modes. Each works on one
// area part (its directory and its list) and returns the count the driver
// adds to the summary.
//
// Each call reads the list once, writes the new content to the work file
// "FILES.$$$" beside the list and puts it in place with
// platform::ReplaceFile, so the list holds its old or its new content at
// every moment. A list that cannot be opened gives the console line
// "Can't open/create <list> ! Error: <code>", a work file that cannot be
// created "Can't create temporary file! Error: <code>"; both return 0 and
// leave the list as it was. An I/O error while writing ends the run with the
// run-time I/O error report after removing the unfinished work file.
// -S holds the list in memory; the other commands stream it line by line.
#ifndef TYD_MAINT_EDITING_H_
#define TYD_MAINT_EDITING_H_

#include <string>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::maint {

// -D: drops the entries whose file is missing. Returns entries deleted.
// Under the offline guard (offline_guard.h): an area whose directory cannot
// be read, or that would lose more than OFFLINEGUARD percent of its
// entries, keeps its list; areaName names it in the messages, which also go
// into the run log.
int DeleteOfflineEntries(const config::Config& config, platform::File& log,
                         const std::string& areaDir, const std::string& listPath,
                         const std::string& areaName = "");
// -GA / -GD: adds (add true) or removes the counter field of every file
// line. Returns the file lines rewritten.
int AddOrDeleteCounters(const config::Config& config, const std::string& areaDir,
                        const std::string& listPath, bool add);
// -S: sorts the list by file name. Returns 0.
int SortFilesBbs(const config::Config& config, const std::string& areaDir,
                 const std::string& listPath);
// -DF: drops the entries whose name matches mask (upper case). Returns
// entries deleted.
int DeleteEntriesByMask(const config::Config& config, const std::string& areaDir,
                        const std::string& listPath, const std::string& mask);
// -DE: drops the empty lines. Returns 0.
int DeleteBlankLines(const config::Config& config, const std::string& listPath);

}  // namespace tyd::maint

#endif  // TYD_MAINT_EDITING_H_
