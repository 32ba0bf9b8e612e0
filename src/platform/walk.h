// Directories held open for a walk down a tree. A walk lists a directory
// once, with the type of every entry as the directory itself records it (no
// status call per entry), and opens the directories below it by name
// relative to it, so no path is looked up again from the root for every
// directory, and a directory entry that is no link is opened without
// following a link put there since it was listed.
#ifndef TYD_PLATFORM_WALK_H_
#define TYD_PLATFORM_WALK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tyd::platform {

struct WalkDir {
  int handle = -1;  // -1: not open (or a directory that cannot be listed)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// What an entry is in itself: a symbolic link is kLink whatever it leads
// to; FIFOs, sockets and devices are kOther.
enum class EntryType : std::uint8_t { kFile, kDirectory, kLink, kOther };

struct WalkEntry {
  std::string name;  // the name on disk
  EntryType type = EntryType::kOther;
};

// Opens the DOS-form directory name (a link there is followed). kOk, or the
// DOS code: 3 when it does not exist or is no directory, 5 when it cannot be
// read, 15 for an unmapped drive.
int OpenWalkDir(const std::string& name, WalkDir* dir);

// Every entry of dir but "." and "..", sorted by name in byte order (a
// directory opened for a walk is listed once).
// Returns kOk or the DOS code of the failed read (out is then empty).
int ListWalkDir(const WalkDir& dir, std::vector<WalkEntry>& out);

// What entry name of dir is with a link there followed: kFile for a regular
// file, kDirectory, kOther for anything else and for a name that cannot be
// looked up (a dangling link among them).
EntryType TypeFollowingLink(const WalkDir& dir, const std::string& name);

enum class SubdirResult : std::uint8_t {
  kOpened,      // *out is open
  kUnreadable,  // a directory that cannot be listed: *out has its identity, no handle
  kLink,        // (followLink false) the entry is a symbolic link
  kNone,        // no directory there, or none that can be looked up
};

// Opens entry name of dir as a directory. With followLink false a symbolic
// link is not followed but reported as kLink.
SubdirResult OpenWalkSubdir(const WalkDir& dir, const std::string& name, bool followLink,
                            WalkDir* out);

void CloseWalkDir(WalkDir& dir);

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_WALK_H_
