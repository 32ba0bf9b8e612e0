// Start-up and an area walk over 10,000 area blocks with no per-area work
// (every area has DELETEOFFLINE NO, the run is "-D"): the whole run of the
// program from banner to farewell, as the executable does it, in a child
// process with the console sent to the null device. Prints min, average and
// max wall time over several runs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace {

constexpr int kAreas = 10000;
constexpr int kRuns = 7;

void WriteBoard(const std::string& dir) {
  std::ofstream ini(dir + "/TYD.INI", std::ios::binary);
  ini << "OUTFILE allfiles.txt\r\n";
  std::ofstream list(dir + "/TYD.DIR", std::ios::binary);
  for (int i = 0; i < kAreas; ++i) {
    list << "; area " << i << "\r\n"
         << "NAME Area number " << i << "\r\n"
         << "PATH " << dir << "/areas/a" << i << "\r\n"
         << "ADD " << dir << "/areas/a" << i << "/old,,Old files of area " << i << "\r\n"
         << "DELETEOFFLINE NO\r\n"
         << "\r\n";
  }
}

double RunOnce(const std::string& dir) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int nullFd = open("/dev/null", O_WRONLY);
    dup2(nullFd, 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    unsetenv("TEMP");
    unsetenv("TMP");
    std::string argv0 = dir + "/tyd";
    std::string mode = "-D";
    char* argv[] = {argv0.data(), mode.data(), nullptr};
    const tyd::driver::Flavor flavor{" DOS/386", false};
    std::fflush(stdout);
    _exit(tyd::driver::RunTyd(2, argv, flavor));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run failed (status %d)\n", status);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/tyd-bench-walk-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (d == nullptr) return 1;
  const std::string dir = d;
  WriteBoard(dir);

  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) times.push_back(RunOnce(dir));
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("area walk: start-up and %d area blocks (each with one sub-area), no per-area work\n",
              kAreas);
  std::printf("  runs %d  min %.1f ms  avg %.1f ms  max %.1f ms\n", kRuns,
              *std::min_element(times.begin(), times.end()), sum / kRuns,
              *std::max_element(times.begin(), times.end()));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
