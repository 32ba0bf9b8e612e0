#include "filesbbs/report.h"

#include "platform/console.h"
#include "platform/system.h"

namespace tyd::filesbbs {

void ErrorLine(std::string_view text) { platform::ConsoleWrite(text); }
void ProgressLine(std::string_view text) { platform::ConsoleWrite(text); }
void BlankProgressLine() {}
void FatalStop(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::Exit(1);
}

}  // namespace tyd::filesbbs
