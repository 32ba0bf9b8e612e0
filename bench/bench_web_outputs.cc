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
// and prints the best time of each and the ratios lists+web / lists and
// html UTF8 / html DOS (targets: 1.10 or less).
//
//   bench_web_outputs [--entries N] [--areas A] [--dir D] [--tyd PATH] [--rounds R]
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
using tyd::bench::TinyFile;
using tyd::bench::WriteText;

namespace fs = std::filesystem;

struct Options {
  long entries = 1000000;
  long areas = 1000;
  std::string dir = "/tmp/tyd-bench-web-board";
  std::string tyd;
  int rounds = 3;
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
  double best = 1e9;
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
    }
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

  std::vector<Variant> variants = {
      {"lists", {}, "", 1e9},
      {"lists+web",
       {"JSONFILE FILES.JSON", "ATOMFEED NEW.ATOM", "FEEDURL https://bbs.example.org/new.atom"},
       "",
       1e9},
      {"html DOS",
       {"MAKEHTML YES", "HTMLTEMPLATE TYD.HTM", "PARSEFILE TYD.URL", "HTMLCODE DOS"},
       "",
       1e9},
      {"html UTF8",
       {"MAKEHTML YES", "HTMLTEMPLATE TYD.HTM", "PARSEFILE TYD.URL", "HTMLCODE UTF8"},
       "",
       1e9},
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
  // Warm the cache with one pass of each, then take the best of the rounds,
  // the variants taking turns.
  for (const Variant& v : variants) Run(o, v);
  for (int r = 0; r < o.rounds; ++r) {
    for (Variant& v : variants) v.best = std::min(v.best, Run(o, v));
  }
  std::printf("web outputs benchmark: %ld entries in %ld areas (%s), best of %d rounds\n",
              o.entries, o.areas, o.dir.c_str(), o.rounds);
  for (const Variant& v : variants) std::printf("  tyd -B %-10s %8.3f s\n", v.name.c_str(), v.best);
  std::printf("  JSON list %lld bytes, feed %lld bytes, area page 1 (UTF8) %lld bytes\n",
              SizeOf(variants[1].programDir + "/files.json"),
              SizeOf(variants[1].programDir + "/new.atom"),
              SizeOf(variants[3].programDir + "/html/index1.htm"));
  std::printf("  ratio lists+web / lists:  %.3f (target: 1.10 or less)\n",
              variants[1].best / variants[0].best);
  std::printf("  ratio html UTF8 / html DOS: %.3f (target: 1.10 or less)\n",
              variants[3].best / variants[2].best);
  return 0;
}
