// End-to-end runs of the built-in archive reader and of the external
// unpackers in their own directories: archives made by the real archivers
// of Debian, the board's real archives, hostile and broken archives, the
// description files of DESCFILES, and the same board taken in on one and on
// eight threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <regex>

#include "e2e_html_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

namespace fs = std::filesystem;

const std::string P(32, ' ');  // the continuation prefix

// A board in a scratch directory: the program in bin/ with TYD.INI and
// TYD.DIR beside it, one area in area/, TEMP in tmp/.
struct Board {
  ScratchDir dir;
  std::string area = dir / "area/";

  explicit Board(const std::string& iniExtra) {
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "tmp");
    fs::create_directories(area);
    WriteFile(dir / "bin/TYD.INI",
              "OUTFILE FILES.TXT\r\nEXCLUDEFILES FILES.*\r\nNODESCRIPTION none\r\n" + iniExtra);
    WriteFile(dir / "bin/TYD.DIR", "NAME Uploads\r\nPATH " + area + "\r\n");
    WriteFile(dir / "bin/TYD.ARE", "~F ~N\r\n");
  }
  RunResult Run(const std::string& bin) const {
    fs::remove(dir / "bin/tyd");
    fs::create_symlink(bin, dir / "bin/tyd");
    return RunProgram(dir / "bin/tyd", {"-B"}, dir.path, {{"TEMP", dir / "tmp"}});
  }
  std::string List() const { return ReadFile(area + "FILES.BBS"); }
  // A staging directory of files to pack, each name with its content.
  std::string Stage(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& files) const {
    std::string stage = dir / ("stage-" + name);
    for (const auto& [path, bytes] : files) WriteFile(stage + "/" + path, bytes);
    return stage;
  }
};

std::string Diz(const std::string& name) {
  return "Description of " + name + "\r\nSecond line\r\n";
}

std::string Entry(const std::string& name) {
  std::string field = name.size() < 13 ? name + std::string(13 - name.size(), ' ') : name + " ";
  return field + "Description of " + name + "\r\n" + P + "Second line\r\n";
}

// Runs a tool in dir; fails the test when it does not exit with 0.
void Tool(const std::string& dir, const std::string& tool, const std::vector<std::string>& args) {
  ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " is not installed (scripts/extra-deps.txt)";
  RunResult r = RunProgram(tool, args, dir);
  ASSERT_EQ(r.exitCode, 0) << tool << ": " << r.output;
}

const std::string kBuiltinAll = "DOS.UNPACK* BUILTIN\r\nOS/2.UNPACK* BUILTIN\r\n";

