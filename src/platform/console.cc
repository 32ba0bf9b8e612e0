#include "platform/console.h"

#include <cstdio>

namespace tyd::platform {

void SetColor(int) {}
void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void ConsoleWriteBlocks(int) {}
void ConsoleFlush() { std::fflush(stdout); }

}  // namespace tyd::platform
