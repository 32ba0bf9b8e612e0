#include "platform/file.h"

#include "platform/io_codes.h"

namespace tyd::platform {

bool IsOpen(const File& f) { return f.mode != FileMode::kClosed; }
int OpenRead(const std::string&, File&) { return kFileNotFound; }
int Create(const std::string&, File&) { return kAccessDenied; }
int OpenAppend(const std::string&, File&) { return kFileNotFound; }
int OpenAppendOrCreate(const std::string&, File&) { return kAccessDenied; }
int Read(File&, char*, std::size_t, std::size_t* got) { *got = 0; return kOk; }
int Write(File&, std::string_view) { return kOk; }
int Seek(File&, std::int64_t) { return kOk; }
std::int64_t Tell(const File&) { return 0; }
int Size(File&, std::int64_t* size) { *size = 0; return kOk; }
int Flush(File&, bool) { return kOk; }
int Close(File& f) { f.mode = FileMode::kClosed; return kOk; }
int Delete(const std::string&) { return kOk; }
int Rename(const std::string&, const std::string&) { return kOk; }
int ReplaceFile(const std::string&, const std::string&) { return kOk; }

}  // namespace tyd::platform