TEST(Builtin, ReadsEveryFormatMadeByTheRealArchivers) {
  struct Made {
    const char* name;
    const char* tool;
    std::vector<std::string> args;  // the archive path follows, then the members
    const char* member;
  };
  const std::vector<Made> made = {
      {"DEFLATE.ZIP", "/usr/bin/zip", {"-q"}, "FILE_ID.DIZ"},
      {"STORED.ZIP", "/usr/bin/zip", {"-q", "-0"}, "file_id.diz"},
      {"ZIP64.ZIP", "/usr/bin/zip", {"-q", "-fz"}, "FILE_ID.DIZ"},
      {"SEVEN.7Z", "/usr/bin/7z", {"a", "-bd"}, "FILE_ID.DIZ"},
      {"LHARC.LZH", "/usr/bin/jlha", {"a"}, "FILE_ID.DIZ"},
      {"LOWER.LHA", "/usr/bin/jlha", {"a"}, "file_id.diz"},
      {"CABINET.CAB", "/usr/bin/gcab", {"-c"}, "FILE_ID.DIZ"},
      {"GZIPPED.TGZ", "/usr/bin/tar", {"czf"}, "FILE_ID.DIZ"},
      {"BZIPPED.TBZ", "/usr/bin/tar", {"cjf"}, "FILE_ID.DIZ"},
  };
  Board board(kBuiltinAll);
  std::vector<std::string> names;
  for (const Made& m : made) {
    std::string stage = board.Stage(m.name, {{m.member, Diz(m.name)}, {"PROG.EXE", "MZ prog"}});
    std::vector<std::string> args = m.args;
    args.push_back(board.area + m.name);
    args.push_back(m.member);
    args.push_back("PROG.EXE");
    Tool(stage, m.tool, args);
    names.push_back(m.name);
  }
  // CD images: the member among others, Rock Ridge names and plain ISO 9660.
  for (const auto& [name, tool, args] :
       std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>{
           {"ROCK.ISO", "/usr/bin/xorriso", {"-as", "mkisofs", "-quiet", "-R", "-o"}},
           {"PLAIN.ISO", "/usr/bin/genisoimage", {"-quiet", "-o"}}}) {
    std::string stage = board.Stage(name, {{"FILE_ID.DIZ", Diz(name)}, {"SETUP.EXE", "MZ"}});
    std::vector<std::string> a = args;
    a.push_back(board.area + name);
    a.push_back(".");
    Tool(stage, tool, a);
    names.push_back(name);
  }
  // RAR: no free program makes one; the reader goes by the content, so a ZIP
  // under a RAR name is read all the same.
  fs::copy_file(board.area + "DEFLATE.ZIP", board.area + "NOTRAR.RAR");
  std::map<std::string, std::string> expected;
  for (const std::string& n : names) expected[n] = Entry(n);
  expected["NOTRAR.RAR"] = "NOTRAR.RAR   Description of DEFLATE.ZIP\r\n" + P + "Second line\r\n";
  std::string list;
  for (const auto& [n, entry] : expected) list += entry;

  for (const std::string& bin : BothBuilds()) {
    fs::remove(board.area + "FILES.BBS");
    RunResult r = board.Run(bin);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(board.List(), list) << bin << "\n" << r.output;
    EXPECT_TRUE(fs::is_empty(board.dir / "tmp")) << "no work files left behind";
  }
}

TEST(Builtin, ChoosesTheMemberByNamePlaceAndType) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // in the order stored
    std::string description;                                 // the first line taken, or "none"
  };
  const std::string text = "Top level\r\n";
  const std::vector<Case> cases = {
      // The top level wins over a stored directory, whatever the order.
      {"DEEP1ST.ZIP", {{"docs/FILE_ID.DIZ", "Deeper\r\n"}, {"FILE_ID.DIZ", text}}, "Top level"},
      {"DEEPONLY.ZIP", {{"a/b/file_id.diz", "Deeper\r\n"}, {"PROG.EXE", "MZ"}}, "Deeper"},
      // FILE_ID.DIZ before DESC.SDI; an empty one counts as none.
      {"SDI.ZIP", {{"DESC.SDI", "From DESC.SDI\r\n"}, {"PROG.EXE", "MZ"}}, "From DESC.SDI"},
      {"BOTH.ZIP", {{"DESC.SDI", "From DESC.SDI\r\n"}, {"FILE_ID.DIZ", text}}, "Top level"},
      {"EMPTYDIZ.ZIP", {{"FILE_ID.DIZ", ""}, {"DESC.SDI", "From DESC.SDI\r\n"}}, "From DESC.SDI"},
      {"NODIZ.ZIP", {{"README.TXT", "no description\r\n"}}, "none"},
      // A directory of that name is no member; its file is one, deeper.
      {"DIRNAMED.ZIP", {{"FILE_ID.DIZ/FILE_ID.DIZ", "Inside\r\n"}}, "Inside"},
  };
  Board board(kBuiltinAll);
  std::string expected;
  for (const Case& c : cases) {
    std::string stage = board.Stage(c.name, c.files);
    std::vector<std::string> args = {"-q", board.area + c.name};
    for (const auto& f : c.files) args.push_back(f.first);
    Tool(stage, "/usr/bin/zip", args);
  }
  // Links are never read: a symbolic link named FILE_ID.DIZ in a tar and in
  // a zip, pointing at a file of the machine.
  WriteFile(board.dir / "secret.txt", "the secret\r\n");
  std::string links = board.dir / "stage-links";
  fs::create_directories(links);
  fs::create_symlink(board.dir / "secret.txt", links + "/FILE_ID.DIZ");
  Tool(links, "/usr/bin/zip", {"-q", "-y", board.area + "LINK.ZIP", "FILE_ID.DIZ"});
  Tool(links, "/usr/bin/tar", {"czf", board.area + "LINK.TGZ", "FILE_ID.DIZ"});

  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string list = board.List();
  for (const Case& c : cases) {
    std::string field = std::string(c.name) + std::string(13 - std::string(c.name).size(), ' ');
    EXPECT_NE(list.find(field + c.description + "\r\n"), std::string::npos) << c.name << "\n"
                                                                            << list;
  }
  EXPECT_NE(list.find("LINK.TGZ     none\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("LINK.ZIP     none\r\n"), std::string::npos) << list;
  EXPECT_EQ(list.find("secret"), std::string::npos) << list;
}

TEST(Builtin, DescfilesNamesTheFilesInOrder) {
  Board board(kBuiltinAll + "DESCFILES readme.1st, FILE_ID.DIZ\r\n");
  std::string stage = board.Stage(
      "ORDER", {{"FILE_ID.DIZ", "From the DIZ\r\n"}, {"README.1ST", "Read me first\r\n"}});
  Tool(stage, "/usr/bin/zip", {"-q", board.area + "ORDER.ZIP", "FILE_ID.DIZ", "README.1ST"});
  Tool(stage, "/usr/bin/zip", {"-q", board.area + "DIZONLY.ZIP", "FILE_ID.DIZ"});
  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.List(), "DIZONLY.ZIP  From the DIZ\r\nORDER.ZIP    Read me first\r\n");

  // A name that cannot be one member's name stops the run.
  for (const char* bad :
       {"DESCFILES", "DESCFILES FILE_ID.DIZ,", "DESCFILES DOCS/FILE_ID.DIZ", "DESCFILES *.DIZ"}) {
    Board b(std::string(bad) + "\r\n");
    RunResult bad_run = b.Run(kTyd);
    EXPECT_EQ(bad_run.exitCode, 1) << bad;
    EXPECT_NE(bad_run.output.find("Error in parameter DESCFILES"), std::string::npos)
        << bad << "\n"
        << bad_run.output;
  }
}

