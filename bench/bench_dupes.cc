// The duplicate finder over a large board: 200 areas of 1,000 files each
// (200,000 entries), names drawn from the stems of real FILES.BBS lists and
// varied as boards have them (version numbers, one-letter variants, other
// extensions), so that many names share their first letters. Times the
// whole "-FD" and "-FDF" runs of the program (loading, sort, search, report
// with descriptions, sizes and dates) in a child process with the console
// sent to the null device, each beside the floor of the same work done
// plainly: reading every list and one stat per entry.
//
// For "-FDC", 10% of the files (20,000) share their size with another file
// (in groups of 2 to 4, most of them copies of one content, some of other
// content of the same size; TYD_BENCH_SHARED_KB sets their mean size, 256 KB
// by default); every other file has a size of its own (sparse files, never
// read). A first run without the hash cache is timed beside `cat` of the
// shared-size files to /dev/null, and a second run with the cache beside the
// first. Every figure is the median of paired rounds.
//
// For scale, the search comparing all pairs is timed beside the indexed
// search on the names of the first 20 areas (20,000 entries).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "maint/dupe_search.h"
#include "platform/system.h"

namespace {

constexpr int kAreas = 200;
constexpr int kFilesPerArea = 1000;
constexpr int kReferenceAreas = 20;
constexpr int kRuns = 7;
constexpr int kSharedPercent = 10;
constexpr char kRunMode[] = "--run";  // see RunProgram

// Bases of the names of the corpus lists, upper case.
std::vector<std::string> CorpusStems(const std::string& corpus) {
  std::set<std::string> stems;
  for (const char* list :
       {"bfds-1998-indented.bbs", "batpower-1991.bbs", "dv386-padded.bbs", "cp866-cdrom.bbs"}) {
    std::ifstream in(corpus + "/files_bbs/" + list, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
      std::string name = line.substr(0, line.find(' '));
      name = name.substr(0, name.find('.'));
      if (name.size() < 2 || name.size() > 8) continue;
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      if (name.find_first_of("\r\t/\\*?") != std::string::npos) continue;
      stems.insert(name);
    }
  }
  if (stems.empty()) {
    for (const char* s : {"DOOM", "DUKE", "PKZIP", "ARJ", "QEDIT", "NORTON", "TSR", "DEMO"})
      stems.insert(s);
  }
  return {stems.begin(), stems.end()};
}

std::string MakeName(std::mt19937& rng, const std::vector<std::string>& stems) {
  static const char* const kExts[] = {".ZIP", ".ARJ", ".LZH", ".EXE",
                                      ".TXT", ".RAR", ".ZIP", ".ZIP"};
  std::uniform_int_distribution<int> any(0, 1 << 30);
  // Favour the front of the list, so that some stems are very common.
  std::size_t k =
      static_cast<std::size_t>(std::pow(any(rng) / double(1 << 30), 2.0) * stems.size());
  std::string base = stems[std::min(k, stems.size() - 1)];
  switch (any(rng) % 6) {
    case 0:
      base += std::to_string(any(rng) % 100);
      break;
    case 1:
      base += static_cast<char>('A' + any(rng) % 26);
      break;
    case 2:
      base = std::to_string(any(rng) % 10) + base;
      break;
    case 3:
      base[base.size() - 1] = static_cast<char>('A' + any(rng) % 26);
      break;
    default:
      base += std::to_string(any(rng) % 10) + static_cast<char>('A' + any(rng) % 26);
      break;
  }
  if (base.size() > 8) base.resize(8);
  return base + kExts[any(rng) % 8];
}

struct Board {
  std::string dir;
  std::vector<std::vector<std::string>> names;  // per area
  std::vector<std::string> sharedPaths;         // the files that share a size
  std::uint64_t sharedBytes = 0;
  std::size_t sameContent = 0;  // shared-size files that have a copy
};

// Fast bytes that differ from seed to seed.
void FillBytes(std::string& buf, std::uint64_t seed) {
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (std::size_t k = 0; k + 8 <= buf.size(); k += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&buf[k], &x, 8);
  }
}

