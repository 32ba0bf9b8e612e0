#include "filesbbs/list_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "filesbbs/unified_diff.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::filesbbs {
namespace {

constexpr std::string_view kWorkName = "FILES.$$$";
constexpr std::string_view kSpareWorkName = "FILES.$$1";
constexpr std::string_view kWaiting = "Waiting for another TYD run to finish...";
constexpr std::string_view kBackupStem = "BK";

RewriteSettings g_settings;

// A preview: the lists whose content the run changed, in the order of their
// first change, each with the work file that holds its content now.
struct PreviewedList {
  std::string listPath;
  std::string hostPath;
  std::string content;
  // Which lines of the list on disk the one rewrite that changed it copied
  // unchanged; empty when the content came otherwise (a second rewrite, an
  // appending, a list created).
  std::vector<bool> kept;
};
std::vector<PreviewedList> g_previewed;
int g_previewFiles = 0;

std::string NextPreviewFile() {
  return platform::WorkDir() + "LIST" + std::to_string(++g_previewFiles) + ".NEW";
}

// The whole content of a file; empty when it cannot be read.
std::string ReadWhole(const std::string& name) {
  platform::File f;
  std::string text;
  if (platform::OpenRead(name, f) != platform::kOk) return text;
  std::int64_t size = 0;
  if (platform::Size(f, &size) == platform::kOk && size > 0) {
    text.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (platform::ReadAt(f, 0, text.data(), text.size(), &got) != platform::kOk) got = 0;
    text.resize(got);
  }
  platform::Close(f);
  return text;
}

// The list's content from now on for the rest of the preview is `content`.
void TakePreviewContent(const std::string& listPath, const std::string& content,
                        std::vector<bool> kept = {}) {
  std::string host;
  platform::ResolvePath(listPath, &host);
  auto it = std::find_if(g_previewed.begin(), g_previewed.end(),
                         [&](const PreviewedList& p) { return p.hostPath == host; });
  if (it == g_previewed.end()) {
    g_previewed.push_back({listPath, host, {}, std::move(kept)});
    it = g_previewed.end() - 1;
  } else {
    if (!it->content.empty()) platform::Delete(it->content);
    it->kept.clear();
  }
  it->content = content;
  platform::OverlayFile(listPath, content);
}

void WriteDeferredLog(ListRewrite& rw) {
  if (g_settings.log != nullptr && !rw.deferredLog.empty()) {
    std::string_view held = rw.deferredLog;
    while (!held.empty()) {
      std::size_t end = held.find('\n');
      end = end == std::string_view::npos ? held.size() : end + 1;
      WriteTimeStamp(*g_settings.log);
      WriteLog(*g_settings.log, held.substr(0, end));
      held.remove_prefix(end);
    }
  }
  rw.deferredLog.clear();
}

// Where the name of the last component of a path begins.
std::size_t LeafStart(std::string_view path) {
  std::size_t cut = 0;
  if (path.size() >= 2 && path[1] == ':') cut = 2;
  for (std::size_t i = cut; i < path.size(); ++i) {
    if (platform::IsSeparator(path[i])) cut = i + 1;
  }
  return cut;
}

// The name without its extension (the text up to its last dot).
std::string_view StemOf(std::string_view leaf) {
  const std::size_t dot = leaf.rfind('.');
  return dot == std::string_view::npos ? leaf : leaf.substr(0, dot);
}

// The message, the code and the host path of the file it is about.
void ReportCode(std::string_view text, int code, const std::string& name) {
  ErrorLine(std::string(text) + std::to_string(code) + FileNamed(name) +
            std::string(kConsoleLineEnd));
}

// Locks the list for the rewrite. Another run holding it is waited for,
// with the line that says so; a file system without locks gives none, and
// a list that is not there is left to the open to report.
void LockList(ListRewrite& rw) {
  int rc = platform::LockNamedFile(rw.listPath, false, &rw.listLock);
  if (rc != platform::kLockViolation) return;
  platform::SetColor(kColorYellow);
  platform::ConsoleWrite(std::string(70, ' ') + "\r" + std::string(kWaiting) +
                         std::string(kConsoleLineEnd));
  platform::SetColor(kColorWhite);
  platform::ConsoleFlush();
  platform::LockNamedFile(rw.listPath, true, &rw.listLock);
}

// Opens the list for reading and notes what it is. The name may have been
// given another file between the lock and the open (a run that replaced it
// just before): the lock then follows.
int OpenList(ListRewrite& rw) {
  for (int attempt = 0;; ++attempt) {
    int rc = platform::OpenRead(rw.listPath, rw.list);
    if (rc != platform::kOk) return rc;
    rc = platform::StampOf(rw.list, &rw.stamp);
    if (rc != platform::kOk) {
      platform::Close(rw.list);
      return rc;
    }
    if (!platform::IsHeld(rw.listLock) || attempt == 8 ||
        (rw.stamp.device == rw.listLock.device && rw.stamp.inode == rw.listLock.inode)) {
      return platform::kOk;
    }
    platform::Close(rw.list);
    LockList(rw);
  }
}

void ReleaseLocks(ListRewrite& rw) {
  platform::Unlock(&rw.dirLock);
  platform::Unlock(&rw.listLock);
}

// A program that appended to the old list in the moment between the last
// look at it and the replacement wrote into the file that was just replaced:
// those bytes are appended to the new list, as the program would have done a
// moment later.
void KeepLateAppends(ListRewrite& rw) {
  platform::FileStamp old;
  if (platform::StampOf(rw.list, &old) != platform::kOk || old.size <= rw.stamp.size) return;
  std::string tail(static_cast<std::size_t>(old.size - rw.stamp.size), '\0');
  std::size_t got = 0;
  if (platform::ReadAt(rw.list, rw.stamp.size, tail.data(), tail.size(), &got) != platform::kOk) {
    return;
  }
  tail.resize(got);
  platform::File list;
  if (platform::OpenAppend(rw.listPath, list) != platform::kOk) return;
  int rc = platform::Write(list, tail);
  if (rc == platform::kOk) rc = platform::Flush(list, true);
  if (rc == platform::kOk) rc = platform::Close(list);
  if (rc != platform::kOk) platform::RuntimeError(rc);
}

void DropWork(ListRewrite& rw) {
  platform::Close(rw.work);
  platform::Delete(rw.workPath);
}

// Whether the work file holds exactly what the list held when it was read.
bool WorkEqualsList(ListRewrite& rw) {
  std::int64_t workSize = 0;
  if (platform::Size(rw.work, &workSize) != platform::kOk || workSize != rw.stamp.size) {
    return false;
  }
  constexpr std::size_t kChunk = 256 * 1024;
  std::string a(kChunk, '\0'), b(kChunk, '\0');
  for (std::int64_t at = 0; at < workSize;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, workSize - at));
    std::size_t gotA = 0, gotB = 0;
    if (platform::ReadAt(rw.list, at, a.data(), n, &gotA) != platform::kOk ||
        platform::ReadAt(rw.work, at, b.data(), n, &gotB) != platform::kOk || gotA != n ||
        gotB != n || a.compare(0, n, b, 0, n) != 0) {
      return false;
    }
    at += static_cast<std::int64_t>(n);
  }
  return true;
}

