// The Debian package made by `make package` and the install rules of
// `make install`: the package is unpacked into a scratch root and its
// programs run there on the example board it carries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kBuildDir = fs::path(kTyd).parent_path().string();

// The package of this build directory, or empty when there is none (or only
// one older than the programs, which would test yesterday's build).
std::string FindPackage(std::string* why) {
  std::string found;
  for (const auto& entry : fs::directory_iterator(kBuildDir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tyd_", 0) == 0 && entry.path().extension() == ".deb") found = entry.path();
  }
  if (found.empty()) {
    *why = "no package in " + kBuildDir + "; run make package";
  } else if (fs::last_write_time(found) < fs::last_write_time(kTyd)) {
    *why = found + " is older than " + kTyd + "; run make package";
    found.clear();
  }
  return found;
}

// A local time at noon, so that the printed date does not depend on the
// time zone of the run.
std::time_t Noon(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void SetTime(const std::string& path, std::time_t t) {
  utimbuf times{t, t};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

bool IsExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    package_ = FindPackage(&why);
    if (package_.empty()) GTEST_SKIP() << why;
    RunResult r = RunProgram("/usr/bin/dpkg-deb", {"-x", package_, root_.path}, root_.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  std::string Root(const std::string& name) const { return root_ / name; }

  std::string package_;
  ScratchDir root_;
};

TEST_F(PackageTest, HoldsTheProgramsTheManualPageAndTheExampleBoard) {
  RunResult control =
      RunProgram("/usr/bin/dpkg-deb", {"-f", package_, "Package", "Version"}, root_.path);
  ASSERT_EQ(control.exitCode, 0) << control.output;
  EXPECT_EQ(control.output, "Package: tyd\nVersion: 2.3\n");

  EXPECT_TRUE(IsExecutable(Root("usr/bin/tyd")));
  EXPECT_TRUE(IsExecutable(Root("usr/bin/tyd-os2")));
  for (const char* name :
       {"usr/share/tyd/examples/board/TYD.INI", "usr/share/tyd/examples/board/TYD.DIR",
        "usr/share/tyd/examples/board/TYD.HTM", "usr/share/tyd/examples/board/TYD.ARE",
        "usr/share/tyd/examples/board/files/games/FILES.BBS",
        "usr/share/tyd/examples/unpackers.ini", "usr/share/doc/tyd/configuration.md",
        "usr/share/doc/tyd/migrating.md", "usr/share/doc/tyd/README.md"}) {
    EXPECT_TRUE(fs::is_regular_file(Root(name))) << name;
  }

  // The manual page is the repository's page, compressed; tyd-os2(1) is
  // the same page.
  RunResult page =
      RunProgram("/usr/bin/gzip", {"-dc", Root("usr/share/man/man1/tyd.1.gz")}, root_.path);
  ASSERT_EQ(page.exitCode, 0) << page.output;
  EXPECT_EQ(page.output, ReadFile(kSourceDir + "/docs/tyd.1"));
  EXPECT_EQ(fs::read_symlink(Root("usr/share/man/man1/tyd-os2.1.gz")), "tyd.1.gz");

  // Both programs start from the scratch root and show the usage text.
  for (const auto& [program, tag] : std::vector<std::pair<std::string, std::string>>{
           {"usr/bin/tyd", " DOS/386\n"}, {"usr/bin/tyd-os2", " OS/2\n"}}) {
    RunResult r = RunProgram(Root(program), {}, root_.path);
    EXPECT_EQ(r.exitCode, 0) << program;
    EXPECT_TRUE(Contains(r.output, "TYD - filelist builder v.2.3 04-06-98" + tag)) << r.output;
    EXPECT_TRUE(Contains(r.output, " -CFG <config file>       - other INI file\n")) << r.output;
  }
}

TEST_F(PackageTest, BuildsTheExampleBoardFromTheScratchRoot) {
  for (const auto& [program, tag] : std::vector<std::pair<std::string, std::string>>{
           {"usr/bin/tyd", " DOS/386"}, {"usr/bin/tyd-os2", " OS/2"}}) {
    SCOPED_TRACE(program);
    // The board as a sysop would start it: copied out of the package, with
    // a link to the packaged program beside its TYD.INI.
    ScratchDir work;
    const std::string board = work / "board";
    fs::copy(Root("usr/share/tyd/examples/board"), board, fs::copy_options::recursive);
    LinkProgram(Root(program), board);
    fs::create_directories(board + "/tmp");
    for (const auto& entry : fs::recursive_directory_iterator(board + "/files")) {
      if (entry.is_regular_file()) SetTime(entry.path(), Noon(2020, 3, 15));
    }
    SetTime(board + "/files/util/CHECKSUM.TXT", std::time(nullptr));

    RunResult r = RunProgram("./tyd", {"-B"}, board, {{"TEMP", board + "/tmp"}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "Starting TYD for building filelist\n")) << r.output;
    EXPECT_TRUE(Contains(r.output, "Finishing TYD!               Good luck!\n")) << r.output;

    const std::string list = ReadFile(board + "/FILES.TXT");
    EXPECT_TRUE(Contains(list,
                         "| Area 2   Games                                       Members"
                         "    level 10   |\r\n"))
        << list;
    EXPECT_TRUE(Contains(list,
                         "CHESS.TXT        48 15-03-20 [33] Opening book for the chess "
                         "door game\r\n"))
        << list;
    EXPECT_TRUE(Contains(list,
                         "OLDTOOL.ZIP         offline! [41] Old tool collection, moved "
                         "to the CD archive\r\n"))
        << list;
    EXPECT_TRUE(
        Contains(list, "  Lists built by TYD - filelist builder v.2.3 04-06-98" + tag + "\r\n"))
        << list;
    const std::string fresh = ReadFile(board + "/NEWFILES.TXT");
    EXPECT_TRUE(Contains(fresh, "CHECKSUM.TXT")) << fresh;
    EXPECT_FALSE(Contains(fresh, "CHESS.TXT")) << fresh;

    EXPECT_TRUE(Contains(ReadFile(board + "/index0.htm"), "<A HREF=\"index3.htm\">"));
    EXPECT_TRUE(Contains(ReadFile(board + "/TYD.LOG"),
                         "TYD filelist builder v.2.3 04-06-98 finished\r\n\r\n"));
    // The run's work directory is gone.
    EXPECT_TRUE(fs::is_empty(board + "/tmp"));
  }
}

// The licence as Debian keeps it, the archivers of the sample unpacker lines
// as suggested packages, and the hardening of the packaged programs.
TEST_F(PackageTest, CarriesTheLicenceSuggestsTheArchiversAndIsHardened) {
  EXPECT_EQ(ReadFile(Root("usr/share/doc/tyd/copyright")), ReadFile(kSourceDir + "/LICENSE"));

  RunResult control = RunProgram("/usr/bin/dpkg-deb", {"-f", package_, "Suggests"}, root_.path);
  ASSERT_EQ(control.exitCode, 0) << control.output;
  const std::string suggests = control.output;
  // Every program of an unpacker line, active or offered in a comment, is
  // suggested by its package; nothing else is.
  const std::string sample = ReadFile(kSourceDir + "/examples/unpackers.ini");
  std::vector<std::string> packages;
  for (std::size_t at = 0; (at = sample.find("/usr/bin/", at)) != std::string::npos;) {
    const std::size_t end = sample.find_first_of(" \r\n", at);
    const std::string program = sample.substr(at, end - at);
    at = end;
    RunResult owner = RunProgram("/usr/bin/dpkg", {"-S", program}, root_.path);
    ASSERT_EQ(owner.exitCode, 0) << program << " " << owner.output;
    const std::string package = owner.output.substr(0, owner.output.find(':'));
    EXPECT_TRUE(Contains(", " + suggests, ", " + package)) << package << " in " << suggests;
    if (std::find(packages.begin(), packages.end(), package) == packages.end()) {
      packages.push_back(package);
    }
  }
  EXPECT_EQ(std::count(suggests.begin(), suggests.end(), ','),
            static_cast<long>(packages.size()) - 1)
      << suggests;

  for (const char* program : {"usr/bin/tyd", "usr/bin/tyd-os2"}) {
    RunResult head = RunProgram("/usr/bin/readelf",
                                {"-W", "-h", "-l", "-d", "--dyn-syms", Root(program)}, root_.path);
    ASSERT_EQ(head.exitCode, 0) << head.output;
    EXPECT_TRUE(Contains(head.output, "DYN (Position-Independent Executable file)")) << program;
    EXPECT_TRUE(Contains(head.output, "GNU_RELRO")) << program;
    EXPECT_TRUE(Contains(head.output, "BIND_NOW")) << program;
    EXPECT_TRUE(Contains(head.output, "__stack_chk_fail")) << program;
  }
}

// `make install` with PREFIX and DESTDIR: everything lands below DESTDIR
// under PREFIX. The build step is left out (-o build): the programs are
// built already, and this test must not rebuild the tree it runs from.
TEST(MakeInstall, HonoursPrefixAndDestdir) {
  ScratchDir dest;
  RunResult r = RunProgram("/usr/bin/make",
                           {"-s", "-C", kSourceDir, "-o", "build", "install", "BUILD=" + kBuildDir,
                            "PREFIX=/opt/tyd", "DESTDIR=" + dest.path},
                           dest.path);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(IsExecutable(dest / "opt/tyd/bin/tyd"));
  EXPECT_TRUE(IsExecutable(dest / "opt/tyd/bin/tyd-os2"));
  for (const char* name :
       {"opt/tyd/share/man/man1/tyd.1.gz", "opt/tyd/share/tyd/examples/board/TYD.INI",
        "opt/tyd/share/tyd/examples/unpackers.ini", "opt/tyd/share/doc/tyd/configuration.md"}) {
    EXPECT_TRUE(fs::is_regular_file(dest / name)) << name;
  }
  // Nothing but PREFIX below DESTDIR.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(dest.path)) {
    top.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(top, std::vector<std::string>{"opt"});
}

}  // namespace
}  // namespace tyd::e2e
