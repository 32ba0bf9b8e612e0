/*
 * Builds one small tree with a file, a FIFO, nested directories and three links, then takes a
 * single open handle through listing, link lookup and opening below it. Later expectations rest on
 * the names made at the start, and the listing vector and handles are used again from step to
 * step. A handle is closed before another open fills it. The permission change comes late because
 * it takes away the right to list the deepest directory.
 */
#include "platform/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/io_codes.h"
#include "platform/test_dir.h"

namespace tyd::platform {
namespace {

// One letter for each type lets a whole listing be compared as a single string; "?" is left for a
// value outside the enumerators.
char Letter(EntryType t) {
  switch (t) {
    case EntryType::kFile:
      return 'f';
    case EntryType::kDirectory:
      return 'd';
    case EntryType::kLink:
      return 'l';
    case EntryType::kOther:
      return 'o';
  }
  return '?';
}

TEST(Walk, ListsTypesInByteOrderAndOpensBelow) {
  TestDir dir;
  std::filesystem::create_directories(dir / "sub/deeper");
  PutFile(dir / "b.txt", "b");
  PutFile(dir / "sub/FILES.BBS", "");
  mkfifo((dir / "pipe").c_str(), 0644);
  ASSERT_EQ(symlink("sub", (dir / "Alias").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dead").c_str()), 0);
  ASSERT_EQ(symlink("b.txt", (dir / "link.txt").c_str()), 0);

  WalkDir top;
  // The trailing backslash makes this a DOS-form name, which the open has to accept.
  ASSERT_EQ(OpenWalkDir(dir.path + "\\", &top), kOk);
  std::vector<WalkEntry> entries;
  ASSERT_EQ(ListWalkDir(top, entries), kOk);
  std::string listed;
  for (const WalkEntry& e : entries) listed += e.name + ":" + Letter(e.type) + " ";
  // Byte order puts capitals first: "A" is 65 and "b" is 98, so Alias leads. Nothing of sub/deeper
  // appears, since a listing covers one level.
  EXPECT_EQ(listed, "Alias:l b.txt:f dead:l link.txt:l pipe:o sub:d ");

  // What links lead to.
  EXPECT_EQ(TypeFollowingLink(top, "Alias"), EntryType::kDirectory);
  EXPECT_EQ(TypeFollowingLink(top, "link.txt"), EntryType::kFile);
  EXPECT_EQ(TypeFollowingLink(top, "dead"), EntryType::kOther);
  EXPECT_EQ(TypeFollowingLink(top, "pipe"), EntryType::kOther);

  // A link is opened only when it may be followed; the same directory comes
  // with the same identity either way.
  WalkDir viaLink, sub, none;
  EXPECT_EQ(OpenWalkSubdir(top, "Alias", false, &viaLink), SubdirResult::kLink);
  EXPECT_EQ(viaLink.handle, -1);
  EXPECT_EQ(OpenWalkSubdir(top, "Alias", true, &viaLink), SubdirResult::kOpened);
  EXPECT_EQ(OpenWalkSubdir(top, "sub", false, &sub), SubdirResult::kOpened);
  EXPECT_EQ(viaLink.device, sub.device);
  EXPECT_EQ(viaLink.inode, sub.inode);
  EXPECT_NE(sub.inode, top.inode);
  for (const char* name : {"b.txt", "pipe", "missing", "dead"}) {
    EXPECT_EQ(OpenWalkSubdir(top, name, true, &none), SubdirResult::kNone) << name;
  }
  // entries still holds the six names of top; a size of 2 shows that a listing replaces the
  // vector's content instead of adding to it.
  ASSERT_EQ(ListWalkDir(sub, entries), kOk);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "FILES.BBS");
  EXPECT_EQ(entries[1].name, "deeper");
  CloseWalkDir(viaLink);
  CloseWalkDir(sub);
  EXPECT_EQ(sub.handle, -1);

  // A directory that cannot be listed still has its identity (as root,
  // permissions do not hold it back).
  ASSERT_EQ(chmod((dir / "sub/deeper").c_str(), 0311), 0);
  // Mode 0311 leaves the owner search permission but no read permission, so the directory can be
  // looked up but not listed.
  WalkDir deeper;
  ASSERT_EQ(OpenWalkSubdir(top, "sub", false, &sub), SubdirResult::kOpened);
  SubdirResult r = OpenWalkSubdir(sub, "deeper", false, &deeper);
  EXPECT_TRUE(r == SubdirResult::kUnreadable || (geteuid() == 0 && r == SubdirResult::kOpened));
  EXPECT_NE(deeper.inode, 0u);
  CloseWalkDir(deeper);
  CloseWalkDir(sub);
  CloseWalkDir(top);

  WalkDir missing;
  EXPECT_EQ(OpenWalkDir(dir / "missing", &missing), kPathNotFound);
  EXPECT_EQ(OpenWalkDir(dir / "b.txt", &missing), kPathNotFound);
  EXPECT_EQ(ListWalkDir(missing, entries), kAccessDenied);
}

}  // namespace
}  // namespace tyd::platform
