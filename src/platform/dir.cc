#include "platform/dir.h"

namespace tyd::platform {

int FindEntries(const std::string&, const std::string&, std::uint8_t, std::vector<DirEntry>& out) {
  out.clear();
  return 0;
}
bool FindNormalFile(const std::string&, DirEntry*) { return false; }
bool FileExists(const std::string&) { return false; }
bool DirectoryExists(const std::string&) { return false; }

}  // namespace tyd::platform
