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

// Directory identity for walks that must not follow a link loop.
#include <sys/stat.h>

#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::platform {

bool DirectoryIdentity(const std::string& name, std::uint64_t* device, std::uint64_t* inode) {
  std::string host;
  if (ResolvePath(name, &host) != kOk) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *device = static_cast<std::uint64_t>(st.st_dev);
  *inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace tyd::platform
