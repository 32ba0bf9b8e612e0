// Web outputs benchmark: on a generated board of many tiny files (by default
// 1,000,000 entries in 1,000 areas, under /tmp, kept between runs; the
// descriptions hold CP437 box and accented characters) it times, side by
// side in one run, four configurations of `tyd -B`:
//
//   lists        the text lists (statistics and BDL on)
//   lists+web    the same with the JSON file list and the Atom feed
//   html DOS     the text lists and HTML pages with HTMLCODE DOS
//   html UTF8    the same with HTMLCODE UTF8
//
// in rounds, the variants taking turns (each round starting with the next
// one), and prints the median, the best and every round's time of each,
// and the ratios lists+web / lists and html UTF8 / html DOS (targets: 1.10
// or less): the median of the rounds' own ratios (the two runs of a ratio
// are neighbours in time, so a change of the machine's load between rounds
// cancels out), every round's ratio, and the ratio of the best times.
//
//   bench_web_outputs [--entries N] [--areas A] [--dir D] [--tyd PATH] [--rounds R]
//                     [--threads T]
//
// --threads T sets BUILDTHREADS T in every configuration (default: none, so
// the build's own default).
#include <fcntl.h>
#include <sys/stat.h>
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

#include "bench_util.h"

namespace {

using tyd::bench::Crlf;
using tyd::bench::Median;
using tyd::bench::Rounds;
using tyd::bench::TinyFile;
using tyd::bench::WriteText;

namespace fs = std::filesystem;

struct Options {
  long entries = 1000000;
  long areas = 1000;
  std::string dir = "/tmp/tyd-bench-web-board";
  std::string tyd;
  int rounds = 7;
  int threads = 0;  // BUILDTHREADS of every variant; 0: not set
};

void Generate(const Options& o) {
  std::printf("generating %ld entries in %ld areas under %s ...\n", o.entries, o.areas,
              o.dir.c_str());
  std::fflush(stdout);
  fs::remove_all(o.dir);
  fs::create_directories(o.dir + "/board");
  std::string dirList;
  struct timespec old {};
  old.tv_sec = time(nullptr) - 30L * 86400;
  long perArea = o.entries / o.areas;
  long n = 0;
  for (long a = 0; a < o.areas; ++a) {
    char area[32];
    std::snprintf(area, sizeof area, "a%04ld", a);
    std::string areaDir = o.dir + "/board/" + area;
    fs::create_directories(areaDir);
    dirList += "NAME Area number " + std::to_string(a) + "\r\nPATH " + area + "/\r\n\r\n";
    std::string list = " Files of area " + std::to_string(a) + "\r\n";
    long count = a + 1 == o.areas ? o.entries - perArea * (o.areas - 1) : perArea;
    for (long i = 0; i < count; ++i, ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "F%07ld.TXT", n);
      char line[256];
      std::snprintf(line, sizeof line,
                    "%-12s [%02ld] \xB0\xB1\xB2 Description of file %ld, a tiny caf\x82 text\r\n",
                    name, (n * 7919) % 100, n);
      list += line;
      if (n % 10 == 0) {
        list += std::string(32, ' ') + "\xC9\xCD\xCD with a second line \xCD\xCD\xBB\r\n";
      }
      TinyFile(areaDir + "/" + name, n, old);
    }
    WriteText(areaDir + "/FILES.BBS", list);
  }
  WriteText(o.dir + "/board/TYD.DIR", dirList);
  WriteText(o.dir + "/STAMP", std::to_string(o.entries) + " " + std::to_string(o.areas));
}

// One configuration: a program directory with its own TYD.INI and
// templates, run in the shared board directory.
struct Variant {
  std::string name;
  std::vector<std::string> keys;
  std::string programDir;
  std::vector<double> times;  // one per round
};

std::string ProgramDirOf(const Options& o, const std::string& name) {
  std::string dir = o.dir + "/" + name;
  for (char& c : dir) {
    if (c == ' ' || c == '+') c = '_';
  }
  return dir;
}

