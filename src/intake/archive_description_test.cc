/*
 * Runs DescribeArchive and ReadDescriptionFile against real files on disk and compares the outcome
 * with tables of expected results. The first test puts uploads into the area directory and passes
 * the unpacker command in directly, so the choice of a command by extension plays no part. The
 * second puts one kind of file after another at the same path in the work directory.
 */
#include "intake/archive_description.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "intake/intake_test_util.h"

namespace tyd::intake {
namespace {

class ArchiveDescriptionTest : public IntakeTest {};

TEST_F(ArchiveDescriptionTest, BuiltinFallsBackOnlyWhenItCannotRead) {
  // "cp" as the fallback unpacker copies the upload itself to the member
  // name: the description then is the upload's own text.
  PutArea("TEXT.ZIP", "not an archive but text\r\n");
  {
    // A real ZIP of one stored member, written by libarchive.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, (area_ + "REAL.ZIP").c_str()), ARCHIVE_OK);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "FILE_ID.DIZ");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, 4);
    archive_write_header(a, e);
    archive_write_data(a, "text", 4);
    archive_entry_free(e);
    // Closing writes the ZIP's central directory, so it must come before the archive is read.
    archive_write_close(a);
    archive_write_free(a);
  }
  struct Case {
    const char* name;
    const char* command;
    bool described;
    std::string bytes;
  };
  // The fallback after BUILTIN matters just for the text file. With REAL.ZIP it is /bin/false,
  // which makes no file, so getting "text" shows that the built-in reader supplied it.
  const Case cases[] = {
      {"TEXT.ZIP", "BUILTIN /bin/cp", true, "not an archive but text\r\n"},
      {"TEXT.ZIP", "builtin", false, ""},
      {"REAL.ZIP", "BUILTIN /bin/false", true, "text"},
      {"TEXT.ZIP", "/bin/cp", true, "not an archive but text\r\n"},
  };
  for (const Case& c : cases) {
    ArchiveOutcome out = DescribeArchive(config_, c.command, area_ + c.name);
    EXPECT_EQ(out.described, c.described) << c.name << " " << c.command;
    EXPECT_EQ(out.bytes, c.bytes) << c.name << " " << c.command;
    EXPECT_TRUE(out.startErrors.empty());
    EXPECT_EQ(out.fatal, 0);
  }
  // Every room is gone again.
  EXPECT_TRUE(std::filesystem::is_empty(run_.workDir));
}

TEST_F(ArchiveDescriptionTest, AnExtractedDescriptionFileIsReadWithCare) {
  struct Case {
    const char* what;
    std::string bytes;  // "-" for a link, "/" for a directory
    bool read;
    std::size_t size;
  };
  const Case cases[] = {
      {"empty", "", false, 0},
      {"a line", "line\r\n", true, 6},
      {"larger than 64 KB", std::string(100000, 'x'), true, 64 * 1024},
      {"a link to a file", "-", false, 0},
      {"a directory", "/", false, 0},
  };
  const std::string path = run_.workDir + "FILE_ID.DIZ";
  Put(root_ + "/target.txt", "the secret\r\n");
  for (const Case& c : cases) {
    // remove_all takes a link away without touching its target and also clears a directory, so
    // each case starts from a free path.
    std::filesystem::remove_all(path);
    if (c.bytes == "-") {
      std::filesystem::create_symlink(root_ + "/target.txt", path);
    } else if (c.bytes == "/") {
      std::filesystem::create_directory(path);
    } else {
      Put(path, c.bytes);
    }
    // The old content must be gone after a refusal too: the failing cases expect size 0, not 3.
    std::string bytes = "old";
    EXPECT_EQ(ReadDescriptionFile(path, &bytes), c.read) << c.what;
    EXPECT_EQ(bytes.size(), c.size) << c.what;
  }
  std::filesystem::remove_all(path);
}

}  // namespace
}  // namespace tyd::intake
