// Safe maintenance: old lists kept as backups, preview runs that write
// nothing, and the record of every change in the run log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// Every list a run replaces is kept first, named after the list, newest
// first; the backups are never taken in as uploads.
TEST(Backups, KeptBesideEveryReplacedListAndNeverUploads) {
  ListBoard board(kTyd, "BACKUPLISTS 2\r\n");
  const std::string games = board.Area("games");
  const std::string lists = board.Area("lists");
  WriteFile(games + "A.ZIP", "a");
  WriteFile(games + "FILES.BBS", "A.ZIP        a\r\nGONE.ZIP     gone\r\n");
  WriteFile(lists + "SUB2.BBS", "B.ZIP        b\r\nA.ZIP        a\r\n");
  board.AreaList(AreaBlock("Games", games, "ADD " + games + "," + lists + "SUB2.BBS,Sub\r\n"));

  const std::string original = ReadFile(games + "FILES.BBS");
  RunResult d = board.Run({"-D"});
  ASSERT_EQ(d.exitCode, 0) << d.output;
  EXPECT_EQ(ReadFile(games + "FILES.BBS"), "A.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(games + "FILES.BK1"), original);
  // The sub-area's list (B.ZIP is not in the area) kept its old version
  // beside it, not in the area.
  EXPECT_EQ(ReadFile(lists + "SUB2.BBS"), "A.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(lists + "SUB2.BK1"), "B.ZIP        b\r\nA.ZIP        a\r\n");

  // A list the run leaves as it was is not replaced: no backup of it.
  WriteFile(lists + "SUB2.BBS", "B.ZIP        b\r\nA.ZIP        a\r\n");
  RunResult s = board.Run({"-S"});
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_EQ(ReadFile(lists + "SUB2.BBS"), "A.ZIP        a\r\nB.ZIP        b\r\n");
  EXPECT_EQ(ReadFile(lists + "SUB2.BK1"), "B.ZIP        b\r\nA.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(lists + "SUB2.BK2"), "B.ZIP        b\r\nA.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(games + "FILES.BK1"), original);
  EXPECT_FALSE(Exists(games + "FILES.BK2"));

  // The new file scan finds FILES.BK1 in the area directory: no upload.
  WriteFile(games + "NEW.ZIP", "n");
  RunResult b = board.Run({"-B"});
  ASSERT_EQ(b.exitCode, 0) << b.output;
  const std::string list = ReadFile(games + "FILES.BBS");
  EXPECT_NE(list.find("NEW.ZIP"), std::string::npos) << list;
  EXPECT_EQ(list.find("BK1"), std::string::npos) << list;
  EXPECT_EQ(ReadFile(games + "FILES.BK1"), "A.ZIP        a\r\n");
  EXPECT_EQ(ReadFile(games + "FILES.BK2"), original);
}

const std::string kPrefix(32, ' ');

// Every file below the board with its content and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    struct stat st;
    stat(e.path().c_str(), &st);
    files[e.path().string()] = std::to_string(st.st_mtim.tv_sec) + "." +
                               std::to_string(st.st_mtim.tv_nsec) + ":" +
                               ReadFile(e.path().string());
  }
  return files;
}

// The diffs a preview printed, per file name of their headers.
std::map<std::string, std::string> PrintedDiffs(const std::string& output) {
  std::map<std::string, std::string> diffs;
  std::size_t at = output.find("\n--- /");
  const std::size_t end = output.find("\nTotal areas");
  while (at != std::string::npos && at < end) {
    const std::size_t begin = at + 1;
    std::size_t next = output.find("\n--- /", begin);
    const std::size_t stop = std::min(next == std::string::npos ? end : next, end) + 1;
    const std::size_t nameEnd = output.find('\n', begin);
    diffs[output.substr(begin + 4, nameEnd - begin - 4)] = output.substr(begin, stop - begin);
    at = next;
  }
  return diffs;
}

// `old` with the diff applied by patch(1).
std::string Patched(const ScratchDir& tmp, const std::string& old, const std::string& diff) {
  WriteFile(tmp / "old", old);
  WriteFile(tmp / "diff", diff);
  RunResult r =
      RunProgram("/usr/bin/patch", {"-s", "-o", tmp / "new", tmp / "old", tmp / "diff"}, tmp.path);
  EXPECT_EQ(r.exitCode, 0) << r.output << diff;
  return ReadFile(tmp / "new");
}

// The run log and the text of a run that tells the time: stamps masked.
std::string WithoutTimes(std::string text) {
  for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
    if (text[i + 2] == ':' && text[i + 5] == ':' && isdigit(text[i]) && isdigit(text[i + 7])) {
      text.replace(i, 8, "hh:mm:ss");
    }
  }
  return text;
}

std::string SummaryOf(const std::string& output) {
  const std::size_t at = output.find("Total areas");
  return at == std::string::npos ? "" : output.substr(at, output.find("\n\n", at) - at);
}

// A file's content as the snapshot holds it ("" for a file it lacks).
std::string ReadFileBefore(const std::map<std::string, std::string>& snapshot,
                           const std::string& path) {
  auto it = snapshot.find(path);
  if (it == snapshot.end()) return "";
  return it->second.substr(it->second.find(':') + 1);
}