void LayVariant(const Options& o, Variant& v) {
  fs::create_directories(v.programDir + "/tmp");
  fs::create_directories(v.programDir + "/html");
  std::vector<std::string> ini = {"OUTFILE " + v.programDir + "/FILES.TXT",
                                  "OUTNEW " + v.programDir + "/NEWFILES.TXT",
                                  "DIRECTORYLIST " + o.dir + "/board/TYD.DIR",
                                  "LOGFILE " + v.programDir + "/TYD.LOG",
                                  "DLCOUNTER [00]",
                                  "MAKEBDL YES",
                                  "MAKESTATISTIC YES",
                                  "ADDNEWFILES NO",
                                  "SKIPEMPTY YES",
                                  "NEWFILETIME 7"};
  for (const std::string& k : v.keys) ini.push_back(k);
  if (o.threads > 0) ini.push_back("BUILDTHREADS " + std::to_string(o.threads));
  WriteText(v.programDir + "/TYD.INI", Crlf(ini));
  WriteText(v.programDir + "/TYD.ARE", "~F ~S ~D ~L~M ~N(43,>)\r\n");
  WriteText(v.programDir + "/TYD.HDR",
            "=== ~N### ~A######################## ~F#### files ~K######## K\r\n");
  WriteText(v.programDir + "/TYD.SUB", "--- ~A########################\r\n");
  WriteText(v.programDir + "/TYD.BDL", Crlf({"Most downloaded ~D", "%FILESTART",
                                             "~N# ~F########### ~C#### ~A##########", "%FILEEND"}));
  WriteText(v.programDir + "/TYD.STA",
            Crlf({"Statistics", "%FILESTART",
                  "~N### ~A########################## ~T#### ~M### ~S#########", "%FILEEND"}));
  WriteText(v.programDir + "/TYD.HTM",
            Crlf({"%HEADER",
                  "<HTML><HEAD><META CHARSET=\"utf-8\"><TITLE>~N</TITLE></HEAD><BODY>",
                  "%TABLEHEADER",
                  "<H2>~N</H2><TABLE>",
                  "%ROWHEADER",
                  "<TR>",
                  "%COLUMNS",
                  "<TD><A HREF=\"~U\">~F</A></TD><TD>~D</TD><TD>~S</TD><TD>~L</TD><TD>~N</TD>",
                  "%ROWFOOTER",
                  "</TR>",
                  "%TABLEFOOTER",
                  "</TABLE><P>~C files, ~S</P>",
                  "%FOOTER",
                  "</BODY></HTML>",
                  "%INDEXHEADER",
                  "<UL>",
                  "%INDEX",
                  "<LI><A HREF=\"~U\">~N</A>",
                  "%INDEXFOOTER",
                  "</UL>"}));
  WriteText(v.programDir + "/TYD.URL", o.dir + "/board/ https://bbs.example.org/files/\r\n");
  fs::remove(v.programDir + "/tyd");
  fs::copy_file(o.tyd, v.programDir + "/tyd");
  fs::permissions(v.programDir + "/tyd", fs::perms::owner_all);
}

double Run(const Options& o, const Variant& v) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((o.dir + "/board").c_str()) != 0) _exit(127);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("TEMP", (v.programDir + "/tmp").c_str(), 1);
    unsetenv("TMP");
    const std::string program = v.programDir + "/tyd";
    execl(program.c_str(), program.c_str(), "-B", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", v.name.c_str(), status);
    std::exit(1);
  }
  return secs;
}

