// The frame of every list rewrite: the list is locked and opened for
// reading, the new content goes to a work file beside it ("FILES.$$$" in the
// list's own directory, so that putting it in place is a rename within one
// file system), and the finished work file replaces the list. The list
// itself is never deleted or truncated: until the replacement it holds its
// old content, afterwards the new one.
//
// - The work file is always a new regular file of the run's own: a leftover
//   entry of its name (a file, or a symbolic link planted there, never what
//   the link points to) is removed and the file created exclusively.
// - From opening to replacement the run holds a lock on the list (another
//   run over the same list, through whatever area list, waits for it) and
//   on the list's directory (the work name is shared by the lists of one
//   directory).
// - Lines are read whole (ReadListLine): a line longer than the line block
//   or holding a zero byte is copied unchanged (CopyListLine), while the
//   rewrite classifies it by the block view that every other reader has.
// - Before the replacement the work file is flushed to the disk, and the
//   list is checked to be the file it was when it was read (a program that
//   appended to it meanwhile, a BBS taking an upload, would otherwise lose
//   its lines). When it has changed, the rewrite is done again from the
//   new content; after a few changed passes the list is left as it is.
// - A failed replacement is an error line with its code; the work file goes
//   and the list stays as it was. A write error on the work file deletes it
//   before the run-time error report ends the run.
// - With backups on (BACKUPLISTS n), the old list is kept beside it just
//   before the replacement, named after it: FILES.BBS keeps FILES.BK1, the
//   one kept before moves to FILES.BK2 and so on up to FILES.BKn; the oldest
//   goes. A list whose old content cannot be kept is not replaced.
// - In a preview (-N) nothing is replaced: the work file lies in the run's
//   work directory and takes the list's place for the rest of the run only
//   (every later read of the list sees it), and at the end the change of
//   each list is shown as a unified diff (ShowListChanges).
// - Log lines about a change (DeferLogLine) go into the run log once the
//   list has been replaced, each with its time stamp.
#ifndef TYD_FILESBBS_LIST_REWRITE_H_
#define TYD_FILESBBS_LIST_REWRITE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/system.h"

