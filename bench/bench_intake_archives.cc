// Benchmark of taking in new archives: an area of 1,000 new ZIP uploads,
// each with its own FILE_ID.DIZ and a program file, written by libarchive's
// ZIP writer. The new file scan takes them all in, side by side in one run,
// with the built-in reader, with the unzip line of examples/unpackers.ini
// on one thread and with the same line on eight threads. Prints seconds per
// 1,000 archives and the ratios.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "intake/new_file_scan.h"
#include "platform/file.h"
#include "platform/system.h"

namespace {

constexpr int kArchives = 1000;
constexpr const char* kUnzip = "/usr/bin/unzip -o -j -C -qq";

void AddMember(archive* a, const std::string& name, const std::string& bytes) {
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
  archive_write_header(a, e);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(e);
}

bool MakeZip(const std::string& path, int i) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    archive_write_free(a);
    return false;
  }
  std::string prog;
  for (int k = 0; k < 2000; ++k) prog += static_cast<char>((k * 31 + i) & 0xFF);
  AddMember(a, "PROGRAM.EXE", prog);
  AddMember(a, "FILE_ID.DIZ",
            "UPLOAD " + std::to_string(i) + " - a program of the board\r\n" +
                "with a second line of description\r\n");
  archive_write_close(a);
  archive_write_free(a);
  return true;
}

// Seconds for one scan of the area with the given ZIP unpacker and threads.
double Scan(const std::string& root, const std::string& area, const std::string& command,
            int threads, int* added, int* described) {
  std::filesystem::remove(area + "FILES.BBS");
  tyd::config::Config config;
  for (int i = 0; i < 256; ++i) config.filterTable[i] = static_cast<unsigned char>(i);
  config.excludeFiles = "FILES.*";
  config.unpackers = {{"ZIP", command, command}};
  config.intakeThreads = threads;
  tyd::platform::File log;
  tyd::platform::Create("nul", log);
  tyd::intake::IntakeRun run;
  run.log = &log;
  tyd::platform::CreateWorkDir(root + "/", &run.workDir);
  // The scan reports every new file on the console: keep that out of the figures.
  std::fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  auto t0 = std::chrono::steady_clock::now();
  *added = tyd::intake::ScanNewFiles(config, run, area, area + "FILES.BBS", true, false);
  auto t1 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  tyd::platform::Close(log);
  tyd::platform::RemoveWorkDir();
  // Every entry must carry its own description, or the figures mean nothing.
  *described = 0;
  std::FILE* list = std::fopen((area + "FILES.BBS").c_str(), "rb");
  char line[512];
  while (list != nullptr && std::fgets(line, sizeof line, list) != nullptr) {
    if (std::string(line).find(" - a program of the board") != std::string::npos) ++*described;
  }
  if (list != nullptr) std::fclose(list);
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
  // As a run does with its start line: the clock's time zone is read once
  // before any thread converts a time.
  tyd::platform::Now();
  char tmpl[] = "/tmp/tyd-bench-archives-XXXXXX";
  const char* root = mkdtemp(tmpl);
  if (root == nullptr) return 1;
  std::string area = std::string(root) + "/area/";
  std::filesystem::create_directories(area);
  for (int i = 0; i < kArchives; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "UP%05d.ZIP", i);
    if (!MakeZip(area + name, i)) return 1;
  }
  if (access("/usr/bin/unzip", X_OK) != 0) {
    std::printf("intake of archives: /usr/bin/unzip is missing (apt-get install unzip)\n");
    return 1;
  }

  struct Run {
    const char* label;
    std::string command;
    int threads;
    double seconds = 0;
    int added = 0;
    int described = 0;
  };
  Run runs[] = {
      {"BUILTIN, 1 thread", "BUILTIN", 1},
      {"BUILTIN, 8 threads", "BUILTIN", 8},
      {"unzip, 1 thread", kUnzip, 1},
      {"unzip, 8 threads", kUnzip, 8},
  };
  for (Run& r : runs) r.seconds = Scan(root, area, r.command, r.threads, &r.added, &r.described);

  std::printf("intake of %d new ZIP uploads with a FILE_ID.DIZ each (one run, side by side)\n",
              kArchives);
  std::printf("%-20s %8s %10s %22s\n", "unpacker", "added", "described", "s per 1,000 archives");
  for (const Run& r : runs) {
    std::printf("%-20s %8d %10d %22.3f\n", r.label, r.added, r.described,
                r.seconds * 1000.0 / kArchives);
  }
  std::printf("BUILTIN (1 thread) against unzip on 1 thread: %.1f times faster\n",
              runs[2].seconds / runs[0].seconds);
  std::printf("unzip on 8 threads against unzip on 1 thread: %.1f times faster\n",
              runs[2].seconds / runs[3].seconds);
  std::filesystem::remove_all(root);
  return 0;
}
