// Area discovery (-F) and the export of the area list (-X).
//
// -F walks a root directory depth first (each directory's entries in byte
// order of their names) and appends an area block to the area list for every
// directory below the root that holds a FILES.BBS and is neither an area of
// the list nor named in the exclusion list (EXCLUDELIST). A block is
//
//   ;New area added <date stamp><time stamp>
//   Path<TAB><directory, upper case, with its trailing backslash>
//   Name<TAB><name by MAKENAMEORDER>
//   <empty line>
//
// Directories whose names begin with "." or contain a blank are passed over
// with everything below them, and a directory reached a second time through
// a link is walked only once.
//
// -X reads an export template: ";" lines right after the "&FILE <output>"
// line are written to the output as a header, every other line (at most 20)
// is a body line written once per area with its first "&PATHAREA" and first
// "&NAMEAREA" (any case) replaced by the area's path and name.
#ifndef TYD_MAINT_AREA_DISCOVERY_H_
#define TYD_MAINT_AREA_DISCOVERY_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::maint {

// A directory found below the root: its path (upper case, ending with a
// backslash), whether it holds a normal file FILES.BBS, and whether any of
// its entries is named DIR.BBS (in any case).
struct AreaCandidate {
  std::string path;
  bool hasFilesBbs = false;
  bool hasDirBbs = false;
};

// Appends every directory below dir (upper case, ending with a separator),
// depth first, to candidates, showing each on the console.
void CollectDirectories(const std::string& dir, std::vector<AreaCandidate>& candidates);

// The name of a new area for directory dir (ending with a backslash): the
// first non-empty of the sources in config.makeNameOrder (D: first line of
// the directory's DIR.BBS, U: the part below the URL table's local prefix, P:
// the directory's last component); empty when all give nothing. With
// dirBbsThere false the directory is known to hold no DIR.BBS, and none is
// looked for.
std::string MakeAreaName(const config::Config& config, const std::string& dir,
                         bool dirBbsThere = true);

// A directory as compared against the area list and the exclusion list:
// upper case, "/" as "\", a trailing backslash added when missing.
std::string ComparableDir(std::string_view path);

// Appends blocks for directories below rootDir that hold a FILES.BBS and are
// no area yet, and logs the search into the run log. Returns the number of
// new areas. areaList (the open area list) is open for reading at its start
// afterwards.
int FindNewAreas(const config::Config& config, platform::File& areaList, platform::File& log,
                 const std::string& rootDir);

// Replaces the first "&PATHAREA" and then the first "&NAMEAREA" (either in
// any case) of a template body line.
std::string FillExportLine(std::string_view bodyLine, std::string_view path, std::string_view name);

// Writes the area list (open, read from its start) through the export
// template into the output file that the template names, and logs it.
void ExportAreaList(platform::File& areaList, platform::File& log, const std::string& templateName);

}  // namespace tyd::maint

#endif  // TYD_MAINT_AREA_DISCOVERY_H_
