// The build run on several threads: every output, list, console line and
// log line is the one a build on one thread makes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The demo board with more of what a build meets: uploads with FILE_ID.DIZ
// in two areas that take in new files (one with a sub-area), an area that
// lists a directory another area scans, an area whose list is a directory,
// one whose file line template is missing, and twenty more areas (some with
// sub-areas, some empty and so left out, which moves the numbers of the
// areas after them), their files with download counters.
void LayBoard(const std::string& root, const std::string& ini, time_t when) {
  fs::copy(kSourceDir + "/examples/board", root, fs::copy_options::recursive);
  std::string config = ReadFile(root + "/TYD.INI");
  config += ini;
  WriteFile(root + "/TYD.INI", config);
  std::string areas = ReadFile(root + "/TYD.DIR");
  areas +=
      "\r\nNAME Second uploads\r\nPATH files/up2/\r\nADDNEWFILES YES\r\n"
      "ADD files/up2/sub/,,Uploads below\r\n"
      "\r\nNAME Fresh uploads again\r\nPATH files/empty/\r\nADDNEWFILES NO\r\n"
      "\r\nNAME Broken list\r\nPATH files/broken/\r\nFILESBBS files/broken/LIST.DIR\r\n"
      "\r\nNAME No template\r\nPATH files/notmpl/\r\nAREATEMPLATE NOSUCH.ARE\r\n";
  for (int a = 1; a <= 20; ++a) {
    const std::string dir = "files/gen/" + std::to_string(a) + "/";
    areas += "\r\nNAME Area " + std::to_string(a) + "\r\nPATH " + dir + "\r\nADDNEWFILES NO\r\n";
    if (a % 3 == 0) areas += "ADD " + dir + "sub/,,Part of " + std::to_string(a) + "\r\n";
    std::string list;
    const int files = a % 7 == 0 ? 0 : 5 + a * 3;
    for (int f = 0; f < files; ++f) {
      const std::string name = "F" + std::to_string(a) + "_" + std::to_string(f) + ".TXT";
      WriteFile(root + "/" + dir + name, std::string(100 + f * 37 + a, 'x'));
      list += name + std::string(13 - name.size(), ' ') + "[" + std::to_string((a * 7 + f) % 40) +
              "] File " + std::to_string(f) + " of area " + std::to_string(a) + "\r\n";
    }
    WriteFile(root + "/" + dir + "FILES.BBS", list);
    if (a % 3 == 0) {
      WriteFile(root + "/" + dir + "sub/S.TXT", "sub file\r\n");
      WriteFile(root + "/" + dir + "sub/FILES.BBS", "S.TXT        [03] In the sub-area\r\n");
    }
  }
  WriteFile(root + "/TYD.DIR", areas);
  fs::copy_file(kCorpusDir + "/archives/RECOM105.ZIP", root + "/files/empty/RECOM105.ZIP");
  fs::copy_file(kCorpusDir + "/archives/bbs2html.zip", root + "/files/empty/BBS2HTML.ZIP");
  fs::create_directories(root + "/files/up2/sub");
  fs::copy_file(kCorpusDir + "/archives/sweep162.zip", root + "/files/up2/SWEEP162.ZIP");
  WriteFile(root + "/files/up2/README.TXT", "Read me\r\n");
  fs::copy_file(kCorpusDir + "/archives/add2path.zip", root + "/files/up2/sub/ADD2PATH.ZIP");
  fs::create_directories(root + "/files/broken/LIST.DIR");
  WriteFile(root + "/files/notmpl/FILES.BBS", "NOTE.TXT     A note\r\n");
  WriteFile(root + "/files/notmpl/NOTE.TXT", "note\r\n");
  // Both boards' files carry one time, so the times of the outputs match.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, e.path().c_str(), times, 0);
  }
}

// Every file of the board but the program, its work directory and
// TYD.INI, by path, with the board's own directory written as "<root>",
// the log's stamps and the time of the run in the JSON list and the feed
// masked.
std::map<std::string, std::string> Outputs(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.is_symlink()) continue;
    const std::string rel = fs::relative(e.path(), root).string();
    if (rel == "TYD.INI" || rel.rfind("tmp/", 0) == 0) continue;
    std::string text = ReplaceAll(ReadFile(e.path().string()), root, "<root>");
    if (rel == "TYD.LOG") text = MaskLogStamps(text);
    if (rel == "files.json" || rel == "new.atom") {
      text = std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"), "<time>");
    }
    out[rel] = text;
  }
  return out;
}

