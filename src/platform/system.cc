#include "platform/system.h"

#include <cstdlib>

namespace tyd::platform {

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
DateTime Now() { return {}; }
std::uint32_t PackDateTime(const DateTime&) { return 0; }
DateTime UnpackDateTime(std::uint32_t) { return {}; }
int RunProgram(const std::string&, const std::string&, const std::string&, bool) { return 2; }
static std::string g_workDir;
int CreateWorkDir(const std::string&, std::string* workDir) {
  *workDir = "";
  return 0;
}
const std::string& WorkDir() { return g_workDir; }
int KeepWorkFile(const std::string&) { return 0; }
void RemoveWorkDir() {}
int LockFile(const std::string&, bool) { return 0; }
void Exit(int code) { std::exit(code); }
void RuntimeError(int code) { std::exit(code); }

}  // namespace tyd::platform
