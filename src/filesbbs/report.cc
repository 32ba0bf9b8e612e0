/*
 * Writes the coloured messages and progress lines of the console and copies error lines to a run
 * log when one is set. ErrorLine builds on ErrorLineConsoleOnly, so both give the same console
 * bytes. The log pointer is shared state that SetErrorLog replaces.
 */
#include "filesbbs/report.h"

#include <string>

#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::filesbbs {

namespace {

// Borrowed, never closed here: the File must outlive its use or be cleared with
// SetErrorLog(nullptr).
platform::File* g_errorLog = nullptr;

}  // namespace

void ErrorLineConsoleOnly(std::string_view text) {
  platform::ConsoleWrite(std::string(70, ' ') + "\r");
  platform::SetColor(kColorLightRed);
  platform::ConsoleWrite(text);
  platform::SetColor(kColorWhite);
}

void ErrorLine(std::string_view text) {
  ErrorLineConsoleOnly(text);
  if (g_errorLog == nullptr || !platform::IsOpen(*g_errorLog)) return;
  // The console text without the carriage returns and line end around it.
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  // Blanks are trimmed at the end only, so leading ones reach the log: "\rpadded    \r\n" is
  // logged as "padded".
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  // The stamp has no line end, so the text must follow directly to share its line.
  WriteTimeStamp(*g_errorLog);
  WriteLog(*g_errorLog, std::string(text) + "\r\n");
}

void SetErrorLog(platform::File* log) { g_errorLog = log; }

std::string FileNamed(const std::string& name) {
  // Control bytes of a hostile name are shown as "?", as in the message.
  return " (" + platform::ConsoleSafe(platform::HostPathText(name)) + ")";
}

void ProgressLine(std::string_view text) {
  std::string line = "\r" + std::string(79, ' ') + "\r";
  line.append(text);
  line.push_back('\r');
  platform::ConsoleWrite(line);
}

void BlankProgressLine() { platform::ConsoleWrite("\r" + std::string(79, ' ') + "\r"); }

void FatalStop(std::string_view text) {
  platform::SetColor(kColorLightRed);
  platform::ConsoleWrite(text);
  platform::ConsoleWrite(kConsoleLineEnd);
  platform::SetColor(kColorLightGrey);
  platform::ConsoleWrite(kConsoleLineEnd);
  platform::Exit(1);
}

}  // namespace tyd::filesbbs
