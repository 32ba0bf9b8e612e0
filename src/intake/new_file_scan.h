// The new file scan: files found in an area directory that its FILES.BBS
// does not name are taken into the list with a description.
//
// A scan reads the list twice. The first pass strikes every name the list
// already holds off the names found on disk; when none is left the list is
// not touched at all. Otherwise the second pass copies the list into
// "FILES.$$$" beside it, inserting each new entry before the first file line
// whose name sorts after it (or appending them all), and the result is put
// in place of the list in one step.
#ifndef TYD_INTAKE_NEW_FILE_SCAN_H_
#define TYD_INTAKE_NEW_FILE_SCAN_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "intake/intake_run.h"
#include "platform/dir.h"
#include "platform/file.h"

namespace tyd::intake {

// Returns the number of entries added (0 when nothing was added or the scan
// failed). areaDir ends with a backslash.
int ScanNewFiles(const config::Config& config, const IntakeRun& run, const std::string& areaDir,
                 const std::string& listPath, bool insertInNameOrder, bool oneLineDescriptions);

// True when a mask of the comma-separated EXCLUDEFILES value matches name.
bool IsExcluded(std::string_view name, std::string_view excludeFiles);

// Writes one complete new entry for the file `name` of areaDir to out: the
// name field, the counter and line breaks by the layout settings, then the
// lines of FILE_ID.DIZ (or the NODESCRIPTION text), ending with CR LF.
// An archive's outcome made ahead on another thread is passed as ready.
void WriteNewEntry(const config::Config& config, const IntakeRun& run, const std::string& areaDir,
                   const std::string& name, platform::File& out, bool oneLineDescriptions,
                   struct ArchiveOutcome* ready = nullptr);

// The name field, the counter and the line break that begin a new entry by
// the layout settings; *nameLineEnded tells whether the name line is ended.
std::string NewEntryHead(const config::Config& config, const std::string& name,
                         bool* nameLineEnded);

// The description of a new entry, to be written after its head of
// headSize bytes: the lines of FILE_ID.DIZ (or the NODESCRIPTION text), the
// first continuing the name line unless nameLineEnded, ending with CR LF.
std::string NewDescription(const config::Config& config, const IntakeRun& run,
                           const std::string& areaDir, const std::string& name,
                           std::size_t headSize, bool nameLineEnded, bool oneLineDescriptions,
                           struct ArchiveOutcome* ready = nullptr);

// A file of the area directory the scan never takes in, whatever
// EXCLUDEFILES says: a directory, a hidden file (the reader counts it
// missing), or a name the host treats as a device.
bool PassedOverByScan(const platform::DirEntry& entry);

// The comparison key of a name: upper-cased, without one trailing dot (a
// name written without extension). A name found on disk gets the same key,
// so that a host file named with a trailing dot matches its own entry.
std::string NameKey(std::string_view name);

// The name a file line gives: the text before its first blank, as a key.
std::string ListedName(std::string_view line);

// Notes a list of the area list in board.lists; the caller sorts them once
// all are noted.
void NoteBoardList(BoardFiles& board, const std::string& listPath);

struct NewName {
  std::string name;   // as the directory gives it
  std::string upper;  // a-z upper-cased: the sort and insertion key
};

// The files of areaDir that the list does not name (`listed`: keys of its
// file lines, sorted here), sorted by their upper-cased names. Passed over:
// what PassedOverByScan names, what EXCLUDEFILES names, and the files TYD
// writes itself: the list when it lies in areaDir, the lists of other areas
// kept there (board->lists) and the backups of all of them (the
// list's name with the extension BK1, BK2, ...), the work files of a list
// rewrite ("FILES.$$$", "FILES.$$1") and, with MAKEHTML, the HTML pages of
// the directories the build writes them into (board may be null: none
// known). A name that cannot stand in a file line is reported and passed
// over.
std::vector<NewName> UnlistedFiles(const config::Config& config, const BoardFiles* board,
                                   const std::string& areaDir, const std::string& listPath,
                                   std::vector<std::string>& listed);

// Replaces every character c of text by table[c] and drops those whose entry
// is 0.
std::string FilterLine(std::string_view text, const std::array<unsigned char, 256>& table);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_NEW_FILE_SCAN_H_
