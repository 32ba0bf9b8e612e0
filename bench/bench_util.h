// Pieces shared by the benchmarks that generate a board: text files and the
// tiny files of a generated area.
#ifndef TYD_BENCH_BENCH_UTIL_H_
#define TYD_BENCH_BENCH_UTIL_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tyd::bench {

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Creates a file of a few bytes; one file in ten is dated now (new), the
// others a month back.
inline void TinyFile(const std::string& path, long n, const struct timespec& old) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%ld\n", n);
  if (write(fd, buf, static_cast<std::size_t>(len)) != len) std::exit(1);
  if (n % 10 != 0) {
    struct timespec times[2] = {old, old};
    futimens(fd, times);
  }
  close(fd);
}

// The median of some timings (the mean of the middle two of an even count).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "3.101 3.087 3.240": the timings of every round, in order.
inline std::string Rounds(const std::vector<double>& v, const char* format = "%.3f") {
  std::string out;
  for (double x : v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, x);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace tyd::bench

#endif  // TYD_BENCH_BENCH_UTIL_H_
