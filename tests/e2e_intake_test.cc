// End-to-end runs of the new file intake: archives made by the real
// archivers, the board's real archives, pictures, audio and modules, and
// unpackers that fail, taken in by "tyd -B" and "tyd-os2 -B" with the sample
// unpacker configuration; the area's FILES.BBS is compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

const std::string P(32, ' ');  // the continuation prefix

// The tool must be given as a full path: access() does not search PATH, so a bare name would be
// looked up in the working directory.
bool Installed(const std::string& tool) { return access(tool.c_str(), X_OK) == 0; }

// A board in a scratch directory: the program in bin/ with TYD.INI and
// TYD.DIR beside it, one area in area/, TEMP in tmp/.
struct IntakeBoard {
  // Must stay declared before area, because members are initialised in declaration order and area
  // is built from dir.
  ScratchDir dir;
  std::string area = dir / "area/";

  // Appends iniExtra to the TYD.INI unchanged, so each setting in it has to end its own line with
  // CR LF. FILES.* covers the area's own FILES.BBS, which the expected lists never name as an
  // entry.
  explicit IntakeBoard(const std::string& iniExtra) {
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(area);
    WriteFile(dir / "bin/TYD.INI", "OUTFILE FILES.TXT\r\nEXCLUDEFILES FILES.*\r\n" + iniExtra);
    WriteFile(dir / "bin/TYD.DIR", "NAME Uploads\r\nPATH " + area + "\r\n");
  }
  // Relinks the program on each call, so one board can be run repeatedly; remove() simply returns
  // false when no link exists yet. The working directory is the scratch root and not bin/, so the
  // configuration cannot be found through the working directory.
  RunResult Run(const std::string& bin) const {
    std::filesystem::remove(dir / "bin/tyd");
    std::filesystem::create_symlink(bin, dir / "bin/tyd");
    return RunProgram(dir / "bin/tyd", {"-B"}, dir.path, {{"TEMP", dir / "tmp"}});
  }
  std::string List() const { return ReadFile(area + "FILES.BBS"); }
};

// Reads the sample file itself rather than a copy of its lines, so an edit to the sample is
// exercised by the tests that use it.
std::string SampleUnpackers() { return ReadFile(kSourceDir + "/examples/unpackers.ini"); }

// An archive made by a real archiver from a staging directory holding the
// description under `member` and a program file.
struct Archive {
  const char* name;               // in the area
  const char* tool;               // the archiver
  std::vector<std::string> args;  // before the archive path; the members follow
  const char* member;             // FILE_ID.DIZ or file_id.diz
};

// The archive name is part of the text, so a description attached to the wrong entry shows up in
// the comparison. The second line makes the list use a continuation line.
std::string Diz(const std::string& name) {
  return "Description of " + name + "\r\nSecond line\r\n";
}

// Stages outside area/, so the loose files are not taken for uploads, and runs the archiver inside
// the stage, so members are stored without a directory. The order is options, archive path,
// members. The file is checked as well as the exit code, in case an archiver succeeds under
// another file name.
bool Make(const IntakeBoard& board, const Archive& a) {
  std::string stage = board.dir / (std::string("stage-") + a.name);
  std::filesystem::create_directories(stage);
  WriteFile(stage + "/" + a.member, Diz(a.name));
  // A second member, so the unpacker has to pick out the description by name.
  WriteFile(stage + "/PROG.EXE", std::string(3000, 'p'));
  std::vector<std::string> args = a.args;
  args.push_back(board.area + a.name);
  args.push_back(a.member);
  args.push_back("PROG.EXE");
  RunResult r = RunProgram(a.tool, args, stage);
  return r.exitCode == 0 && Exists(board.area + a.name);
}

