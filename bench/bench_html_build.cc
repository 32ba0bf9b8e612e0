// HTML output benchmark: the build run of the board of bench_build_run (by
// default 1,000,000 entries in 1,000 areas under /tmp/tyd-bench-board; run
// bench_build_run first, or give --dir of another board laid out the same
// way) timed twice on the same tree: with MAKEHTML NO and with MAKEHTML YES
// (area pages, index and the page of new files, with icons and a URL
// table), in rounds taking turns (each round beginning with the other
// one). Prints the median, the best and every round's time of both, and
// the ratio YES / NO against the target of 1.15: the median of the rounds'
// own ratios (the two runs of a ratio are neighbours in time, so a change
// of the machine's load between rounds cancels out), every round's ratio,
// and the ratio of the best times.
// Every --dir given is a board of its own (e.g. one of 10,000 and one of
// 1,000,000 entries, both in 1,000 areas); --compare times a second
// executable in the same rounds, interleaved, for figures side by side.
//
//   bench_html_build [--dir D]... [--tyd PATH] [--compare PATH] [--rounds R] [--threads T]
//
// --threads T sets BUILDTHREADS T in both configurations (default: none,
// so the build's own default).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using tyd::bench::Median;
using tyd::bench::Rounds;
using tyd::bench::WriteText;

namespace fs = std::filesystem;

