/*
 * Finds the description text of a newly arrived file. DescribeNewFile first asks for an unpacker;
 * if one matches, the archive outcome is the answer. Otherwise the extension picks a helper that
 * writes FILE_ID.DIZ into the work directory from a line of the file, a picture's or module's
 * head, or MP3 tags. That file is then read back through ReadDescriptionFile and deleted, so the
 * helpers share one path and must not run side by side on the same work directory.
 */
#include "intake/describe.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "intake/archive_description.h"
#include "intake/media.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/system.h"

namespace tyd::intake {

namespace {

constexpr int kColorGreen = 2;

// The name is simply appended, so workDir must end with its separator.
std::string DizPath(const std::string& workDir) { return workDir + kDizName; }

// Reads up to n bytes from the current position; fewer only at end of file.
// A read error ends the run.
std::string ReadUpTo(platform::File& f, std::size_t n) {
  std::string out(n, '\0');
  std::size_t have = 0;
  // One read may give fewer bytes than asked for, so this goes on until n bytes are there or a
  // read gives none.
  while (have < n) {
    std::size_t got = 0;
    int rc = platform::Read(f, out.data() + have, n - have, &got);
    if (rc != platform::kOk) platform::RuntimeError(rc);
    if (got == 0) break;
    have += got;
  }
  out.resize(have);
  return out;
}

// Bytes [offset, offset + n) of the file; fewer when the file ends first.
std::string ReadAt(platform::File& f, std::int64_t offset, std::size_t n) {
  int rc = platform::Seek(f, offset);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  return ReadUpTo(f, n);
}

std::int64_t FileSize(platform::File& f) {
  std::int64_t size = 0;
  int rc = platform::Size(f, &size);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  return size;
}

// Writes text (no line end) into a new FILE_ID.DIZ at dizPath; a DIZ that
// cannot be created is passed over.
void WriteDiz(const std::string& dizPath, std::string_view text) {
  platform::File diz;
  if (platform::Create(dizPath, diz) != platform::kOk) return;
  filesbbs::WriteText(diz, text);
  filesbbs::CloseOrDie(diz);
}

// Picks one line of a text file for the description. The prefixes of the crack list are tried in
// order, each over the whole file, so an earlier prefix beats an earlier line: with the list
// "Name:", "Title:" and a file holding "Title: A" then "Name: B", the result is " B". False means
// the file could not be opened; a DIZ that cannot be created still gives true, and the caller's
// read then decides.
bool CrackListLine(const config::Config& config, const std::string& dizPath,
                   const std::string& fullPath) {
  platform::File file;
  if (platform::OpenRead(fullPath, file) != platform::kOk) return false;
  platform::File diz;
  if (platform::Create(dizPath, diz) != platform::kOk) {
    platform::Close(file);
    return true;
  }
  std::string line;
  std::string chosen;
  bool found = false;
  platform::File crackList;
  if (!config.crackList.empty() &&
      platform::OpenRead(config.crackList, crackList) == platform::kOk) {
    std::string prefix;
    while (!found && filesbbs::ReadTextFileLine(crackList, prefix)) {
      std::string upperPrefix = filesbbs::UpperAscii(prefix);
      // The search for the previous prefix left the file at its end, so each prefix starts again
      // from the top.
      int rc = platform::Seek(file, 0);
      if (rc != platform::kOk) platform::RuntimeError(rc);
      while (filesbbs::ReadTextFileLine(file, line)) {
        if (line.size() >= prefix.size() &&
            filesbbs::UpperAscii(std::string_view(line).substr(0, prefix.size())) == upperPrefix) {
          chosen = line.substr(prefix.size());
          found = true;
          break;
        }
      }
    }
    platform::Close(crackList);
  }
  // No list, a list that cannot be opened and a list without a match all end here: the first line
  // of the file is taken, or an empty one if there is none.
  if (!found) {
    int rc = platform::Seek(file, 0);
    if (rc != platform::kOk) platform::RuntimeError(rc);
    if (!filesbbs::ReadTextFileLine(file, chosen)) chosen.clear();
  }
  filesbbs::WriteTextLine(diz, chosen);
  filesbbs::CloseOrDie(diz);
  platform::Close(file);
  return true;
}

// Reads just the head that the format's parser needs. The DIZ is written only after the parser has
// accepted it, so a refused file leaves nothing behind.
bool PictureOrModuleLine(const std::string& dizPath, const std::string& fullPath,
                         const std::string& ext) {
  platform::File file;
  if (platform::OpenRead(fullPath, file) != platform::kOk) return false;
  std::string line;
  bool ok = false;
  if (ext == "GIF") {
    ok = GifLine(ReadUpTo(file, kGifHeadBytes), &line);
  } else if (ext == "BMP") {
    ok = BmpLine(ReadUpTo(file, kBmpHeadBytes), &line);
  } else if (ext == "PNG") {
    ok = PngLine(ReadUpTo(file, kPngHeadBytes), &line);
  } else if (ext == "JPG") {
    ok = JpegLine(ReadUpTo(file, kJpegHeadBytes), &line);
  } else if (ext == "XM") {
    ok = ModuleTitle(ReadUpTo(file, kXmHeadBytes), true, &line);
  } else {
    ok = ModuleTitle(ReadUpTo(file, kModuleHeadBytes), false, &line);
  }
  platform::Close(file);
  if (!ok) return false;
  WriteDiz(dizPath, line);
  return true;
}

// Writes up to two lines: title and artist from the tags, then the technical line if the
// configuration asks for it. The frame header and the tail are checked before the DIZ is created.
bool MpegLines(const config::Config& config, const std::string& dizPath,
               const std::string& fullPath) {
  platform::File file;
  if (platform::OpenRead(fullPath, file) != platform::kOk) return false;
  std::int64_t size = FileSize(file);
  // ID3v2 tags before the first frame are passed over by the sizes in their
  // headers; the first one is kept for its title and artist.
  std::string id3v2;
  std::int64_t frameAt = 0;
  // Tags of 1000 and 500 bytes put frameAt at 1500. The bound of 16 ends a long chain of tags, and
  // a size of 0 means that no further tag follows.
  for (int tags = 0; tags < 16 && frameAt < size; ++tags) {
    std::size_t tagSize = Id3v2Size(ReadAt(file, frameAt, kId3v2HeaderBytes));
    if (tagSize == 0) break;
    // Only the part kept for the title is limited; frameAt still moves on by the full tag size.
    if (tags == 0) id3v2 = ReadAt(file, 0, std::min(tagSize, kId3v2ReadBytes));
    frameAt += static_cast<std::int64_t>(tagSize);
  }
  // A tag that claims to reach the end of the file or beyond leaves head empty, and the size check
  // below then refuses the file.
  std::string head = frameAt < size ? ReadAt(file, frameAt, kMpegHeadBytes) : std::string();
  if (frameAt == 0 && head.size() == kMpegHeadBytes && head.compare(0, 4, "RIFF") == 0) {
    head = ReadAt(file, kRiffHeadOffset, kMpegHeadBytes);
  }
  MpegHeader header;
  // The file must be at least as long as the closing tag, or the offset of the tail read would be
  // negative.
  bool ok = head.size() == kMpegHeadBytes && size >= static_cast<std::int64_t>(kMpegTagBytes);
  if (ok) {
    for (std::size_t i = 0; i < kMpegHeadBytes; ++i)
      header.b[i] = static_cast<std::uint8_t>(head[i]);
    ok = HasFrameSync(header);
  }
  std::string tail;
  if (ok) tail = ReadAt(file, size - static_cast<std::int64_t>(kMpegTagBytes), kMpegTagBytes);
  platform::Close(file);
  if (!ok || tail.size() != kMpegTagBytes) return false;

  platform::File diz;
  if (platform::Create(dizPath, diz) != platform::kOk) return false;
  bool wrote = false;
  std::string tagLine = Mp3TagLine(tail);
  // The tag at the end of the file goes first; the ID3v2 tag is used only when that one gives no
  // line.
  if (tagLine.empty()) tagLine = Id3v2TagLine(id3v2);
  if (!tagLine.empty()) {
    filesbbs::WriteTextLine(diz, tagLine);
    wrote = true;
  }
  std::string techLine;
  if (config.getFullMp3Info && Mp3TechLine(header, static_cast<std::uint64_t>(size), &techLine)) {
    filesbbs::WriteTextLine(diz, techLine);
    wrote = true;
  }
  filesbbs::CloseOrDie(diz);
  // With neither line written, the empty DIZ is removed again.
  if (!wrote) platform::Delete(dizPath);
  return wrote;
}

}  // namespace

void DeleteDiz(const std::string& workDir) {
  const std::string path = DizPath(workDir);
  // Repeats until a delete fails, so several files that answer to this name all go; 64 passes are
  // the most.
  for (int spellings = 0; spellings < 64 && platform::Delete(path) == platform::kOk; ++spellings) {
  }
}

// Takes what follows the last dot, so "A.TAR.gz" gives "GZ" and "NAME." gives an empty extension
// with true. Without a dot, ext is left as it was.
bool NewFileExtension(const std::string& fullPath, std::string* ext) {
  std::size_t dot = fullPath.rfind('.');
  if (dot == std::string::npos) return false;
  *ext = filesbbs::UpperAscii(std::string_view(fullPath).substr(dot + 1));
  return true;
}

// An outcome passed in ready is moved from, so the caller must not use it again; it is ignored
// when no unpacker matches the file.
bool DescribeNewFile(const config::Config& config, const IntakeRun& run,
                     const std::string& fullPath, const std::string& name, std::string* bytes,
                     ArchiveOutcome* ready) {
  bytes->clear();
  // Blanks 78 columns and returns to the start, so that leftovers of a longer line do not show
  // behind the message.
  platform::ConsoleWrite("\r" + std::string(78, ' ') + "\r");
  platform::SetColor(kColorGreen);
  platform::ConsoleWrite("Processing new file: " + platform::ConsoleSafe(name) +
                         std::string(filesbbs::kConsoleLineEnd));
  platform::SetColor(filesbbs::kColorWhite);

  if (const config::UnpackCommand* u = ChooseUnpacker(config, fullPath)) {
    ArchiveOutcome outcome =
        ready != nullptr
            ? std::move(*ready)
            : DescribeArchive(config, config.os2Build ? u->os2Command : u->dosCommand, fullPath);
    // Reporting comes before the bytes are moved out, while the outcome is still whole, and does
    // not return if the outcome is fatal.
    ReportArchive(*run.log, name, outcome);
    *bytes = std::move(outcome.bytes);
    return outcome.described;
  }

  // The other sources write FILE_ID.DIZ into the work directory.
  DeleteDiz(run.workDir);
  std::string ext;
  if (!NewFileExtension(fullPath, &ext)) return false;
  const std::string diz = DizPath(run.workDir);
  bool made = false;
  if (ext == "CRK" || ext == "XCK") {
    made = CrackListLine(config, diz, fullPath);
  } else if (ext == "GIF" || ext == "BMP" || ext == "JPG" || ext == "PNG") {
    made = PictureOrModuleLine(diz, fullPath, ext);
  } else if (ext == "MP3") {
    made = MpegLines(config, diz, fullPath);
  } else if (ext == "MOD" || ext == "STM" || ext == "S3M" || ext == "XM") {
    made = PictureOrModuleLine(diz, fullPath, ext);
  }
  // The DIZ is read only if a helper reported success; a missing or empty one turns made back to
  // false.
  made = made && ReadDescriptionFile(diz, bytes);
  DeleteDiz(run.workDir);
  return made;
}

}  // namespace tyd::intake
