// Files by DOS-form name. A name may carry a drive ("C:"), use "\" or "/"
// as separators and differ in case from the name on disk; the layer resolves
// it at the moment of the call (see path.h). A last component named "NUL"
// (any case, any extension) is the null device: writes vanish, reads see end
// of file, nothing is created.
//
// All calls return a DOS I/O result code (io_codes.h), 0 on success. Reads
// and writes are buffered inside File; Seek and Tell see the logical
// position, so a reader may read a block and seek back into it cheaply.
#ifndef TYD_PLATFORM_FILE_H_
#define TYD_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tyd::platform {

enum class FileMode { kClosed, kRead, kWrite };

// Hands a file's buffer back to the thread's pool of free buffers when the
// file is closed, so a run that opens thousands of files allocates a few
// buffers once instead of a zero-filled one for every file.
struct FileBufferReturn {
  void operator()(char* buffer) const noexcept;
};
using FileBuffer = std::unique_ptr<char[], FileBufferReturn>;

// An open file. Plain record; only the platform layer looks inside.
struct File {
  int fd = -1;
  FileMode mode = FileMode::kClosed;
  bool isNull = false;   // the null device
  std::string name;      // the DOS-form name it was opened under
  std::string hostPath;  // the resolved host path
  // Buffer state (read-ahead for kRead, pending output for kWrite).
  FileBuffer buffer;             // kFileBufferSize bytes while open
  std::size_t bufferPos = 0;     // next byte in buffer
  std::size_t bufferLen = 0;     // valid bytes in buffer (read mode)
  std::int64_t bufferStart = 0;  // file offset of buffer[0]
  bool atEnd = false;            // read mode: the buffer reaches the end of file
  // A file held in memory (OpenMemory): writes append to this text.
  std::string* memory = nullptr;
};

bool IsOpen(const File& f);

// Opens an existing file for reading.
int OpenRead(const std::string& name, File& f);
// Creates the file anew (truncating an existing one) for writing.
int Create(const std::string& name, File& f);
// Opens an existing file for writing at its end; kFileNotFound when missing.
int OpenAppend(const std::string& name, File& f);
// Opens for appending, creating the file when it does not exist.
int OpenAppendOrCreate(const std::string& name, File& f);

// Opens a file whose writes append to text, for output that is made on one
// thread and written into its real file on another. It behaves as the null
// device otherwise (reads see end of file, closing does nothing).
void OpenMemory(File& f, std::string* text);

// Reads up to n bytes; *got is 0 at end of file.
int Read(File& f, char* buf, std::size_t n, std::size_t* got);
// Reads up to n bytes at offset straight from the file, past the buffer:
// what the file holds now, also what another program added since.
int ReadAt(File& f, std::int64_t offset, char* buf, std::size_t n, std::size_t* got);
int Write(File& f, std::string_view data);
int Seek(File& f, std::int64_t pos);
std::int64_t Tell(const File& f);
int Size(File& f, std::int64_t* size);
// Pushes buffered output to the OS and, with durable, to the disk.
int Flush(File& f, bool durable = false);
// Flushes and closes; a closed File may be closed again (returns 0).
int Close(File& f);

// Creates `name` as a new regular file for writing, exclusively: a leftover
// entry of that name (a file or a symbolic link; never what a link points
// to) is removed first, and the file is created only when nothing of that
// name exists, never through a link. A directory of that name stays and
// gives kAccessDenied.
int CreateExclusive(const std::string& name, File& f);

// What identifies a file and its content as the OS sees it: the device and
// inode, the size and the times of the last change. A file that another
// program wrote to, or replaced, since it was read differs in one of them.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of an open file, and of what a name holds now (a link counts as
// what it points to).
int StampOf(const File& f, FileStamp* stamp);
int StampOfName(const std::string& name, FileStamp* stamp);

// Whether a file of that name could be created or replaced, without
// creating or changing anything: an existing regular file, or a missing one
// in an existing directory; the code a creation would give otherwise.
int CheckCreatable(const std::string& name);

int Delete(const std::string& name);
int Rename(const std::string& from, const std::string& to);

// Puts a finished, closed work file in place of target. The target is never
// deleted first: on the same file system the work file is renamed over it;
// across file systems it is copied into a new file beside the target, flushed
// to disk and renamed over it, and the work file is deleted. The target keeps
// its permission bits. Whatever fails, target holds either its old or its new
// content whole.
int ReplaceFile(const std::string& workFile, const std::string& target);

// The file standing under a name, held open only so that its storage
// outlives the name: a large output replaced by ReplaceFile then costs no
// more than the rename, and its old content is freed when the holder is
// released, on whatever thread releases it. Holds nothing for a name that
// is no regular file.
struct HeldFile {
  int fd = -1;
};
HeldFile HoldFile(const std::string& name);
void ReleaseFile(HeldFile& held);

// Asks the system to begin writing out what was written to f so far,
// without waiting for it; nothing happens where the system cannot. A large
// work file replacing a file by rename is then mostly on its way already
// (the file system would otherwise start all of it in the rename).
void StartWriteOut(const File& f);

// The same for an output that is often built again unchanged (an HTML
// page): when target is a regular file holding exactly the bytes of the
// work file, the work file is deleted and target stays the file it is (its
// identity and times unchanged); otherwise as ReplaceFile.
int ReplaceFileIfChanged(const std::string& workFile, const std::string& target);
// The same for an output built in memory: when target is a regular file
// holding exactly `text` it stays as it is, and no work file is made;
// otherwise text is written into workFile, which then replaces target as
// ReplaceFile does.
int ReplaceWithTextIfChanged(const std::string& target, std::string_view text,
                             const std::string& workFile);

// Reads of `name` (OpenRead, StampOfName) open the file `content` instead,
// until it is called again with an empty content: in a preview
// (FenceWrites), the content a file would have been given.
int OverlayFile(const std::string& name, const std::string& content);

// Gives the file `name` (a link counts as what it points to) a second name,
// `keepName`, which must not exist: a hard link where the file system has
// them, otherwise a copy (flushed to the disk, with the file's permission
// bits). When `name` is later replaced, `keepName` still holds the old
// content.
int KeepUnderName(const std::string& name, const std::string& keepName);

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_FILE_H_
