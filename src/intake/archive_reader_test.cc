/*
 * Checks the built-in reader on archives that the tests make themselves, so no sample files are
 * needed. Write turns a list of Member values into the bytes of a ZIP or tar, and the first two
 * tests hand such bytes, whole or cut short, to ReadArchiveMemberFromMemory. The last test puts a
 * ZIP on disk to go through ReadArchiveMember and its file callbacks.
 */
#include "intake/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tyd::intake {
namespace {

// The order matters: the reader prefers the first name at any depth to the second at the top
// level.
const std::vector<std::string> kNames = {"FILE_ID.DIZ", "DESC.SDI"};

// One member of an archive written by libarchive's writer.
struct Member {
  Member(std::string p, std::string b, unsigned t = AE_IFREG, std::string l = "")
      : path(std::move(p)), bytes(std::move(b)), type(t), link(std::move(l)) {}
  std::string path;
  std::string bytes;
  unsigned type;     // AE_IFREG, AE_IFLNK, AE_IFDIR
  std::string link;  // symbolic link target or hard link name
};

// An archive in memory: format "zip", "tar" (with filter "gzip" or none).
std::string Write(const std::string& format, const std::vector<Member>& members,
                  const std::string& filter = "") {
  archive* a = archive_write_new();
  if (format == "zip") {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
  }
  if (filter == "gzip") archive_write_add_filter_gzip(a);
  // libarchive writes into this fixed buffer and does not enlarge it, so 8 MB must hold the
  // finished archive; the bombs fit because their contents compress well.
  std::string out(8 << 20, '\0');
  std::size_t used = 0;
  // A last block of 1 byte means no padding, so the result ends where the archive does.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, 0644);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    // A regular member with a link becomes a hard link, which stores a name in place of data; its
    // size is 0 so that no data is expected after the header.
    if (m.type == AE_IFREG && !m.link.empty()) {
      archive_entry_set_hardlink(e, m.link.c_str());
      archive_entry_set_size(e, 0);
    } else {
      archive_entry_set_size(e, m.type == AE_IFREG ? static_cast<la_int64_t>(m.bytes.size()) : 0);
    }
    archive_write_header(a, e);
    if (m.type == AE_IFREG && m.link.empty() && !m.bytes.empty()) {
      archive_write_data(a, m.bytes.data(), m.bytes.size());
    }
    archive_entry_free(e);
  }
  // Closing writes the end of the archive and brings used up to date, so the buffer is cut to
  // length only afterwards.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

TEST(ArchiveReader, ChoosesTheMember) {
  struct Case {
    const char* what;
    std::string format;
    std::vector<Member> members;
    MemberResult result;
    std::string bytes;
  };
  const std::string big(100 * 1024, 'b');
  // An example of the order: with DESC.SDI at the top and sub/FILE_ID.DIZ below, Walk fills
  // candidate slots 2 and 1. It looks at slot 1 first, so "diz" is returned.
  const std::vector<Case> cases = {
      {"top level in any case",
       "zip",
       {{"PROG.EXE", "MZ"}, {"file_id.diz", "top"}},
       MemberResult::kFound,
       "top"},
      {"top level wins over an earlier deeper one",
       "zip",
       {{"docs/FILE_ID.DIZ", "deep"}, {"FILE_ID.DIZ", "top"}},
       MemberResult::kFound,
       "top"},
      {"./ and a leading slash are the top level",
       "tar",
       {{"pkg/FILE_ID.DIZ", "deep"}, {"./FILE_ID.DIZ", "dot"}},
       MemberResult::kFound,
       "dot"},
      {"a DOS path with backslashes is deeper",
       "zip",
       {{"DOCS\\FILE_ID.DIZ", "dos deep"}, {"README", "x"}},
       MemberResult::kFound,
       "dos deep"},
      {"the first of two deeper ones",
       "tar",
       {{"a/FILE_ID.DIZ", "first"}, {"b/FILE_ID.DIZ", "second"}},
       MemberResult::kFound,
       "first"},
      {"the first name wins over the second",
       "zip",
       {{"DESC.SDI", "sdi"}, {"sub/FILE_ID.DIZ", "diz"}},
       MemberResult::kFound,
       "diz"},
      {"an empty one counts as none",
       "zip",
       {{"FILE_ID.DIZ", ""}, {"DESC.SDI", "sdi"}},
       MemberResult::kFound,
       "sdi"},
      {"at most 64 KB are read",
       "zip",
       {{"FILE_ID.DIZ", big}},
       MemberResult::kFound,
       big.substr(0, kMaxDescriptionBytes)},
      {"a name that only ends like it", "zip", {{"MY_FILE_ID.DIZ", "x"}}, MemberResult::kNone, ""},
      {"links and directories are never read",
       "tar",
       {{"FILE_ID.DIZ", "", AE_IFLNK, "/etc/passwd"},
        {"DESC.SDI", "", AE_IFDIR, ""},
        {"REAL.TXT", "real"},
        {"sub/FILE_ID.DIZ", "", AE_IFREG, "REAL.TXT"}},
       MemberResult::kNone,
       ""},
      {"nothing but an empty archive", "tar", {}, MemberResult::kNone, ""},
  };
  for (const Case& c : cases) {
    MemberRead r = ReadArchiveMemberFromMemory(Write(c.format, c.members), kNames);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.bytes, c.bytes) << c.what;
  }
}

