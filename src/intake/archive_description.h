// The description of an archive: read by the built-in reader (an unpacker
// command "BUILTIN", optionally followed by an unpacker command line that
// runs when the reader cannot read the archive), or extracted by an
// external unpacker.
//
// Every external unpacker runs in a room of its own (a fresh, empty
// directory inside the work directory, removed afterwards), and is handed
// the archive there under a plain name: a link named "UPLOAD" with the
// archive's extension, so that no unpacker takes pattern characters of an
// upload's name (?, *, [) for a pattern. The description files (DESCFILES)
// are asked for in turn, one run each, until one is found.
//
// Making the outcome touches neither the console nor the run log nor the
// work files of the scan, so it can be made on any thread; ReportArchive
// writes what the run shows and logs, on the scan's own thread and in the
// scan's order.
#ifndef TYD_INTAKE_ARCHIVE_DESCRIPTION_H_
#define TYD_INTAKE_ARCHIVE_DESCRIPTION_H_

#include <string>
#include <vector>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::intake {

struct UnpackerStartError {
  int code = 0;
  std::string commandText;  // the command, the upper-cased archive path, the member
};

struct ArchiveOutcome {
  bool described = false;  // bytes hold the description file
  std::string bytes;
  std::vector<UnpackerStartError> startErrors;  // in the order they happened
  // A room that cannot be made: on a full disk a run-time error (the run
  // ends when the outcome is reported), otherwise reported as a work file
  // that cannot be created.
  int fatal = 0;
  int createError = 0;
};

// The command line of the build's unpacker key for the file's extension, or
// null when no unpacker matches (or the path has no extension).
const config::UnpackCommand* ChooseUnpacker(const config::Config& config,
                                            const std::string& fullPath);

// Describes the archive at fullPath with the unpacker command `command`.
ArchiveOutcome DescribeArchive(const config::Config& config, const std::string& command,
                               const std::string& fullPath);

// Writes the run log line of the file into log and the messages of unpackers that
// could not be started; ends the run on a fatal outcome.
void ReportArchive(platform::File& log, const std::string& name, const ArchiveOutcome& outcome);

// Reads an extracted description file: at most the first 64 KB. False when
// it is missing, no regular file of its own (a link), empty, or cannot be
// read whole.
bool ReadDescriptionFile(const std::string& path, std::string* bytes);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_ARCHIVE_DESCRIPTION_H_