TEST(Builtin, HostileAndBrokenArchivesGiveNoDescription) {
  for (const std::string& unpacker :
       {std::string("BUILTIN"), std::string("BUILTIN /usr/bin/unzip -o -j -C -qq")}) {
    Board board("DOS.UNPACKZIP " + unpacker + "\r\nDOS.UNPACK7Z " + unpacker + "\r\n");
    std::string stage =
        board.Stage("x", {{"FILE_ID.DIZ", Diz("GOOD")}, {"PROG.EXE", std::string(20000, 'p')}});
    Tool(stage, "/usr/bin/zip", {"-q", "-P", "secret", board.area + "LOCKED.ZIP", "FILE_ID.DIZ"});
    Tool(stage, "/usr/bin/7z",
         {"a", "-bd", "-psecret", "-mhe=on", board.area + "LOCKED.7Z", "FILE_ID.DIZ"});
    Tool(stage, "/usr/bin/zip", {"-q", board.dir / "whole.zip", "PROG.EXE", "FILE_ID.DIZ"});
    std::string whole = ReadFile(board.dir / "whole.zip");
    WriteFile(board.area + "CUT.ZIP", whole.substr(0, whole.size() / 2));
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage.push_back(static_cast<char>((i * 7919) >> 3));
    WriteFile(board.area + "GARBAGE.ZIP", "PK\x03\x04" + garbage);
    WriteFile(board.area + "EMPTY.ZIP", "");
    // A bomb: a FILE_ID.DIZ of 60 MB of blanks, about 60 KB packed.
    std::string bombStage = board.Stage("bomb", {{"FILE_ID.DIZ", std::string(60 << 20, ' ')}});
    Tool(bombStage, "/usr/bin/zip", {"-q", board.area + "BOMB.ZIP", "FILE_ID.DIZ"});

    RunResult r = board.Run(kTyd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(board.List(),
              "BOMB.ZIP     none\r\nCUT.ZIP      none\r\nEMPTY.ZIP    none\r\n"
              "GARBAGE.ZIP  none\r\nLOCKED.7Z    none\r\nLOCKED.ZIP   none\r\n")
        << unpacker << "\n"
        << r.output;
  }
}

// A ZIP archive of one member, copied from another archive with its packed
// data as it stands, under a new name.
std::string ZipWithMemberOf(const std::string& zip, const std::string& from,
                            const std::string& name) {
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at]) |
                                      static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  auto put16 = [](std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8 & 0xFF));
  };
  auto put32 = [&](std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  std::size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) return "";
  std::size_t at = u32(eocd + 16);
  for (std::uint32_t n = u16(eocd + 10); n > 0; --n) {
    std::size_t nameLen = u16(at + 28);
    std::size_t next = at + 46 + nameLen + u16(at + 30) + u16(at + 32);
    if (zip.compare(at + 46, nameLen, from) != 0) {
      at = next;
      continue;
    }
    std::uint32_t flags = u16(at + 8), method = u16(at + 10), time = u16(at + 12),
                  date = u16(at + 14), crc = u32(at + 16), packed = u32(at + 20),
                  size = u32(at + 24), local = u32(at + 42);
    std::string data = zip.substr(local + 30 + u16(local + 26) + u16(local + 28), packed);
    std::string out;
    put32(out, 0x04034b50);
    for (std::uint32_t v : {20u, flags, method, time, date}) put16(out, v);
    for (std::uint32_t v : {crc, packed, size}) put32(out, v);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out += name + data;
    std::string central;
    put32(central, 0x02014b50);
    for (std::uint32_t v : {20u, 20u, flags, method, time, date}) put16(central, v);
    for (std::uint32_t v : {crc, packed, size}) put32(central, v);
    for (std::uint32_t v : {static_cast<std::uint32_t>(name.size()), 0u, 0u, 0u, 0u}) {
      put16(central, v);
    }
    put32(central, 0);
    put32(central, 0);
    central += name;
    std::uint32_t centralAt = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    for (std::uint32_t v : {0u, 0u, 1u, 1u}) put16(out, v);
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
  }
  return "";
}

