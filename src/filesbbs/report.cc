#include "filesbbs/report.h"

#include <string>

#include "platform/console.h"
#include "platform/system.h"

namespace tyd::filesbbs {

void ErrorLine(std::string_view text) {
  platform::ConsoleWrite(std::string(70, ' ') + "\r");
  platform::SetColor(kColorLightRed);
  platform::ConsoleWrite(text);
  platform::SetColor(kColorWhite);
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