// Shows the error lines held back for the list, one error line each as
// they were given (notes about single entries: the console only).
void ShowDeferred(ListRewrite& rw) {
  std::string_view held = rw.deferred;
  while (!held.empty()) {
    std::size_t end = held.find(kConsoleLineEnd);
    end = end == std::string_view::npos ? held.size() : end + kConsoleLineEnd.size();
    ErrorLineConsoleOnly(held.substr(0, end));
    held.remove_prefix(end);
  }
  rw.deferred.clear();
}

// Keeps the list as it is now as backup 1, after moving the older backups
// one number up; the one beyond the last number goes.
int KeepBackups(const ListRewrite& rw) {
  const int n = g_settings.backups;
  if (n <= 0) return platform::kOk;
  const std::string last = ListBackupPath(rw.listPath, n);
  if (platform::FileExists(last)) {
    if (int rc = platform::Delete(last); rc != platform::kOk) return rc;
  }
  for (int k = n - 1; k >= 1; --k) {
    const std::string older = ListBackupPath(rw.listPath, k);
    if (!platform::FileExists(older)) continue;
    if (int rc = platform::Rename(older, ListBackupPath(rw.listPath, k + 1)); rc != platform::kOk)
      return rc;
  }
  return platform::KeepUnderName(rw.listPath, ListBackupPath(rw.listPath, 1));
}

}  // namespace

