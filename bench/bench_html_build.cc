// HTML output benchmark: the build run of the board of bench_build_run (by
// default 1,000,000 entries in 1,000 areas under /tmp/tyd-bench-board; run
// bench_build_run first, or give --dir of another board laid out the same
// way) timed twice on the same tree: with MAKEHTML NO and with MAKEHTML YES
// (area pages, index and the page of new files, with icons and a URL
// table). Prints both times and their ratio.
//
//   bench_html_build [--dir D] [--tyd PATH] [--rounds R]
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

namespace {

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

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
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

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "/tmp/tyd-bench-board";
  std::string self = argv[0];
  std::string tyd =
      (self.find('/') == std::string::npos ? std::string(".") : self.substr(0, self.rfind('/'))) +
      "/tyd";
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--dir")
      dir = argv[i + 1];
    else if (k == "--tyd")
      tyd = argv[i + 1];
    else if (k == "--rounds")
      rounds = std::atoi(argv[i + 1]);
  }
  if (!fs::exists(dir + "/TYD.INI") || !fs::exists(dir + "/TYD.DIR")) {
    std::printf("bench_html_build: no board in %s (run bench_build_run first)\n", dir.c_str());
    return 0;
  }
  tyd = fs::absolute(tyd).string();
  fs::remove(dir + "/tyd");
  fs::copy_file(tyd, dir + "/tyd");
  fs::permissions(dir + "/tyd", fs::perms::owner_all);
  fs::create_directories(dir + "/tmp");
  fs::create_directories(dir + "/html");

  const std::string base = ReadText(dir + "/TYD.INI");
  WriteText(dir + "/TYDPLAIN.INI", base + "MAKEHTML NO\r\n");
  WriteText(dir + "/TYDHTML.INI", base +
                                      "MAKEHTML YES\r\nMAKENEWHTML YES\r\nHTMLPATH html/\r\n"
                                      "HTMLTEMPLATE BENCH.HTM\r\nPARSEFILE BENCH.URL\r\n"
                                      "ICONFILE BENCH.ICO\r\n");
  WriteText(dir + "/BENCH.HTM", kTemplate);
  WriteText(dir + "/BENCH.URL", "a /pub/a\r\n");
  WriteText(dir + "/BENCH.ICO", "[Z] .ZIP .ARJ .RAR\r\n[T] .TXT .DOC\r\n[?] *\r\n");

  const std::vector<std::string> plain = {"./tyd", "-B", "-CFG", "TYDPLAIN.INI"};
  const std::vector<std::string> html = {"./tyd", "-B", "-CFG", "TYDHTML.INI"};
  Run(dir, plain);
  Run(dir, html);
  double plainBest = 1e9;
  double htmlBest = 1e9;
  for (int r = 0; r < rounds; ++r) {
    plainBest = std::min(plainBest, Run(dir, plain));
    htmlBest = std::min(htmlBest, Run(dir, html));
  }
  std::uintmax_t pages = 0;
  long pageCount = 0;
  for (const auto& e : fs::directory_iterator(dir + "/html")) {
    pages += e.file_size();
    ++pageCount;
  }
  std::printf("HTML output benchmark (%s)\n", dir.c_str());
  std::printf("  pages written: %ld files, %ju bytes\n", pageCount, pages);
  std::printf("  tyd -B, MAKEHTML NO:  %.3f s\n", plainBest);
  std::printf("  tyd -B, MAKEHTML YES: %.3f s\n", htmlBest);
  std::printf("  ratio YES / NO: %.2f (target: 1.50 or less)\n", htmlBest / plainBest);
  return 0;
}
