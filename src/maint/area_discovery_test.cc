/*
 * Checks the string rules of area discovery on literal paths and template lines, with no directory
 * or list file opened.
 */
#include "maint/area_discovery.h"

#include <gtest/gtest.h>

namespace tyd::maint {
namespace {

// The path is filled in first and the name is then sought in the result, so a path containing
// "&NAMEAREA" would itself receive the name.
TEST(ExportLine, FirstPlaceholdersReplaced) {
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {"Area &NAMEAREA in &PATHAREA", "Area Games in C:\\FILES\\GAMES\\"},
      {"&namearea &NameArea", "Games &NameArea"},
      {"&PATHAREA&PATHAREA", "C:\\FILES\\GAMES\\&PATHAREA"},
      {"no placeholders\t here", "no placeholders\t here"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillExportLine(c.body, "C:\\FILES\\GAMES\\", "Games"), c.expected) << c.body;
  }
  // A filled line is a text of at most 255 characters.
  EXPECT_EQ(FillExportLine("&NAMEAREA", "", std::string(300, 'n')), std::string(255, 'n'));
}

// An empty path also gets the closing backslash, so a key is never empty.
TEST(ComparableDir, UpperCaseBackslashes) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"c:\\files\\games", "C:\\FILES\\GAMES\\"},
      {"C:\\FILES\\GAMES\\", "C:\\FILES\\GAMES\\"},
      {"/srv/files/games/", "\\SRV\\FILES\\GAMES\\"},
      {"/srv/files\\Games", "\\SRV\\FILES\\GAMES\\"},
      {"", "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComparableDir(c.path), c.expected) << c.path;
}

// With source P alone, no DIR.BBS is opened although dirBbsThere defaults to true.
TEST(AreaName, DirectoryNameSource) {
  config::Config config;
  config.makeNameOrder = "P";
  EXPECT_EQ(MakeAreaName(config, "C:\\FILES\\GAMES\\"), "GAMES");
  EXPECT_EQ(MakeAreaName(config, "/SRV/FILES/GAMES\\"), "GAMES");
  // Without a separator the backward scan stops at 0 and keeps the whole string.
  EXPECT_EQ(MakeAreaName(config, "GAMES"), "GAMES");
  config.makeNameOrder = "";
  EXPECT_EQ(MakeAreaName(config, "C:\\FILES\\GAMES\\"), "");
}

}  // namespace
}  // namespace tyd::maint