TEST(BuildThreads, EightThreadsBuildWhatOneBuilds) {
  for (const char* stable : {"STABLEPAGES YES\r\n", "STABLEPAGES NO\r\n"}) {
    ScratchDir one;
    ScratchDir eight;
    const time_t when = time(nullptr) - 3600;
    LayBoard(one.path, std::string(stable) + "BUILDTHREADS 1\r\n", when);
    LayBoard(eight.path, std::string(stable) + "BUILDTHREADS 8\r\n", when);
    std::map<std::string, std::string> outputs[2];
    std::string console[2];
    for (int i = 0; i < 2; ++i) {
      const std::string& root = i == 0 ? one.path : eight.path;
      fs::create_symlink(kTyd, root + "/tyd");
      fs::create_directories(root + "/tmp");
      RunResult r = RunProgram("./tyd", {"-B"}, root, {{"TEMP", root + "/tmp"}});
      ASSERT_EQ(r.exitCode, 0) << r.output;
      console[i] = ReplaceAll(r.output, root, "<root>");
      outputs[i] = Outputs(root);
    }
    EXPECT_EQ(console[0], console[1]) << stable;
    // The board really has what the comparison is about.
    EXPECT_NE(console[0].find("Can't open/create"), std::string::npos) << console[0];
    EXPECT_NE(console[0].find("Can't open template file!"), std::string::npos) << console[0];
    EXPECT_NE(outputs[0]["files/empty/FILES.BBS"].find("RECOMMENT"), std::string::npos);
    EXPECT_NE(outputs[0]["files/up2/sub/FILES.BBS"].find("ADD2PATH.ZIP"), std::string::npos);
    EXPECT_NE(outputs[0]["FILES.TXT"].find("Most downloaded files"), std::string::npos);
    EXPECT_TRUE(outputs[0].count("files.json") && outputs[0].count("new.atom"));
    EXPECT_TRUE(outputs[0].count("new.htm"));
    ASSERT_EQ(outputs[0].size(), outputs[1].size()) << stable;
    for (const auto& [name, text] : outputs[0]) {
      auto other = outputs[1].find(name);
      ASSERT_NE(other, outputs[1].end()) << name;
      EXPECT_EQ(text, other->second) << stable << name;
    }
  }
}

// A list that cannot be read (a read error stops the run with its code)
// in the middle of the board: on several threads the areas before it still
// come out first, then its own lines and the stop, and nothing of the
// areas after it, which other threads may have built already.
TEST(BuildThreads, RunTimeErrorInAnAreaEndsTheRunAfterTheAreasBeforeIt) {
  RunResult runs[2];
  std::string roots[2];
  ScratchDir dirs[2];
  const time_t when = time(nullptr) - 3600;
  for (int i = 0; i < 2; ++i) {
    const std::string& root = roots[i] = dirs[i].path;
    LayBoard(root, i == 0 ? "BUILDTHREADS 1\r\n" : "BUILDTHREADS 8\r\n", when);
    // Reading the memory file of a process at offset 0 fails (EIO).
    fs::remove(root + "/files/gen/12/FILES.BBS");
    fs::create_symlink("/proc/self/mem", root + "/files/gen/12/FILES.BBS");
    fs::create_symlink(kTyd, root + "/tyd");
    fs::create_directories(root + "/tmp");
    runs[i] = RunProgram("./tyd", {"-B"}, root, {{"TEMP", root + "/tmp"}});
  }
  EXPECT_NE(runs[0].exitCode, 0) << runs[0].output;
  EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
  const std::string one = ReplaceAll(runs[0].output, roots[0], "<root>");
  EXPECT_NE(one.find("Processing area: Area 12"), std::string::npos) << one;
  EXPECT_NE(one.find("Runtime error"), std::string::npos) << one;
  EXPECT_EQ(one.find("Processing area: Area 13"), std::string::npos) << one;
  EXPECT_EQ(ReplaceAll(runs[1].output, roots[1], "<root>"), one);
  EXPECT_EQ(ReplaceAll(MaskLogStamps(ReadFile(roots[1] + "/TYD.LOG")), roots[1], "<root>"),
            ReplaceAll(MaskLogStamps(ReadFile(roots[0] + "/TYD.LOG")), roots[0], "<root>"));
  EXPECT_EQ(Exists(roots[1] + "/FILES.TXT"), Exists(roots[0] + "/FILES.TXT"));
}

}  // namespace
}  // namespace tyd::e2e
