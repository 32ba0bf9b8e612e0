// libFuzzer target for the built-in archive reader over hostile archives:
// whatever the bytes, the reader ends, reads no more than 64 KB of a
// member, and gives bytes only with a member found (or a usable one before
// the archive broke off). Seeds: fuzz/corpus/archive (board archives of the
// corpus and small archives of every kind the reader knows).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "intake/archive_reader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tyd::intake;
  static const std::vector<std::string> kNames = {"FILE_ID.DIZ", "DESC.SDI"};
  MemberRead read = ReadArchiveMemberFromMemory(
      std::string_view(reinterpret_cast<const char*>(data), size), kNames);
  Check(read.bytes.size() <= kMaxDescriptionBytes);
  switch (read.result) {
    case MemberResult::kFound:
      Check(!read.bytes.empty());
      break;
    case MemberResult::kUnreadable:
      Check(read.partial == !read.bytes.empty());
      break;
    case MemberResult::kNone:
    case MemberResult::kBomb:
      Check(read.bytes.empty() && !read.partial);
      break;
  }
  return 0;
}
