// The hash cache reader: any bytes give a cache of well-formed entries, and
// what it takes is written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maint/dupe_hash_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tyd::maint::HashCache cache;
  const std::size_t taken = tyd::maint::ParseHashCache(
      std::string_view(reinterpret_cast<const char*>(data), size), cache);
  if (taken < cache.files.size()) std::abort();
  const std::string text = tyd::maint::FormatHashCache(cache);
  tyd::maint::HashCache again;
  if (tyd::maint::ParseHashCache(text, again) != cache.files.size()) std::abort();
  if (tyd::maint::FormatHashCache(again) != text) std::abort();
  return 0;
}
