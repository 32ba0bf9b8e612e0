// The duplicate finder over a large board: 200 areas of 1,000 files each
// (200,000 entries), names drawn from the stems of real FILES.BBS lists and
// varied as boards have them (version numbers, one-letter variants, other
// extensions), so that many names share their first letters. Times the
// whole "-FD" and "-FDF" runs of the program (loading, sort, search, report
// with descriptions, sizes and dates) in a child process with the console
// sent to the null device. For scale, the search comparing all pairs is
// timed beside the indexed search on the names of the first 20 areas
// (20,000 entries).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "maint/dupe_search.h"

namespace {

constexpr int kAreas = 200;
constexpr int kFilesPerArea = 1000;
constexpr int kReferenceAreas = 20;
constexpr int kRuns = 3;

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
};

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
      std::ofstream(path + name, std::ios::binary) << name;
    }
  }
}

double RunOnce(const std::string& dir, const char* mode) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int nullFd = open("/dev/null", O_WRONLY);
    dup2(nullFd, 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    unsetenv("TEMP");
    unsetenv("TMP");
    std::string argv0 = dir + "/tyd";
    std::string arg = mode;
    char* argv[] = {argv0.data(), arg.data(), nullptr};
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
  return std::chrono::duration<double>(end - start).count();
}

std::size_t CountLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

void TimeRuns(const std::string& dir, const char* mode) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) times.push_back(RunOnce(dir, mode));
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("  %-4s runs %d  min %.2f s  avg %.2f s  max %.2f s  dupe list %zu lines\n", mode,
              kRuns, *std::min_element(times.begin(), times.end()), sum / kRuns,
              *std::max_element(times.begin(), times.end()), CountLines(dir + "/dupes.lst"));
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

int main() {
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

  TimeRuns(board.dir, "-FD");
  TimeRuns(board.dir, "-FDF");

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

  std::error_code ec;
  std::filesystem::remove_all(board.dir, ec);
  return 0;
}
