// The offline guard of -D and -RE: an area whose directory is missing or
// cannot be read, or whose list would lose more than OFFLINEGUARD percent of
// its entries at once, keeps its list; the console shows an error line and
// the run log a line naming the area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_list_board.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// A list of `present` entries whose files are there and `gone` whose files
// are not, all described "Placeholder".
struct GuardArea {
  std::string dir;
  std::string list;
  GuardArea(const ListBoard& board, const std::string& name, int present, int gone)
      : dir(board.Area(name)), list(dir + "FILES.BBS") {
    std::string text = " Heading of " + name + "\r\n";
    for (int i = 0; i < present; ++i) {
      const std::string file = "HERE" + std::to_string(i) + ".ZIP";
      WriteFile(dir + file, "x");
      text += file + "    Placeholder\r\n";
    }
    for (int i = 0; i < gone; ++i) text += "GONE" + std::to_string(i) + ".ZIP    Placeholder\r\n";
    WriteFile(list, text);
  }
};

std::string Refused(const std::string& area, const std::string& why) {
  return ErrorLineOf("Area " + area + " left untouched: " + why);
}

std::string Logged(const std::string& area, const std::string& why) {
  return "#    <time>   Area " + area + " left untouched: " + why + "\r\n";
}

// How often a refusal stands in the log: once, not once per writer.
int TimesLogged(const std::string& log, const std::string& line) {
  int n = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

TEST(OfflineGuard, ShareOfEntriesRemovedByDAndRe) {
  struct Case {
    std::vector<std::string> args;
    int guard;  // OFFLINEGUARD; -1: not set (90)
    int present, gone;
    bool kept;
  } cases[] = {
      {{"-D"}, -1, 1, 9, false},  // 90 percent: not more than the guard
      {{"-D"}, -1, 1, 10, true},  // 91 percent
      {{"-D"}, -1, 0, 1, true},
      {{"-D"}, 50, 2, 2, false},
      {{"-D"}, 50, 2, 3, true},
      {{"-D"}, 100, 0, 5, false},  // no guard
      {{"-D"}, 0, 5, 1, true},
      {{"-RE", "Placeholder"}, -1, 1, 9, false},
      {{"-RE", "Placeholder"}, -1, 1, 10, true},
      {{"-RE", "Placeholder"}, 100, 0, 5, false},
  };
  for (const Case& c : cases) {
    const std::string guard = std::to_string(c.guard < 0 ? 90 : c.guard);
    const std::string what = c.args[0] + " guard " + guard + ", " + std::to_string(c.present) +
                             " present, " + std::to_string(c.gone) + " gone";
    ListBoard board(kTyd, "NODESCRIPTION Placeholder\r\n" +
                              (c.guard < 0 ? "" : "OFFLINEGUARD " + guard + "\r\n"));
    GuardArea area(board, "games", c.present, c.gone);
    // The walk goes on with the next area.
    GuardArea other(board, "texts", 1, 0);
    board.AreaList(AreaBlock("Games", area.dir) + AreaBlock("Texts", other.dir));
    const std::string before = ReadFile(area.list);
    RunResult r = board.Run(c.args);
    ASSERT_EQ(r.exitCode, 0) << what << r.output;
    const std::string why = std::to_string(c.gone) + " of " + std::to_string(c.present + c.gone) +
                            " entries of " + area.list + " would be removed (OFFLINEGUARD " +
                            guard + "%)";
    const std::string log = MaskLogStamps(ReadFile(board.bin + "/TYD.LOG"));
    if (c.kept) {
      EXPECT_EQ(ReadFile(area.list), before) << what;
      EXPECT_NE(r.output.find(ProgressOf("Games") + Refused("Games", why) + ProgressOf("Texts")),
                std::string::npos)
          << what << r.output;
      EXPECT_EQ(TimesLogged(log, Logged("Games", why)), 1) << what << log;
      // Nothing is reported removed.
      EXPECT_EQ(r.output.find("Delete file: "), std::string::npos) << what;
      EXPECT_EQ(r.output.find("Removing file:"), std::string::npos) << what;
    } else {
      EXPECT_NE(ReadFile(area.list), before) << what;
      EXPECT_EQ(ReadFile(area.list).find("GONE"), std::string::npos) << what;
      EXPECT_EQ(r.output.find("left untouched"), std::string::npos) << what << r.output;
      EXPECT_EQ(log.find("left untouched"), std::string::npos) << what << log;
    }
    EXPECT_FALSE(Exists(area.dir + "FILES.$$$")) << what;
  }
}

// An unmounted drive or a typing error in the area list: the list kept
// elsewhere (FILESBBS) would lose every entry.
TEST(OfflineGuard, AreaDirectoryMissingOrUnreadable) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-D"}, {"-RE", "Placeholder"}}) {
    ListBoard board(kTyd, "OFFLINEGUARD 100\r\n");
    const std::string lists = board.Area("lists");
    const std::string list = lists + "GAMES.BBS";
    const std::string text = "GAME.ZIP     Placeholder\r\n";
    WriteFile(list, text);
    const std::string missing = board.dir / "cdrom/games/";
    std::string areas = AreaBlock("Games", missing, "FILESBBS " + list + "\r\n");
    const bool asRoot = geteuid() == 0;
    const std::string locked = board.Area("locked");
    const std::string lockedList = lists + "LOCKED.BBS";
    WriteFile(lockedList, text);
    chmod(locked.c_str(), 0);
    if (!asRoot) areas += AreaBlock("Locked", locked, "FILESBBS " + lockedList + "\r\n");
    board.AreaList(areas);
    RunResult r = board.Run(args);
    chmod(locked.c_str(), 0700);
    ASSERT_EQ(r.exitCode, 0) << args[0] << r.output;
    EXPECT_EQ(ReadFile(list), text) << args[0];
    const std::string why = "can't read " + missing + " ! Error: 3";
    EXPECT_NE(r.output.find(Refused("Games", why)), std::string::npos) << args[0] << r.output;
    const std::string log = MaskLogStamps(ReadFile(board.bin + "/TYD.LOG"));
    EXPECT_EQ(TimesLogged(log, Logged("Games", why)), 1) << args[0] << log;
    if (!asRoot) {
      EXPECT_EQ(ReadFile(lockedList), text) << args[0];
      EXPECT_NE(r.output.find(Refused("Locked", "can't read " + locked + " ! Error: 5")),
                std::string::npos)
          << args[0] << r.output;
    }
  }
}

TEST(OfflineGuard, KeyOutsideItsRangeIsRefused) {
  for (const char* value : {"101", "-1", "ninety"}) {
    ListBoard board(kTyd, std::string("OFFLINEGUARD ") + value + "\r\n");
    RunResult r = board.Run({"-D"});
    EXPECT_EQ(r.exitCode, 1) << value << r.output;
    EXPECT_NE(r.output.find("Error in parameter OFFLINEGUARD"), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace tyd::e2e
