#include "intake/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>

#include "platform/file.h"
#include "platform/io_codes.h"

namespace tyd::intake {

namespace {

// A member that declares more than this and more than kBombRatio times the
// whole archive is a bomb; so is an archive that has unpacked more than
// kStreamLimit bytes, at more than kBombRatio times what it read, before the
// member is reached.
constexpr std::int64_t kBombMinSize = 16 << 20;
constexpr std::int64_t kBombRatio = 100;
constexpr std::int64_t kStreamLimit = 64 << 20;
// Bounds of the walk over the members of a damaged or hostile archive.
constexpr int kMaxEntries = 1000000;
constexpr int kMaxFailures = 64;

constexpr std::size_t kBlock = 64 * 1024;

// The archive file as libarchive reads it: through the platform layer.
struct FileSource {
  platform::File file;
  std::int64_t size = 0;
  std::vector<char> block = std::vector<char>(kBlock);
};

la_ssize_t ReadBlock(archive* a, void* data, const void** out) {
  auto* s = static_cast<FileSource*>(data);
  std::size_t got = 0;
  if (platform::Read(s->file, s->block.data(), s->block.size(), &got) != platform::kOk) {
    archive_set_error(a, EIO, "read error");
    return -1;
  }
  *out = s->block.data();
  return static_cast<la_ssize_t>(got);
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
  auto* s = static_cast<FileSource*>(data);
  std::int64_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? platform::Tell(s->file)
                                           : s->size;
  std::int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  if (target > s->size) target = s->size;
  if (platform::Seek(s->file, target) != platform::kOk) return ARCHIVE_FATAL;
  return target;
}

la_int64_t SkipAhead(archive*, void* data, la_int64_t request) {
  auto* s = static_cast<FileSource*>(data);
  std::int64_t here = platform::Tell(s->file);
  std::int64_t target = request > s->size - here ? s->size : here + request;
  if (target < here || platform::Seek(s->file, target) != platform::kOk) return 0;
  return target - here;
}

archive* NewReader() {
  archive* a = archive_read_new();
  if (a == nullptr) return nullptr;
  // The formats of the archives that boards carry. Formats that describe
  // files elsewhere on the disk (mtree) or take any file as an archive (raw)
  // are left out: an upload must never make TYD read another file.
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_iso9660(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_ar(a);
  // Only the decompressors built into the library; none that starts a
  // program.
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_compress(a);
  return a;
}

// One candidate per name and place (top level, any depth): the first such
// member of the archive.
struct Candidate {
  bool seen = false;
  bool read = false;    // its bytes were read
  bool failed = false;  // it could not be read
  bool bomb = false;
  std::string bytes;
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Splits a member path into its base name and whether it lies at the top
// level. DOS archivers store backslashes; "./" and leading separators mean
// nothing.
void SplitMemberPath(std::string_view path, std::string_view* base, bool* top) {
  while (true) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
      path.remove_prefix(1);
    } else if (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) {
      path.remove_prefix(2);
    } else {
      break;
    }
  }
  std::size_t cut = path.find_last_of("/\\");
  *top = cut == std::string_view::npos;
  *base = *top ? path : path.substr(cut + 1);
}

// Reads at most kMaxDescriptionBytes of the current member. False when the
// data cannot be read; *fatal when the archive cannot go on either.
bool ReadData(archive* a, std::string* out, bool* fatal) {
  out->clear();
  char buf[8192];
  while (out->size() < kMaxDescriptionBytes) {
    std::size_t want = kMaxDescriptionBytes - out->size();
    if (want > sizeof buf) want = sizeof buf;
    la_ssize_t got = archive_read_data(a, buf, want);
    if (got == 0) break;
    if (got < 0) {
      if (got == ARCHIVE_FATAL) *fatal = true;
      if (got == ARCHIVE_WARN) continue;
      return false;
    }
    out->append(buf, static_cast<std::size_t>(got));
  }
  return true;
}

MemberRead Walk(archive* a, std::int64_t archiveSize, const std::vector<std::string>& names) {
  std::vector<Candidate> found(names.size() * 2);  // [2k] top level, [2k+1] deeper
  bool complete = false;
  bool done = false;
  int failures = 0;
  for (int entries = 0; entries < kMaxEntries && !done; ++entries) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) {
      complete = true;
      break;
    }
    if (r == ARCHIVE_FATAL) break;
    if (r == ARCHIVE_RETRY || r == ARCHIVE_FAILED) {
      if (++failures > kMaxFailures) break;
      continue;
    }
    std::int64_t unpacked = archive_filter_bytes(a, 0);
    std::int64_t raw = archive_filter_bytes(a, -1);
    if (unpacked > kStreamLimit && unpacked / kBombRatio > raw) {
      return {MemberResult::kBomb, {}, false};
    }
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
      continue;
    }
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr) continue;
    std::string_view base;
    bool top = false;
    SplitMemberPath(path, &base, &top);
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (!SameName(base, names[k])) continue;
      Candidate& c = found[2 * k + (top ? 0 : 1)];
      if (c.seen) continue;
      c.seen = true;
      std::int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
      if (declared > kBombMinSize && declared / kBombRatio > archiveSize) {
        c.bomb = true;
      } else if (archive_entry_is_encrypted(entry)) {
        c.failed = true;
      } else {
        bool fatal = false;
        c.read = ReadData(a, &c.bytes, &fatal);
        c.failed = !c.read;
        done = fatal;
      }
      // The first name at the top level is the best there is.
      if (k == 0 && top && c.read && !c.bytes.empty()) {
        complete = true;
        done = true;
      }
      break;
    }
  }

  bool bomb = false;
  for (Candidate& c : found) {
    if (!c.seen) continue;
    if (c.failed) return {MemberResult::kUnreadable, {}, false};
    if (c.bomb) {
      bomb = true;
      continue;
    }
    if (c.bytes.empty()) continue;  // an empty description file counts as none
    if (complete) return {MemberResult::kFound, std::move(c.bytes), false};
    return {MemberResult::kUnreadable, std::move(c.bytes), true};
  }
  if (!complete) return {MemberResult::kUnreadable, {}, false};
  return {bomb ? MemberResult::kBomb : MemberResult::kNone, {}, false};
}

}  // namespace

