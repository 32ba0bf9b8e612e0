#include "intake/archive_description.h"

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "intake/archive_reader.h"
#include "intake/describe.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/system.h"

namespace tyd::intake {

namespace {

constexpr std::string_view kBuiltin = "BUILTIN";

// The name the archive is handed to an external unpacker under: no pattern
// characters, and the archive's own extension when that is plain, since
// some unpackers go by it.
std::string PlainName(const std::string& fullPath) {
  std::string name = "UPLOAD";
  std::string ext;
  if (NewFileExtension(fullPath, &ext) && !ext.empty() && ext.size() <= 8) {
    bool plain = true;
    for (char c : ext) {
      plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    }
    if (plain) name += "." + ext;
  }
  return name;
}

// Runs the unpacker command line once for each description file name, each
// run in a room of its own, until one gives a description file.
void RunExternal(const config::Config& config, const std::string& command,
                 const std::string& fullPath, ArchiveOutcome& out) {
  const std::string upperPath = filesbbs::UpperAscii(fullPath);
  const std::string plain = PlainName(fullPath);
  // The program is the command up to its first blank; its own parameters
  // follow, then the archive, then the member name.
  std::size_t blank = command.find(' ');
  std::string program = command.substr(0, blank);
  std::string params = blank == std::string::npos ? "" : command.substr(blank + 1);
  for (const std::string& member : config.descFiles) {
    std::string room;
    int rc = platform::CreateRoom(&room);
    if (rc == platform::kOk) rc = platform::LinkIntoRoom(fullPath, room, plain);
    if (rc != platform::kOk) {
      // A full disk ends the run, as a work file that cannot be written
      // does; any other failure is reported like a work file that cannot be
      // created, and the file gets no description.
      platform::RemoveRoom(room);
      (rc == platform::kDiskWriteError ? out.fatal : out.createError) = rc;
      return;
    }
    // Both builds keep the unpacker's output off the console: the DOS form
    // redirects it to nul; the OS/2 form does the same to keep the display
    // clean.
    rc = platform::RunProgramIn(room, program, params, {plain, member}, true);
    if (rc != platform::kOk) {
      out.startErrors.push_back({rc, command + " " + upperPath + " " + member});
      platform::RemoveRoom(room);
      return;  // the same program cannot start for the next name either
    }
    out.described = ReadDescriptionFile(room + member, &out.bytes);
    platform::RemoveRoom(room);
    if (out.described) return;
  }
}

}  // namespace

const config::UnpackCommand* ChooseUnpacker(const config::Config& config,
                                            const std::string& fullPath) {
  std::string ext;
  if (!NewFileExtension(fullPath, &ext)) return nullptr;
  for (const config::UnpackCommand& u : config.unpackers) {
    if (filesbbs::MatchListMask(ext, u.pattern)) return &u;
  }
  return nullptr;
}

bool ReadDescriptionFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  // Read only as a regular file of its own: an archive may carry a symbolic
  // link of that name pointing at any file of the machine, which would
  // otherwise be published in the lists.
  if (!platform::IsRegularFileNoFollow(path)) return false;
  platform::File f;
  if (platform::OpenRead(path, f) != platform::kOk) return false;
  bytes->resize(kMaxDescriptionBytes);
  std::size_t have = 0;
  bool ok = true;
  while (have < kMaxDescriptionBytes) {
    std::size_t got = 0;
    if (platform::Read(f, bytes->data() + have, kMaxDescriptionBytes - have, &got) !=
        platform::kOk) {
      ok = false;
      break;
    }
    if (got == 0) break;
    have += got;
  }
  platform::Close(f);
  bytes->resize(ok ? have : 0);
  return ok && have > 0;
}

ArchiveOutcome DescribeArchive(const config::Config& config, const std::string& command,
                               const std::string& fullPath) {
  ArchiveOutcome out;
  std::size_t blank = command.find(' ');
  if (filesbbs::UpperAscii(std::string_view(command).substr(0, blank)) != kBuiltin) {
    RunExternal(config, command, fullPath, out);
    return out;
  }
  std::string fallback =
      blank == std::string::npos ? "" : filesbbs::TrimSpaces(command.substr(blank + 1));
  MemberRead read = ReadArchiveMember(fullPath, config.descFiles);
  switch (read.result) {
    case MemberResult::kFound:
      out.described = true;
      out.bytes = std::move(read.bytes);
      return out;
    case MemberResult::kNone:
    case MemberResult::kBomb:
      return out;
    case MemberResult::kUnreadable:
      if (!fallback.empty()) {
        RunExternal(config, fallback, fullPath, out);
      } else if (read.partial) {
        out.described = true;
        out.bytes = std::move(read.bytes);
      }
      return out;
  }
  return out;
}

void ReportArchive(platform::File& log, const std::string& name, const ArchiveOutcome& outcome) {
  filesbbs::WriteTimeStamp(log);
  filesbbs::WriteLog(log, "Processing new file: " + name + "\r\n");
  for (const UnpackerStartError& e : outcome.startErrors) {
    std::string code = std::to_string(e.code);
    // The run log gets the line below instead.
    filesbbs::ErrorLineConsoleOnly(
        "Error: " + std::string(code.size() < 4 ? 4 - code.size() : 0, ' ') + code + " " +
        e.commandText + std::string(filesbbs::kConsoleLineEnd));
    filesbbs::WriteTimeStamp(log);
    filesbbs::WriteLog(log, "Error: " + code + " while processing " + e.commandText + "\r\n");
  }
  if (outcome.createError != 0) {
    filesbbs::ErrorLine(
        "Can't create temporary file! Error: " + std::to_string(outcome.createError) +
        std::string(filesbbs::kConsoleLineEnd));
  }
  if (outcome.fatal != 0) platform::RuntimeError(outcome.fatal);
}

}  // namespace tyd::intake