TEST(Builtin, ImplodedFileIdDizComesThroughTheFallback) {
  // sweep162.zip of the corpus holds READ.ME imploded by PKZIP 1.x, which
  // libarchive cannot unpack; here it is the archive's FILE_ID.DIZ.
  const std::string zip =
      ZipWithMemberOf(ReadFile(kCorpusDir + "/archives/sweep162.zip"), "READ.ME", "FILE_ID.DIZ");
  ASSERT_FALSE(zip.empty());
  const std::string described =
      "IMPLODED.ZIP NOTE:\r\n" + P +
      "   The utility programs SWEEP.EXE, XSWEEP.EXE and ISWEEP.EXE are contributed \r\n";
  struct Case {
    std::string unpacker;
    std::string entryStart;
  };
  const Case cases[] = {
      {"BUILTIN /usr/bin/unzip -o -j -C -qq", described},
      {"BUILTIN", "IMPLODED.ZIP none\r\n"},
  };
  for (const std::string& bin : BothBuilds()) {
    for (const Case& c : cases) {
      Board board("DOS.UNPACKZIP " + c.unpacker + "\r\nOS/2.UNPACKZIP " + c.unpacker + "\r\n");
      WriteFile(board.area + "IMPLODED.ZIP", zip);
      RunResult r = board.Run(bin);
      EXPECT_EQ(r.exitCode, 0) << r.output;
      std::string list = board.List();
      EXPECT_EQ(list.substr(0, c.entryStart.size()), c.entryStart) << c.unpacker << "\n" << list;
    }
  }
}

