// Directory entries as DOS sees them: regular files (a symbolic link counts
// as what it points to) and directories only; FIFOs, sockets, devices and
// dangling links do not exist for TYD. Attributes: hidden = name begins with
// "."; system never; read-only = no owner write permission; archive always
// on files; directory on directories.
#ifndef TYD_PLATFORM_DIR_H_
#define TYD_PLATFORM_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tyd::platform {

constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

struct DirEntry {
  std::string name;  // the name on disk
  std::uint8_t attr = 0;
  std::uint64_t size = 0;        // full 64-bit size
  std::uint32_t packedTime = 0;  // FAT date (high word) and time (low word)
  // The later of the modification and the status-change time, packed the
  // same way: when the file arrived in the directory.
  std::uint32_t arrivalTime = 0;
};

// Lists the entries of directory `dir` (DOS-form name; a trailing separator
// is optional) whose names match `mask` ("*.*" and "*" match every name;
// otherwise DOS-style * and ? compared without regard to case of a-z).
// As DOS's search does, entries with hidden, system or directory attributes
// are returned only when `attrAllowed` has that bit; plain files always.
// The result is sorted by name in byte order. "." and ".." are never listed.
int FindEntries(const std::string& dir, const std::string& mask, std::uint8_t attrAllowed,
                std::vector<DirEntry>& out);

// Looks up one name as "a normal file": a regular file that is not hidden.
// Returns false when the name is missing, hidden, a directory or no file.
bool FindNormalFile(const std::string& name, DirEntry* entry);

// Any regular file (hidden ones included).
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);

// 0 when the directory name can be listed; otherwise its DOS code: 3 when
// it does not exist (or is no directory), 5 when it cannot be read, 15 for
// an unmapped drive.
int OpenDirectoryCheck(const std::string& name);

// True when name is a directory that lies inside root (or is root), with
// every symbolic link of both resolved: a walk below root uses it so that
// a link never leads it out of the tree it was given.
bool DirectoryWithin(const std::string& name, const std::string& root);

// The host identity (device and inode) of a directory, so that a walk can
// recognise a directory it reaches a second time through a link. False when
// the name is no directory.
bool DirectoryIdentity(const std::string& name, std::uint64_t* device, std::uint64_t* inode);
// True when name is a regular file reached without following a symbolic
// link in its last component (a link, even to a regular file, gives false).
bool IsRegularFileNoFollow(const std::string& name);

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_DIR_H_
