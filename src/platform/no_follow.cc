// The one look at a directory entry that must not follow a symbolic link:
// a file that an outside program (an unpacker) left in the work directory.
#include <sys/stat.h>

#include "platform/dir.h"
#include "platform/path.h"

namespace tyd::platform {

bool IsRegularFileNoFollow(const std::string& name) {
  std::string host;
  if (ResolvePath(name, &host) != 0 || host.empty()) return false;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode);
}

}  // namespace tyd::platform