void SetRewriteSettings(const RewriteSettings& settings) { g_settings = settings; }

bool PreviewingRewrites() { return g_settings.preview; }

std::string ListBackupPath(const std::string& listPath, int k) {
  const std::size_t cut = LeafStart(listPath);
  return listPath.substr(0, cut) + std::string(StemOf(std::string_view(listPath).substr(cut))) +
         "." + std::string(kBackupStem) + std::to_string(k);
}

std::string ListWorkPath(const std::string& listPath) {
  const std::size_t cut = LeafStart(listPath);
  std::string base = UpperAscii(std::string_view(listPath).substr(cut));
  std::string_view name = base == kWorkName ? kSpareWorkName : kWorkName;
  return listPath.substr(0, cut) + std::string(name);
}

bool IsListWorkName(std::string_view name) {
  const std::string upper = UpperAscii(name);
  return upper == kWorkName || upper == kSpareWorkName;
}

bool BeginListRewrite(const std::string& listPath, ListRewrite& rw) {
  rw.listPath = listPath;
  rw.workPath = ListWorkPath(listPath);
  // A preview writes nothing a lock would have to guard.
  if (!g_settings.preview) LockList(rw);
  int rc = OpenList(rw);
  if (rc != platform::kOk) {
    ReleaseLocks(rw);
    rw.failure = rc;
    ReportCode("Can't open/create " + listPath + " ! Error: ", rc, listPath);
    return false;
  }
  if (g_settings.preview) {
    rw.workPath = NextPreviewFile();
  } else {
    platform::LockDirectoryOf(rw.workPath, true, &rw.dirLock);
  }
  rc = platform::CreateExclusive(rw.workPath, rw.work);
  if (rc != platform::kOk) {
    platform::Close(rw.list);
    ReleaseLocks(rw);
    rw.failure = rc;
    ReportCode("Can't create temporary file! Error: ", rc, rw.workPath);
    return false;
  }
  return true;
}

bool ReadListLine(ListRewrite& rw, std::string& line) {
  if (!g_settings.preview) return ReadPhysicalLine(rw.list, rw.raw, line);
  // A reading from the start of the list begins the record of copied lines
  // anew.
  if (platform::Tell(rw.list) == 0) rw.kept.clear();
  if (!ReadPhysicalLine(rw.list, rw.raw, line)) return false;
  rw.kept.push_back(false);
  return true;
}

void AbandonListRewrite(ListRewrite& rw, int code) {
  DropWork(rw);
  platform::Close(rw.list);
  ReleaseLocks(rw);
  platform::RuntimeError(code);
}

void PutText(ListRewrite& rw, std::string_view text) {
  int rc = platform::Write(rw.work, text);
  if (rc != 0) AbandonListRewrite(rw, rc);
}

void PutLine(ListRewrite& rw, std::string_view line) {
  PutText(rw, line);
  PutText(rw, "\r\n");
}

void KeepLine(ListRewrite& rw, std::size_t line) {
  if (line < rw.kept.size()) rw.kept[line] = true;
}

void CopyListLine(ListRewrite& rw) {
  PutLine(rw, rw.raw);
  if (!rw.kept.empty()) rw.kept.back() = true;
}

