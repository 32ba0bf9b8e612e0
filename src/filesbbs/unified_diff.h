// The change from one version of a list to another as a unified diff, as
// `diff -u` prints it and `patch` applies it: "--- " and "+++ " headers with
// the file's name, hunks with three lines of context. Lines are compared as
// bytes, line ends included, so a changed CR shows.
#ifndef TYD_FILESBBS_UNIFIED_DIFF_H_
#define TYD_FILESBBS_UNIFIED_DIFF_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tyd::filesbbs {

// The text split into lines, each with its LF (the last one may have none).
std::vector<std::string_view> SplitLines(std::string_view text);

// The unified diff from oldText to newText, both shown under the name
// fileName; empty when the texts are equal. A last line without a line end
// is followed by "\ No newline at end of file". Lists whose changes are too
// many to align cheaply (a sort of a long list) get larger hunks that
// remove and add whole runs of lines: still a correct diff, only not the
// shortest one.
std::string UnifiedDiff(std::string_view oldText, std::string_view newText,
                        std::string_view fileName);

// The same diff in one pass when the caller knows the alignment: kept[i]
// tells that line i of oldText stands unchanged in newText, the kept lines
// in their order; every other old line went and every other new line came.
// When the texts do not fit the hint, the search of UnifiedDiff is made.
std::string UnifiedDiffKept(std::string_view oldText, std::string_view newText,
                            const std::vector<bool>& kept, std::string_view fileName);

// A text line by line: each call gives the next line with its LF (the last
// may lack it), the view lasting until the next call; false at the end.
using NextLine = std::function<bool(std::string_view* line)>;

// UnifiedDiffKept over texts read line by line, holding only the lines
// around a change: *diff gets the diff (empty for equal texts). False, with
// nothing in *diff, when the texts do not fit the hint.
bool UnifiedDiffKeptLines(const NextLine& oldLines, const NextLine& newLines,
                          const std::vector<bool>& kept, std::string_view fileName,
                          std::string* diff);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_UNIFIED_DIFF_H_
