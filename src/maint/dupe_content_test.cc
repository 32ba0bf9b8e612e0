/*
 * Checks the search by content from its parts up to whole runs: grouping and size tallying on
 * made-up lists, the cache's text form, then searches over real files in a temporary directory.
 * The fixture writes files with fixed modification times, so a test decides whether a file looks
 * changed. The longest test passes one cache and one stats object through several searches in a
 * row, so its steps depend on their order.
 */
#include "maint/dupe_content.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "maint/dupe_hash_cache.h"
#include "platform/file_facts.h"
#include "platform/path.h"

namespace tyd::maint {
namespace {

Digest DigestOf(unsigned char first) {
  Digest d{};
  d[0] = first;
  return d;
}

// Head and members are joined by commas and every group ends in a blank: head 0 with members 2 and
// 4 gives "0,2,4 ". Comparing one string thus checks the order of groups and members too.
std::string Describe(const std::vector<DupeGroup>& groups) {
  std::string s;
  for (const DupeGroup& g : groups) {
    s += std::to_string(g.head);
    for (std::uint32_t m : g.members) s += "," + std::to_string(m);
    s += " ";
  }
  return s;
}

TEST(GroupByContent, EqualSizeAndDigestHeadedByTheFirstInListOrder) {
  const Digest x = DigestOf(1), y = DigestOf(2);
  struct Case {
    const char* what;
    std::vector<std::uint64_t> sizes;
    std::vector<const Digest*> digests;
    const char* groups;
  };
  // In the first case entries 0 and 2 hold y and entries 1, 3 and 4 hold x, so y's group comes
  // first although x is the smaller digest.
  const Case cases[] = {
      {"two groups in the order of their heads",
       {5, 5, 5, 5, 5},
       {&y, &x, &y, &x, &x},
       "0,2 1,3,4 "},
      {"same digest, other size", {5, 6}, {&x, &x}, ""},
      {"entries without a digest take no part", {5, 5, 5}, {&x, nullptr, &x}, "0,2 "},
      {"nothing shared", {1, 2, 3}, {&x, &y, nullptr}, ""},
      {"empty list", {}, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(GroupByContent(c.sizes, c.digests)), c.groups) << c.what;
  }
}

TEST(SizeTally, EntriesWhoseSizeAnotherShares) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint32_t> shared;
  };
  // A slot is free by its count and not by its size, so sizes 0 and ~0ULL must be tallied as
  // ordinary values.
  const Case cases[] = {
      {"none shared", {1, 2, 3}, {}},
      {"a pair and a triple, in list order", {7, 5, 7, 9, 5, 5}, {0, 1, 2, 4, 5}},
      {"size 0 counts like any other", {0, 3, 0}, {0, 2}},
      {"the largest sizes", {~0ULL, 1, ~0ULL}, {0, 2}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SizeTally tally;
    for (std::uint32_t i = 0; i < c.sizes.size(); ++i) TallySize(tally, c.sizes[i], i);
    EXPECT_EQ(SharedEntries(tally), c.shared) << c.what;
  }
  // Enough sizes to make the table grow several times: sizes that collide
  // on their low bits, each occurring twice far apart.
  SizeTally tally;
  const std::uint32_t n = 5000;
  for (std::uint32_t i = 0; i < 2 * n; ++i) TallySize(tally, (i % n) << 20, i);
  // Entries 3 and 5003 both have size 3 << 20, and each entry up to here has such a partner. Size
  // 12345 is no multiple of 1 << 20, so entry 10000 stands alone and must be missing from the
  // result.
  TallySize(tally, 12345, 2 * n);
  const std::vector<std::uint32_t> shared = SharedEntries(tally);
  ASSERT_EQ(shared.size(), 2 * n);
  for (std::uint32_t i = 0; i < 2 * n; ++i) EXPECT_EQ(shared[i], i);
}

TEST(HashCacheText, RoundTripAndDamagedLines) {
  HashCache cache;
  CachedHash h;
  h.size = 1234;
  h.mtimeSeconds = 896954400;
  h.mtimeNanos = 5;
  h.digest = DigestOf(0xAB);
  // Entered before inode 3, to show that the text is ordered by identity and not by insertion.
  cache.files[{7, 42}] = h;
  h.size = 0;
  h.mtimeSeconds = -3;  // before 1970
  h.mtimeNanos = 999999999;
  cache.files[{7, 3}] = h;
  const std::string text = FormatHashCache(cache);
  const std::string zeros(62, '0');
  EXPECT_EQ(text, "TYD hash cache 1\r\n7 3 0 -3.999999999 ab" + zeros + "\r\n" +
                      "7 42 1234 896954400.000000005 ab" + zeros + "\r\n");
  HashCache back;
  EXPECT_EQ(ParseHashCache(text, back), 2u);
  EXPECT_EQ(FormatHashCache(back), text);

  const std::string good = "1 2 3 4.000000000 " + std::string(64, 'f');
  struct Case {
    const char* what;
    std::string text;
    std::size_t taken;
  };
  // The negative size fails because that field is unsigned, and 4.5 because the fraction must have
  // nine digits. A bad line loses itself alone; a wrong first line loses the whole text.
  const Case cases[] = {
      {"no signature", good + "\r\n", 0},
      {"other signature", "TYD hash cache 2\r\n" + good + "\r\n", 0},
      {"LF only, no last line end", "TYD hash cache 1\n" + good, 1},
      {"short digest", "TYD hash cache 1\r\n1 2 3 4.000000000 abc\r\n", 0},
      {"digest not hex", "TYD hash cache 1\r\n1 2 3 4.000000000 " + std::string(64, 'g') + "\r\n",
       0},
      {"nanoseconds not 9 digits", "TYD hash cache 1\r\n1 2 3 4.5 " + std::string(64, 'f') + "\r\n",
       0},
      {"extra field", "TYD hash cache 1\r\n" + good + " x\r\n", 0},
      {"negative size", "TYD hash cache 1\r\n1 2 -3 4.000000000 " + std::string(64, 'f') + "\r\n",
       0},
      {"number too large",
       "TYD hash cache 1\r\n1 99999999999999999999 3 4.000000000 " + std::string(64, 'f') + "\r\n",
       0},
      {"good line among bad ones",
       "TYD hash cache 1\r\n\r\ngarbage\r\n" + good + "\r\n\x01\xff\r\n", 1},
  };
  for (const Case& c : cases) {
    HashCache parsed;
    EXPECT_EQ(ParseHashCache(c.text, parsed), c.taken) << c.what;
    EXPECT_EQ(parsed.files.size(), c.taken) << c.what;
  }
}

class ContentSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a literal.
    char tmpl[] = "/tmp/tyd-content-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    platform::DropAllDirectoryIndexes();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Put(const std::string& name, const std::string& bytes, long mtime = 900000000) {
    // The temporary stream is closed at the end of this statement, before utimes runs; a later
    // flush would set the time anew. Rewriting an existing file keeps its inode, so with an equal
    // size only the time shows the change.
    std::ofstream(dir_ + name, std::ios::binary | std::ios::trunc) << bytes;
    const timeval times[2] = {{mtime, 0}, {mtime, 0}};
    utimes((dir_ + name).c_str(), times);
  }
  // The entries of `names` as the search sees them.
  std::vector<ContentFile> Files(const std::vector<std::string>& names) {
    // ContentFile holds views into dir_ and names_, so the names are kept in the fixture. The next
    // call replaces them, and a list returned earlier must not be used after it.
    names_ = names;
    std::vector<platform::FileFacts> facts;
    platform::FindNormalFiles(dir_, names_, facts);
    std::vector<ContentFile> files;
    for (std::size_t i = 0; i < names_.size(); ++i) files.push_back({dir_, names_[i], facts[i]});
    return files;
  }
  std::string dir_;
  std::vector<std::string> names_;
};

