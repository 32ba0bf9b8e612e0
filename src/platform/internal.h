// Inside the platform layer only: keeping the directory indexes current when
// the layer itself creates, renames or deletes a name, the mapping of OS
// errors to DOS result codes shared by the file, directory and process
// calls, and a reset of the console settings for tests.
#ifndef TYD_PLATFORM_INTERNAL_H_
#define TYD_PLATFORM_INTERNAL_H_

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>

namespace tyd::platform {

// What ResolvePathStat learnt about the resolved path on its way: the stat
// data when it found the path (so the caller need not stat it again), or
// that the last component is not there in any case.
struct PathStat {
  enum State { kUnknown, kPresent, kAbsent } state = kUnknown;
  struct stat st;
};
// ResolvePath that also reports what it learnt; `found` may be null.
int ResolvePathStat(const std::string& name, std::string* hostPath, PathStat* found);

// hostPath now exists (a file was created or renamed there).
void IndexNoteAdded(const std::string& hostPath);
// hostPath is gone (deleted or renamed away).
void IndexNoteRemoved(const std::string& hostPath);

// True when writes to hostPath are fenced off (FenceWrites): anything that
// does not lie inside the work directory.
bool IsFenced(const std::string& hostPath);

// The host path a read of hostPath opens: its overlay, or hostPath.
const std::string& ReadPathOf(const std::string& hostPath);

// A directory was renamed: forget the directories already resolved.
void ForgetResolvedDirectories();

// hostPath made absolute against the current directory (a child process
// changes its directory, and a message names the file it means).
std::string AbsoluteHostPath(const std::string& hostPath);

// The local time t packed as a DOS date and time (see PackDateTime).
std::uint32_t PackedMtime(time_t t);

// The host directory holding hostPath ("." for a bare name).
std::string HostParent(const std::string& hostPath);
// The last component of a host path.
std::string HostLeaf(const std::string& hostPath);

// DOS code for errno `err` of an open, create, delete, rename or stat of
// hostPath: ENOENT becomes 2 when the directory exists and 3 when it does not.
int OpenErrorCode(int err, const std::string& hostPath);

// Reads the console settings (terminal, NO_COLOR, locale) again on the next
// write; for tests that change them in a child process.
void ConsoleReinit();

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_INTERNAL_H_