constexpr const char* kTemplate =
    "%HEADER\r\n"
    "<HTML><HEAD><TITLE>~N</TITLE></HEAD><BODY>\r\n"
    "%TABLEHEADER\r\n"
    "</TABLE><H2>~N</H2><TABLE>\r\n"
    "<TR><TH></TH><TH>File</TH><TH>Date</TH><TH>Size</TH><TH>DLs</TH><TH>Description</TH></TR>\r\n"
    "%ROWHEADER\r\n"
    "<TR>\r\n"
    "%COLUMNS\r\n"
    "<TD>~I</TD><TD><A HREF=\"~U\">~F</A></TD><TD>~D</TD><TD>~S</TD><TD>~L</TD><TD>~N</TD>\r\n"
    "%ROWFOOTER\r\n"
    "</TR>\r\n"
    "%TABLEFOOTER\r\n"
    "<TR><TD COLSPAN=6>~C files, ~S</TD></TR></TABLE>\r\n"
    "%FOOTER\r\n"
    "</BODY></HTML>\r\n"
    "%INDEXHEADER\r\n"
    "<HTML><BODY><UL>\r\n"
    "%INDEX\r\n"
    "<LI><A HREF=\"~U\">~N</A></LI>\r\n"
    "%INDEXFOOTER\r\n"
    "</UL></BODY></HTML>\r\n";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Run(const std::string& cwd, const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int nullFd = open("/dev/null", O_WRONLY);
    dup2(nullFd, 1);
    dup2(nullFd, 2);
    setenv("TEMP", (cwd + "/tmp").c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return secs;
}

struct Timing {
  std::vector<double> plain;  // one per round
  std::vector<double> html;
};

void Install(const std::string& dir, const std::string& from, const std::string& name) {
  fs::remove(dir + "/" + name);
  fs::copy_file(from, dir + "/" + name);
  fs::permissions(dir + "/" + name, fs::perms::owner_all);
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void Print(const char* label, const Timing& t) {
  std::printf("  %s tyd -B, MAKEHTML NO:  median %.3f s  best %.3f s  rounds: %s\n", label,
              Median(t.plain), Best(t.plain), Rounds(t.plain).c_str());
  std::printf("  %s tyd -B, MAKEHTML YES: median %.3f s  best %.3f s  rounds: %s\n", label,
              Median(t.html), Best(t.html), Rounds(t.html).c_str());
  std::vector<double> paired;
  for (std::size_t r = 0; r < t.plain.size(); ++r) paired.push_back(t.html[r] / t.plain[r]);
  std::printf("  %s ratio YES / NO: %.2f median of the rounds (target: 1.15 or less)\n", label,
              Median(paired));
  std::printf("  %s     rounds: %s; of the best times: %.2f\n", label,
              Rounds(paired, "%.2f").c_str(), Best(t.html) / Best(t.plain));
}

void Bench(const std::string& dir, const std::string& tyd, const std::string& other, int rounds,
           int threads) {
  if (!fs::exists(dir + "/TYD.INI") || !fs::exists(dir + "/TYD.DIR")) {
    std::printf("bench_html_build: no board in %s (run bench_build_run first)\n", dir.c_str());
    return;
  }
  Install(dir, tyd, "tyd");
  if (!other.empty()) Install(dir, other, "tyd-other");
  fs::create_directories(dir + "/tmp");
  fs::create_directories(dir + "/html");

  const std::string base =
      ReadText(dir + "/TYD.INI") +
      (threads > 0 ? "BUILDTHREADS " + std::to_string(threads) + "\r\n" : std::string());
  WriteText(dir + "/TYDPLAIN.INI", base + "MAKEHTML NO\r\n");
  WriteText(dir + "/TYDHTML.INI", base +
                                      "MAKEHTML YES\r\nMAKENEWHTML YES\r\nHTMLPATH html/\r\n"
                                      "HTMLTEMPLATE BENCH.HTM\r\nPARSEFILE BENCH.URL\r\n"
                                      "ICONFILE BENCH.ICO\r\n");
  WriteText(dir + "/BENCH.HTM", kTemplate);
  WriteText(dir + "/BENCH.URL", "a /pub/a\r\n");
  WriteText(dir + "/BENCH.ICO", "[Z] .ZIP .ARJ .RAR\r\n[T] .TXT .DOC\r\n[?] *\r\n");

  auto plain = [](const std::string& exe) {
    return std::vector<std::string>{exe, "-B", "-CFG", "TYDPLAIN.INI"};
  };
  auto html = [](const std::string& exe) {
    return std::vector<std::string>{exe, "-B", "-CFG", "TYDHTML.INI"};
  };
  Run(dir, plain("./tyd"));
  Run(dir, html("./tyd"));
  Timing mine, theirs;
  for (int r = 0; r < rounds; ++r) {
    auto both = [&](const std::string& exe, Timing& t) {
      if (r % 2 == 0) {
        t.plain.push_back(Run(dir, plain(exe)));
        t.html.push_back(Run(dir, html(exe)));
      } else {
        t.html.push_back(Run(dir, html(exe)));
        t.plain.push_back(Run(dir, plain(exe)));
      }
    };
    both("./tyd", mine);
    if (!other.empty()) both("./tyd-other", theirs);
  }
  std::uintmax_t pages = 0;
  long pageCount = 0;
  for (const auto& e : fs::directory_iterator(dir + "/html")) {
    pages += e.file_size();
    ++pageCount;
  }
  std::printf("HTML output benchmark (%s)%s\n", dir.c_str(),
              threads > 0 ? (", BUILDTHREADS " + std::to_string(threads)).c_str() : "");
  std::printf("  pages written: %ld files, %ju bytes\n", pageCount, pages);
  if (other.empty()) {
    Print("", mine);
  } else {
    Print("this:   ", mine);
    Print("compare:", theirs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> dirs;
  std::string self = argv[0];
  std::string tyd =
      (self.find('/') == std::string::npos ? std::string(".") : self.substr(0, self.rfind('/'))) +
      "/tyd";
  std::string other;
  int rounds = 7;
  int threads = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--dir")
      dirs.push_back(argv[i + 1]);
    else if (k == "--tyd")
      tyd = argv[i + 1];
    else if (k == "--compare")
      other = argv[i + 1];
    else if (k == "--rounds")
      rounds = std::atoi(argv[i + 1]);
    else if (k == "--threads")
      threads = std::atoi(argv[i + 1]);
  }
  if (rounds < 1) rounds = 1;
  if (dirs.empty()) dirs.push_back("/tmp/tyd-bench-board");
  tyd = fs::absolute(tyd).string();
  if (!other.empty()) other = fs::absolute(other).string();
  for (const std::string& dir : dirs) Bench(dir, tyd, other, rounds, threads);
  return 0;
}