long long SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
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
    if (k == "--entries") {
      o.entries = std::atol(argv[i + 1]);
    } else if (k == "--areas") {
      o.areas = std::atol(argv[i + 1]);
    } else if (k == "--dir") {
      o.dir = argv[i + 1];
    } else if (k == "--tyd") {
      o.tyd = argv[i + 1];
    } else if (k == "--rounds") {
      o.rounds = std::atoi(argv[i + 1]);
    } else if (k == "--threads") {
      o.threads = std::atoi(argv[i + 1]);
    }
  }
  if (o.rounds < 1) o.rounds = 1;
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

  std::vector<Variant> variants = {
      {"lists", {}, "", {}},
      {"lists+web",
       {"JSONFILE FILES.JSON", "ATOMFEED NEW.ATOM", "FEEDURL https://bbs.example.org/new.atom"},
       "",
       {}},
      {"html DOS",
       {"MAKEHTML YES", "HTMLTEMPLATE TYD.HTM", "PARSEFILE TYD.URL", "HTMLCODE DOS"},
       "",
       {}},
      {"html UTF8",
       {"MAKEHTML YES", "HTMLTEMPLATE TYD.HTM", "PARSEFILE TYD.URL", "HTMLCODE UTF8"},
       "",
       {}},
  };
  for (Variant& v : variants) {
    v.programDir = ProgramDirOf(o, v.name);
    // Outputs named without a directory land in the board directory: give
    // each variant its own.
    for (std::string& k : v.keys) {
      if (k.rfind("JSONFILE ", 0) == 0) k = "JSONFILE " + v.programDir + "/files.json";
      if (k.rfind("ATOMFEED ", 0) == 0) k = "ATOMFEED " + v.programDir + "/new.atom";
      if (k.rfind("HTMLTEMPLATE ", 0) == 0) k = "HTMLTEMPLATE " + v.programDir + "/TYD.HTM";
      if (k.rfind("PARSEFILE ", 0) == 0) k = "PARSEFILE " + v.programDir + "/TYD.URL";
    }
    if (!v.keys.empty() && v.keys[0] == "MAKEHTML YES") {
      v.keys.push_back("HTMLPATH " + v.programDir + "/html/");
    }
    LayVariant(o, v);
  }
  // Warm the cache with one pass of each, then the rounds, the variants
  // taking turns, each round beginning with the next variant.
  for (const Variant& v : variants) Run(o, v);
  for (Variant& v : variants) v.times.assign(static_cast<std::size_t>(o.rounds), 0);
  for (int r = 0; r < o.rounds; ++r) {
    for (std::size_t k = 0; k < variants.size(); ++k) {
      Variant& v = variants[(k + static_cast<std::size_t>(r)) % variants.size()];
      v.times[static_cast<std::size_t>(r)] = Run(o, v);
    }
  }
  std::printf("web outputs benchmark: %ld entries in %ld areas (%s), %d rounds taking turns%s\n",
              o.entries, o.areas, o.dir.c_str(), o.rounds,
              o.threads > 0 ? (", BUILDTHREADS " + std::to_string(o.threads)).c_str() : "");
  for (const Variant& v : variants) {
    std::printf("  tyd -B %-10s median %7.3f s  best %7.3f s  rounds: %s\n", v.name.c_str(),
                Median(v.times), *std::min_element(v.times.begin(), v.times.end()),
                Rounds(v.times).c_str());
  }
  std::printf("  JSON list %lld bytes, feed %lld bytes, area page 1 (UTF8) %lld bytes\n",
              SizeOf(variants[1].programDir + "/files.json"),
              SizeOf(variants[1].programDir + "/new.atom"),
              SizeOf(variants[3].programDir + "/html/index1.htm"));
  auto ratio = [](const char* label, const Variant& num, const Variant& den) {
    std::vector<double> paired;
    for (std::size_t r = 0; r < num.times.size(); ++r)
      paired.push_back(num.times[r] / den.times[r]);
    const double best = *std::min_element(num.times.begin(), num.times.end()) /
                        *std::min_element(den.times.begin(), den.times.end());
    std::printf("  ratio %s: %.3f median of the rounds (target: 1.10 or less)\n", label,
                Median(paired));
    std::printf("      rounds: %s; of the best times: %.3f\n", Rounds(paired).c_str(), best);
  };
  ratio("lists+web / lists", variants[1], variants[0]);
  ratio("html UTF8 / html DOS", variants[3], variants[2]);
  return 0;
}