void WriteSized(const std::string& path, const std::string* content, std::uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::exit(1);
  if (content != nullptr) {
    if (write(fd, content->data(), content->size()) != static_cast<ssize_t>(content->size()))
      std::exit(1);
  } else if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    std::exit(1);
  }
  close(fd);
}

// Gives every file its size and content: kSharedPercent of them share a
// size in groups of 2 to 4; the others are sparse files of sizes of their
// own.
void WriteContents(Board& board, std::uint64_t meanShared) {
  std::mt19937_64 rng(2026);
  std::vector<std::string> paths;
  for (int a = 0; a < kAreas; ++a) {
    const std::string dir = board.dir + "/areas/a" + std::to_string(a) + "/";
    for (const std::string& n : board.names[a]) paths.push_back(dir + n);
  }
  std::vector<std::size_t> order(paths.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), rng);
  const std::size_t shared = paths.size() * kSharedPercent / 100;
  std::set<std::uint64_t> groupSizes;
  std::string content, other;
  std::size_t k = 0;
  while (k < shared) {
    std::size_t members = 2 + rng() % 3;
    if (shared - k < members + 2) members = shared - k;
    std::uint64_t size;
    do {
      size = meanShared / 4 + rng() % (meanShared * 3 / 2);
    } while (!groupSizes.insert(size).second);
    // Most groups are copies of one file; some hold one copy pair and files
    // of other content; some only files of other content.
    const int kind = static_cast<int>(rng() % 10);
    const std::size_t copies = kind < 6 ? members : kind < 8 ? 2 : 0;
    content.resize(size);
    FillBytes(content, rng());
    for (std::size_t m = 0; m < members; ++m, ++k) {
      const std::string& path = paths[order[k]];
      if (m < copies) {
        WriteSized(path, &content, size);
        ++board.sameContent;
      } else {
        other.resize(size);
        FillBytes(other, rng());
        WriteSized(path, &other, size);
      }
      board.sharedPaths.push_back(path);
      board.sharedBytes += size;
    }
  }
  std::uint64_t unique = 64ULL * 1024 * 1024;
  for (; k < order.size(); ++k) WriteSized(paths[order[k]], nullptr, unique += 13);
}

void WriteBoard(Board& board, const std::vector<std::string>& stems) {
  std::mt19937 rng(1998);
  std::ofstream ini(board.dir + "/TYD.INI", std::ios::binary);
  ini << "OUTFILE allfiles.txt\r\nDUPEFILE " << board.dir << "/dupes.lst\r\n";
  std::ofstream tpl(board.dir + "/TYD.DUP", std::ios::binary);
  tpl << "Duplicate files\r\n%FILESTART\r\n~N### ~F########### ~S####### ~D###### ~A########## "
         "~O####################\r\n%FILEEND\r\nEnd of list\r\n";
  std::ofstream areas(board.dir + "/TYD.DIR", std::ios::binary);
  board.names.resize(kAreas);
  for (int a = 0; a < kAreas; ++a) {
    const std::string path = board.dir + "/areas/a" + std::to_string(a) + "/";
    std::filesystem::create_directories(path);
    areas << "NAME Area " << a << "\r\nPATH " << path << "\r\n\r\n";
    std::set<std::string> taken;
    std::ofstream list(path + "FILES.BBS", std::ios::binary);
    list << " Files of area " << a << "\r\n";
    while (static_cast<int>(taken.size()) < kFilesPerArea) {
      std::string name = MakeName(rng, stems);
      if (!taken.insert(name).second) continue;
      board.names[a].push_back(name);
      list << name << std::string(name.size() < 13 ? 13 - name.size() : 1, ' ') << "Description of "
           << name << " in area " << a << "\r\n";
    }
  }
}

