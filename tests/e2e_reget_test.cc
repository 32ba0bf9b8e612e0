// End-to-end runs of the description re-read (-RE): entries that carry a
// placeholder description get a fresh one in place, from the FILE_ID.DIZ of
// real archives unpacked by unzip; entries whose file is gone are removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

const std::string kPrefix(32, ' ');
const std::string kUnzip =
    "DOS.UNPACKZIP   /usr/bin/unzip -o -j -C -qq\r\n"
    "OS/2.UNPACKZIP  /usr/bin/unzip -o -j -C -qq\r\n";

std::string NewFilesLine(int n) {
  char buf[80];
  snprintf(buf, sizeof buf, "New files  :%6d", n);
  return buf;
}

std::string RemovingLine(const std::string& path) {
  return "\r" + std::string(78, ' ') + "\r\rRemoving file:" + path + "\n";
}

void CopyArchive(const std::string& name, const std::string& to) {
  std::filesystem::copy_file(kCorpusDir + "/archives/" + name, to);
}

class RegetRun : public ::testing::TestWithParam<std::string> {};

const std::string kBbs2htmlDiz = "BBS2HTML v1.0p - Converts FILES.BBS listings\r\n" + kPrefix +
                                 "to HTML. Put you file collection on the\r\n" + kPrefix +
                                 "WEB! Easy, automated, UNCRIPPLED FREEWARE\r\n" + kPrefix +
                                 "Works with PCBoard, Wildcat, TBBS or any\r\n" + kPrefix +
                                 "system that supports FILES.BBS file formats.\r\n";
const std::string kDatefiDizLines = kPrefix + "DATEFILE.EXE v2.0 is a program for\r\n" + kPrefix +
                                    "generating incremental filenames that\r\n" + kPrefix +
                                    "contain today's date.\r\n";

TEST_P(RegetRun, PlaceholderEntriesGetTheirFileIdDizInPlace) {
  ListBoard board(GetParam(), kUnzip + "EXCLUDEFILES FILES.*\r\nNODESCRIPTION No description\r\n");
  std::string area = board.Area("bbs");
  CopyArchive("bbs2html.zip", area + "bbs2html.zip");
  CopyArchive("datefi20.zip", area + "datefi20.zip");
  WriteFile(area + "KEEP.TXT", "kept");
  WriteFile(area + "NEW.TXT", "new on disk, never listed");
  WriteFile(area + "FILES.BBS",
            " Board tools\r\n"
            "KEEP.TXT     No Description here: the case differs\r\n"
            "\r\n"
            "bbs2html.zip No description available\r\n" +
                kPrefix +
                "second line of the placeholder\r\n"
                "datefi20.zip\r\n" +
                kPrefix +
                "No description\r\n"
                "OFFLINE.ZIP  No description, and not on disk\r\n"
                "\r\n");
  board.AreaList(AreaBlock("Tools", area, "SORTFILES NO\r\n"));
  RunResult r = board.Run({"-RE", "\"No", "description\""});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Only the entry whose file is gone is removed.
  EXPECT_NE(r.output.find(RemovingLine(area + "OFFLINE.ZIP")), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Removing file:" + area + "bbs2html.zip"), std::string::npos);
  EXPECT_EQ(r.output.find("Removing file:" + area + "datefi20.zip"), std::string::npos);
  // The count: the two entries described anew and the file that was on disk
  // but never listed.
  EXPECT_NE(r.output.find(NewFilesLine(3)), std::string::npos) << r.output;
  // Both keep their place and the empty line above them; a name line that
  // held no description stays as it was. The file never listed is appended
  // after the trailing empty line.
  EXPECT_EQ(ReadFile(area + "FILES.BBS"),
            " Board tools\r\n"
            "KEEP.TXT     No Description here: the case differs\r\n"
            "\r\n"
            "bbs2html.zip " +
                kBbs2htmlDiz + "datefi20.zip\r\n" + kDatefiDizLines +
                "\r\n"
                "NEW.TXT      No description\r\n");
  EXPECT_FALSE(Exists(area + "FILES.$$$"));
}

// The counter field as it stood, the lines around the entry and its
// indented lines stay; only the description changes, laid out as the entry
// had it: on the name line, or on continuation lines below a name line
// that holds only the name and the counter.
TEST_P(RegetRun, InPlaceKeepsCountersAndEveryLineAround) {
  ListBoard board(GetParam(), kUnzip + "DLCOUNTER [00]\r\nNODESCRIPTION Fresh text\r\n");
  std::string area = board.Area("bbs");
  CopyArchive("bbs2html.zip", area + "bbs2html.zip");
  CopyArchive("datefi20.zip", area + "datefi20.zip");
  WriteFile(area + "KEEP.TXT", "kept");
  const std::string head =
      " ======== Board tools ========\r\n"
      "\r\n";
  WriteFile(area + "FILES.BBS", head + "BBS2HTML.ZIP [42]   Placeholder\r\n" + kPrefix +
                                    "old second line\r\n"
                                    "    remark of the sysop\r\n"
                                    "\r\n"
                                    " ======== Dates ========\r\n"
                                    "datefi20.zip [1234]\r\n" +
                                    kPrefix + "Placeholder\r\n" +
                                    "KEEP.TXT     [03] Kept as it is\r\n"
                                    "NOTE.TXT     [07]\r\n"
                                    "    Placeholder on an indented line\r\n"
                                    "    remark below it\r\n");
  WriteFile(area + "NOTE.TXT", "a note");
  board.AreaList(AreaBlock("Tools", area));
  RunResult r = board.Run({"-RE", "Placeholder"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(NewFilesLine(3)), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), head + "BBS2HTML.ZIP [42]   " + kBbs2htmlDiz +
                                              "    remark of the sysop\r\n"
                                              "\r\n"
                                              " ======== Dates ========\r\n"
                                              "datefi20.zip [1234]\r\n" +
                                              kDatefiDizLines +
                                              "KEEP.TXT     [03] Kept as it is\r\n"
                                              // The indented line that held the old
                                              // text is a description line.
                                              "NOTE.TXT     [07]\r\n" +
                                              kPrefix + "Fresh text\r\n" +
                                              "    remark below it\r\n");

  // Nothing left to re-describe: the list stays as it is.
  const std::string now = ReadFile(area + "FILES.BBS");
  r = board.Run({"-RE", "Placeholder"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), now);
}

// Without a text every entry of every area would match: the run refuses
// before it touches anything.
TEST_P(RegetRun, EmptyOldDescriptionIsRefused) {
  ListBoard board(GetParam(), "DLCOUNTER [00]\r\n");
  std::string area = board.Area("a");
  const std::string list = "ONE.ZIP      [42] Text no archive gives back\r\n";
  WriteFile(area + "FILES.BBS", list);
  WriteFile(area + "ONE.ZIP", "x");
  board.AreaList(AreaBlock("A", area));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-RE"}, {"-RE", "\"\""}, {"/re", ""}}) {
    RunResult r = board.Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(" -RE <old description>    - reget description from files with desc "
                            "<old desc>\nOld description must be specified!\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(ReadFile(area + "FILES.BBS"), list);
    EXPECT_FALSE(Exists(board.bin + "/TYD.LOG"));
  }
}