TEST(IntakeArchives, RealArchiversThroughTheSampleConfiguration) {
  const std::vector<Archive> archives = {
      {"UZIP.ZIP", "/usr/bin/zip", {"-q"}, "FILE_ID.DIZ"},
      {"LZIP.ZIP", "/usr/bin/zip", {"-q"}, "file_id.diz"},
      {"UARJ.ARJ", "/usr/bin/arj", {"a", "-y"}, "FILE_ID.DIZ"},
      {"LARJ.ARJ", "/usr/bin/arj", {"a", "-y"}, "file_id.diz"},
      {"ULZH.LZH", "/usr/bin/jlha", {"a"}, "FILE_ID.DIZ"},
      {"LLHA.LHA", "/usr/bin/jlha", {"a"}, "file_id.diz"},
      {"U7Z.7Z", "/usr/bin/7z", {"a", "-bd"}, "FILE_ID.DIZ"},
      {"L7Z.7Z", "/usr/bin/7z", {"a", "-bd"}, "file_id.diz"},
      {"UARC.ARC", "/usr/bin/arc", {"a"}, "FILE_ID.DIZ"},
      // No RAR archiver is free; unar goes by the content, so a ZIP archive
      // under a RAR name shows that the sample's RAR line works.
      {"URAR.RAR", "/usr/bin/zip", {"-q"}, "FILE_ID.DIZ"},
  };
  // Each build gets a fresh board: a run fills FILES.BBS, and a second build on the same board
  // would find the archives already listed.
  for (const std::string& bin : BothBuilds()) {
    IntakeBoard board(SampleUnpackers());
    std::vector<std::string> made;
    for (const Archive& a : archives) {
      if (!Installed(a.tool)) {
        // A missing archiver fails the test without ending it. Only archives in `made` are
        // expected later, so the remaining formats are still checked.
        ADD_FAILURE() << a.tool << " is not installed (scripts/extra-deps.txt)";
        continue;
      }
      ASSERT_TRUE(Make(board, a)) << a.name;
      made.push_back(a.name);
    }
    RunResult r = board.Run(bin);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The entries are expected in name order. Plain byte order serves here because these names are
    // all upper case; digits come first, so L7Z.7Z precedes LARJ.ARJ.
    std::sort(made.begin(), made.end());
    std::string expected;
    for (const std::string& name : made) {
      // Pads the name to 13 columns: U7Z.7Z has 6 characters and gets 7 blanks. A name longer than
      // 13 would wrap the unsigned subtraction and ask for an enormous string.
      std::string field = name + std::string(13 - name.size(), ' ');
      expected += field + "Description of " + name + "\r\n" + P + "Second line\r\n";
    }
    EXPECT_EQ(board.List(), expected) << bin << "\n" << r.output;
    // The closing \b keeps a longer number from matching: with 10 archives made, "100" is refused.
    EXPECT_TRUE(std::regex_search(
        r.output, std::regex("Added files  : *" + std::to_string(made.size()) + "\\b")))
        << r.output;
    // The unpackers' own output stays off the console.
    EXPECT_EQ(r.output.find("Extracting"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("7-Zip"), std::string::npos) << r.output;
  }
}

// Only the DOS. settings are given, as only kTyd is run here; the failure test, which runs both
// builds, sets the OS/2. ones too.
TEST(IntakeArchives, AlternativeUnpackersForUpperCaseMembers) {
  // The sample's other lines: arj and arc match the member name as given.
  IntakeBoard board(
      "DOS.UNPACKARJ /usr/bin/arj e -y\r\nDOS.UNPACKARC /usr/bin/arc xo\r\n"
      "NODESCRIPTION none\r\n");
  const std::vector<Archive> archives = {
      {"UARJ.ARJ", "/usr/bin/arj", {"a", "-y"}, "FILE_ID.DIZ"},
      {"UARC.ARC", "/usr/bin/arc", {"a"}, "FILE_ID.DIZ"},
  };
  for (const Archive& a : archives) {
    ASSERT_TRUE(Installed(a.tool)) << a.tool << " (scripts/extra-deps.txt)";
    ASSERT_TRUE(Make(board, a)) << a.name;
  }
  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // UARC comes before UARJ although it was made second, so the order follows the names and not the
  // order of creation.
  EXPECT_EQ(board.List(), "UARC.ARC     Description of UARC.ARC\r\n" + P +
                              "Second line\r\n"
                              "UARJ.ARJ     Description of UARJ.ARJ\r\n" +
                              P + "Second line\r\n");
}

TEST(IntakeArchives, BoardArchivesOfTheNineties) {
  IntakeBoard board(SampleUnpackers());
  for (const char* name :
       {"RECOM105.ZIP", "add2path.zip", "bbs2html.zip", "datefi20.zip", "sweep162.zip"}) {
    std::filesystem::copy_file(kCorpusDir + "/archives/" + name, board.area + name);
  }
  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string list = board.List();
  // These are the first entries, up to the name field of RECOM105.ZIP. Letter case does not count
  // in the order: by byte value RECOM105.ZIP would stand before add2path.zip.
  const std::string expectedTail =
      "add2path.zip ADD TO PATH VARIABLE FROM A BAT FILE\r\n"
      "bbs2html.zip BBS2HTML v1.0p - Converts FILES.BBS listings\r\n" +
      P + "to HTML. Put you file collection on the\r\n" + P +
      "WEB! Easy, automated, UNCRIPPLED FREEWARE\r\n" + P +
      "Works with PCBoard, Wildcat, TBBS or any\r\n" + P +
      "system that supports FILES.BBS file formats.\r\n"
      "datefi20.zip DATEFILE.EXE v2.0 is a program for\r\n" +
      P + "generating incremental filenames that\r\n" + P + "contain today's date.\r\n" +
      "RECOM105.ZIP ";
  ASSERT_GE(list.size(), expectedTail.size());
  EXPECT_EQ(list.substr(0, expectedTail.size()), expectedTail);
  // RECOMMENT's box of code page 437 graphics, then the imploded sweep162.
  EXPECT_NE(list.find(P + "\xDB RECOMMENT v1.05 - a utility which allows  \xDB\r\n"),
            std::string::npos);
  const std::string sweep = "sweep162.zip SWEEP.EXE ver 1.62 Utility to perform single\r\n" + P +
                            "or multiple DOS operations on one/*every*\r\n" + P +
                            "directory on a hard drive.\r\n";
  // Without this stop a short list would wrap the subtraction below, and substr would throw
  // instead of reporting a failed check.
  ASSERT_GE(list.size(), sweep.size());
  EXPECT_EQ(list.substr(list.size() - sweep.size()), sweep);
}

TEST(IntakeArchives, LinkNamedFileIdDizIsNotFollowed) {
  IntakeBoard board(SampleUnpackers() + "NODESCRIPTION No description\r\n");
  // The target has to exist and be readable. With a dangling link, a program that followed it
  // would also end with "No description", and the test would prove nothing.
  WriteFile(board.dir / "secret.txt", "the secret\r\n");
  std::string stage = board.dir / "stage";
  std::filesystem::create_directories(stage);
  std::filesystem::create_symlink(board.dir / "secret.txt", stage + "/FILE_ID.DIZ");
  RunResult z =
      RunProgram("/usr/bin/zip", {"-q", "-y", board.area + "LINK.ZIP", "FILE_ID.DIZ"}, stage);
  ASSERT_EQ(z.exitCode, 0) << z.output;
  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.List(), "LINK.ZIP     No description\r\n");
}

