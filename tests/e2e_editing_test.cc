// End-to-end runs of the list editing commands -D, -GA, -GD, -S, -DF and
// -DE over small boards, a generated board of a few thousand entries and the
// real-world lists of the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// Lines that begin with 32 blanks continue the entry above them.
const std::string kPrefix(32, ' ');
// The walk ends by wiping the last progress line with 79 blanks. Tests put this directly after the
// last expected message, which proves that nothing else was printed in between.
const std::string kWalkEnd = "\r" + std::string(79, ' ') + "\r\n";

// Both numbers are right-aligned in six columns, and the line end is part of the text, so a longer
// number or trailing text would not match.
std::string SummaryLine(int deleted, int dlUpdated) {
  char buf[80];
  snprintf(buf, sizeof buf, "Deleted files:%6d   DL updated :%6d\n", deleted, dlUpdated);
  return buf;
}

// Both executables, one board each.
class EditingRun : public ::testing::TestWithParam<std::string> {};

// Checks that -D drops an entry together with its continuation lines, follows sub-areas, and
// passes over an area switched off by DELETEOFFLINE NO.
TEST_P(EditingRun, DeleteOfflineRemovesEntriesAndReports) {
  // The sub-area loses its only entry: past the offline guard, which has
  // tests of its own.
  ListBoard board(GetParam(), "OFFLINEGUARD 100\r\n");
  std::string games = board.Area("games");
  std::string sub = board.Area("games/sub");
  std::string keep = board.Area("keep");
  WriteFile(games + "FOO.ZIP", "x");
  // This file exists on disk, yet its entry is expected to be deleted: a name that begins with a
  // dot does not count as present.
  WriteFile(games + ".HIDDEN", "x");
  WriteFile(games + "FILES.BBS",
            " Games of the month\r\n"
            "FOO.ZIP      A game\r\n" +
                kPrefix +
                "second line\r\n"
                "GONE.ZIP     Gone\r\n" +
                kPrefix +
                "second line of gone\r\n"
                "\r\n"
                ".HIDDEN      hidden file\r\n");
  WriteFile(sub + "FILES.BBS", "LOST.ARJ lost\r\n");
  WriteFile(keep + "FILES.BBS", "LOST.ARJ not looked at\r\n");
  board.AreaList(AreaBlock("Games", games, "ADD " + sub + ",," + "Games sub\r\n") +
                 AreaBlock("Keep", keep, "DELETEOFFLINE NO\r\n"));
  RunResult r = board.Run({"-D"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The sub-area follows its parent with a progress line of its own. Keep is shown too although
  // its list is left alone.
  EXPECT_NE(r.output.find("Starting TYD for deleting offline files\n" + ProgressOf("Games") +
                          DeleteLineOf(games + "GONE.ZIP") + DeleteLineOf(games + ".HIDDEN") +
                          ProgressOf("Games sub") + DeleteLineOf(sub + "LOST.ARJ") +
                          ProgressOf("Keep") + kWalkEnd),
            std::string::npos)
      << r.output;
  // The three are GONE.ZIP, .HIDDEN and LOST.ARJ. Continuation lines are not counted.
  EXPECT_NE(r.output.find(SummaryLine(3, 0)), std::string::npos) << r.output;
  // The blank line below GONE.ZIP stays, while its continuation line goes with it.
  EXPECT_EQ(ReadFile(games + "FILES.BBS"),
            " Games of the month\r\nFOO.ZIP      A game\r\n" + kPrefix + "second line\r\n\r\n");
  EXPECT_EQ(ReadFile(sub + "FILES.BBS"), "");
  EXPECT_EQ(ReadFile(keep + "FILES.BBS"), "LOST.ARJ not looked at\r\n");
  // The work file must not be left behind after the list is rewritten.
  EXPECT_FALSE(Exists(games + "FILES.$$$"));
  // The files of the area are never touched.
  EXPECT_TRUE(Exists(games + "FOO.ZIP"));
  EXPECT_TRUE(Exists(games + ".HIDDEN"));
}

TEST_P(EditingRun, CountersAreAddedAndRemoved) {
  ListBoard board(GetParam(), "DLCOUNTER [00]\r\n");
  std::string area = board.Area("utils");
  // One entry with text, one that already has a counter and one without a description. The
  // bracketed number on the continuation line and the header must come through both commands
  // untouched.
  const std::string original =
      "FOO.ZIP Text\r\n"
      "BAR.ZIP      [05] Counted\r\n"
      "BAZ.ZIP\r\n" +
      kPrefix +
      "[4] continuation\r\n"
      " Header\r\n";
  WriteFile(area + "FILES.BBS", original);
  board.AreaList(AreaBlock("Utils", area));

  RunResult add = board.Run({"-GA"});
  ASSERT_EQ(add.exitCode, 0) << add.output;
  EXPECT_NE(add.output.find("Starting TYD for adding download counters\n" + ProgressOf("Utils") +
                            kWalkEnd),
            std::string::npos)
      << add.output;
  // BAR.ZIP already has its counter, so two entries are updated.
  EXPECT_NE(add.output.find(SummaryLine(0, 2)), std::string::npos) << add.output;
  // The name is padded to 13 columns before the counter, and an entry without text still gets the
  // counter and its blank.
  EXPECT_EQ(ReadFile(area + "FILES.BBS"),
            "FOO.ZIP      [00] Text\r\n"
            "BAR.ZIP      [05] Counted\r\n"
            "BAZ.ZIP      [00] \r\n" +
                kPrefix +
                "[4] continuation\r\n"
                " Header\r\n");

  // Adding again finds a counter on each entry and changes nothing. The option works in lower case
  // too.
  RunResult again = board.Run({"-ga"});
  EXPECT_NE(again.output.find(SummaryLine(0, 0)), std::string::npos) << again.output;

  RunResult del = board.Run({"-GD"});
  ASSERT_EQ(del.exitCode, 0) << del.output;
  EXPECT_NE(del.output.find(SummaryLine(0, 3)), std::string::npos) << del.output;
  // Removing counters does not restore the first text: the padding stays, and so does the blank
  // that stood after the counter, which puts "Text" in column 15. For BAZ.ZIP, with no text behind
  // it, that blank goes as well.
  EXPECT_EQ(ReadFile(area + "FILES.BBS"),
            "FOO.ZIP       Text\r\n"
            "BAR.ZIP       Counted\r\n"
            "BAZ.ZIP      \r\n" +
                kPrefix +
                "[4] continuation\r\n"
                " Header\r\n");
}

TEST_P(EditingRun, SortKeepsTopLinesAndHonoursTheAreaSwitch) {
  ListBoard board(GetParam());
  std::string a = board.Area("a");
  std::string b = board.Area("b");
  // The list mixes line ends: one line ends in LF alone and the last one has none. The sorted list
  // must end each line with CR LF.
  WriteFile(a + "FILES.BBS",
            " Header\r\n"
            "\r\n"
            "B.ZIP b\r\n" +
                kPrefix +
                "b more\r\n"
                "\r\n"
                "a.zip first\r\n"
                " a remark\r\n"
                "A.ZIP second\n"
                "c.zip");
  WriteFile(b + "FILES.BBS", "Z.ZIP\r\nA.ZIP\r\n");
  board.AreaList(AreaBlock("A", a) + AreaBlock("B", b, "SORTFILES NO\r\n"));
  RunResult r = board.Run({"-S"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Starting TYD for sorting files\n" + ProgressOf("A") + ProgressOf("B") +
                          kWalkEnd),
            std::string::npos)
      << r.output;
  // Lines below an entry move with it, even the blank one after B.ZIP. a.zip and A.ZIP count as
  // equal names and keep their order, so "first" stays ahead of "second".
  EXPECT_EQ(ReadFile(a + "FILES.BBS"),
            " Header\r\n"
            "\r\n"
            "a.zip first\r\n"
            " a remark\r\n"
            "A.ZIP second\r\n"
            "B.ZIP b\r\n" +
                kPrefix +
                "b more\r\n"
                "\r\n"
                "c.zip\r\n");
  EXPECT_EQ(ReadFile(b + "FILES.BBS"), "Z.ZIP\r\nA.ZIP\r\n");
}

// The mask ignores case and acts on list entries: foo.zip itself must still be on disk afterwards.
TEST_P(EditingRun, DeleteByMaskAndEmptyLines) {
  ListBoard board(GetParam());
  std::string area = board.Area("mixed");
  WriteFile(area + "foo.zip", "the file stays");
  WriteFile(area + "FILES.BBS", "foo.zip lower\r\n" + kPrefix +
                                    "more\r\n"
                                    "FOO.ARJ keep\r\n"
                                    "\r\n"
                                    "   \r\n"
                                    "\t\r\n"
                                    "FOO.ZIP upper\r\n"
                                    " remark of FOO.ZIP\r\n");
  board.AreaList(AreaBlock("Mixed", area));
  RunResult r = board.Run({"-DF", "*.zip"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(
      r.output.find("Starting TYD for delete files by mask\n" + ProgressOf("Mixed") +
                    DeleteLineOf(area + "foo.zip") + DeleteLineOf(area + "FOO.ZIP") + kWalkEnd),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(SummaryLine(2, 0)), std::string::npos) << r.output;
  // The continuation line and the indented remark go with their deleted entries. The three
  // empty-looking lines belong to FOO.ARJ and stay.
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), "FOO.ARJ keep\r\n\r\n   \r\n\t\r\n");
  EXPECT_TRUE(Exists(area + "foo.zip"));

  r = board.Run({"-DE"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Starting TYD for delete empty lines\n" + ProgressOf("Mixed") + kWalkEnd),
            std::string::npos)
      << r.output;
  // This run starts from the list the mask run left. A line of blanks counts as empty, a line with
  // a tab does not.
  EXPECT_EQ(ReadFile(area + "FILES.BBS"), "FOO.ARJ keep\r\n\t\r\n");
}

TEST_P(EditingRun, AListThatCannotBeOpenedIsReportedAndTheWalkGoesOn) {
  ListBoard board(GetParam());
  std::string empty = board.Area("empty");
  std::string odd = board.Area("odd");
  std::string good = board.Area("good");
  // A directory under the name of the list exists but cannot be opened as a file, which gives
  // error 5 where the missing list gives error 2.
  std::filesystem::create_directory(odd + "FILES.BBS");
  WriteFile(good + "FILES.BBS", "B\r\nA\r\n");
  // Both files exist, so -D has nothing to delete in the good area.
  WriteFile(good + "A", "");
  WriteFile(good + "B", "");
  board.AreaList(AreaBlock("Empty", empty) + AreaBlock("Odd", odd) + AreaBlock("Good", good));
  const std::string emptyText =
      "Can't open/create " + empty + "FILES.BBS ! Error: 2 (" + empty + "FILES.BBS)";
  const std::string oddText =
      "Can't open/create " + odd + "FILES.BBS ! Error: 5 (" + odd + "FILES.BBS)";
  // "X" serves as the mask of -DF and matches neither A nor B. -S comes first and sorts the list,
  // and the four commands after it must leave it as it is, which the check below the loop relies
  // on.
  for (const char* mode : {"-S", "-D", "-DF", "-DE", "-GD"}) {
    // Starting without a log makes the start line of this run the first line of the file.
    std::filesystem::remove(board.bin + "/TYD.LOG");
    RunResult r = board.Run({mode, "X"});
    ASSERT_EQ(r.exitCode, 0) << mode << r.output;
    EXPECT_NE(r.output.find(ProgressOf("Empty") + ErrorLineOf(emptyText) + ProgressOf("Odd") +
                            ErrorLineOf(oddText) + ProgressOf("Good") + kWalkEnd),
              std::string::npos)
        << mode << r.output;
    // A failed open must not create an empty list.
    EXPECT_FALSE(Exists(empty + "FILES.BBS")) << mode;
    // Both failures are in the run log too, right after the start line.
    std::string log = MaskLogStamps(ReadFile(board.bin + "/TYD.LOG"));
    // Cuts off the start line, so the two error lines have to come next.
    log = log.substr(log.find('\n') + 1);
    EXPECT_TRUE(
        log.starts_with("#    <time>   " + emptyText + "\r\n#    <time>   " + oddText + "\r\n"))
        << mode << log;
  }
  EXPECT_EQ(ReadFile(good + "FILES.BBS"), "A\r\nB\r\n");
}

TEST_P(EditingRun, DosNamesThroughADrive) {
  ListBoard board(GetParam(), "OFFLINEGUARD 100\r\n");
  std::string games = board.Area("files/games");
  WriteFile(games + "here.zip", "x");
  WriteFile(games + "files.bbs", "HERE.ZIP     here\r\nGONE.ZIP     gone\r\n");
  WriteFile(games + "top.bbs", "B\r\nA\r\n");
  // The sub-area is the same directory with another list and no name of its own, so the progress
  // line shows Games a second time.
  board.AreaList(AreaBlock("Games", "C:\\FILES\\GAMES",
                           "ADD C:\\FILES\\GAMES\\,C:\\FILES\\GAMES\\TOP.BBS\r\n"));
  // The variable maps drive C: to the board's directory. The upper-case DOS paths must then find
  // the lower-case names on disk.
  RunResult r = board.Run({"-D"}, {{"TYD_DRIVE_C", board.dir.path}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Messages keep the DOS spelling of the path, not the real one, and follow the order of the
  // list: B before A.
  EXPECT_NE(r.output.find(ProgressOf("Games") + DeleteLineOf("C:\\FILES\\GAMES\\GONE.ZIP") +
                          ProgressOf("Games") + DeleteLineOf("C:\\FILES\\GAMES\\B") +
                          DeleteLineOf("C:\\FILES\\GAMES\\A") + kWalkEnd),
            std::string::npos)
      << r.output;
  EXPECT_EQ(ReadFile(games + "files.bbs"), "HERE.ZIP     here\r\n");
  EXPECT_EQ(ReadFile(games + "top.bbs"), "");
  // The rewritten lists keep the names they had on disk; no work file stays.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(games)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"files.bbs", "here.zip", "top.bbs"}));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, EditingRun, ::testing::ValuesIn(BothBuilds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Gives the tests readable endings instead of an index. The names must
                           // differ within the suite, so a further executable would need a name of
                           // its own here.
                           return info.param == kTydOs2 ? std::string("Os2") : std::string("Dos");
                         });

// A real-looking list: headers, separators, blank lines, counters,
// continuation lines, names of every length and case.
struct GeneratedList {
  // Without line ends, which Join adds.
  std::vector<std::string> lines;
  std::vector<std::string> names;  // the file names, in list order
};

// A fixed seed makes a failure repeatable. The expected results are worked out from the returned
// list itself, so the test does not depend on which names come up.
GeneratedList MakeList(int entries, unsigned seed) {
  std::mt19937 rng(seed);
  const char* exts[] = {"ZIP", "zip", "ARJ", "LZH", "RAR", "TXT", "exe"};
  GeneratedList g;
  g.lines.push_back(" ============================================");
  g.lines.push_back(" Utilities for the board, updated weekly");
  g.lines.push_back(" ============================================");
  g.lines.push_back("");
  for (int i = 0; i < entries; ++i) {
    std::string base;
    int len = 1 + rng() % 8;
    // The 34 is the length of the alphabet and has to change with it. The lower-case letters and
    // the short names produce entries that are equal but for case, or fully equal, which the sort
    // has to keep in order.
    for (int k = 0; k < len; ++k) base.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123abc"[rng() % 34]);
    std::string name = base + "." + exts[rng() % 7];
    // About one name in twenty is too long for the 12-character name field.
    if (rng() % 20 == 0) name = "LONGFILENAME" + std::to_string(i) + ".TAR.GZ";
    g.names.push_back(name);
    std::string counter =
        rng() % 2 ? "[" + std::to_string(rng() % 100 / 10) + std::to_string(rng() % 10) + "] " : "";
    // A name of up to 12 characters is padded to 13 columns, so A.ZIP gets 8 blanks. A longer one
    // gets a single blank, which still ends the name.
    std::string nameField =
        name.size() <= 12 ? name + std::string(13 - name.size(), ' ') : name + " ";
    g.lines.push_back(nameField + counter + "Description of entry " + std::to_string(i));
    // Up to three continuation lines, numbered downwards.
    for (unsigned c = rng() % 4; c > 0; --c)
      g.lines.push_back(kPrefix + "more text " + std::to_string(c));
    if (rng() % 10 == 0) g.lines.push_back("");
    if (rng() % 50 == 0) g.lines.push_back(" --- section " + std::to_string(i) + " ---");
  }
  return g;
}

// The last line gets its CR LF as well, and no lines at all give an empty text.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Blank lines and lines that begin with a blank are no entries. A tab in the first column does not
// count as a blank here.
bool IsFileLine(const std::string& l) {
  return !l.empty() && l[0] != ' ' && l.compare(0, kPrefix.size(), kPrefix) != 0;
}

// The name runs up to the first blank, or to the end of the line if there is none. Just the
// letters a to z are folded, so "a.zip first" gives "A.ZIP" and other bytes stay as they are.
std::string KeyOf(const std::string& line) {
  std::string k = line.substr(0, line.find(' '));
  for (char& c : k) c = (c >= 'a' && c <= 'z') ? c - 32 : c;
  return k;
}

// The entries of a list: the lines above the first file line, then each
// file line with the lines below it.
std::vector<std::vector<std::string>> Entries(const std::vector<std::string>& lines) {
  // The first element is there from the start, so lines above the first entry have a place to go.
  // It stays empty if the list begins with an entry.
  std::vector<std::vector<std::string>> out(1);
  for (const std::string& l : lines) {
    if (IsFileLine(l)) out.emplace_back();
    out.back().push_back(l);
  }
  return out;
}

// Each command is checked against a result computed here from the generated lines. The list is
// written anew for each of them, apart from the repeated -S and from -GD, which takes the list
// that -GA left.
TEST(EditingLargeList, EveryCommandOnAFewThousandEntries) {
  ListBoard board(kTyd, "DLCOUNTER [00]\r\n");
  std::string area = board.Area("big");
  GeneratedList g = MakeList(4000, 11);
  const std::string list = area + "FILES.BBS";
  board.AreaList(AreaBlock("Big", area));

  // -S: entries in stable upper-cased name order, header on top.
  WriteFile(list, Join(g.lines));
  ASSERT_EQ(board.Run({"-S"}).exitCode, 0);
  auto entries = Entries(g.lines);
  // Sorting starts after the header, and it has to be stable because equal names keep their list
  // order.
  std::stable_sort(entries.begin() + 1, entries.end(),
                   [](const auto& x, const auto& y) { return KeyOf(x[0]) < KeyOf(y[0]); });
  std::string sorted;
  for (const auto& e : entries) sorted += Join(e);
  ASSERT_EQ(ReadFile(list), sorted);
  // Sorting a sorted list must change nothing.
  ASSERT_EQ(board.Run({"-S"}).exitCode, 0);
  EXPECT_EQ(ReadFile(list), sorted);

  // -D: every third file exists.
  WriteFile(list, Join(g.lines));
  std::vector<std::string> present;
  for (std::size_t i = 0; i < g.names.size(); i += 3) {
    WriteFile(area + g.names[i], "");
    present.push_back(KeyOf(g.names[i]));
  }
  // binary_search needs sorted keys. They are upper-cased, so an entry whose name equals a present
  // file but for case counts as present too.
  std::sort(present.begin(), present.end());
  std::string kept;
  int deleted = 0;
  for (const auto& e : Entries(g.lines)) {
    bool keep =
        !IsFileLine(e[0]) || std::binary_search(present.begin(), present.end(), KeyOf(e[0]));
    if (keep) {
      kept += Join(e);
      continue;
    }
    ++deleted;
    // Blank lines and section lines below a deleted entry stay: only the
    // continuation and indented lines right under it go with it.
    std::size_t k = 1;
    while (k < e.size() && !e[k].empty() && e[k][0] == ' ') ++k;
    // For an entry with one continuation line, a blank line and a section line, k stops at 2 and
    // the last two lines are kept.
    kept += Join(std::vector<std::string>(e.begin() + k, e.end()));
  }
  RunResult r = board.Run({"-D"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find(SummaryLine(deleted, 0)), std::string::npos);
  EXPECT_EQ(ReadFile(list), kept);

  // -DF "*.ZIP": the count is the number of .zip entries in any case.
  WriteFile(list, Join(g.lines));
  int zips = 0;
  // The size check asks for at least one character before the extension. The comparison adds 1 or
  // 0 to the count.
  for (const std::string& n : g.names) zips += KeyOf(n).size() > 4 && KeyOf(n).ends_with(".ZIP");
  r = board.Run({"-DF", "*.ZIP"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find(SummaryLine(zips, 0)), std::string::npos);
  // Each name in the list is followed by a blank, so a remaining upper-case entry would be found
  // by this text.
  EXPECT_EQ(ReadFile(list).find(".ZIP "), std::string::npos);

  // -GA then -GD: every file line ends with a counter, then none has one.
  WriteFile(list, Join(g.lines));
  ASSERT_EQ(board.Run({"-GA"}).exitCode, 0);
  std::string withCounters = ReadFile(list);
  for (std::size_t pos = 0, end; pos < withCounters.size(); pos = end + 2) {
    end = withCounters.find("\r\n", pos);
    std::string l = withCounters.substr(pos, end - pos);
    if (!IsFileLine(l)) continue;
    std::string desc = l.substr(l.find(' '));
    // Drops the padding after the name, so that the first character left must open the counter.
    desc = desc.substr(desc.find_first_not_of(' '));
    ASSERT_EQ(desc[0], '[') << l;
  }
  r = board.Run({"-GD"});
  ASSERT_EQ(r.exitCode, 0);
  // After -GA each entry has a counter, whether generated or added, so the number removed equals
  // the number of entries.
  EXPECT_NE(r.output.find(SummaryLine(0, static_cast<int>(g.names.size()))), std::string::npos);
  // The generated descriptions all begin with this word, so a counter left in front of one would
  // show up here.
  EXPECT_EQ(ReadFile(list).find("] Description"), std::string::npos);

  // -DE: the same lines without the blank ones.
  WriteFile(list, Join(g.lines));
  std::vector<std::string> nonBlank;
  for (const std::string& l : g.lines) {
    if (l.find_first_not_of(' ') != std::string::npos) nonBlank.push_back(l);
  }
  ASSERT_EQ(board.Run({"-DE"}).exitCode, 0);
  EXPECT_EQ(ReadFile(list), Join(nonBlank));
}

// The real-world lists: every command runs through, nothing is lost that
// the command does not drop, and sorting twice changes nothing more.
TEST(EditingCorpus, RealListsThroughEveryCommand) {
  const std::string corpus = kCorpusDir + "/files_bbs";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(corpus))
    names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  // Guards against a nearly empty directory, with which the loop would pass without testing much.
  ASSERT_GE(names.size(), 5u);
  for (const std::string& source : names) {
    const std::string original = ReadFile(source);
    // No file of the lists is there: -D removes every entry, past the
    // offline guard.
    ListBoard board(kTyd, "DLCOUNTER [0000]\r\nOFFLINEGUARD 100\r\n");
    std::string area = board.Area("corpus");
    // Under a name of its own: some lists name their own FILES.BBS.
    const std::string list = area + "CORPUS.LST";
    board.AreaList(AreaBlock("Corpus", area, "FILESBBS " + list + "\r\n"));

    // The lines as the reader sees them, each written back with CR LF.
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < original.size();) {
      std::size_t lf = original.find('\n', pos);
      std::string l = original.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
      // A CR is dropped only in front of LF. A last line without LF keeps a CR at its end, as that
      // is part of its text.
      if (!l.empty() && l.back() == '\r' && lf != std::string::npos) l.pop_back();
      lines.push_back(l);
      pos = lf == std::string::npos ? original.size() : lf + 1;
    }

    WriteFile(list, original);
    ASSERT_EQ(board.Run({"-S"}).exitCode, 0) << source;
    std::string sorted = ReadFile(list);
    std::vector<std::string> sortedLines = lines;
    std::vector<std::string> outLines;
    for (std::size_t pos = 0; pos < sorted.size();) {
      std::size_t end = sorted.find("\r\n", pos);
      ASSERT_NE(end, std::string::npos) << source;
      outLines.push_back(sorted.substr(pos, end - pos));
      pos = end + 2;
    }
    // Sorting both sides compares the lines without regard to order, so a lost, doubled or altered
    // line shows. The order itself is not checked here.
    std::sort(sortedLines.begin(), sortedLines.end());
    std::sort(outLines.begin(), outLines.end());
    EXPECT_EQ(outLines, sortedLines) << source << ": the sort lost or changed lines";
    ASSERT_EQ(board.Run({"-S"}).exitCode, 0) << source;
    EXPECT_EQ(ReadFile(list), sorted) << source;

    WriteFile(list, original);
    // The four commands run one after another on the same list, each on what the one before left.
    for (const char* mode : {"-GA", "-GD", "-D", "-DE"}) {
      RunResult r = board.Run({mode});
      ASSERT_EQ(r.exitCode, 0) << source << " " << mode;
      // The list must still exist even if no line is left in it.
      ASSERT_TRUE(Exists(list)) << source << " " << mode;
    }
    // After -D nothing is left but lines that are no file lines.
    const std::string now = ReadFile(list);
    for (std::size_t pos = 0, end; pos < now.size(); pos = end + 2) {
      end = now.find("\r\n", pos);
      ASSERT_NE(end, std::string::npos);
      std::string l = now.substr(pos, end - pos);
      EXPECT_FALSE(IsFileLine(l)) << source << ": " << l;
      // -DE ran last, so lines of nothing but blanks must be gone too.
      EXPECT_NE(l.find_first_not_of(' '), std::string::npos) << source;
    }
    WriteFile(list, original);
    ASSERT_EQ(board.Run({"-DF", "*"}).exitCode, 0) << source;
  }
}

// The counters in this list are padded with blanks, "[   0]", while the setting is written with
// zeros. Both are four characters wide, and the padded form has to be recognised.
TEST(EditingCorpus, CounterFieldsOfARealListAreRemoved) {
  const std::string source = kCorpusDir + "/files_bbs/bfds-1998-counters.bbs";
  ListBoard board(kTyd, "DLCOUNTER [0000]\r\n");
  std::string area = board.Area("bfds");
  const std::string original = ReadFile(source);
  WriteFile(area + "FILES.BBS", original);
  board.AreaList(AreaBlock("BFDS", area));
  auto occurrences = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  const int before = occurrences(original, "[   0]");
  // Makes sure the list really is full of counters, since the comparisons below would say little
  // otherwise.
  ASSERT_GT(before, 300);
  RunResult r = board.Run({"-GD"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string now = ReadFile(area + "FILES.BBS");
  // Every counter goes but the one of the broken line "ADD2PATH BAT [   0]",
  // whose description begins with "BAT".
  EXPECT_EQ(occurrences(now, "[   0]"), 1);
  EXPECT_NE(now.find("\r\nADD2PATH BAT [   0] ADD TO PATH"), std::string::npos);
  // One counter stays in the list, so the summary must be one less than the number found before.
  EXPECT_NE(r.output.find(SummaryLine(0, before - 1)), std::string::npos) << r.output;
  // Position 0 means that the list begins with this entry. Its name field of 13 columns and the
  // blank left from behind the counter make six blanks after the name.
  EXPECT_EQ(now.find("2ALL.ZIP      CONVERT ARCHIVES TO OTHER ARCHIVE\r\n"), 0u);
  // The continuation line that looks like a counter is no file line.
  EXPECT_NE(now.find("[4]"), std::string::npos);
}

}  // namespace
}  // namespace tyd::e2e
