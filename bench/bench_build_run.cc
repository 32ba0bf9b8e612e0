// Build run benchmark: generates a board of many tiny files (by default
// 1,000,000 entries in 1,000 areas, under /tmp, kept between runs), then
// times `tyd -B` with statistics and BDL on against the I/O floor measured on
// the same tree in the same run: reading every FILES.BBS once (cat) plus one
// stat of every file (find -printf '%s %T@'). TYD runs on one thread
// (BUILDTHREADS 1) and with the default number of threads, taking turns
// with the floor. Prints the times and both ratios.
//
//   bench_build_run [--entries N] [--areas A] [--dir D] [--tyd PATH] [--rounds R]
//
// The board is regenerated when N or A differ from the stamp in D.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"

namespace {

using tyd::bench::Crlf;
using tyd::bench::TinyFile;
using tyd::bench::WriteText;

namespace fs = std::filesystem;

struct Options {
  long entries = 1000000;
  long areas = 1000;
  std::string dir = "/tmp/tyd-bench-board";
  std::string tyd;
  int rounds = 3;
};

void Generate(const Options& o) {
  std::printf("generating %ld entries in %ld areas under %s ...\n", o.entries, o.areas,
              o.dir.c_str());
  std::fflush(stdout);
  fs::remove_all(o.dir);
  fs::create_directories(o.dir + "/tmp");
  WriteText(o.dir + "/TYD.INI",
            Crlf({"OUTFILE FILES.TXT", "OUTNEW NEWFILES.TXT", "DLCOUNTER [00]", "MAKEBDL YES",
                  "MAKESTATISTIC YES", "ADDNEWFILES NO", "SKIPEMPTY YES", "NEWFILETIME 7"}));
  WriteText(o.dir + "/TYD.ARE", "~F ~S ~D ~L~M ~N(43,>)\r\n");
  WriteText(o.dir + "/TYD.HDR",
            "=== ~N### ~A######################## ~F#### files ~K######## K\r\n");
  WriteText(o.dir + "/TYD.SUB", "--- ~A########################\r\n");
  WriteText(o.dir + "/TYD.BDL", Crlf({"Most downloaded ~D", "%FILESTART",
                                      "~N# ~F########### ~C#### ~A##########", "%FILEEND"}));
  WriteText(o.dir + "/TYD.STA",
            Crlf({"Statistics", "%FILESTART",
                  "~N### ~A########################## ~T#### ~M### ~S#########", "%FILEEND"}));
  std::string dirList;
  struct timespec old {};
  old.tv_sec = time(nullptr) - 30L * 86400;
  long perArea = o.entries / o.areas;
  long n = 0;
  for (long a = 0; a < o.areas; ++a) {
    char area[32];
    std::snprintf(area, sizeof area, "a%04ld", a);
    std::string areaDir = o.dir + "/" + area;
    fs::create_directories(areaDir);
    dirList += "NAME Area number " + std::to_string(a) + "\r\nPATH " + area + "/\r\n\r\n";
    std::string list = " Files of area " + std::to_string(a) + "\r\n";
    long count = a + 1 == o.areas ? o.entries - perArea * (o.areas - 1) : perArea;
    for (long i = 0; i < count; ++i, ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "F%07ld.TXT", n);
      char line[256];
      std::snprintf(line, sizeof line,
                    "%-12s [%02ld] Description of file %ld, a tiny text file\r\n", name,
                    (n * 7919) % 100, n);
      list += line;
      if (n % 10 == 0) {
        list += std::string(32, ' ') + "with a second line of description\r\n";
      }
      TinyFile(areaDir + "/" + name, n, old);
    }
    WriteText(areaDir + "/FILES.BBS", list);
  }
  WriteText(o.dir + "/TYD.DIR", dirList);
  WriteText(o.dir + "/STAMP", std::to_string(o.entries) + " " + std::to_string(o.areas));
}

long g_peakKb = 0;  // largest resident set of a tyd run so far