void DeferErrorLine(ListRewrite& rw, std::string_view text) { rw.deferred += text; }

void DeferLogLine(ListRewrite& rw, std::string_view text) {
  rw.deferredLog += text;
  rw.deferredLog += "\r\n";
}

void DeferLogLines(ListRewrite& rw, std::string_view mark, std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rw.deferredLog += mark;
    rw.deferredLog += line;
    rw.deferredLog += "\r\n";
  }
}

int CreateMissingList(const std::string& listPath) {
  if (!g_settings.preview) {
    platform::File created;
    int rc = platform::OpenAppendOrCreate(listPath, created);
    if (rc == platform::kOk) rc = platform::Close(created);
    return rc;
  }
  if (platform::FileExists(listPath)) return platform::kOk;
  if (int rc = platform::CheckCreatable(listPath); rc != platform::kOk) return rc;
  const std::string content = NextPreviewFile();
  platform::File created;
  int rc = platform::Create(content, created);
  if (rc == platform::kOk) rc = platform::Close(created);
  if (rc == platform::kOk) TakePreviewContent(listPath, content);
  return rc;
}

int OpenListAppend(const std::string& listPath, platform::File& f) {
  if (!g_settings.preview) return platform::OpenAppend(listPath, f);
  const std::string content = NextPreviewFile();
  int rc = platform::Create(content, f);
  if (rc == platform::kOk) rc = platform::Write(f, ReadWhole(listPath));
  if (rc != platform::kOk) {
    platform::Close(f);
    return rc;
  }
  TakePreviewContent(listPath, content);
  return platform::kOk;
}

// A file line by line, through a buffer of its own.
struct FileLines {
  platform::File file;
  std::string buffer;
  std::size_t begin = 0;  // the next line in buffer
  std::size_t end = 0;    // bytes held
  bool atEnd = false;

  bool Next(std::string_view* line) {
    for (;;) {
      const std::size_t lf = buffer.find('\n', begin);
      if (lf != std::string::npos && lf < end) {
        *line = std::string_view(buffer).substr(begin, lf + 1 - begin);
        begin = lf + 1;
        return true;
      }
      if (atEnd) {
        if (begin == end) return false;
        *line = std::string_view(buffer).substr(begin, end - begin);
        begin = end;
        return true;
      }
      // Keep the part line, make room, read on.
      buffer.erase(0, begin);
      end -= begin;
      begin = 0;
      if (buffer.size() < end + kChunk) buffer.resize(end + kChunk);
      std::size_t got = 0;
      if (platform::Read(file, buffer.data() + end, buffer.size() - end, &got) != platform::kOk) {
        got = 0;
      }
      end += got;
      atEnd = got == 0;
    }
  }
  static constexpr std::size_t kChunk = 256 * 1024;
};

void ShowListChanges(bool lineOpen) {
  for (PreviewedList& p : g_previewed) {
    std::string diff;
    bool made = false;
    if (!p.kept.empty()) {
      // In one pass over both texts, as the rewrite copied the lines.
      FileLines now, before;
      const bool open = platform::OpenRead(p.content, now.file) == platform::kOk;
      platform::OverlayFile(p.listPath, "");
      if (open && platform::OpenRead(p.listPath, before.file) == platform::kOk) {
        made = UnifiedDiffKeptLines([&](std::string_view* l) { return before.Next(l); },
                                    [&](std::string_view* l) { return now.Next(l); }, p.kept,
                                    p.hostPath, &diff);
      }
      platform::Close(now.file);
      platform::Close(before.file);
    }
    if (!made) {
      const std::string now = ReadWhole(p.content);
      platform::OverlayFile(p.listPath, "");
      diff = UnifiedDiff(ReadWhole(p.listPath), now, p.hostPath);
    }
    if (diff.empty()) continue;
    if (lineOpen) platform::ConsoleWrite(kConsoleLineEnd);
    lineOpen = false;
    platform::ConsoleWriteListText(diff);
  }
  platform::ConsoleFlush();
}

