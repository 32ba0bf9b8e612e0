// The duplicate finder (-FD, -FDF, -FDC): during the area walk the files of
// every area part with CHECKDUPE set are loaded into a DupeList, each with
// what one stat tells of it and its description; after the walk the list is
// sorted, searched for equal (-FDF) or look-alike (-FD) names or for equal
// content (-FDC, dupe_content.h) and written to the dupe list (DUPEFILE)
// through the dupe template (DUPETEMPLATE).
//
// The dupe template is copied line by line; its lines are recognised after
// upper-casing and trimming. "%FILESTART" opens the entry block, which runs
// to "%FILEEND" (not written) or to the end of the template; the search runs
// at that place and writes the block once for every reported file, its
// tilde fields filled: ~A area name, ~P area path, ~N group number (first
// file of a group only), ~F file name, ~O description, ~S size (right
// aligned), ~D date by DATEFORMAT; other letters give blanks.
#ifndef TYD_MAINT_DUPES_H_
#define TYD_MAINT_DUPES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "maint/dupe_hash_cache.h"
#include "maint/dupe_search.h"
#include "platform/file.h"
#include "platform/file_facts.h"

namespace tyd::maint {

struct DupeCandidate {
  std::string name;           // upper case (a-z to A-Z), at most 255 characters
  int areaIndex = 0;          // position of the area block among the blocks with a PATH, from 1
  int subIndex = 0;           // 0 for the area itself, 1..20 for a sub-area
  bool flagged = false;       // reported as the duplicate of an earlier entry
  platform::FileFacts facts;  // the file as it was found while loading
  std::string description;    // as LookupDescription finds it in the part's list
  Digest digest{};            // -FDC: the SHA-256 of the content
};

// What makes two entries duplicates.
enum class DupeRule {
  kLookAlike,  // -FD: names that look alike
  kFullName,   // -FDF: equal names
  kContent,    // -FDC: equal content, whatever the names
};

struct LoadQueue;     // the area parts whose lists are open and not yet appended
struct ContentParts;  // -FDC: the parts appended, their entries not built yet

// The entries gathered for the search, in loading order until sorted.
struct DupeList {
  std::vector<DupeCandidate> entries;
  // Parts handed to LoadDupeCandidates and not appended yet: worker threads
  // read their lists and look up their files while the walk goes on; they
  // are appended in the order of the calls.
  std::unique_ptr<LoadQueue> queue;
  // Set before loading for the search by content: a part's files are kept
  // as its names and facts, and only the entries whose size another file
  // shares are built, with their descriptions, when the report is written.
  bool byContent = false;
  std::unique_ptr<ContentParts> contentParts;
  bool outOfMemory = false;  // the memory message was given: nothing more is loaded
  DupeList();
  ~DupeList();
};

// Loads the files of one area part: every file line of listPath whose file
// exists in areaDir as a normal file is appended, with its facts and its
// description (both from this one read of the list and one stat of the
// file). The list is opened here (a list that cannot be opened gives its
// console message here); its lines are read and its files looked up later,
// together with those of other parts, and appended in the order of the
// calls. Memory that runs out gives its message; what was appended stays.
void LoadDupeCandidates(const config::Config& config, DupeList& list, const std::string& areaDir,
                        const std::string& listPath, int areaIndex, int subIndex);

// Waits for every part still pending, appends them, ends the worker
// threads and returns the number of entries in the list, the base of the
// percentage of the report.
std::int64_t FinishDupeLoading(DupeList& list);

// Sorts by name (bytes as unsigned values); equal names end up in the
// reverse of their loading order. Shows the sort spinner on the console.
void SortDupeCandidates(DupeList& list);

// The first description of the file `name` in the list listName: the text
// after the name on its file line, or when that is empty the text of the
// next line if it is a continuation line (after the prefix) or begins with a
// blank; an empty result lets the search go on. Empty when the list cannot
// be opened or holds no description for the name. Lines that begin with the
// prefix or with four blanks are never taken as the file's line.
std::string LookupDescription(const std::string& prefix, const std::string& name,
                              const std::string& listName);

// Writes DUPEFILE; `loaded` is the running total of LoadDupeCandidates (the
// base of the percentage shown). Returns the number of entries reported as
// the duplicate of an earlier one, the new "Duped files" count. The list is
// empty afterwards. Sizes and dates are those found while loading. With
// kContent the hash cache (HASHCACHE) is read before and written after
// (through a work file in workDir), and a line on the comparison goes into
// the run log when it is open. The areas are named from the area list when
// it is open, read again from its start.
std::int64_t WriteDupeReport(const config::Config& config, platform::File& areaList,
                             platform::File& log, const std::string& workDir, DupeList& list,
                             std::int64_t loaded, DupeRule rule);

}  // namespace tyd::maint

#endif  // TYD_MAINT_DUPES_H_
