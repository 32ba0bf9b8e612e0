// The open outputs of one build run and what the run gathers for them: the
// text list and the new files list (built as work files and put in place at
// the end), the statistics work file (one line per area, read back for the
// statistics list) and the table of most downloaded files (for the BDL
// list). The build run owns the record for its length; the settings stay in
// config::Config.
#ifndef TYD_LISTS_BUILD_OUTPUTS_H_
#define TYD_LISTS_BUILD_OUTPUTS_H_

#include <array>
#include <string>

#include "platform/file.h"

namespace tyd::lists {

// One slot of the table of most downloaded files.
struct TopDownload {
  std::string fileName;
  std::string partName;
  int downloads = 0;
};
constexpr int kTopDownloadSlots = 20;
using TopDownloadTable = std::array<TopDownload, kTopDownloadSlots>;

struct BuildOutputs {
  platform::File list;     // the text list (OUTFILE)
  platform::File newList;  // the new files list (OUTNEW)
  platform::File stats;    // the statistics work file
  TopDownloadTable topDownloads{};
};

}  // namespace tyd::lists

#endif  // TYD_LISTS_BUILD_OUTPUTS_H_
