// The built-in archive reader: the description file of an archive read
// straight out of it with libarchive, without an unpacker process and
// without extracting anything to disk.
//
// The member is the first regular file whose base name equals one of the
// description file names (compared with a-z upper-cased), the names tried in
// order: for each name a member at the top level first, else one at any
// depth. Links, devices and directories are never read; at most
// kMaxDescriptionBytes of the member are read. A member that declares a size
// out of all proportion to the archive (a decompression bomb), or an archive
// that unpacks to far more than it holds before the member is reached, is
// not read. A member that is empty counts as none.
#ifndef TYD_INTAKE_ARCHIVE_READER_H_
#define TYD_INTAKE_ARCHIVE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "intake/diz_text.h"

namespace tyd::intake {

// The most of a description file that is read.
inline constexpr std::size_t kMaxDescriptionBytes = kDizMaxBytes;

enum class MemberResult {
  kFound,       // bytes hold the member (at most kMaxDescriptionBytes)
  kNone,        // the archive was read through and holds no description file
  kUnreadable,  // the archive, or the member chosen, could not be read
  kBomb,        // the only candidates were decompression bombs
};

struct MemberRead {
  MemberResult result = MemberResult::kNone;
  std::string bytes;
  // kUnreadable: the archive broke off after a usable member was read, but
  // a better one might have followed; bytes hold the best one found.
  bool partial = false;
};

// Reads the description file from the archive file `archive` (a DOS-form
// name, resolved and read through the platform layer).
MemberRead ReadArchiveMember(const std::string& archive, const std::vector<std::string>& names);

// The same over an archive held in memory.
MemberRead ReadArchiveMemberFromMemory(std::string_view data,
                                       const std::vector<std::string>& names);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_ARCHIVE_READER_H_