TEST(ArchiveReader, BombsAndBrokenArchives) {
  // A member that unpacks to 20 MB from some 20 KB.
  std::string memberBomb = Write("zip", {{"FILE_ID.DIZ", std::string(20 << 20, ' ')}});
  ASSERT_LT(memberBomb.size(), 1u << 20);
  // The declared 20,971,520 bytes are over the 16 MB minimum, and a hundredth of them, 209,715, is
  // more than the whole archive holds.
  EXPECT_EQ(ReadArchiveMemberFromMemory(memberBomb, kNames).result, MemberResult::kBomb);
  // A stream that unpacks to 80 MB before the member is reached.
  std::string streamBomb =
      Write("tar", {{"ZEROS.BIN", std::string(80 << 20, '\0')}, {"FILE_ID.DIZ", "late"}}, "gzip");
  ASSERT_LT(streamBomb.size(), 1u << 20);
  // At the second header over 83 million bytes have been unpacked, past the 64 MB limit, and a
  // hundredth of that exceeds the compressed bytes read. This is checked before the member's name,
  // so "late" is not read.
  EXPECT_EQ(ReadArchiveMemberFromMemory(streamBomb, kNames).result, MemberResult::kBomb);
  // A bomb that is not the chosen member does not stop a good one before it.
  EXPECT_EQ(
      ReadArchiveMemberFromMemory(
          Write("zip", {{"FILE_ID.DIZ", "good"}, {"DESC.SDI", std::string(20 << 20, ' ')}}), kNames)
          .bytes,
      "good");

  // Cut after a deeper member: usable, but a better one might have followed.
  std::string tar = Write("tar", {{"a/FILE_ID.DIZ", "deep"}, {"BIG.BIN", std::string(50000, 'x')}});
  // The first member takes 1024 bytes, header and padded data, and the header of BIG.BIN ends at
  // 1536, so the cut at 3000 falls into its data. Walk has "deep" by then but does not reach the
  // end of the archive.
  MemberRead cut = ReadArchiveMemberFromMemory(tar.substr(0, 3000), kNames);
  EXPECT_EQ(cut.result, MemberResult::kUnreadable);
  EXPECT_TRUE(cut.partial);
  EXPECT_EQ(cut.bytes, "deep");
  // Garbage, and a ZIP cut in its member's data.
  std::string zip = Write("zip", {{"FILE_ID.DIZ", std::string(5000, 'z') + "end"}});
  for (const std::string& bad :
       {std::string("PK\x03\x04garbage"), zip.substr(0, 40), std::string(1000, '\xFF')}) {
    MemberRead r = ReadArchiveMemberFromMemory(bad, kNames);
    EXPECT_EQ(r.result, MemberResult::kUnreadable) << bad.size();
    EXPECT_TRUE(r.bytes.empty());
  }
}

TEST(ArchiveReader, ReadsAFileThroughThePlatformLayer) {
  char tmpl[] = "/tmp/tyd-archive-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // reader opens it.
  std::ofstream(dir + "/up.zip", std::ios::binary)
      << Write("zip", {{"FILE_ID.DIZ", "from the file"}});
  // The name is resolved as DOS resolves it: any case.
  MemberRead r = ReadArchiveMember(dir + "/UP.ZIP", kNames);
  EXPECT_EQ(r.result, MemberResult::kFound);
  EXPECT_EQ(r.bytes, "from the file");
  EXPECT_EQ(ReadArchiveMember(dir + "/GONE.ZIP", kNames).result, MemberResult::kUnreadable);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tyd::intake