// An archive in the area holding `diz` as its FILE_ID.DIZ, made by zip.
void ZipWithDiz(const IntakeBoard& board, const std::string& name, const std::string& diz) {
  std::string stage = board.dir / ("stage-" + name);
  WriteFile(stage + "/FILE_ID.DIZ", diz);
  RunResult z = RunProgram("/usr/bin/zip", {"-q", board.area + name, "FILE_ID.DIZ"}, stage);
  ASSERT_EQ(z.exitCode, 0) << z.output;
}

// The longest line of a list, CR LF included.
std::size_t LongestLine(const std::string& list) {
  std::size_t longest = 0;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t lf = list.find('\n', start);
    std::size_t end = lf == std::string::npos ? list.size() : lf + 1;
    longest = std::max(longest, end - start);
    start = end;
  }
  return longest;
}

TEST(IntakeHostileDiz, LongLineCannotForgeAnEntry) {
  // A description line that, after the continuation prefix, runs past the
  // line block: its tail would be read back as an entry with 99 downloads.
  IntakeBoard board(SampleUnpackers() +
                    "DLCOUNTER [00]\r\nAREATEMPLATE TYD.ARE\r\nSTATTEMPLATE TYD.STA\r\n"
                    "BDLTEMPLATE TYD.BDL\r\nMAKEBDL YES\r\n");
  // The settings name the templates without a path, and they are laid in bin/ beside TYD.INI.
  for (const char* t : {"TYD.ARE", "TYD.STA", "TYD.BDL"}) {
    std::filesystem::copy_file(kSourceDir + "/examples/board/" + t,
                               board.dir / ("bin/" + std::string(t)));
  }
  // The continuation prefix takes 32 bytes and the x's 3040, together 3072, so VICTIM.ZIP would
  // begin exactly at the next block of 3072 bytes.
  ZipWithDiz(board, "TOOL.ZIP",
             "Innocent tool\r\n" + std::string(3040, 'x') + "VICTIM.ZIP [99] forged\r\n");
  // The first run writes the entry and the second reads it back, which is when a split line would
  // count as another file. The total must be 1 both times.
  for (int run = 0; run < 2; ++run) {
    RunResult r = board.Run(kTyd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(std::regex_search(r.output, std::regex("Total files: *1\\b"))) << r.output;
    EXPECT_EQ(r.output.find("VICTIM"), std::string::npos) << r.output;
  }
  // With a counter configured, the name line holds only [00] and the description starts on a
  // continuation line. The long line is cut to 3070 bytes with its prefix, which leaves room for
  // CR LF within 3072.
  EXPECT_EQ(board.List(), "TOOL.ZIP     [00]\r\n" + P + "Innocent tool\r\n" + P +
                              std::string(3070 - 32, 'x') + "\r\n");
  EXPECT_EQ(ReadFile(board.dir / "bin/FILES.TXT").find("VICTIM"), std::string::npos);
}

TEST(IntakeHostileDiz, DescriptionFileSizeCaps) {
  // A small archive can hold a description file of many megabytes: only its
  // first 100 lines, and no more than its first 64 KB, reach the list.
  IntakeBoard board(SampleUnpackers());
  std::string many;
  // About 2.5 MB of text in all, far beyond both the line limit and the size limit.
  for (int i = 0; i < 200000; ++i) many += "line " + std::to_string(i) + "\r\n";
  // Three shapes of oversized text: very many short lines, one line of 1 MiB, and 1 MiB of empty
  // lines. In the last two, "Never read" lies behind that first MiB and so beyond the 64 KB limit.
  ZipWithDiz(board, "MANY.ZIP", many);
  ZipWithDiz(board, "WIDE.ZIP", std::string(1 << 20, 'w') + "\r\nNever read\r\n");
  ZipWithDiz(board, "DEEP.ZIP", std::string(1 << 20, '\n') + "Never read\r\n");
  // Confirms that the archive really is small compared with the description inside it, which is
  // the case under test.
  ASSERT_LT(std::filesystem::file_size(board.area + "MANY.ZIP"), 1u << 20);
  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string many100 = "MANY.ZIP     line 0\r\n";
  for (int i = 1; i < 100; ++i) many100 += P + "line " + std::to_string(i) + "\r\n";
  // DEEP.ZIP keeps its padded name field and gets no empty continuation lines. The name field of
  // WIDE.ZIP takes 13 of the 3070 bytes, which leaves 3057 w's.
  EXPECT_EQ(board.List(),
            "DEEP.ZIP     \r\n" + many100 + "WIDE.ZIP     " + std::string(3070 - 13, 'w') + "\r\n");
  EXPECT_LE(LongestLine(board.List()), 3072u);
}

TEST(IntakeFailures, UnpackersThatFailHangOrPrint) {
  // This board is never run. It lends a scratch directory for the two scripts and must outlive the
  // loop, because the settings below hold paths into it.
  IntakeBoard probe("");
  const std::string noexec = probe.dir / "noexec";
  // Never given execute permission, unlike the next script, so starting it has to fail although
  // the file exists.
  WriteFile(noexec, "#!/bin/sh\necho hi\n");
  // What unzip leaves in a full TEMP: an empty description file, and exit 50.
  const std::string emptier = probe.dir / "emptier";
  // The unpacker is called with the archive and then FILE_ID.DIZ, so $2 is the description file.
  // It is left empty in the working directory.
  WriteFile(emptier, "#!/bin/sh\n: > \"$2\"\nexit 50\n");
  std::filesystem::permissions(emptier, std::filesystem::perms::owner_all);
  // One case for each extension: ZIP has no program, ARJ one that may not be executed, ASK one
  // that waits for input, CAT one that prints the whole archive, and EMP one that fails after
  // making an empty file. For ASK, the archive and member names become $0 and $1 of the shell and
  // do not affect `read`.
  const std::string ini =
      "NODESCRIPTION none\r\n"
      "DOS.UNPACKZIP " +
      probe.dir.path +
      "/missing -o\r\n"
      "OS/2.UNPACKZIP " +
      probe.dir.path +
      "/missing -o\r\n"
      "DOS.UNPACKARJ " +
      noexec +
      "\r\n"
      "OS/2.UNPACKARJ " +
      noexec +
      "\r\n"
      "DOS.UNPACKASK /bin/sh -c read\r\n"
      "OS/2.UNPACKASK /bin/sh -c read\r\n"
      "DOS.UNPACKCAT /bin/cat\r\n"
      "OS/2.UNPACKCAT /bin/cat\r\n"
      "DOS.UNPACKEMP " +
      emptier +
      "\r\n"
      "OS/2.UNPACKEMP " +
      emptier + "\r\n";
  for (const std::string& bin : BothBuilds()) {
    IntakeBoard board(ini);
    WriteFile(board.area + "A.ZIP", "PK");
    WriteFile(board.area + "B.ARJ", "x");
    WriteFile(board.area + "C.ASK", "x");
    // Just over 3 MiB for cat to print, so if its output got through, the size check on the
    // console text below would notice at once.
    WriteFile(board.area + "D.CAT", std::string(3 << 20, 'y') + "\n");
    WriteFile(board.area + "E.EMP", "x");
    RunResult r = board.Run(bin);
    // Only the start of the output goes into the message, or leaked unpacker output would flood
    // the test report.
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
    EXPECT_EQ(board.List(),
              "A.ZIP        none\r\nB.ARJ        none\r\nC.ASK        none\r\n"
              "D.CAT        none\r\nE.EMP        none\r\n");
    std::string upperArea = board.area;
    // Reports show the archive path in capitals but the unpacker command as configured, so only
    // the area part is folded: /tmp/x/area/ becomes /TMP/X/AREA/.
    for (char& c : upperArea) c = (c >= 'a' && c <= 'z') ? c - 32 : c;
    EXPECT_NE(r.output.find("Error:    2 " + probe.dir.path + "/missing -o " + upperArea +
                            "A.ZIP FILE_ID.DIZ\n"),
              std::string::npos)
        << r.output.substr(0, 2000);
    // Code 5 is the DOS number for access denied; Linux itself uses 13 (EACCES). Code 2 above is
    // file not found in both.
    EXPECT_NE(r.output.find("Error:    5 " + noexec + " " + upperArea + "B.ARJ FILE_ID.DIZ\n"),
              std::string::npos);
    EXPECT_LT(r.output.size(), 20000u) << "the unpacker's output reached the console";
    std::string log = ReadFile(board.dir / "bin/TYD.LOG");
    EXPECT_NE(log.find("Error: 2 while processing " + probe.dir.path + "/missing -o " + upperArea +
                       "A.ZIP FILE_ID.DIZ\r\n"),
              std::string::npos)
        << log;
    // The log names the file as processed even though its unpacker gave no description.
    EXPECT_NE(log.find("Processing new file: D.CAT\r\n"), std::string::npos) << log;
  }
}

TEST(IntakeFailures, PasswordPromptOnTheTerminalDoesNotHang) {
  // unzip asks for the password of an encrypted member on /dev/tty, not on
  // standard input; the run is made on a terminal (script) with a time limit.
  IntakeBoard board(SampleUnpackers() + "NODESCRIPTION none\r\n");
  std::string stage = board.dir / "stage";
  WriteFile(stage + "/FILE_ID.DIZ", "Locked\r\n");
  ASSERT_EQ(RunProgram("/usr/bin/zip",
                       {"-q", "-P", "secret", board.area + "ENC.ZIP", "FILE_ID.DIZ"}, stage)
                .exitCode,
            0);
  // Makes the link itself instead of calling Run(), because the program has to be started through
  // script here.
  std::filesystem::create_symlink(kTyd, board.dir / "bin/tyd");
  // script -e passes on the exit code of the program, and timeout returns 124 when the 20 seconds
  // run out, so the single check for 0 covers a failure and a hang. The command is one string for
  // a shell, so the scratch path must not contain blanks.
  RunResult r = RunProgram("/usr/bin/timeout",
                           {"20", "/usr/bin/script", "-qec", board.dir / "bin/tyd -B", "/dev/null"},
                           board.dir.path, {{"TEMP", board.dir / "tmp"}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.List(), "ENC.ZIP      none\r\n");
}

// Builds binary text from values 0 to 255. Zero bytes are kept, whereas a string made from a plain
// literal would end at the first one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

TEST(IntakeMedia, PicturesAudioModulesAndBrokenOnes) {
  IntakeBoard board("GETFULLMP3INFO YES\r\nNODESCRIPTION none\r\n");
  // GIF sizes are little-endian: 0x80 0x02 is 0x0280 = 640 and 0xE0 0x01 is 0x01E0 = 480.
  WriteFile(board.area + "PIC.GIF", "GIF89a" + Bytes({0x80, 0x02, 0xE0, 0x01}) + "rest");
  WriteFile(board.area + "CUT.GIF", "GIF8");
  std::string bmp(54, '\0');
  // Width and height are 4-byte little-endian values at offset 18: 0x0320 = 800 and 0x0258 = 600.
  bmp.replace(18, 8, Bytes({0x20, 0x03, 0, 0, 0x58, 0x02, 0, 0}));
  // The count of colours used, at offset 46. It supplies the x16 in the list, as the bit depth at
  // offset 28 stays 0 here.
  bmp[46] = 16;
  WriteFile(board.area + "PIC.BMP", "BM" + bmp.substr(2));
  std::string jpg(700, '\0');
  jpg.replace(0, 4, Bytes({0xFF, 0xD8, 0xFF, 0xE0}));
  // The frame header is big-endian with the height first: 0x01E0 = 480, then 0x0280 = 640. Only
  // zeros lie between the opening markers and offset 400.
  jpg.replace(400, 9, Bytes({0xFF, 0xC0, 0, 17, 8, 0x01, 0xE0, 0x02, 0x80}));
  WriteFile(board.area + "PIC.JPG", jpg);
  std::string tag = "TAGMy song";
  // An ID3v1 tag has fixed fields: title up to byte 33, artist up to 63, album up to 93, then the
  // year, 128 bytes in all. The album is left empty and does not appear in the list.
  tag.resize(33, '\0');
  tag += "The band";
  tag.resize(63, '\0');
  tag.resize(93, '\0');
  tag += "1997";
  tag.resize(128, '\0');
  // These header bits say MPEG-1 layer III, 128 kbit/s, 44100 Hz, joint stereo, the values that
  // the technical line must show.
  std::string frame = Bytes({0xFF, 0xFB, 0x90, 0x44, 0x00});
  // The whole file is 3280000 bytes, tag included. At 128 kbit/s, or 16000 bytes a second, that is
  // 205 seconds: the expected 3m 25s.
  WriteFile(board.area + "SONG.MP3", frame + std::string(3280000 - 5 - 128, '\x55') + tag);
  WriteFile(board.area + "RIFF.MP3", std::string("RIFF") + std::string(4, '\0'));
  WriteFile(board.area + "SYNC.MP3", std::string(4, '\0'));
  std::string mod = "Space debris";
  mod.resize(1084, '\0');
  // The song title stands at the very start. The four signature bytes at 1080 are zero, so the
  // title is accepted without a known signature.
  WriteFile(board.area + "TUNE.MOD", mod);
  // Shorter than any complete XM header, and the next file is empty; both must end in the fallback
  // text without stopping the run.
  WriteFile(board.area + "TINY.XM", std::string(20, 'x'));
  WriteFile(board.area + "EMPTY.S3M", "");
  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.List(),
            "CUT.GIF      none\r\n"
            "EMPTY.S3M    none\r\n"
            "PIC.BMP      BMP image 800x600x16\r\n"
            "PIC.GIF      GIF image 640x480\r\n"
            "PIC.JPG      JPEG image 640x480\r\n"
            "RIFF.MP3     none\r\n"
            "SONG.MP3     My song,The band,1997\r\n" +
                P + "Time: 3m 25s. MPEG-1 layer III version 1,j-stereo,128 kbit/s,44100 Hz\r\n" +
                "SYNC.MP3     none\r\n"
                "TINY.XM      none\r\n"
                "TUNE.MOD     Space debris\r\n");
}

// One second of a 440 Hz tone, 16-bit mono at 44100 Hz, as a WAV file.
std::string ToneWav() {
  const int rate = 44100;
  std::string pcm;
  for (int i = 0; i < rate; ++i) {
    int v = static_cast<int>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
    // Low byte first. Negative samples come out in two's complement: -2 becomes FE FF.
    pcm.push_back(static_cast<char>(v & 255));
    pcm.push_back(static_cast<char>((v >> 8) & 255));
  }
  auto le32 = [](std::uint32_t n) {
    return std::string{static_cast<char>(n & 255), static_cast<char>((n >> 8) & 255),
                       static_cast<char>((n >> 16) & 255), static_cast<char>(n >> 24)};
  };
  // The RIFF size leaves out its own first 8 bytes, hence 36 header bytes plus the samples: 36 +
  // 88200 = 88236. The byte rate is rate * 2 because each mono sample takes 2 bytes.
  return "RIFF" + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + Bytes({1, 0, 1, 0}) + le32(rate) +
         le32(rate * 2) + Bytes({2, 0, 16, 0}) + "data" + le32(pcm.size()) + pcm;
}

TEST(IntakeMedia, TodaysUploads) {
  const std::string lame = "/usr/bin/lame";
  ASSERT_TRUE(Installed(lame)) << lame << " (scripts/extra-deps.txt)";
  IntakeBoard board(SampleUnpackers() + "GETFULLMP3INFO YES\r\nNODESCRIPTION none\r\n");
  WriteFile(board.dir / "tone.wav", ToneWav());
  // lame writes an ID3v2 tag in front of the first frame, and an ID3v1 tag
  // at the end unless told to write only the ID3v2 tag; its text is UTF-16
  // when it is not plain ASCII.
  struct Mp3 {
    const char* name;
    std::vector<std::string> tags;
  };
  // V2LATIN has letters that fit in Latin-1, which the list shows as single bytes. V2CYRIL mixes
  // in characters that do not fit; they are dropped and the leftover blank is trimmed, so its
  // title and artist become "x,Band".
  const Mp3 mp3s[] = {
      {"BOTH.MP3", {"--tt", "My Title", "--ta", "The Artist"}},
      {"V2LATIN.MP3", {"--id3v2-only", "--tt", "T\xC3\xAFtle", "--ta", "\xC3\x84rtist"}},
      {"V2CYRIL.MP3",
       {"--id3v2-only", "--tt", "\xD0\x97\xD0\xB0\xD0\xB3 x", "--ta", "Band\xE2\x84\xA2"}},
      {"NOTAG.MP3", {}},
  };
  for (const Mp3& m : mp3s) {
    std::vector<std::string> args = {"--quiet", "-b", "64", "-m", "m"};
    args.insert(args.end(), m.tags.begin(), m.tags.end());
    args.push_back(board.dir / "tone.wav");
    args.push_back(board.area + m.name);
    // The UTF-8 locale makes lame read the tag arguments as UTF-8, whatever locale the tests run
    // in.
    RunResult r = RunProgram(lame, args, board.dir.path, {{"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(r.exitCode, 0) << m.name << r.output;
  }
  // Checks the premise: without an ID3v2 tag at the front, this file would not test skipping or
  // reading one.
  ASSERT_EQ(ReadFile(board.area + "V2LATIN.MP3").substr(0, 3), "ID3");

  // A progressive JPEG: its frame header is SOF2, after APP0 and a table.
  std::string jpg = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFIF" + std::string(10, '\0') +
                    Bytes({0xFF, 0xDB, 0, 4, 0, 1}) +
                    Bytes({0xFF, 0xC2, 0, 17, 8, 0x03, 0x00, 0x04, 0x00}) + std::string(300, '\0');
  WriteFile(board.area + "PROG.JPG", jpg);
  std::string bmp(54, '\0');
  bmp.replace(0, 2, "BM");
  bmp.replace(14, 12, Bytes({40, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0}));
  // 32 bits a pixel with the colour count left 0, so the count comes from the depth: 2^32 =
  // 4294967296, which needs more than 32 bits to hold.
  bmp[28] = 32;
  WriteFile(board.area + "ALPHA.BMP", bmp + std::string(1024, '\xFF'));
  // The explicit length of 16 keeps the zero bytes of the literal: 8 of signature, 4 of chunk
  // length and 4 of "IHDR". Then follow 640 and 480, big-endian, and 8 bits for each of three
  // colours, so 2^24 = 16777216.
  WriteFile(board.area + "LOGO.PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                                         Bytes({0, 0, 2, 0x80, 0, 0, 1, 0xE0, 8, 2, 0, 0, 0}) +
                                         std::string(40, '\0'));
  // A name field of 20 blanks counts as no title, so the fallback text is used.
  WriteFile(board.area + "BLANK.XM",
            "Extended Module: " + std::string(20, ' ') + "\x1a" + std::string(300, '\0'));
  // A gzip file named like a module: its "title" is the gzip header.
  WriteFile(board.area + "DATA.MOD",
            std::string("\x1f\x8b\x08\0\0\0\0\0", 8) + std::string(1100, 'd'));
  // The trailing 0x1A is the DOS end-of-file mark; it must neither show in the list nor start a
  // third line.
  ZipWithDiz(board, "CTRLZ.ZIP", "Game v1.0\r\nSecond line\r\n\x1a");

  RunResult r = board.Run(kTyd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The technical line follows the title as a continuation. NOTAG.MP3 has no title, so the same
  // text stands on its name line instead.
  const std::string tech =
      P + "Time: 0m 1s. MPEG-1 layer III version 1,single-ch,64 kbit/s,44100 Hz\r\n";
  // In DATA.MOD the control bytes 0x1F and 0x08 are dropped and the title ends at the first zero
  // byte, which leaves only 0x8B.
  EXPECT_EQ(
      board.List(),
      "ALPHA.BMP    BMP image 16x16x4294967296\r\n"
      "BLANK.XM     none\r\n"
      "BOTH.MP3     My Title,The Artist\r\n" +
          tech + "CTRLZ.ZIP    Game v1.0\r\n" + P +
          "Second line\r\n"
          "DATA.MOD     \x8b\r\n"
          "LOGO.PNG     PNG image 640x480x16777216\r\n"
          "NOTAG.MP3    Time: 0m 1s. MPEG-1 layer III version 1,single-ch,64 kbit/s,44100 Hz\r\n"
          "PROG.JPG     JPEG image 1024x768\r\n"
          "V2CYRIL.MP3  x,Band\r\n" +
          tech + "V2LATIN.MP3  T\xEFtle,\xC4rtist\r\n" + tech);
}

}  // namespace
}  // namespace tyd::e2e
