// A scratch directory for the platform tests: made with mkdtemp, removed
// with everything in it when the test ends.
#ifndef TYD_PLATFORM_TEST_DIR_H_
#define TYD_PLATFORM_TEST_DIR_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/path.h"

namespace tyd::platform {

struct TestDir {
  std::string path;  // absolute host path, no trailing "/"
  explicit TestDir(const std::string& parent = "/tmp") {
    std::string tmpl = parent + "/tyd-platform-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path = std::filesystem::absolute(tmpl).string();
    DropAllDirectoryIndexes();
  }
  ~TestDir() {
    if (path.empty()) return;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    }
    chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, ec);
    DropAllDirectoryIndexes();
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A small tmpfs stands in for a full disk. Mounting needs root; `mounted`
// tells whether it worked.
struct TinyDisk {
  TestDir dir;
  bool mounted = false;
  TinyDisk() {
    if (geteuid() == 0) mounted = mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~TinyDisk() {
    if (mounted) umount(dir.path.c_str());
  }
  std::string operator/(const std::string& name) const { return dir / name; }
};

inline void PutFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string GetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_TEST_DIR_H_
