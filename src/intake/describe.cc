#include "intake/describe.h"

#include <cstdint>
#include <string_view>

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "intake/media.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/system.h"

namespace tyd::intake {

namespace {

constexpr int kColorGreen = 2;

std::string DizPath(const config::Config& config) { return config.workDir + kDizName; }

// Reads up to n bytes from the current position; fewer only at end of file.
// A read error ends the run.
std::string ReadUpTo(platform::File& f, std::size_t n) {
  std::string out(n, '\0');
  std::size_t have = 0;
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

// Writes text (no line end) into a new FILE_ID.DIZ; a DIZ that cannot be
// created is passed over.
void WriteDiz(const config::Config& config, std::string_view text) {
  platform::File diz;
  if (platform::Create(DizPath(config), diz) != platform::kOk) return;
  filesbbs::WriteText(diz, text);
  filesbbs::CloseOrDie(diz);
}

void RunUnpacker(config::Config& config, const std::string& command, const std::string& fullPath,
                 const std::string& upperPath, const std::string& name) {
  std::string commandText = command + " " + upperPath + " " + kDizName;
  filesbbs::WriteTimeStamp(config.runLog);
  filesbbs::WriteLog(config.runLog, "Processing new file: " + name + "\r\n");

  // The program is the command up to its first blank; its own parameters
  // follow, then the archive as one argument, then the member name. The
  // archive is handed over as the file that was found, not the upper-cased
  // text, so that the platform resolves exactly that file.
  std::size_t blank = command.find(' ');
  std::string program = command.substr(0, blank);
  std::string params = blank == std::string::npos ? "" : command.substr(blank + 1);
  // Both builds keep the unpacker's output off the console: the DOS form
  // redirects it to nul; the OS/2 form does the same to keep the display clean.
  int rc = platform::RunProgram(program, params, fullPath, kDizName, true);
  if (rc == 0) return;
  std::string code = std::to_string(rc);
  filesbbs::ErrorLineConsoleOnly("Error: " + std::string(code.size() < 4 ? 4 - code.size() : 0, ' ') + code +
                      " " + commandText + std::string(filesbbs::kConsoleLineEnd));
  filesbbs::WriteTimeStamp(config.runLog);
  filesbbs::WriteLog(config.runLog, "Error: " + code + " while processing " + commandText + "\r\n");
}

bool CrackListLine(const config::Config& config, const std::string& fullPath) {
  platform::File file;
  if (platform::OpenRead(fullPath, file) != platform::kOk) return false;
  platform::File diz;
  if (platform::Create(DizPath(config), diz) != platform::kOk) {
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

bool PictureOrModuleLine(const config::Config& config, const std::string& fullPath,
                         const std::string& ext) {
  platform::File file;
  if (platform::OpenRead(fullPath, file) != platform::kOk) return false;
  std::string line;
  bool ok = false;
  if (ext == "GIF") {
    ok = GifLine(ReadUpTo(file, kGifHeadBytes), &line);
  } else if (ext == "BMP") {
    ok = BmpLine(ReadUpTo(file, kBmpHeadBytes), &line);
  } else if (ext == "JPG") {
    ok = JpegLine(ReadUpTo(file, kJpegHeadBytes), &line);
  } else if (ext == "XM") {
    ok = ModuleTitle(ReadUpTo(file, kXmHeadBytes), true, &line);
  } else {
    ok = ModuleTitle(ReadUpTo(file, kModuleHeadBytes), false, &line);
  }
  platform::Close(file);
  if (!ok) return false;
  WriteDiz(config, line);
  return true;
}

bool MpegLines(const config::Config& config, const std::string& fullPath) {
  platform::File file;
  if (platform::OpenRead(fullPath, file) != platform::kOk) return false;
  std::int64_t size = FileSize(file);
  std::string head = ReadAt(file, 0, kMpegHeadBytes);
  if (head.size() == kMpegHeadBytes && head.compare(0, 4, "RIFF") == 0) {
    head = ReadAt(file, kRiffHeadOffset, kMpegHeadBytes);
  }
  MpegHeader header;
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
  if (platform::Create(DizPath(config), diz) != platform::kOk) return false;
  bool wrote = false;
  std::string tagLine = Mp3TagLine(tail);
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
  if (!wrote) platform::Delete(DizPath(config));
  return wrote;
}

}  // namespace

void DeleteDiz(const config::Config& config) {
  const std::string path = DizPath(config);
  for (int spellings = 0; spellings < 64 && platform::Delete(path) == platform::kOk; ++spellings) {
  }
}

bool NewFileExtension(const std::string& fullPath, std::string* ext) {
  std::size_t dot = fullPath.rfind('.');
  if (dot == std::string::npos) return false;
  *ext = filesbbs::UpperAscii(std::string_view(fullPath).substr(dot + 1));
  return true;
}

bool DescribeNewFile(config::Config& config, const std::string& fullPath, const std::string& name) {
  platform::ConsoleWrite("\r" + std::string(78, ' ') + "\r");
  platform::SetColor(kColorGreen);
  platform::ConsoleWrite("Processing new file: " + name + std::string(filesbbs::kConsoleLineEnd));
  platform::SetColor(filesbbs::kColorWhite);

  DeleteDiz(config);

  // The unpacker runs in the work directory (the platform starts it there);
  // the program's own current directory is never changed.
  std::string ext;
  if (!NewFileExtension(fullPath, &ext)) return false;
  for (const config::UnpackCommand& u : config.unpackers) {
    if (!filesbbs::MatchMask(ext, u.pattern)) continue;
    const std::string& command = config.os2Build ? u.os2Command : u.dosCommand;
    RunUnpacker(config, command, fullPath, filesbbs::UpperAscii(fullPath), name);
    return true;
  }
  if (ext == "CRK" || ext == "XCK") return CrackListLine(config, fullPath);
  if (ext == "GIF" || ext == "BMP" || ext == "JPG")
    return PictureOrModuleLine(config, fullPath, ext);
  if (ext == "MP3") return MpegLines(config, fullPath);
  if (ext == "MOD" || ext == "STM" || ext == "S3M" || ext == "XM") {
    return PictureOrModuleLine(config, fullPath, ext);
  }
  return false;
}

}  // namespace tyd::intake
