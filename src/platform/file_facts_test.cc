/*
 * Checks the batch lookup and the threaded whole-file reads against real files in a scratch
 * directory. The lookup test takes FindNormalFile as its reference and compares name by name,
 * while the read test collects what the two callbacks deliver and judges it once ReadFiles has
 * returned. Names given in another case than on disk, or with separators, send both through the
 * resolver as well as the direct path.
 */
#include "platform/file_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dir.h"
#include "platform/test_dir.h"

namespace tyd::platform {
namespace {

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Many names of one directory give what FindNormalFile gives for each.
TEST(FindNormalFiles, AgreesWithFindNormalFile) {
  TestDir d;
  mkdir((d / "sub").c_str(), 0700);
  Put(d / "Mixed.Zip", "12345");
  Put(d / "PLAIN.ZIP", "1");
  Put(d / ".hidden", "x");
  Put(d / "sub/IN.ZIP", "abc");
  mkfifo((d / "pipe").c_str(), 0600);
  symlink((d / "PLAIN.ZIP").c_str(), (d / "LINK.ZIP").c_str());
  symlink((d / "gone").c_str(), (d / "DANGLING").c_str());
  // The order counts, as the checks below use fixed indexes: 1 and 2 are two spellings of
  // Mixed.Zip, neither the one on disk, and 8 is the link to the file at 0.
  std::vector<std::string> names = {
      "PLAIN.ZIP",  "MIXED.ZIP",   "mixed.zip", ".hidden",  "sub",
      "sub/IN.ZIP", "SUB\\in.zip", "pipe",      "LINK.ZIP", "DANGLING",
      "NUL",        "missing",     "",          "..",       "."};
  // Enough names for several threads.
  for (int k = 0; k < 600; ++k) names.push_back(k % 2 ? "PLAIN.ZIP" : "none" + std::to_string(k));
  std::vector<FileFacts> facts;
  FindNormalFiles(d.path + "/", names, facts);
  ASSERT_EQ(facts.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    DirEntry e;
    const bool found = FindNormalFile(d.path + "/" + names[i], &e);
    EXPECT_EQ(facts[i].normalFile, found) << "'" << names[i] << "'";
    if (found) {
      EXPECT_EQ(facts[i].size, e.size) << names[i];
      EXPECT_EQ(PackedLocalTime(facts[i].mtimeSeconds), e.packedTime) << names[i];
    }
  }
  EXPECT_TRUE(facts[1].normalFile);
  EXPECT_EQ(facts[1].inode, facts[2].inode);
  EXPECT_EQ(facts[0].inode, facts[8].inode);  // the link is its target
  // A directory that is not there: nothing is found, nothing fails.
  FindNormalFiles(d / "none/", {"PLAIN.ZIP"}, facts);
  // The vector is reused: entry 0 was true after the first call, so this also shows that old
  // results are cleared.
  EXPECT_FALSE(facts[0].normalFile);
}

TEST(ReadFiles, GivesEveryFileWholeOnItsOwnThread) {
  TestDir d;
  // Reads are at most 1 MiB each, so this file needs at least four pieces, and a piece out of
  // place or cut short would show.
  const std::string big(3 * 1024 * 1024 + 17, 'b');
  Put(d / "BIG.BIN", big);
  Put(d / "Small.Txt", "small");
  Put(d / "EMPTY", "");
  mkdir((d / "sub").c_str(), 0700);
  Put(d / "sub/IN.TXT", "inside");
  const std::string dir = d.path + "/";
  // FileRef holds only views, so dir has to outlive the call. Entries 1 and 6 name the same file,
  // but 1 has the wrong case and is read by name after the threads have finished.
  const std::vector<FileRef> files = {{dir, "BIG.BIN"},  {dir, "SMALL.TXT"},  {dir, "EMPTY"},
                                      {dir, "MISSING"},  {dir, "sub/in.txt"}, {dir, "sub"},
                                      {dir, "Small.Txt"}};
  std::vector<std::string> content(files.size());
  // -1 is no result code: it means done has not been called yet, which lets the callback catch a
  // second call for the same file.
  std::vector<int> rc(files.size(), -1);
  std::vector<std::uint64_t> total(files.size());
  std::map<std::size_t, std::thread::id> thread;
  std::mutex m;
  ReadFiles(
      files, 4,
      [&](std::size_t i, std::string_view bytes) {
        // Calls for different files may overlap, and the map is shared between them.
        std::lock_guard<std::mutex> lock(m);
        // The first piece of a file records its thread; later pieces must come from the same one.
        auto [it, fresh] = thread.try_emplace(i, std::this_thread::get_id());
        EXPECT_EQ(it->second, std::this_thread::get_id());
        content[i].append(bytes);
      },
      [&](std::size_t i, int code, std::uint64_t n) {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(rc[i], -1) << i;
        rc[i] = code;
        total[i] = n;
      });
  EXPECT_EQ(content[0], big);
  EXPECT_EQ(total[0], big.size());
  EXPECT_EQ(content[1], "small");
  EXPECT_EQ(content[6], "small");
  EXPECT_EQ(rc[2], 0);
  EXPECT_EQ(content[2], "");
  EXPECT_EQ(rc[3], 2);
  EXPECT_EQ(content[4], "inside");
  // Opening a directory for reading succeeds, so the 5 comes from the regular-file check made
  // after the open.
  EXPECT_EQ(rc[5], 5);  // a directory is no file to read
  for (int k : {0, 1, 2, 4, 6}) EXPECT_EQ(rc[k], 0) << k;
}

}  // namespace
}  // namespace tyd::platform