// An unpacker that shows what it was given: it appends its arguments and
// the content of its directory to calls.txt, leaves the member the upload
// names for it ("FILE_ID.DIZ=text" lines; an empty file when there is none),
// and writes files named like the run's work files, which must land in its
// own directory only.
std::string ShowingUnpacker(const Board& board) {
  const std::string script = board.dir / "show.sh";
  WriteFile(script,
            "#!/bin/sh\n"
            "echo \"$1 $2 [$(ls -A | tr '\\n' ' ')]\" >> " +
                board.dir / "calls.txt" +
                "\n"
                "grep \"^$2=\" \"$1\" | cut -d= -f2- > \"$2\"\n"
                "for f in FILES.BBS FILES.NEW FILES.TMP TYD.STS; do echo junk > $f; done\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST(Unpackers, EachRunsInAnEmptyDirectoryWithAPlainName) {
  for (const std::string& bin : BothBuilds()) {
    Board probe("");
    // One thread, so the calls are made in name order.
    Board board("INTAKETHREADS 1\r\nDOS.UNPACKUP " + ShowingUnpacker(probe) + "\r\nOS/2.UNPACKUP " +
                ShowingUnpacker(probe) + "\r\n");
    // Names with pattern characters, and names those patterns match.
    WriteFile(board.area + "A?.UP", "FILE_ID.DIZ=Question mark\n");
    WriteFile(board.area + "AB.UP", "FILE_ID.DIZ=Plain AB\n");
    WriteFile(board.area + "A*.UP", "FILE_ID.DIZ=Star\n");
    WriteFile(board.area + "[A].UP", "FILE_ID.DIZ=Brackets\n");
    WriteFile(board.area + "SDI.UP", "DESC.SDI=Only a DESC.SDI\n");
    WriteFile(board.area + "NONE.UP", "nothing for anyone\n");
    RunResult r = board.Run(bin);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(board.List(),
              "A*.UP        Star\r\n"
              "A?.UP        Question mark\r\n"
              "AB.UP        Plain AB\r\n"
              "NONE.UP      none\r\n"
              "SDI.UP       Only a DESC.SDI\r\n"
              "[A].UP       Brackets\r\n");
    // Each run had an empty directory with only the archive's link; the
    // second name was asked for only when the first gave nothing (an empty
    // FILE_ID.DIZ counts as none).
    EXPECT_EQ(ReadFile(probe.dir / "calls.txt"),
              "UPLOAD.UP FILE_ID.DIZ [UPLOAD.UP ]\n"
              "UPLOAD.UP FILE_ID.DIZ [UPLOAD.UP ]\n"
              "UPLOAD.UP FILE_ID.DIZ [UPLOAD.UP ]\n"
              "UPLOAD.UP FILE_ID.DIZ [UPLOAD.UP ]\n"
              "UPLOAD.UP DESC.SDI [UPLOAD.UP ]\n"
              "UPLOAD.UP FILE_ID.DIZ [UPLOAD.UP ]\n"
              "UPLOAD.UP DESC.SDI [UPLOAD.UP ]\n"
              "UPLOAD.UP FILE_ID.DIZ [UPLOAD.UP ]\n");
    // The unpacker's junk reached none of the run's own files.
    std::string all = ReadFile(board.dir / "FILES.TXT");
    EXPECT_NE(all.find("AB.UP"), std::string::npos) << all;
    EXPECT_EQ(all.find("junk"), std::string::npos) << all;
    EXPECT_TRUE(fs::is_empty(board.dir / "tmp"));
  }
}

TEST(Unpackers, PatternNamesThroughUnzip) {
  Board board(ReadFile(kSourceDir + "/examples/unpackers.ini") + "DOS.UNPACKZZ " +
              "/usr/bin/unzip -o -j -C -qq\r\n");
  for (const char* name : {"A?.ZZ", "AB.ZZ", "A1.ZZ", "[A]1.ZZ"}) {
    std::string stage = board.Stage(name, {{"FILE_ID.DIZ", Diz(name)}});
    Tool(stage, "/usr/bin/zip", {"-q", board.area + name, "FILE_ID.DIZ"});
  }
  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.List(), Entry("A1.ZZ") + Entry("A?.ZZ") + Entry("AB.ZZ") + Entry("[A]1.ZZ"));
}

