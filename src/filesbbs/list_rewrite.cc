#include "filesbbs/list_rewrite.h"

#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::filesbbs {
namespace {

constexpr std::string_view kWorkName = "FILES.$$$";
constexpr std::string_view kSpareWorkName = "FILES.$$1";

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

bool BeginListRewrite(const std::string& listPath, ListRewrite& rw) {
  rw.listPath = listPath;
  int rc = platform::OpenRead(listPath, rw.list);
  if (rc != 0) {
    ErrorLine("Can't open/create " + listPath + " ! Error: " + std::to_string(rc) +
              FileNamed(listPath) + std::string(kConsoleLineEnd));
    return false;
  }
  rw.workPath = ListWorkPath(listPath);
  rc = platform::Create(rw.workPath, rw.work);
  if (rc != 0) {
    platform::Close(rw.list);
    ErrorLine("Can't create temporary file! Error: " + std::to_string(rc) +
              FileNamed(rw.workPath) + std::string(kConsoleLineEnd));
    return false;
  }
  return true;
}

void AbandonListRewrite(ListRewrite& rw, int code) {
  platform::Close(rw.work);
  platform::Delete(rw.workPath);
  platform::Close(rw.list);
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

int FinishListRewrite(ListRewrite& rw) {
  int rc = platform::Flush(rw.work, true);
  if (rc == 0) rc = platform::Close(rw.work);
  if (rc != 0) AbandonListRewrite(rw, rc);
  CloseOrDie(rw.list);
  return platform::ReplaceFile(rw.workPath, rw.listPath);
}

}  // namespace tyd::filesbbs
