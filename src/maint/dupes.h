// The duplicate finder (-FD, -FDF).
#ifndef TYD_MAINT_DUPES_H_
#define TYD_MAINT_DUPES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"

namespace tyd::maint {

struct DupeCandidate {
  std::string name;
  int areaIndex = 0;
  int subIndex = 0;  // 0 for the area itself
};

struct DupeList {
  std::vector<DupeCandidate> entries;
};

// Loads the file names of one area part. Returns the number added.
int LoadDupeCandidates(config::Config& config, DupeList& list, const std::string& areaDir,
                       const std::string& listPath, int areaIndex, int subIndex);
// Writes DUPEFILE; returns the new "Duped files" count.
std::int64_t WriteDupeReport(config::Config& config, DupeList& list, std::int64_t loaded,
                             bool byFullName);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPES_H_
