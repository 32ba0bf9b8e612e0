#include "filesbbs/list_rewrite.h"

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/io_codes.h"
#include "platform/path.h"

namespace tyd::filesbbs {
namespace {

constexpr std::string_view kWorkName = "FILES.$$$";
constexpr std::string_view kSpareWorkName = "FILES.$$1";
constexpr std::string_view kWaiting = "Waiting for another TYD run to finish...";

void ReportCode(std::string_view text, int code) {
  ErrorLine(std::string(text) + std::to_string(code) + std::string(kConsoleLineEnd));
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

}  // namespace

std::string ListWorkPath(const std::string& listPath) {
  std::size_t cut = 0;
  if (listPath.size() >= 2 && listPath[1] == ':') cut = 2;
  for (std::size_t i = cut; i < listPath.size(); ++i) {
    if (platform::IsSeparator(listPath[i])) cut = i + 1;
  }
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
  LockList(rw);
  int rc = OpenList(rw);
  if (rc != platform::kOk) {
    ReleaseLocks(rw);
    rw.failure = rc;
    ReportCode("Can't open/create " + listPath + " ! Error: ", rc);
    return false;
  }
  platform::LockDirectoryOf(rw.workPath, true, &rw.dirLock);
  rc = platform::CreateExclusive(rw.workPath, rw.work);
  if (rc != platform::kOk) {
    platform::Close(rw.list);
    ReleaseLocks(rw);
    rw.failure = rc;
    ReportCode("Can't create temporary file! Error: ", rc);
    return false;
  }
  return true;
}

bool ReadListLine(ListRewrite& rw, std::string& line) {
  return ReadPhysicalLine(rw.list, rw.raw, line);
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

void CopyListLine(ListRewrite& rw) { PutLine(rw, rw.raw); }

void DeferErrorLine(ListRewrite& rw, std::string_view text) { rw.deferred += text; }

void CancelListRewrite(ListRewrite& rw) {
  DropWork(rw);
  platform::Close(rw.list);
  ReleaseLocks(rw);
}

int FinishListPass(ListRewrite& rw, bool again) {
  int rc = platform::Flush(rw.work, true);
  if (rc == 0) rc = platform::Close(rw.work);
  if (rc != 0) AbandonListRewrite(rw, rc);

  platform::FileStamp now;
  const bool unchanged =
      platform::StampOfName(rw.listPath, &now) == platform::kOk && now == rw.stamp;
  if (unchanged) {
    rc = platform::ReplaceFile(rw.workPath, rw.listPath);
    if (rc == platform::kOk) KeepLateAppends(rw);
    platform::Close(rw.list);
    ReleaseLocks(rw);
    if (rc != platform::kOk) {
      platform::Delete(rw.workPath);
      ReportCode("Can't replace " + rw.listPath + " ! Error: ", rc);
      return rc;
    }
    // The held-back lines, one error line each as they were given.
    std::string_view held = rw.deferred;
    while (!held.empty()) {
      std::size_t end = held.find(kConsoleLineEnd);
      end = end == std::string_view::npos ? held.size() : end + kConsoleLineEnd.size();
      ErrorLine(held.substr(0, end));
      held.remove_prefix(end);
    }
    rw.deferred.clear();
    return platform::kOk;
  }

  // Another program changed the list while it was read: what it wrote must
  // not be lost, so the rewrite starts again from the list as it is now.
  platform::Delete(rw.workPath);
  rw.deferred.clear();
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
    ReportCode("Can't open/create " + platform::ConsoleSafe(rw.listPath) + " ! Error: ", rc);
    return rc;
  }
  platform::Close(rw.list);
  ReleaseLocks(rw);
  ErrorLine(platform::ConsoleSafe(rw.listPath) + " changed while it was rewritten, left as it is!" +
            std::string(kConsoleLineEnd));
  return platform::kAccessDenied;
}

int FinishListRewrite(ListRewrite& rw) { return FinishListPass(rw, false); }

}  // namespace tyd::filesbbs