namespace tyd::filesbbs {

// "FILES.$$$" in the directory of listPath (the text up to its last
// separator; a name with a drive and no separator, "C:FILES.BBS", keeps its
// drive, so the work file lies on the list's file system); a list that is
// itself named so (in any case) gets "FILES.$$1".
std::string ListWorkPath(const std::string& listPath);

// True for the names ListWorkPath gives (in any case): files that TYD
// itself writes beside a list.
bool IsListWorkName(std::string_view name);

// The settings of every rewrite of the run, set once when the run starts.
struct RewriteSettings {
  int backups = 0;                // BACKUPLISTS: old lists kept beside the list, 0 none
  bool preview = false;           // -N: nothing is replaced (see above)
  platform::File* log = nullptr;  // the run log, for the lines of DeferLogLine
};
void SetRewriteSettings(const RewriteSettings& settings);
// True in a preview (-N): its lists are kept in the run's own work files,
// so a run that rewrites lists works on one thread then.
bool PreviewingRewrites();

// The name of the k-th backup of a list (k from 1): the list's name with
// its extension replaced by "BK" and k (FILES.BBS, FILES.BK1).
std::string ListBackupPath(const std::string& listPath, int k);

// How many times a rewrite is done over a list that keeps changing.
constexpr int kMaxRewritePasses = 5;

struct ListRewrite {
  platform::File list;
  platform::File work;
  std::string listPath;
  std::string workPath;
  // The physical line last read by ReadListLine, without its line end.
  std::string raw;
  // The list as it was opened for this pass.
  platform::FileStamp stamp;
  platform::HeldLock listLock;
  platform::HeldLock dirLock;
  // Console error lines held back until the list is replaced.
  std::string deferred;
  // Run log lines (without stamps, each with its CR LF) held back likewise.
  std::string deferredLog;
  // A preview: per line read, whether it was copied unchanged.
  std::vector<bool> kept;
  int pass = 1;
  // The code of a failed BeginListRewrite.
  int failure = 0;
};

// Locks and opens the list and creates the work file. On failure prints
// "Can't open/create <list> ! Error: <code>" or "Can't create temporary
// file! Error: <code>" and returns false with nothing left open.
bool BeginListRewrite(const std::string& listPath, ListRewrite& rw);

// Reads the next line of the list: `line` is the line as the block reader
// sees it (classify by it), rw.raw the whole physical line.
bool ReadListLine(ListRewrite& rw, std::string& line);

// An I/O error on the work file ends the run; the unfinished work file is
// closed and deleted first and the list closed, so the list is left as it
// was and nothing half written stays beside it.
[[noreturn]] void AbandonListRewrite(ListRewrite& rw, int code);

// Write text, or a line and CR LF, to the work file; an error abandons.
void PutText(ListRewrite& rw, std::string_view text);
void PutLine(ListRewrite& rw, std::string_view line);
// Writes the line last read, whole and unchanged, and CR LF.
void CopyListLine(ListRewrite& rw);

// An error line (text with its line end, as for ErrorLine) that tells of a
// change of this rewrite ("Delete file: ..."): shown once the list has been
// replaced, and not at all when the replacement fails or the pass is done
// again.
void DeferErrorLine(ListRewrite& rw, std::string_view text);

// A run log line (text without stamp or line end) that tells of a change of
// this rewrite: written with its time stamp once the list has been
// replaced, and not at all when the replacement fails or the pass is done
// again.
void DeferLogLine(ListRewrite& rw, std::string_view text);
// The lines of `text` (each with CR LF, the last one may lack it) as log
// lines, each after `mark` ("- " for a line that went, "+ " for one that
// came): the whole text of an entry, so the log can give it back.
void DeferLogLines(ListRewrite& rw, std::string_view mark, std::string_view text);
constexpr std::string_view kLogLineGone = "- ";
constexpr std::string_view kLogLineCame = "+ ";

// Creates a list that does not exist yet, empty (an existing one is left
// as it is). In a preview the empty list is the run's own, as for a
// rewrite. The code of a failed creation.
int CreateMissingList(const std::string& listPath);

// Opens an existing list (the area list of -F) to append to it. In a
// preview the appending goes to a copy of the run's own, which takes the
// list's place as for a rewrite.
int OpenListAppend(const std::string& listPath, platform::File& f);

// A preview: prints the change of every list the run would have replaced,
// in the order they were first changed, as a unified diff from the list on
// disk to its content at the end of the run, under the list's host path.
// With lineOpen (the console line was blanked but not ended, as after the
// build run's areas) a line end comes first, so that every header line
// begins a line of its own.
void ShowListChanges(bool lineOpen);

// A preview: line `line` (counted from 0) of the list as read stands
// unchanged in the new content, the lines so marked in their order. A
// rewrite that writes lines otherwise than by CopyListLine (a sort) marks
// them so, and the preview shows the change without a search.
void KeepLine(ListRewrite& rw, std::size_t line);

// Nothing to change: the work file is removed and the list closed.
void CancelListRewrite(ListRewrite& rw);

// Finishes a pass. Flushes the work file to the disk and closes it (an error
// abandons). When the list is still what it was when read, the work file is
// put in place of it, the list closed and the held-back lines shown: 0. When
// the list has changed and `again` allows another pass, the list is opened
// anew and the work file started afresh: kRewriteAgain, and the caller reads
// the list again from its start. Otherwise the list stays as it is, an error
// line tells why, the work file goes: the code.
constexpr int kRewriteAgain = -1;
int FinishListPass(ListRewrite& rw, bool again);

// FinishListPass without another pass: 0 when the list was replaced.
int FinishListRewrite(ListRewrite& rw);

// The whole frame: pass(rw) reads the list with ReadListLine and writes the
// new content; it runs once more for each change of the list found at the
// end of a pass (so it must start its own counts afresh). Returns 0 when the
// list was replaced, otherwise the code of the failure (already reported).
template <typename Pass>
int RewriteList(const std::string& listPath, Pass&& pass) {
  ListRewrite rw;
  if (!BeginListRewrite(listPath, rw)) return rw.failure;
  for (;;) {
    pass(rw);
    const int rc = FinishListPass(rw, rw.pass < kMaxRewritePasses);
    if (rc != kRewriteAgain) return rc;
  }
}

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_LIST_REWRITE_H_