void CancelListRewrite(ListRewrite& rw) {
  DropWork(rw);
  platform::Close(rw.list);
  ReleaseLocks(rw);
}

int FinishListPass(ListRewrite& rw, bool again) {
  int rc = platform::Flush(rw.work);
  if (rc != 0) AbandonListRewrite(rw, rc);

  platform::FileStamp now;
  const bool unchanged =
      platform::StampOfName(rw.listPath, &now) == platform::kOk && now == rw.stamp;
  if ((unchanged || g_settings.preview) && WorkEqualsList(rw)) {
    // Nothing to change: the list stays the file it is, and no backup of it
    // pushes out an older version that differs.
    DropWork(rw);
    platform::Close(rw.list);
    ReleaseLocks(rw);
    ShowDeferred(rw);
    rw.deferredLog.clear();
    return platform::kOk;
  }
  if (g_settings.preview) {
    // The work file becomes what the run sees as the list from now on.
    rc = platform::Close(rw.work);
    if (rc != 0) AbandonListRewrite(rw, rc);
    platform::Close(rw.list);
    ReleaseLocks(rw);
    // Lines copied in their order say how the new content aligns with the
    // old; a rewrite that wrote its lines otherwise (a sort) copied none.
    std::vector<bool> kept;
    if (std::find(rw.kept.begin(), rw.kept.end(), true) != rw.kept.end()) kept.swap(rw.kept);
    TakePreviewContent(rw.listPath, rw.workPath, std::move(kept));
    ShowDeferred(rw);
    WriteDeferredLog(rw);
    return platform::kOk;
  }
  rc = platform::Flush(rw.work, true);
  if (rc == 0) rc = platform::Close(rw.work);
  if (rc != 0) AbandonListRewrite(rw, rc);

  if (unchanged) {
    rc = KeepBackups(rw);
    if (rc != platform::kOk) {
      platform::Close(rw.list);
      ReleaseLocks(rw);
      platform::Delete(rw.workPath);
      ReportCode("Can't keep backup of " + rw.listPath + " ! Error: ", rc, rw.listPath);
      return rc;
    }
    rc = platform::ReplaceFile(rw.workPath, rw.listPath);
    if (rc == platform::kOk) KeepLateAppends(rw);
    platform::Close(rw.list);
    ReleaseLocks(rw);
    if (rc != platform::kOk) {
      platform::Delete(rw.workPath);
      ReportCode("Can't replace " + rw.listPath + " ! Error: ", rc, rw.listPath);
      return rc;
    }
    ShowDeferred(rw);
    WriteDeferredLog(rw);
    return platform::kOk;
  }

  // Another program changed the list while it was read: what it wrote must
  // not be lost, so the rewrite starts again from the list as it is now.
  platform::Delete(rw.workPath);
  rw.deferred.clear();
  rw.deferredLog.clear();
  if (again) {
    platform::Close(rw.list);
    // A writer that is still at work gets a moment to finish.
    platform::SleepMilliseconds(20 * rw.pass);
    rc = OpenList(rw);
    if (rc == platform::kOk) rc = platform::CreateExclusive(rw.workPath, rw.work);
    if (rc == platform::kOk) {
      ++rw.pass;
      return kRewriteAgain;
    }
    platform::Close(rw.list);
    ReleaseLocks(rw);
    ReportCode("Can't open/create " + platform::ConsoleSafe(rw.listPath) + " ! Error: ", rc,
               rw.listPath);
    return rc;
  }
  platform::Close(rw.list);
  ReleaseLocks(rw);
  ErrorLine(platform::ConsoleSafe(rw.listPath) + " changed while it was rewritten, left as it is!" +
            FileNamed(rw.listPath) + std::string(kConsoleLineEnd));
  return platform::kAccessDenied;
}

int FinishListRewrite(ListRewrite& rw) { return FinishListPass(rw, false); }

}  // namespace tyd::filesbbs
