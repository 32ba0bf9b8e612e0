// Looks up the files of an area the way the entry reader does, one
// FindNormalFile per listed name, and prints the time per lookup: names in
// their exact spelling (the common case of a board whose lists match the
// disk), names in another case, and names that are not on disk. The area
// lies four directories deep below a mapped drive, as on a real board.
// Run it under `strace -c -f` with an argument 0, 1 or 2 (one kind only)
// to see the system calls per lookup.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/dir.h"
#include "platform/path.h"

namespace {

constexpr int kFiles = 20000;
constexpr int kRounds = 10;  // lookups per name and kind: 200,000 in all

std::string DiskName(int i) {
  char buf[32];
  snprintf(buf, sizeof buf, "FILE%06d.ZIP", i);
  return buf;
}

std::string LowerName(int i) {
  std::string n = DiskName(i);
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return n;
}

double Run(const std::string& dosDir, int kind, int* found) {
  using Clock = std::chrono::steady_clock;
  tyd::platform::DirEntry e;
  *found = 0;
  auto start = Clock::now();
  for (int r = 0; r < kRounds; ++r) {
    for (int i = 0; i < kFiles; ++i) {
      std::string name = dosDir + (kind == 0   ? DiskName(i)
                                   : kind == 1 ? LowerName(i)
                                               : "GONE" + DiskName(i));
      if (tyd::platform::FindNormalFile(name, &e)) ++*found;
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // An argument 0, 1 or 2 runs only that kind (for counting its system calls).
  const int only = argc > 1 ? atoi(argv[1]) : -1;
  char tmpl[] = "/tmp/tyd-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string dir = tmpl;
  std::string area = dir + "/srv/bbs/FILES/GAMES";
  std::filesystem::create_directories(area);
  for (int i = 0; i < kFiles; ++i) {
    int fd = open((area + "/" + DiskName(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
  }
  setenv("TYD_DRIVE_C", dir.c_str(), 1);

  const char* kinds[] = {"exact spelling", "other case", "not on disk"};
  for (int kind = 0; kind < 3; ++kind) {
    if (only >= 0 && kind != only) continue;
    int found;
    double t = Run("C:\\srv\\bbs\\FILES\\GAMES\\", kind, &found);
    const int n = kFiles * kRounds;
    printf("%-15s %d lookups in %.3f s (%.2f us/lookup), found %d\n", kinds[kind], n, t,
           t * 1e6 / n, found);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
