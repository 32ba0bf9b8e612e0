// What the fuzz targets share: a scratch directory of the fuzzing process
// with files written from the input, and a Config with its defaults whose
// outputs go to the null device.
#ifndef TYD_FUZZ_FUZZ_SUPPORT_H_
#define TYD_FUZZ_FUZZ_SUPPORT_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/config_loader.h"
#include "platform/file.h"

namespace tyd::fuzz {

// The scratch directory (no trailing slash), made on first use and removed
// when the process ends. The first use also sends standard output to the
// null device: the console lines of the code under test would only slow the
// fuzzer down (libFuzzer reports on standard error).
inline const std::string& Scratch() {
  // Never destroyed, so the removal at exit still finds it.
  static const std::string* dir = [] {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    char tmpl[] = "/tmp/tyd-fuzz-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    auto* made = new std::string(tmpl);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    mkdir((*made + "/work").c_str(), 0700);
    mkdir((*made + "/area").c_str(), 0700);
    return made;
  }();
  return *dir;
}

inline std::string ScratchPath(std::string_view name) {
  return Scratch() + "/" + std::string(name);
}

// Replaces the file `name` of the scratch directory with `bytes`; returns its path.
inline std::string PutScratchFile(std::string_view name, std::string_view bytes) {
  const std::string path = ScratchPath(name);
  platform::File f;
  if (platform::Create(path, f) == 0) {
    platform::Write(f, bytes);
    platform::Close(f);
  }
  return path;
}

// Defaults as after loading an empty TYD.INI; every output is the null
// device.
inline void ResetConfig(config::Config& config) {
  config = config::Config{};
  config::SetDefaults(config);
  config.outFile = "nul";
  config.outNew = "nul";
}

// A run log that is the null device, open for the whole process.
inline platform::File& NullLog() {
  static platform::File log;
  if (!platform::IsOpen(log)) platform::Create("nul", log);
  return log;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tyd::fuzz

#endif  // TYD_FUZZ_FUZZ_SUPPORT_H_