TEST_F(ContentSearch, ReadsOnlySharedSizesAndTrustsOnlyUnchangedCacheEntries) {
  Put("A.ZIP", "abc");
  Put("B.ZIP", "abc");
  Put("C.ZIP", "abd");
  Put("UNIQUE.TXT", "only one of this size");
  // A.ZIP twice (listed in two lists): one file, read once.
  const std::vector<std::string> names = {"A.ZIP", "UNIQUE.TXT", "B.ZIP", "C.ZIP", "A.ZIP"};
  HashCache cache;
  ContentStats stats;
  EXPECT_EQ(Describe(FindContentGroups(Files(names), cache, stats, 2)), "0,2,4 ");
  // Four of the five entries are 3 bytes long; two of them are A.ZIP, which leaves three files to
  // read.
  EXPECT_EQ(stats.compared, 4u);
  EXPECT_EQ(stats.read, 3u);
  EXPECT_EQ(stats.cached, 0u);
  EXPECT_TRUE(stats.cacheChanged);
  ASSERT_EQ(cache.files.size(), 3u);
  // The SHA-256 of "abc".
  const platform::FileFacts a = Files({"A.ZIP"})[0].facts;
  ASSERT_NE(LookUpHash(cache, a), nullptr);
  EXPECT_EQ(DigestHex(*LookUpHash(cache, a)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Nothing changed: nothing read, the cache stays as it is.
  EXPECT_EQ(Describe(FindContentGroups(Files(names), cache, stats, 2)), "0,2,4 ");
  // The stats of the run before are passed in again, so each run must start its counts from zero.
  EXPECT_EQ(stats.read, 0u);
  EXPECT_EQ(stats.cached, 3u);
  EXPECT_FALSE(stats.cacheChanged);

  // C.ZIP changed to the same content (same size, other time): read again.
  // Then B.ZIP is replaced by another file of its size and its time, as a
  // copy that keeps times does it: the new identity has it read.
  Put("C.ZIP", "abc", 900000100);
  EXPECT_EQ(Describe(FindContentGroups(Files(names), cache, stats, 2)), "0,2,3,4 ");
  EXPECT_EQ(stats.read, 1u);
  EXPECT_EQ(stats.cached, 2u);
  // B.NEW exists beside B.ZIP and so has an inode of its own, which the rename carries over to the
  // name B.ZIP.
  Put("B.NEW", "xyz");
  std::filesystem::rename(dir_ + "B.NEW", dir_ + "B.ZIP");
  EXPECT_EQ(Describe(FindContentGroups(Files(names), cache, stats, 2)), "0,3,4 ");
  EXPECT_EQ(stats.read, 1u);

  // A file whose size no other has keeps its cache entry without being
  // read; one that is gone loses it.
  EXPECT_EQ(cache.files.size(), 3u);
  // B.ZIP and C.ZIP are still on disk but not in this list, so of the three cache entries only
  // A.ZIP's is kept.
  FindContentGroups(Files({"A.ZIP", "UNIQUE.TXT"}), cache, stats, 2);
  EXPECT_EQ(stats.compared, 0u);
  EXPECT_EQ(cache.files.size(), 1u);
  EXPECT_TRUE(stats.cacheChanged);
}

TEST_F(ContentSearch, FileThatCannotBeReadTakesNoPart) {
  Put("A.ZIP", "abc");
  Put("B.ZIP", "abc");
  Put("C.ZIP", "abc");
  std::vector<ContentFile> files = Files({"A.ZIP", "B.ZIP", "C.ZIP"});
  std::filesystem::remove(dir_ + "B.ZIP");  // gone between the lookup and the read
  HashCache cache;
  ContentStats stats;
  EXPECT_EQ(Describe(FindContentGroups(files, cache, stats, 2)), "0,2 ");
  ASSERT_EQ(stats.failed.size(), 1u);
  EXPECT_EQ(stats.failed[0].first, 1u);
  // 2 is the DOS code for a file not found.
  EXPECT_EQ(stats.failed[0].second, 2);
  EXPECT_EQ(cache.files.size(), 2u);
}

TEST_F(ContentSearch, CacheFileIsReplacedWhole) {
  HashCache cache;
  CachedHash h;
  h.digest = DigestOf(9);
  cache.files[{1, 2}] = h;
  const std::string name = dir_ + "TYD.HSH";
  std::filesystem::create_directories(dir_ + "work");
  ASSERT_EQ(SaveHashCache(cache, dir_ + "work/", name), 0);
  EXPECT_EQ(LoadHashCache(name).files.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "work"));
  // A cache that cannot be written leaves the old one as it was.
  cache.files[{1, 3}] = h;
  EXPECT_NE(SaveHashCache(cache, dir_ + "missing/", name), 0);
  EXPECT_EQ(LoadHashCache(name).files.size(), 1u);
  EXPECT_TRUE(LoadHashCache(dir_ + "NONE.HSH").files.empty());
}

}  // namespace
}  // namespace tyd::maint
