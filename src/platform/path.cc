#include "platform/path.h"

namespace tyd::platform {

int ResolvePath(const std::string& name, std::string* hostPath) {
  *hostPath = name;
  return 0;
}
bool IsNullDevice(const std::string&) { return false; }
void DropDirectoryIndex(const std::string&) {}
void DropAllDirectoryIndexes() {}

}  // namespace tyd::platform