struct PreviewCase {
  std::string what;
  std::vector<std::string> args;
};

// Each mode once as a preview and once for real over the same board: the
// preview writes nothing at all (no list, log, state file, backup, output),
// prints one diff per list the real run then changes, and that diff applied
// to the old list gives the new one; the summaries are the same.
TEST(Preview, ShowsExactlyTheChangeTheRealRunMakes) {
  const std::vector<PreviewCase> cases = {
      {"-D", {"-D"}},
      {"-DF", {"-DF", "*.ZIP"}},
      {"-DE", {"-DE"}},
      {"-S", {"-S"}},
      {"-GA", {"-GA"}},
      {"-GD", {"-GD"}},
      {"-L", {"-L"}},
      {"-RE", {"-RE", "Placeholder"}},
      {"-B", {"-B"}},
      {"-F", {"-F", "ROOT"}},
      {"/N first", {"/N", "-D"}},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir tmp;
    ListBoard board(kTyd);
    const std::string games = board.Area("ROOT/games");
    const std::string lists = board.Area("lists");
    const std::string found = board.Area("ROOT/found");
    WriteFile(board.bin + "/TYD.INI", "OUTFILE " + board.dir / "allfiles.txt" +
                                          "\r\nDLCOUNTER [00]\r\nDLCOUNTERINCREASE YES\r\n"
                                          "BACKUPLISTS 2\r\nT-MAIL-LOG " +
                                          board.dir / "tmail.log" + "\r\n");
    WriteFile(board.dir / "tmail.log",
              "01/01 00:00:11 +S-Sent B.ZIP 1 OK: 0:10\r\n"
              "01/01 00:00:12 +S-Sent B.ZIP 1 OK: 0:10\r\n");
    for (const char* name : {"A.ZIP", "B.ZIP", "OLD.TXT", "NEW.TXT"}) {
      WriteFile(games + name, std::string("content of ") + name);
    }
    WriteFile(games + "FILES.BBS",
              " Games of the month\r\n"
              "B.ZIP        [03] b game\r\n" +
                  kPrefix +
                  "second line of b\r\n"
                  "\r\n"
                  "A.ZIP        a game\r\n"
                  "GONE.ZIP     [01] gone\r\n" +
                  kPrefix + "second line of gone\r\n" +
                  "   \r\n"
                  "OLD.TXT      Placeholder text\r\n");
    WriteFile(lists + "SUB.BBS", "Z.ZIP        z\r\nA.ZIP        [07] a again\r\n\r\n");
    WriteFile(found + "FILES.BBS", "");
    board.AreaList(AreaBlock("Games", games, "ADD " + games + "," + lists + "SUB.BBS,Sub\r\n"));

    const auto before = Snapshot(board.dir.path);
    RunResult preview = board.Run(c.args[0] == "/N" ? c.args : [&] {
      std::vector<std::string> a = c.args;
      a.push_back("-N");
      return a;
    }());
    ASSERT_EQ(preview.exitCode, 0) << preview.output;
    EXPECT_EQ(Snapshot(board.dir.path), before) << preview.output;
    const std::map<std::string, std::string> diffs = PrintedDiffs(preview.output);
    EXPECT_FALSE(diffs.empty()) << preview.output;
    // Every header begins a line of its own (patch(1) reads nothing else).
    std::size_t headers = 0;
    for (std::size_t at = 0; (at = preview.output.find("--- /", at)) != std::string::npos; ++at) {
      ++headers;
      EXPECT_TRUE(at > 0 && preview.output[at - 1] == '\n') << preview.output;
    }
    EXPECT_EQ(headers, diffs.size());

    std::vector<std::string> real = c.args;
    if (real[0] == "/N") real.erase(real.begin());
    RunResult r = board.Run(real);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(SummaryOf(preview.output), SummaryOf(r.output));
    const auto after = Snapshot(board.dir.path);
    // The lists the real run changed are the ones the preview showed.
    std::set<std::string> changed;
    for (const auto& [path, stamped] : after) {
      const bool isList = path.size() > 4 && (path.substr(path.size() - 4) == ".BBS" ||
                                              path.substr(path.size() - 8) == "/TYD.DIR");
      if (!isList) continue;
      auto old = before.find(path);
      if (old == before.end() || old->second != stamped) changed.insert(path);
    }
    std::set<std::string> shown;
    for (const auto& [path, diff] : diffs) {
      shown.insert(path);
      const std::string old = ReadFileBefore(before, path);
      EXPECT_EQ(WithoutTimes(Patched(tmp, old, diff)), WithoutTimes(ReadFile(path))) << diff;
    }
    EXPECT_EQ(shown, changed) << preview.output;
  }

  // A mode that changes nothing: the summary only.
  ListBoard board(kTyd);
  const std::string keep = board.Area("keep");
  WriteFile(keep + "A.ZIP", "a");
  WriteFile(keep + "FILES.BBS", "A.ZIP        a\r\n");
  board.AreaList(AreaBlock("Keep", keep));
  RunResult r = board.Run({"-D", "-N"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("--- "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Deleted files:     0"), std::string::npos) << r.output;
}

// The lines of a run's log block that follow a mark ("- ", "+ ") after the
// time stamp, each with CR LF: what the log gives back of the entries.
std::string MarkedLines(const std::string& block, const std::string& mark) {
  std::string out;
  std::size_t pos = 0;
  while (pos < block.size()) {
    std::size_t end = block.find("\r\n", pos);
    if (end == std::string::npos) break;
    const std::string line = block.substr(pos, end - pos);
    if (line.size() >= 16 + mark.size() && line.compare(16, mark.size(), mark) == 0) {
      out += line.substr(16 + mark.size()) + "\r\n";
    }
    pos = end + 2;
  }
  return out;
}

// Every change of a list goes into the run log, each line with its time
// stamp, so that the log alone shows and gives back what went.
TEST(ChangeLog, EveryChangeOfAListIsLogged) {
  ListBoard board(kTyd);
  const std::string games = board.Area("games");
  const std::string list = games + "FILES.BBS";
  WriteFile(board.bin + "/TYD.INI",
            "OUTFILE allfiles.txt\r\nDLCOUNTER [00]\r\n"
            "DLCOUNTERINCREASE YES\r\nT-MAIL-LOG " +
                board.dir / "tmail.log" + "\r\n");
  board.AreaList(AreaBlock("Games", games));
  WriteFile(games + "A.ZIP", "a");
  WriteFile(games + "B.ZIP", "b");
  const std::string gone =
      "GONE.ZIP     gone\r\n" + kPrefix + "second line of gone\r\n" + "  indented too\r\n";
  WriteFile(list, "B.ZIP        b\r\n" + gone + "A.ZIP        a\r\n\r\n   \r\n");
  std::string logSoFar;
  auto run = [&](const std::vector<std::string>& args) {
    RunResult r = board.Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(board.bin + "/TYD.LOG");
    const std::string block = log.substr(logSoFar.size());
    logSoFar = log;
    return block;
  };
  auto has = [](const std::string& block, const std::string& text) {
    return MaskLogStamps(block).find("#    <time>   " + text + "\r\n") != std::string::npos;
  };

  std::string block = run({"-D"});
  EXPECT_TRUE(has(block, "Offline entry removed from " + list + " (area " + games + "):")) << block;
  EXPECT_EQ(MarkedLines(block, "- "), gone) << block;

  block = run({"-DE"});
  EXPECT_TRUE(has(block, "Empty lines removed from " + list + ": 2")) << block;
  block = run({"-GA"});
  EXPECT_TRUE(has(block, "DLCounter added to 2 entries of " + list)) << block;
  block = run({"-S"});
  EXPECT_TRUE(has(block, "Sorted " + list + " (2 entries)")) << block;
  // Sorted already: nothing changes, nothing is logged.
  block = run({"-S"});
  EXPECT_EQ(block.find("Sorted"), std::string::npos) << block;

  WriteFile(board.dir / "tmail.log",
            "01/01 00:00:11 +S-Sent B.ZIP 1 OK: 0:10\r\n"
            "01/01 00:00:12 +S-Sent B.ZIP 1 OK: 0:10\r\n");
  block = run({"-L"});
  EXPECT_TRUE(has(block, "Updating DLCounter for file: B.ZIP")) << block;
  EXPECT_TRUE(has(block, "DLCounter of B.ZIP in " + list + ": 0 -> 2")) << block;

  block = run({"-DF", "A.*"});
  EXPECT_TRUE(has(block, "Entry matching A.* removed from " + list + " (area " + games + "):"))
      << block;
  EXPECT_EQ(MarkedLines(block, "- "), "A.ZIP        [00] a\r\n") << block;

  // The new file scan: each entry added, with its description.
  std::filesystem::remove(games + "A.ZIP");
  WriteFile(games + "NEW.TXT", "text");
  block = run({"-B"});
  EXPECT_TRUE(has(block, "New entry added to " + list + " (area " + games + "):")) << block;
  const std::string listed = ReadFile(list);
  const std::string added = MarkedLines(block, "+ ");
  EXPECT_NE(added.find("NEW.TXT"), std::string::npos) << block;
  EXPECT_NE(listed.find(added), std::string::npos) << listed << block;
  EXPECT_EQ(MarkedLines(block, "- "), "");

  // A re-read description: the old text goes, the new one comes.
  WriteFile(games + "OLD.TXT", "old");
  WriteFile(list, ReadFile(list) + "OLD.TXT      Placeholder of old\r\n");
  const std::string before = ReadFile(list);
  block = run({"-RE", "Placeholder"});
  EXPECT_TRUE(has(block, "Entry described anew in " + list + " (area " + games + "):")) << block;
  EXPECT_EQ(MarkedLines(block, "- "), "OLD.TXT      Placeholder of old\r\n") << block;
  EXPECT_NE(ReadFile(list).find(MarkedLines(block, "+ ")), std::string::npos) << block;
  EXPECT_EQ(before.find(MarkedLines(block, "+ ")), std::string::npos) << block;
}

}  // namespace
}  // namespace tyd::e2e
