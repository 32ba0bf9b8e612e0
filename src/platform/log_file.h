// Logs of other programs (mailers, web servers), read from start to end or
// on from an offset. A name ending in ".gz" (any case) is read through zlib
// as the text it holds; offsets then count bytes of that text. The identity
// of the file (device and inode) lets a later run recognise a log that was
// renamed by a rotation.
#ifndef TYD_PLATFORM_LOG_FILE_H_
#define TYD_PLATFORM_LOG_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/system.h"

namespace tyd::platform {

struct LogFile {
  File file;
  void* gz = nullptr;       // zlib's handle of a compressed log
  bool compressed = false;  // the name ends in ".gz"
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;  // bytes on disk (compressed size for ".gz")
  DateTime modified;      // local time of the last change
};

// True when the name ends in ".gz", in any case.
bool IsCompressedLogName(const std::string& name);

// Opens a log for reading (a regular file; the null device reads empty).
int OpenLog(const std::string& name, LogFile& log);
// Reads up to n bytes of the log's text; *got is 0 at its end. A damaged
// compressed log gives kDiskReadError.
int ReadLog(LogFile& log, char* buf, std::size_t n, std::size_t* got);
// Reads up to n bytes of a plain (not compressed) log at offset, without
// moving its position; less than n only at its end. Several threads may
// read one log so at once.
int ReadLogAt(const LogFile& log, std::int64_t offset, char* buf, std::size_t n, std::size_t* got);
// Moves to offset (of the text) from the start; *reached is where the log
// now stands, less than offset when the text is shorter.
int SeekLog(LogFile& log, std::int64_t offset, std::int64_t* reached);
void CloseLog(LogFile& log);

// Device and inode of a regular file by name, or of an open file.
bool FileIdentity(const std::string& name, std::uint64_t* device, std::uint64_t* inode);
bool OpenFileIdentity(const File& f, std::uint64_t* device, std::uint64_t* inode);

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_LOG_FILE_H_