// Runs the program on the board in a process of its own, as cron starts
// it: this benchmark's executable again (see main), so that a run never
// inherits the heap of the benchmark itself, whose freed blocks would
// otherwise slow down the run's allocations.
double RunOnce(const std::string& dir, const char* mode) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int nullFd = open("/dev/null", O_WRONLY);
    dup2(nullFd, 1);
    execl("/proc/self/exe", "bench_dupes", kRunMode, dir.c_str(), mode,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run failed (status %d)\n", status);
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

// The run itself, in the new process: the program started as
// <board>/tyd <mode> in the board's directory.
[[noreturn]] void RunProgram(const std::string& dir, const char* mode) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  unsetenv("TEMP");
  unsetenv("TMP");
  std::string argv0 = dir + "/tyd";
  std::string arg = mode;
  char* argv[] = {argv0.data(), arg.data(), nullptr};
  const tyd::driver::Flavor flavor{" DOS/386", false};
  tyd::platform::Exit(tyd::driver::RunTyd(2, argv, flavor));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The plain work under -FD and -FDF: every list read whole, one stat per
// file line.
double Floor(const Board& board) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t found = 0;
  std::string text;
  std::vector<char> buf(1 << 16);
  for (int a = 0; a < kAreas; ++a) {
    const std::string dir = board.dir + "/areas/a" + std::to_string(a) + "/";
    int fd = open((dir + "FILES.BBS").c_str(), O_RDONLY);
    text.clear();
    for (ssize_t r; (r = read(fd, buf.data(), buf.size())) > 0;) text.append(buf.data(), r);
    close(fd);
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + pos, end - pos);
      pos = end + 1;
      if (line.empty() || line[0] == ' ') continue;
      struct stat st;
      if (stat((dir + std::string(line.substr(0, line.find(' ')))).c_str(), &st) == 0) ++found;
    }
  }
  if (found != static_cast<std::size_t>(kAreas) * kFilesPerArea) std::exit(1);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `cat` of the files (by xargs, names from a file) to /dev/null.
