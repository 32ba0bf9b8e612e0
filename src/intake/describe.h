// The description source of a new file: FILE_ID.DIZ in the run's work
// directory, extracted from an archive by the unpacker configured for its
// extension, picked from a crack list, or written from the header of a
// picture, an MPEG audio file or a tracker module.
#ifndef TYD_INTAKE_DESCRIBE_H_
#define TYD_INTAKE_DESCRIBE_H_

#include <string>

#include "config/config.h"
#include "intake/intake_run.h"

namespace tyd::intake {

// The fixed name of the description source in the run's work directory.
inline constexpr const char* kDizName = "FILE_ID.DIZ";

struct ArchiveOutcome;

// Shows the file on the console, then produces its description: true with
// *bytes holding the description file (at most 64 KB, never empty); false
// when the entry gets the NODESCRIPTION text. An archive (a file whose
// extension an unpacker key matches) is described by DescribeArchive, or
// taken from *ready when its outcome was made ahead on another thread; its
// run log line and unpacker errors are written here, in the scan's order.
// Crack lists, pictures, MPEG audio and modules write FILE_ID.DIZ into the
// work directory, which is read and deleted again. A file shorter than the
// bytes its type reads gives false.
bool DescribeNewFile(const config::Config& config, const IntakeRun& run,
                     const std::string& fullPath, const std::string& name, std::string* bytes,
                     ArchiveOutcome* ready = nullptr);

// Deletes workDir + FILE_ID.DIZ in every spelling of its case that is
// there (an archive may hold both FILE_ID.DIZ and file_id.diz; a leftover
// would be taken for the next file's description).
void DeleteDiz(const std::string& workDir);

// The extension that chooses the description source: the text after the
// last dot of the upper-cased path; false when the path has no dot.
bool NewFileExtension(const std::string& fullPath, std::string* ext);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_DESCRIBE_H_