// The area's SORTFILES and LONGDESCONELINE reach the intake: with
// SORTFILES a file never listed comes in at its place in name order, else
// at the end; with LONGDESCONELINE descriptions have no continuation lines.
// The re-described entry keeps its place either way.
TEST_P(RegetRun, SwitchesOfTheAreaReachTheScan) {
  ListBoard board(GetParam(), kUnzip + "EXCLUDEFILES FILES.*\r\n");
  std::string area = board.Area("bbs");
  CopyArchive("bbs2html.zip", area + "bbs2html.zip");
  WriteFile(area + "AAA.TXT", "a");
  WriteFile(area + "MMM.TXT", "m");
  WriteFile(area + "ZZZ.TXT", "z");
  struct Case {
    const char* switches;
    bool inNameOrder;
    bool oneLine;
  };
  const Case cases[] = {
      {"SORTFILES YES\r\nLONGDESCONELINE NO\r\n", true, false},
      {"SORTFILES NO\r\nLONGDESCONELINE YES\r\n", false, true},
  };
  for (const Case& c : cases) {
    WriteFile(area + "FILES.BBS",
              "AAA.TXT      kept\r\nbbs2html.zip No description\r\nZZZ.TXT      kept\r\n");
    board.AreaList(AreaBlock("Tools", area, c.switches));
    RunResult r = board.Run({"-RE", "No"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(NewFilesLine(2)), std::string::npos) << c.switches << r.output;
    const std::string list = ReadFile(area + "FILES.BBS");
    EXPECT_EQ(list.find("AAA.TXT      kept\r\n"
                        "bbs2html.zip BBS2HTML v1.0p - Converts FILES.BBS listings\r\n"),
              0u)
        << c.switches << list;
    const std::size_t added = list.find("MMM.TXT      \r\n");
    ASSERT_NE(added, std::string::npos) << c.switches << list;
    EXPECT_EQ(added < list.find("ZZZ.TXT      kept\r\n"), c.inNameOrder) << c.switches << list;
    EXPECT_EQ(list.find(kPrefix) == std::string::npos, c.oneLine) << c.switches << list;
  }
}

TEST_P(RegetRun, CountersIndentedLinesAndTheOrderOfLines) {
  ListBoard board(GetParam(), "DLCOUNTER [00]\r\nEXCLUDEFILES *\r\n");
  std::string area = board.Area("a");
  const std::string list =
      "\r\n"
      "ONE.ZIP      [05] Placeholder text\r\n"
      "  two blanks: a nameless line\r\n"
      "TWO.ZIP      [00] Real text\r\n"
      "    indented: stays with TWO.ZIP\r\n"
      "THREE.ZIP\r\n"
      "    Placeholder by an indented line\r\n"
      "FOUR.ZIP     Placeholder\r\n"
      "FIVE.ZIP     placeholder in lower case\r\n"
      "\r\n"
      " trailing remark\r\n";
  WriteFile(area + "FILES.BBS", list);
  board.AreaList(AreaBlock("A", area));
  RunResult r = board.Run({"-RE", "Placeholder"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(area + "FILES.BBS"),
            "  two blanks: a nameless line\r\n"
            "TWO.ZIP      [00] Real text\r\n"
            "    indented: stays with TWO.ZIP\r\n"
            "FIVE.ZIP     placeholder in lower case\r\n"
            "\r\n"
            " trailing remark\r\n");
  EXPECT_NE(r.output.find(RemovingLine(area + "ONE.ZIP")), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(RemovingLine(area + "THREE.ZIP")), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(NewFilesLine(0)), std::string::npos) << r.output;
}

TEST_P(RegetRun, ListOrWorkFileThatCannotBeOpened) {
  ListBoard board(GetParam());
  std::string area = board.Area("a");
  board.AreaList(AreaBlock("A", area, "FILESBBS " + area + "MISSING.BBS\r\n"));
  RunResult r = board.Run({"-RE", "x"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(ErrorLineOf("Can't open/create " + area + "MISSING.BBS ! Error: 2 (" +
                                      area + "MISSING.BBS)")),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(area + "MISSING.BBS"));

  // A work file that cannot be created (a directory holds its name): the
  // list stays as it was and no scan runs.
  const std::string list = "FOO.ZIP      old text\r\n";
  WriteFile(area + "FILES.BBS", list);
  WriteFile(area + "NEW.ZIP", "x");
  std::filesystem::create_directory(area + "FILES.$$$");
  board.AreaList(AreaBlock("A", area));
  r = board.Run({"-RE", "old"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(
      r.output.find(ErrorLineOf("Can't create temporary file! Error: 5 (" + area + "FILES.$$$)")),
      std::string::npos)
      << r.output;
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), list);
}

// The real lists of the corpus: with nothing to remove every byte stays;
// entries whose description after the counter begins with the old text go
// with their indented continuation lines, and nothing else changes.
TEST_P(RegetRun, RealListsKeepEveryOtherLine) {
  ListBoard board(GetParam(), "DLCOUNTER [   0]\r\nEXCLUDEFILES FILES.*\r\n");
  std::string area = board.Area("bfds");
  board.AreaList(AreaBlock("BFDS", area));
  for (const char* name : {"bfds-1998-counters.bbs", "bfds-1998-indented.bbs", "batpower-1991.bbs",
                           "dv386-padded.bbs", "bfds-1998-longlines.bbs"}) {
    const std::string original = ReadFile(kCorpusDir + "/files_bbs/" + name);
    WriteFile(area + "FILES.BBS", original);
    RunResult r = board.Run({"-RE", "\x01never"});
    ASSERT_EQ(r.exitCode, 0) << name << r.output;
    EXPECT_EQ(ReadFile(area + "FILES.BBS"), original) << name;
  }

  const std::string original = ReadFile(kCorpusDir + "/files_bbs/bfds-1998-counters.bbs");
  WriteFile(area + "FILES.BBS", original);
  RunResult r = board.Run({"-RE", "4DOS"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The expected list: the original without the lines of the five entries
  // described "4DOS...", each an entry line and the indented lines below it.
  const std::string removed[] = {"4BTMUTIL.ZIP", "4DECOMP.ZIP", "4UTILS84.ZIP", "BKUP10.ZIP",
                                 "GL_KEYS.ZIP"};
  std::string expected;
  bool dropping = false;
  for (std::size_t pos = 0; pos < original.size();) {
    std::size_t end = original.find('\n', pos) + 1;
    std::string line = original.substr(pos, end - pos);
    if (line.compare(0, 4, "    ") != 0) {
      dropping = false;
      for (const std::string& name : removed)
        dropping |= line.compare(0, name.size() + 1, name + " ") == 0;
    }
    if (!dropping) expected += line;
    pos = end;
  }
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), expected);
  EXPECT_EQ(original.size() - expected.size(), 898u);
  std::string shown;
  for (std::size_t at = r.output.find("Removing file:"); at != std::string::npos;
       at = r.output.find("Removing file:", at + 1)) {
    shown +=
        r.output.substr(at + 14 + area.size(), r.output.find('\n', at) - at - 14 - area.size()) +
        " ";
  }
  EXPECT_EQ(shown, "4BTMUTIL.ZIP 4DECOMP.ZIP 4UTILS84.ZIP BKUP10.ZIP GL_KEYS.ZIP ");
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, RegetRun, ::testing::ValuesIn(BothBuilds()));

}  // namespace
}  // namespace tyd::e2e
