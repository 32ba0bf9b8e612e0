// The frame of a list rewrite: the list is opened for reading, the new
// content goes to a work file beside it ("FILES.$$$" in the list's own
// directory, so that putting it in place is a rename within one file
// system), and the finished work file replaces the list. The list itself is
// never deleted or truncated: until the replacement it holds its old
// content, afterwards the new one.
#ifndef TYD_FILESBBS_LIST_REWRITE_H_
#define TYD_FILESBBS_LIST_REWRITE_H_

#include <string>
#include <string_view>

#include "platform/file.h"

namespace tyd::filesbbs {

// "FILES.$$$" in the directory of listPath (the text up to its last
// separator; a name with a drive and no separator, "C:FILES.BBS", keeps its
// drive, so the work file lies on the list's file system); a list that is
// itself named so (in any case) gets "FILES.$$1".
std::string ListWorkPath(const std::string& listPath);

struct ListRewrite {
  platform::File list;
  platform::File work;
  std::string listPath;
  std::string workPath;
};

// Opens the list and creates the work file. On failure prints "Can't
// open/create <list> ! Error: <code>" or "Can't create temporary file!
// Error: <code>" and returns false with nothing left open.
bool BeginListRewrite(const std::string& listPath, ListRewrite& rw);

// An I/O error on the work file ends the run; the unfinished work file is
// closed and deleted first and the list closed, so the list is left as it
// was and nothing half written stays beside it.
[[noreturn]] void AbandonListRewrite(ListRewrite& rw, int code);

// Gives a rewrite up without an error: the work file is closed and
// deleted and the list closed, unchanged.
void CancelListRewrite(ListRewrite& rw);

// Write text, or a line and CR LF, to the work file; an error abandons.
void PutText(ListRewrite& rw, std::string_view text);
void PutLine(ListRewrite& rw, std::string_view line);

// Flushes the work file to the disk and closes it (an error abandons),
// closes the list (an error ends the run) and puts the work file in place
// of the list. Returns the result of the replacement; when it fails the
// list keeps its old content and the new one stays in the work file.
int FinishListRewrite(ListRewrite& rw);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_LIST_REWRITE_H_
