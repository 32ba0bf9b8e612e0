// LoadMailerLogs over generated T-Mail logs, against `grep -c ' OK: '` over
// the same files. Usage: bench_load_mailer_logs [lines] (default 10 million,
// in two logs under /tmp). Prints both times and their ratio.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "maint/mailer_log.h"
#include "platform/console.h"

namespace {

// Generates two mailer logs in a fresh temporary directory, then times grep and LoadMailerLogs
// over the same files and prints both times with their ratio. An untimed grep pass comes first, so
// both timed runs read files that were just read. Stdout points at the null device while the
// loader runs and is restored before the results are printed.
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void WriteLog(const std::string& path, long lines, int month) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  char buf[160];
  for (long i = 0; i < lines; ++i) {
    int d = 1 + static_cast<int>(i / 100000 % 28), h = static_cast<int>(i / 3600 % 24);
    int m = static_cast<int>(i / 60 % 60), s = static_cast<int>(i % 60);
    int n = 0;
    switch (i % 3) {
      case 0:
        // Sent names repeat: i grows by 3 here, so i * 7 steps by 21 modulo 5000 and reaches all
        // 5,000 names after 15,000 lines.
        n = std::snprintf(
            buf, sizeof buf,
            "%02d/%02d %02d:%02d:%02d +S-Sent FILE%04ld.ZIP 123456 bytes, 2400 CPS OK: 0:51\r\n", d,
            month, h, m, s, (i * 7 + month) % 5000);
        break;
      case 1:
        n = std::snprintf(
            buf, sizeof buf,
            "%02d/%02d %02d:%02d:%02d +R-Recv PKT%06ld.PKT 4096 bytes, 1800 CPS OK: 0:02\r\n", d,
            month, h, m, s, i % 1000000);
        break;
      default:
        n = std::snprintf(
            buf, sizeof buf,
            "%02d/%02d %02d:%02d:%02d  Session with 2:5020/%ld.%ld established, speed 33600\r\n", d,
            month, h, m, s, i % 9999, i % 7);
        break;
    }
    std::fwrite(buf, 1, static_cast<std::size_t>(n), f);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  long lines = argc > 1 ? std::atol(argv[1]) : 10000000;
  char tmpl[] = "/tmp/tyd-bench-load-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  const std::string log1 = dir + "/T1.LOG", log2 = dir + "/T2.LOG";
  WriteLog(log1, lines / 2, 1);
  // Takes the remainder, so an odd count loses no line: 7 lines become 3 and 4.
  WriteLog(log2, lines - lines / 2, 2);
  // grep stops at the first match when its output is the null device, so
  // the counts go to a file.
  const std::string grep = "grep -c ' OK: ' " + log1 + " " + log2 + " > " + dir + "/COUNT";
  // Negative only if the shell could not be started; grep's exit status of 1 for no matches
  // passes.
  if (std::system(grep.c_str()) < 0) return 1;  // warm the page cache

  auto t0 = std::chrono::steady_clock::now();
  if (std::system(grep.c_str()) < 0) return 1;
  auto t1 = std::chrono::steady_clock::now();

  tyd::config::Config config;
  config.programDir = dir + "/";
  config.mailerLogs = {{"TMAIL", log1}, {"TMAIL", log2}};
  tyd::maint::MailerRun run;
  // The progress count goes to the console; keep it off the figures.
  std::fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  auto t2 = std::chrono::steady_clock::now();
  tyd::maint::LoadMailerLogs(config, run);
  // Flushed inside the timed span and before stdout is restored, so pending console text counts as
  // load time and stays off the terminal.
  tyd::platform::ConsoleFlush();
  auto t3 = std::chrono::steady_clock::now();
  dup2(saved, 1);
  close(null);
  close(saved);

  const double grepSeconds = Seconds(t0, t1), loadSeconds = Seconds(t2, t3);
  std::printf("mailer logs: %ld lines, %zu distinct files sent\n", lines, run.sent.counts.size());
  std::printf("grep -c ' OK: '   %8.3f s\n", grepSeconds);
  std::printf("LoadMailerLogs    %8.3f s\n", loadSeconds);
  std::printf("ratio             %8.2f (target: at most 3)\n", loadSeconds / grepSeconds);
  // Covers this process only, not the grep children; Linux gives ru_maxrss in kilobytes.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory       %8ld KB\n", usage.ru_maxrss);
  std::remove(log1.c_str());
  std::remove(log2.c_str());
  std::remove((dir + "/TYD.TML").c_str());
  std::remove((dir + "/TYD.TMJ").c_str());
  std::remove((dir + "/COUNT").c_str());
  // rmdir removes only an empty directory, so the files have to go first.
  rmdir(dir.c_str());
  return 0;
}