double CatFiles(const std::string& listFile) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(listFile.c_str(), O_RDONLY);
    int nullFd = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(nullFd, 1);
    execl("/usr/bin/xargs", "xargs", "-0", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Figures(const std::vector<double>& v) {
  std::string s;
  char b[32];
  for (double x : v) {
    std::snprintf(b, sizeof b, " %.2f", x);
    s += b;
  }
  return s;
}

void TimeNameModes(const Board& board) {
  std::vector<double> floor, fd, fdf, rfd, rfdf;
  for (int i = 0; i < kRuns; ++i) {
    floor.push_back(Floor(board));
    fd.push_back(RunOnce(board.dir, "-FD"));
    fdf.push_back(RunOnce(board.dir, "-FDF"));
    rfd.push_back(fd.back() / floor.back());
    rfdf.push_back(fdf.back() / floor.back());
  }
  std::printf("  floor (read every list, one stat per entry): median %.3f s\n", Median(floor));
  std::printf("  -FD   median %.3f s  ratio to the floor %.2f (rounds:%s)\n", Median(fd),
              Median(rfd), Figures(rfd).c_str());
  std::printf("  -FDF  median %.3f s  ratio to the floor %.2f (rounds:%s)\n", Median(fdf),
              Median(rfdf), Figures(rfdf).c_str());
}

void TimeContentMode(const Board& board) {
  const std::string listFile = board.dir + "/shared.lst";
  {
    std::ofstream list(listFile, std::ios::binary);
    for (const std::string& p : board.sharedPaths) list << p << '\0';
  }
  std::printf("  -FDC: %zu of %d files share a size (%d%%), %.2f GB; %zu of them have a copy\n",
              board.sharedPaths.size(), kAreas * kFilesPerArea, kSharedPercent,
              board.sharedBytes / 1e9, board.sameContent);
  const std::string cache = board.dir + "/TYD.HSH";
  CatFiles(listFile);  // the files in the page cache for every timed read
  std::vector<double> cat, first, second, rFirst, rSecond, rFloor;
  for (int i = 0; i < kRuns; ++i) {
    std::remove(cache.c_str());
    cat.push_back(CatFiles(listFile));
    first.push_back(RunOnce(board.dir, "-FDC"));
    second.push_back(RunOnce(board.dir, "-FDC"));
    const double floor = Floor(board);
    rFirst.push_back(first.back() / cat.back());
    rSecond.push_back(second.back() / first.back());
    rFloor.push_back(second.back() / floor);
  }
  std::printf("  cat of the shared-size files: median %.3f s\n", Median(cat));
  std::printf("  -FDC first run (no hash cache)  median %.3f s  ratio to cat %.2f (rounds:%s)\n",
              Median(first), Median(rFirst), Figures(rFirst).c_str());
  std::printf(
      "  -FDC second run (hash cache)    median %.3f s  ratio to the first run %.2f (rounds:%s)\n",
      Median(second), Median(rSecond), Figures(rSecond).c_str());
  // What a run with the cache cannot go below: every list read and every
  // file looked up once, to see whether it changed.
  std::printf(
      "  -FDC second run: ratio to the floor of -FD (lists read, one stat per entry) %.2f "
      "(rounds:%s)\n",
      Median(rFloor), Figures(rFloor).c_str());
}

// The search as the pairwise comparison does it.
std::size_t PairwiseSearch(const std::vector<std::string_view>& names) {
  std::vector<char> flagged(names.size());
  std::size_t reported = 0;
  for (std::size_t a = 0; a + 1 < names.size(); ++a) {
    for (std::size_t b = a + 1; b < names.size(); ++b) {
      if (!flagged[b] && tyd::maint::NamesLookAlike(names[a], names[b], false)) {
        flagged[b] = 1;
        ++reported;
      }
    }
  }
  return reported;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kRunMode) == 0) RunProgram(argv[2], argv[3]);
  char tmpl[] = "/tmp/tyd-bench-dupes-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (d == nullptr) return 1;
  Board board;
  board.dir = d;
  const char* corpus = std::getenv("TYD_CORPUS");
  const std::vector<std::string> stems = CorpusStems(corpus ? corpus : "tests/corpus");
  std::printf("duplicate finder: %d areas of %d files (%d entries), %zu name stems\n", kAreas,
              kFilesPerArea, kAreas * kFilesPerArea, stems.size());
  WriteBoard(board, stems);

  const char* kb = std::getenv("TYD_BENCH_SHARED_KB");
  const std::uint64_t meanShared =
      (kb != nullptr && std::atoi(kb) > 0 ? std::atoi(kb) : 256) * 1024ULL;
  WriteContents(board, meanShared);
  // The 5 GB just written go to the disk before anything is timed, so that
  // no figure includes the write-back of the board.
  sync();
  TimeNameModes(board);
  TimeContentMode(board);

  std::vector<std::string> names;
  for (int a = 0; a < kReferenceAreas; ++a) {
    for (const std::string& n : board.names[a]) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string_view> views(names.begin(), names.end());
  auto t0 = std::chrono::steady_clock::now();
  std::size_t indexed = 0;
  for (const auto& g : tyd::maint::FindDupeGroups(views, false)) indexed += g.members.size();
  auto t1 = std::chrono::steady_clock::now();
  std::size_t pairwise = PairwiseSearch(views);
  auto t2 = std::chrono::steady_clock::now();
  std::printf(
      "  search alone over %zu entries: indexed %.3f s, all pairs %.1f s (%zu and %zu reported)\n",
      names.size(), std::chrono::duration<double>(t1 - t0).count(),
      std::chrono::duration<double>(t2 - t1).count(), indexed, pairwise);
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  std::printf("  peak memory of a run: %ld MB\n", usage.ru_maxrss / 1024);

  // TYD_BENCH_KEEP keeps the board for a closer look (a profile of one run).
  if (std::getenv("TYD_BENCH_KEEP") != nullptr) {
    std::printf("  board kept in %s\n", board.dir.c_str());
    return 0;
  }
  std::error_code ec;
  std::filesystem::remove_all(board.dir, ec);
  return 0;
}
