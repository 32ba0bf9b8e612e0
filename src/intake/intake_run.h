// What the intake of new files works with besides the settings: the run's
// work directory, the run log and the places of the files TYD itself keeps
// in the area directories. The driver owns all three for the length of the
// run and hands the intake this record.
#ifndef TYD_INTAKE_INTAKE_RUN_H_
#define TYD_INTAKE_INTAKE_RUN_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace tyd::intake {

// A directory by its host identity: device and inode.
using DirIdentity = std::pair<std::uint64_t, std::uint64_t>;

// A list of the area list: the directory it lies in and its upper-cased
// name there. Ordered by directory, then name.
struct PlacedList {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  bool operator<(const PlacedList& o) const {
    return device != o.device ? device < o.device
           : inode != o.inode ? inode < o.inode
                              : name < o.name;
  }
};

// Where the board's own files lie, so that the new file scan never takes
// one in: the list of every area and sub-area (sorted, see NoteBoardList; a
// list kept in another area's directory is no upload of that area either)
// and, when MAKEHTML is on, the directories the build writes its pages into:
// the area pages ("index.<ext>", "index<n>.<ext>") and the index and the
// page of new files of HTMLPATH ("index0.<ext>", "new.<ext>").
struct BoardFiles {
  std::vector<PlacedList> lists;
  std::vector<DirIdentity> areaPageDirs;
  std::vector<DirIdentity> indexPageDirs;
};

struct IntakeRun {
  // The run's own directory for work files, ending with "/": FILE_ID.DIZ
  // and the scan's work files are made there.
  std::string workDir;
  // The run log (a line for every archive described); must be open.
  platform::File* log = nullptr;
  // The board's own files; null when none are known.
  const BoardFiles* board = nullptr;
};

}  // namespace tyd::intake

#endif  // TYD_INTAKE_INTAKE_RUN_H_
