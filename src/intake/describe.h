// The description source of a new file: FILE_ID.DIZ in the run's work
// directory, extracted from an archive by the unpacker configured for its
// extension, picked from a crack list, or written from the header of a
// picture, an MPEG audio file or a tracker module.
#ifndef TYD_INTAKE_DESCRIBE_H_
#define TYD_INTAKE_DESCRIBE_H_

#include <string>

#include "config/config.h"

namespace tyd::intake {

// The fixed name of the description source in config.workDir.
inline constexpr const char* kDizName = "FILE_ID.DIZ";

// Deletes any old FILE_ID.DIZ, then produces the description source for the
// file at fullPath (the area directory and name). Returns true when the
// caller should read config.workDir + FILE_ID.DIZ (which may still be
// missing: an archive without one, an unpacker that could not start); false
// when the entry gets the NODESCRIPTION text. A file shorter than the bytes
// its type reads gives false. Only the unpacker choice writes to the run log.
bool DescribeNewFile(config::Config& config, const std::string& fullPath, const std::string& name);

// Deletes config.workDir + FILE_ID.DIZ in every spelling of its case that is
// there (an archive may hold both FILE_ID.DIZ and file_id.diz; a leftover
// would be taken for the next file's description).
void DeleteDiz(const config::Config& config);

// The extension that chooses the description source: the text after the
// last dot of the upper-cased path; false when the path has no dot.
bool NewFileExtension(const std::string& fullPath, std::string* ext);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_DESCRIBE_H_