TEST(Unpackers, FullDiskForTheirDirectoryEndsTheRun) {
  // TEMP on a file system of a few inodes (a tmpfs in a mount namespace of
  // its own): with the fewest that let the run reach the archive, the
  // unpacker's directory cannot be made, and the run ends with the run-time
  // error of a full disk instead of taking the archive in undescribed.
  if (RunProgram("/usr/bin/unshare", {"-rm", "/bin/true"}, "/").exitCode != 0) {
    GTEST_SKIP() << "no mount namespaces here (unshare -rm)";
  }
  Board board("DOS.UNPACKZIP /usr/bin/unzip -o -j -C -qq\r\n");
  std::string stage = board.Stage("A", {{"FILE_ID.DIZ", Diz("A.ZIP")}});
  Tool(stage, "/usr/bin/zip", {"-q", board.area + "A.ZIP", "FILE_ID.DIZ"});
  fs::create_symlink(kTyd, board.dir / "bin/tyd");
  bool reached = false;
  for (int inodes = 3; inodes < 20 && !reached; ++inodes) {
    fs::remove(board.area + "FILES.BBS");
    RunResult r =
        RunProgram("/usr/bin/unshare",
                   {"-rm", "/bin/sh", "-c",
                    "mount -t tmpfs -o nr_inodes=" + std::to_string(inodes) + ",size=1m tmpfs " +
                        board.dir / "tmp" + " && exec " + board.dir / "bin/tyd -B"},
                   board.dir.path, {{"TEMP", board.dir / "tmp"}});
    std::size_t at = r.output.find("Processing new file: A.ZIP\n");
    if (at == std::string::npos) continue;
    reached = true;
    EXPECT_EQ(r.exitCode, 101) << r.output;
    EXPECT_NE(r.output.find("Runtime error 101\n", at), std::string::npos) << r.output;
    EXPECT_EQ(board.List().find("A.ZIP"), std::string::npos) << board.List();
  }
  EXPECT_TRUE(reached);
}

// A board of many kinds of new files: archives through the built-in reader,
// through unzip and 7z, through an unpacker that cannot start and one that
// extracts nothing, pictures and plain files.
void LayMixedBoard(const Board& board) {
  for (int i = 0; i < 12; ++i) {
    std::string n = "Z" + std::to_string(i) + ".ZIP";
    const std::string member = i % 3 == 0 ? "file_id.diz" : "FILE_ID.DIZ";
    std::string stage = board.Stage(n, {{member, Diz(n)}});
    Tool(stage, "/usr/bin/zip", {"-q", board.area + n, member});
    fs::copy_file(board.area + n, board.area + "U" + std::to_string(i) + ".UZ");
    if (i % 4 == 0) {
      std::string s7 = "S" + std::to_string(i) + ".7Z";
      Tool(stage, "/usr/bin/7z", {"a", "-bd", board.area + s7, member});
    }
  }
  for (int i = 0; i < 4; ++i) {
    WriteFile(board.area + "M" + std::to_string(i) + ".MIS", "x");
    WriteFile(board.area + "N" + std::to_string(i) + ".NIL", "x");
    WriteFile(board.area + "P" + std::to_string(i) + ".GIF",
              std::string("GIF89a") + static_cast<char>(i) + std::string(1, '\x02') + "\x10" +
                  std::string(1, '\0'));
    WriteFile(board.area + "T" + std::to_string(i) + ".TXT", "text");
  }
}