double Run(const std::string& cwd, const std::vector<std::string>& argv, const std::string& temp) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (!temp.empty()) setenv("TEMP", temp.c_str(), 1);
    unsetenv("TMP");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (argv[0] != "/bin/sh") g_peakKb = std::max(g_peakKb, usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string self = argv[0];
  o.tyd =
      (self.find('/') == std::string::npos ? std::string(".") : self.substr(0, self.rfind('/'))) +
      "/tyd";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--entries")
      o.entries = std::atol(argv[i + 1]);
    else if (k == "--areas")
      o.areas = std::atol(argv[i + 1]);
    else if (k == "--dir")
      o.dir = argv[i + 1];
    else if (k == "--tyd")
      o.tyd = argv[i + 1];
    else if (k == "--rounds")
      o.rounds = std::atoi(argv[i + 1]);
  }
  if (o.areas < 1 || o.entries < o.areas) {
    std::fprintf(stderr, "need at least one entry per area\n");
    return 1;
  }
  o.tyd = fs::absolute(o.tyd).string();
  std::string stamp;
  {
    std::ifstream in(o.dir + "/STAMP");
    std::getline(in, stamp);
  }
  if (stamp != std::to_string(o.entries) + " " + std::to_string(o.areas)) Generate(o);
  fs::remove(o.dir + "/tyd");
  fs::copy_file(o.tyd, o.dir + "/tyd");
  fs::permissions(o.dir + "/tyd", fs::perms::owner_all);

  const std::vector<std::string> floorCmd = {
      "/bin/sh", "-c", "cat a*/FILES.BBS > /dev/null && find . -printf '%s %T@\\n' > /dev/null"};
  const std::vector<std::string> tydCmd = {"./tyd", "-B"};
  // The same settings on one thread.
  {
    std::ifstream in(o.dir + "/TYD.INI", std::ios::binary);
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteText(o.dir + "/TYD1.INI", ini + "BUILDTHREADS 1\r\n");
  }
  const std::vector<std::string> oneCmd = {"./tyd", "-B", "-CFG", "TYD1.INI"};
  // Warm the cache with one pass of each, then take the best of the rounds.
  Run(o.dir, floorCmd, "");
  Run(o.dir, tydCmd, o.dir + "/tmp");
  Run(o.dir, oneCmd, o.dir + "/tmp");
  double floorBest = 1e9;
  double tydBest = 1e9;
  double oneBest = 1e9;
  long peakThreads = 0;
  long peakOne = 0;
  for (int r = 0; r < o.rounds; ++r) {
    floorBest = std::min(floorBest, Run(o.dir, floorCmd, ""));
    g_peakKb = 0;
    oneBest = std::min(oneBest, Run(o.dir, oneCmd, o.dir + "/tmp"));
    peakOne = std::max(peakOne, g_peakKb);
    g_peakKb = 0;
    tydBest = std::min(tydBest, Run(o.dir, tydCmd, o.dir + "/tmp"));
    peakThreads = std::max(peakThreads, g_peakKb);
  }
  struct stat st {};
  stat((o.dir + "/FILES.TXT").c_str(), &st);
  std::printf("build run benchmark: %ld entries in %ld areas (%s)\n", o.entries, o.areas,
              o.dir.c_str());
  std::printf("  text list FILES.TXT: %lld bytes\n", static_cast<long long>(st.st_size));
  std::printf("  I/O floor (cat lists + find -printf): %.3f s\n", floorBest);
  std::printf("  tyd -B, BUILDTHREADS 1 (statistics and BDL on): %.3f s\n", oneBest);
  std::printf("  tyd -B, default threads (%u cores):           %.3f s\n",
              std::thread::hardware_concurrency(), tydBest);
  std::printf("  peak memory of tyd -B: %ld KB on one thread, %ld KB with threads\n", peakOne,
              peakThreads);
  // The targets: at a million entries one thread keeps up with the floor
  // and the default threads take half its time; smaller boards may take
  // half as long again as the floor (the fixed cost of a run).
  const bool large = o.entries >= 1000000;
  std::printf("  ratio tyd / floor, one thread:     %.2f (target: %.2f or less)\n",
              oneBest / floorBest, large ? 1.0 : 1.5);
  std::printf("  ratio tyd / floor, default threads: %.2f (target: %.2f or less)\n",
              tydBest / floorBest, large ? 0.5 : 1.5);
  return 0;
}