MemberRead ReadArchiveMember(const std::string& archiveName,
                             const std::vector<std::string>& names) {
  FileSource source;
  if (platform::OpenRead(archiveName, source.file) != platform::kOk) {
    return {MemberResult::kUnreadable, {}, false};
  }
  if (platform::Size(source.file, &source.size) != platform::kOk) {
    platform::Close(source.file);
    return {MemberResult::kUnreadable, {}, false};
  }
  MemberRead result{MemberResult::kUnreadable, {}, false};
  if (archive* a = NewReader()) {
    archive_read_set_callback_data(a, &source);
    archive_read_set_read_callback(a, ReadBlock);
    archive_read_set_seek_callback(a, SeekTo);
    archive_read_set_skip_callback(a, SkipAhead);
    if (archive_read_open1(a) == ARCHIVE_OK) result = Walk(a, source.size, names);
    archive_read_free(a);
  }
  platform::Close(source.file);
  return result;
}

MemberRead ReadArchiveMemberFromMemory(std::string_view data,
                                       const std::vector<std::string>& names) {
  MemberRead result{MemberResult::kUnreadable, {}, false};
  archive* a = NewReader();
  if (a == nullptr) return result;
  if (archive_read_open_memory(a, data.data(), data.size()) == ARCHIVE_OK) {
    result = Walk(a, static_cast<std::int64_t>(data.size()), names);
  }
  archive_read_free(a);
  return result;
}

}  // namespace tyd::intake
