// Reading an area list of 100,000 blocks (comment, NAME, PATH, two ADD
// lines, switches, tabs, an empty line between blocks) with AtEndOfFile and
// ReadAreaBlock, as every area-by-area mode does. Prints min, average and
// max wall time over several passes and the blocks read per second.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/area_list.h"
#include "config/config_loader.h"
#include "platform/file.h"

namespace {

constexpr int kBlocks = 100000;
constexpr int kPasses = 5;

std::uintmax_t WriteList(const std::string& name) {
  std::ofstream list(name, std::ios::binary);
  for (int i = 0; i < kBlocks; ++i) {
    list << "; area " << i << "\r\n"
         << "NAME\tArea number " << i << "\r\n"
         << "PATH C:\\FILES\\AREA" << i << "\r\n"
         << "ADD D:\\CDROM\\AREA" << i << ",,Old files of area " << i << "\r\n"
         << "ADD E:\\MORE\\AREA" << i << ",E:\\LISTS\\AREA" << i << ".BBS\r\n"
         << "AREALEVEL " << (i % 50) << "\r\n"
         << "sortfiles no\r\n"
         << "\r\n";
  }
  list.close();
  return std::filesystem::file_size(name);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/tyd-bench-arealist-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  const std::string name = dir + "/TYD.DIR";
  const std::uintmax_t bytes = WriteList(name);

  tyd::config::Config config;
  tyd::config::SetDefaults(config);
  double best = 1e9, worst = 0, sum = 0;
  long blocks = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    tyd::platform::File f;
    if (tyd::platform::OpenRead(name, f) != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    tyd::config::AreaDef area;
    blocks = 0;
    while (!tyd::config::AtEndOfFile(f)) {
      tyd::config::ReadAreaBlock(config, f, area);
      if (!area.path.empty()) ++blocks;
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tyd::platform::Close(f);
    best = std::min(best, s);
    worst = std::max(worst, s);
    sum += s;
  }
  std::printf("bench_area_list: %ld blocks, %.1f MB, %d passes\n", blocks, bytes / 1e6, kPasses);
  std::printf("  min %.3f s  avg %.3f s  max %.3f s  (%.0f blocks/s)\n", best, sum / kPasses, worst,
              blocks / best);
  std::filesystem::remove_all(dir);
  return blocks == kBlocks ? 0 : 1;
}
