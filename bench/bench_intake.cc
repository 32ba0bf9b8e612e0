// Benchmark of the new file scan: an area directory of n files whose
// FILES.BBS lists all but one in fifty, new files without an unpacker (no
// extension that has a description source). Prints the time of one scan for
// growing n; for O(n log n) the time per file stays nearly flat.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "intake/new_file_scan.h"
#include "platform/system.h"

namespace {

std::string Name(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%07d.DAT", i);
  return buf;
}

struct Result {
  int added = 0;
  double setupSeconds = 0;
  double scanSeconds = 0;
};

Result RunOnce(const std::string& root, int files, int newEvery) {
  namespace fs = std::filesystem;
  auto t0 = std::chrono::steady_clock::now();
  std::string area = root + "/area" + std::to_string(files) + "/";
  fs::create_directories(area);
  std::ofstream list(area + "FILES.BBS", std::ios::binary);
  for (int i = 0; i < files; ++i) {
    std::ofstream(area + Name(i)).put('x');
    if (i % newEvery != 0) list << Name(i) << "  A listed file " << i << "\r\n";
  }
  list.close();
  auto t1 = std::chrono::steady_clock::now();

  tyd::config::Config config;
  for (int i = 0; i < 256; ++i) config.filterTable[i] = static_cast<unsigned char>(i);
  config.excludeFiles = "FILES.*";
  tyd::platform::File log;
  tyd::platform::Create("nul", log);
  tyd::intake::IntakeRun run;
  run.log = &log;
  tyd::platform::CreateWorkDir(root + "/", &run.workDir);
  // The scan reports every new file on the console: keep that out of the figures.
  std::fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  auto t2 = std::chrono::steady_clock::now();
  int added = tyd::intake::ScanNewFiles(config, run, area, area + "FILES.BBS", true, false);
  auto t3 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  tyd::platform::RemoveWorkDir();
  fs::remove_all(area);
  return {added, std::chrono::duration<double>(t1 - t0).count(),
          std::chrono::duration<double>(t3 - t2).count()};
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/tyd-bench-intake-XXXXXX";
  const char* root = mkdtemp(tmpl);
  if (root == nullptr) return 1;
  std::printf("new file scan: n files in the area, one in fifty not listed, no unpacker\n");
  std::printf("%8s %8s %10s %12s\n", "files", "added", "scan (s)", "us per file");
  for (int files : {12500, 25000, 50000}) {
    Result r = RunOnce(root, files, 50);
    std::printf("%8d %8d %10.3f %12.2f\n", files, r.added, r.scanSeconds,
                r.scanSeconds * 1e6 / files);
  }
  std::filesystem::remove_all(root);
  return 0;
}
