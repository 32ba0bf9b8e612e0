// Resolves 100,000 DOS-form names in one directory of 100,000 files, in
// mixed case and in their exact spelling, and prints the time and how often
// a directory was read: the case index is built once, never per lookup.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"

namespace {

// Fills a temporary directory with empty files and resolves every name through ResolvePath in
// three passes: mixed case with no index yet, mixed case again, and exact spelling after the
// indexes are dropped. Comparing directory reads between passes shows whether the index is reused.
constexpr int kFiles = 100000;

std::string DiskName(int i) {
  char buf[32];
  snprintf(buf, sizeof buf, "file%06d.zip", i);
  return buf;
}

// Every name spelled differently from the disk: upper case, or mixed.
std::string MixedName(int i) {
  std::string n = DiskName(i);
  for (std::size_t k = 0; k < n.size(); ++k) {
    // Even i gives all upper case, odd i only even positions: file000001.zip becomes
    // FiLe000001.zIp.
    if ((i % 2 == 0 || k % 2 == 0) && n[k] >= 'a' && n[k] <= 'z')
      n[k] = static_cast<char>(n[k] - 32);
  }
  return n;
}

// The time includes building each name and checking the result, not just the lookup.
double Run(const std::string& dosDir, bool exact, int* misses) {
  using Clock = std::chrono::steady_clock;
  std::string host;
  *misses = 0;
  auto start = Clock::now();
  for (int i = 0; i < kFiles; ++i) {
    std::string name = dosDir + (exact ? DiskName(i) : MixedName(i));
    tyd::platform::ResolvePath(name, &host);
    // 14 is the length of "file000000.zip", which holds while kFiles needs no more than six
    // digits.
    if (host.compare(host.size() - 14, 14, DiskName(i)) != 0) ++*misses;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/tyd-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string dir = tmpl;
  std::filesystem::create_directory(dir + "/Files");
  for (int i = 0; i < kFiles; ++i) {
    int fd = open((dir + "/Files/" + DiskName(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
  }
  // Must precede the first lookup, so that C: leads to the temporary directory.
  setenv("TYD_DRIVE_C", dir.c_str(), 1);

  // Held by reference, so each printf sees the current count.
  const auto& stats = tyd::platform::GetPathStats();
  int misses;
  double t = Run("C:\\FILES\\", false, &misses);
  printf(
      "mixed case: %d names in %.3f s (%.2f us/name), directory reads %llu, "
      "wrong results %d\n",
      kFiles, t, t * 1e6 / kFiles, static_cast<unsigned long long>(stats.directoryReads), misses);
  // The count printed here is the running total; an unchanged number means this pass read no
  // directory.
  t = Run("C:\\FILES\\", false, &misses);
  printf(
      "mixed case again, index in place: %d names in %.3f s (%.2f us/name), "
      "directory reads %llu\n",
      kFiles, t, t * 1e6 / kFiles, static_cast<unsigned long long>(stats.directoryReads));
  tyd::platform::DropAllDirectoryIndexes();
  // The counter keeps running after the drop, so the last pass reports the difference.
  std::uint64_t before = stats.directoryReads;
  t = Run(dir + "/Files/", true, &misses);
  printf(
      "exact spelling: %d names in %.3f s (%.2f us/name), directory reads %llu, "
      "wrong results %d\n",
      kFiles, t, t * 1e6 / kFiles, static_cast<unsigned long long>(stats.directoryReads - before),
      misses);
  std::filesystem::remove_all(dir);
  return 0;
}
