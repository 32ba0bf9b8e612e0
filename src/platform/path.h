// DOS-form names to host paths. Drive X: is the host directory named by
// TYD_DRIVE_X; "\" and "/" both separate; each component is matched first by
// its exact spelling, then by upper-cased comparison of a-z (first match in
// byte order) through a per-directory index read once on the first miss.
#ifndef TYD_PLATFORM_PATH_H_
#define TYD_PLATFORM_PATH_H_

#include <cstdint>
#include <string>

namespace tyd::platform {

// Resolves a DOS-form name to a host path. Components that match nothing keep
// their spelling. Returns kInvalidDrive for an unmapped drive letter.
int ResolvePath(const std::string& name, std::string* hostPath);

// The host path of a name for a message that names a file: absolute, without
// "." components. A name on an unmapped drive is given as written, followed
// by the variable that would map it.
std::string HostPathText(const std::string& name);

// The name as it is spelled on disk: each component that resolves to an
// entry of another spelling (another case of a-z) is replaced by the
// entry's own name; the drive, the separators and the components that
// match nothing stay as written. The name itself for the null device and an
// unmapped drive.
std::string OnDiskSpelling(const std::string& name);

// True when the last component names the null device ("NUL", "nul.txt").
bool IsNullDevice(const std::string& name);

// True for "\" and "/".
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Forgets every cached directory index (used after a child process ran).
void DropDirectoryIndex(const std::string& hostDir);
void DropAllDirectoryIndexes();

// Counters of the resolver, for benchmarks and tests: how often a directory
// was read into an index, and how many lookups the indexes answered.
struct PathStats {
  std::uint64_t directoryReads = 0;
  std::uint64_t entriesIndexed = 0;
  std::uint64_t indexLookups = 0;
};
const PathStats& GetPathStats();

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_PATH_H_