TEST(Threads, OneAndEightThreadsGiveTheSameListConsoleAndLog) {
  const std::string ini =
      "DOS.UNPACKZIP BUILTIN\r\nOS/2.UNPACKZIP BUILTIN\r\n"
      "DOS.UNPACKUZ /usr/bin/unzip -o -j -C -qq\r\nOS/2.UNPACKUZ /usr/bin/unzip -o -j -C -qq\r\n"
      "DOS.UNPACK7Z /usr/bin/7z e -y -bd -ssc- -r\r\nOS/2.UNPACK7Z /usr/bin/7z e -y -bd -ssc- "
      "-r\r\n"
      "DOS.UNPACKMIS /nonexistent/unpacker -x\r\nOS/2.UNPACKMIS /nonexistent/unpacker -x\r\n"
      "DOS.UNPACKNIL /bin/true\r\nOS/2.UNPACKNIL /bin/true\r\n";
  for (const std::string& bin : BothBuilds()) {
    Board one(ini + "INTAKETHREADS 1\r\n");
    Board eight(ini + "INTAKETHREADS 8\r\n");
    LayMixedBoard(one);
    LayMixedBoard(eight);
    RunResult r1 = one.Run(bin);
    RunResult r8 = eight.Run(bin);
    EXPECT_EQ(r1.exitCode, 0) << r1.output;
    EXPECT_EQ(r8.exitCode, 0) << r8.output;
    // Paths differ only by the scratch directory.
    auto same = [&](std::string text, const Board& b) {
      std::string upper = b.dir.path;
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      for (const std::string& p : {b.dir.path, upper}) {
        for (std::size_t at; (at = text.find(p)) != std::string::npos;)
          text.replace(at, p.size(), "<dir>");
      }
      return text;
    };
    EXPECT_EQ(one.List(), eight.List());
    EXPECT_NE(one.List().find("Z3.ZIP       Description of Z3.ZIP"), std::string::npos)
        << one.List();
    EXPECT_NE(one.List().find("U5.UZ        Description of Z5.ZIP"), std::string::npos);
    EXPECT_NE(one.List().find("S8.7Z        Description of Z8.ZIP"), std::string::npos);
    EXPECT_EQ(ReadFile(one.dir / "FILES.TXT"), ReadFile(eight.dir / "FILES.TXT"));
    EXPECT_EQ(same(r1.output, one), same(r8.output, eight));
    EXPECT_NE(same(r1.output, one)
                  .find("Error:    2 /nonexistent/unpacker -x <dir>/AREA/M0.MIS FILE_ID.DIZ"),
              std::string::npos)
        << same(r1.output, one);
    EXPECT_EQ(same(MaskLogStamps(ReadFile(one.dir / "bin/TYD.LOG")), one),
              same(MaskLogStamps(ReadFile(eight.dir / "bin/TYD.LOG")), eight));
  }
}

TEST(NewFileDate, ArrivalMakesAnOldDatedUploadNew) {
  // The board's CHESS.ZIP and README.TXT carry a 1998 date but arrived now
  // (their status change); PACMAN.ZIP is dated today.
  for (const char* mode : {"FILE", "ARRIVAL"}) {
    HtmlBoard board;
    board.Lay(std::string("OUTNEW NEW.TXT\r\nNEWFILEDATE ") + mode + "\r\n");
    board.Put("TYD.ARE", "~F~M ~N\r\n");  // ~M: the new files sign in the full list
    RunResult r = board.Build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    bool arrival = std::string(mode) == "ARRIVAL";
    std::string fullList = board.Read("FILES.TXT");
    EXPECT_TRUE(std::regex_search(fullList, std::regex("PACMAN\\.ZIP +\\* Maze game"))) << fullList;
    for (const char* old : {"CHESS\\.ZIP", "README\\.TXT"}) {
      EXPECT_TRUE(std::regex_search(
          fullList, std::regex(std::string(old) + (arrival ? " +\\* " : " +[^ *]"))))
          << mode << " " << old << "\n"
          << fullList;
    }
    std::string newList = board.Read("NEW.TXT");
    std::string newPage = board.Read("html/new.htm");
    EXPECT_NE(newList.find("PACMAN.ZIP"), std::string::npos) << newList;
    EXPECT_NE(newPage.find("PACMAN.ZIP"), std::string::npos) << newPage;
    for (const char* old : {"CHESS.ZIP", "README.TXT"}) {
      EXPECT_EQ(newList.find(old) != std::string::npos, arrival) << mode << " " << old;
      EXPECT_EQ(newPage.find(old) != std::string::npos, arrival) << mode << " " << old;
    }
    // The date shown stays the file's own.
    if (arrival) {
      EXPECT_NE(newPage.find("<TD>05-06-98</TD>"), std::string::npos) << newPage;
    }
  }
  Board bad("NEWFILEDATE CTIME\r\nINTAKETHREADS 0\r\n");
  RunResult r = bad.Run(kTyd);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("Error in parameter NEWFILEDATE"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tyd::e2e
