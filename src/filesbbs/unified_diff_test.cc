#include "filesbbs/unified_diff.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tyd::filesbbs {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Applies the diff with patch(1) to a copy of oldText and returns the
// result, so the diff is checked by the program a sysop would use.
std::string Patched(const std::string& oldText, const std::string& diff) {
  char tmpl[] = "/tmp/tyd-diff-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  Spill(dir + "/list", oldText);
  Spill(dir + "/diff", diff);
  const std::string cmd = "cd " + dir + " && patch -s --binary list < diff >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  std::string out = rc == 0 ? Slurp(dir + "/list") : "patch failed";
  std::filesystem::remove_all(dir);
  return out;
}

TEST(UnifiedDiff, MatchesDiffUForAnEditedList) {
  const std::string oldText =
      "Header line\r\n\r\nA.ZIP  one\r\nB.ZIP  two\r\n  more of two\r\nC.ZIP  three\r\n"
      "D.ZIP  four\r\nE.ZIP  five\r\nF.ZIP  six\r\nG.ZIP  seven\r\nH.ZIP  eight\r\n"
      "I.ZIP  nine\r\nJ.ZIP  ten\r\nK.ZIP  eleven\r\n";
  std::string newText = oldText;
  newText.replace(newText.find("B.ZIP  two\r\n  more of two\r\n"), 27, "");
  newText.replace(newText.find("J.ZIP"), 5, "J.ZIP [04]");
  newText += "L.ZIP  new\r\n";
  const std::string diff = UnifiedDiff(oldText, newText, "/srv/files/FILES.BBS");
  // diff(1) writes the same hunks; only its header lines carry dates.
  char tmpl[] = "/tmp/tyd-diff-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  Spill(dir + "/a", oldText);
  Spill(dir + "/b", newText);
  std::system(("diff -u " + dir + "/a " + dir + "/b > " + dir + "/d").c_str());
  std::string expected = Slurp(dir + "/d");
  std::filesystem::remove_all(dir);
  expected.erase(0, expected.find("\n@@") + 1);
  EXPECT_EQ(diff, "--- /srv/files/FILES.BBS\n+++ /srv/files/FILES.BBS\n" + expected);
}

TEST(UnifiedDiff, EdgesOfTheText) {
  EXPECT_EQ(UnifiedDiff("same\n", "same\n", "L"), "");
  EXPECT_EQ(UnifiedDiff("", "a\n", "L"), "--- L\n+++ L\n@@ -0,0 +1 @@\n+a\n");
  EXPECT_EQ(UnifiedDiff("a\n", "", "L"), "--- L\n+++ L\n@@ -1 +0,0 @@\n-a\n");
  EXPECT_EQ(UnifiedDiff("a\nb", "a\nb\n", "L"),
            "--- L\n+++ L\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n");
}

TEST(UnifiedDiff, RandomEditsApplyWithPatch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    const int lines = 1 + static_cast<int>(rng() % 300);
    std::string oldText;
    std::string newText;
    std::vector<bool> kept;  // what a rewrite knows: the old lines it copied
    for (int i = 0; i < lines; ++i) {
      // Few distinct lines, so that many lines repeat and alignment is hard.
      const std::string line = "L" + std::to_string(rng() % 12) + "\r\n";
      oldText += line;
      switch (rng() % 6) {
        case 0:
          kept.push_back(false);  // removed
          break;
        case 1:
          newText += "N" + std::to_string(rng() % 5) + "\r\n" + line;
          kept.push_back(true);
          break;
        case 2:
          newText += "X" + line;
          kept.push_back(false);
          break;
        default:
          newText += line;
          kept.push_back(true);
      }
    }
    if (rng() % 3 == 0) newText += "tail without line end";
    const std::string diff = UnifiedDiff(oldText, newText, "list");
    EXPECT_EQ(Patched(oldText, diff), newText) << "round " << round;
    EXPECT_EQ(Patched(oldText, UnifiedDiffKept(oldText, newText, kept, "list")), newText)
        << "round " << round;
    // A hint that does not fit (every line kept) still gives a correct diff.
    const std::vector<bool> allKept(kept.size(), true);
    EXPECT_EQ(Patched(oldText, UnifiedDiffKept(oldText, newText, allKept, "list")), newText)
        << "round " << round;
  }
}

TEST(UnifiedDiff, SortedLongListStaysACorrectDiff) {
  // Sorting a long list changes the order of nearly every line: far beyond
  // what the shortest-script search is allowed to try.
  std::mt19937 rng(11);
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) names.push_back("F" + std::to_string(rng()) + ".ZIP  text\r\n");
  std::string oldText;
  for (const auto& n : names) oldText += n;
  std::sort(names.begin(), names.end());
  std::string newText;
  for (const auto& n : names) newText += n;
  const std::string diff = UnifiedDiff(oldText, newText, "list");
  EXPECT_EQ(Patched(oldText, diff), newText);
}

}  // namespace
}  // namespace tyd::filesbbs
