// The text console. Colours are numbers of the 16-colour text palette; they
// become ANSI sequences only when standard output is a terminal and NO_COLOR
// is unset. Text is written as the bytes given, except that control bytes
// (below 32, and 127) other than CR and LF are written as "?", so a name or
// a description can never send the terminal a sequence of its own.
#ifndef TYD_PLATFORM_CONSOLE_H_
#define TYD_PLATFORM_CONSOLE_H_

#include <string>
#include <string_view>

namespace tyd::platform {

void SetColor(int color);
void ConsoleWrite(std::string_view text);
// The same for the lines of a list shown whole (the change of a list as a
// unified diff): a TAB of the list is written as it is, so the shown change
// applies to the list; every other control byte but CR and LF is "?".
void ConsoleWriteListText(std::string_view text);
// A text from outside (a name, a path, a description) for a console
// message: every control byte, CR and LF included, becomes "?", so only
// the message's own CR and line ends move the cursor.
std::string ConsoleSafe(std::string_view text);
// Writes n full-block characters (code 219 of code page 437): UTF-8 "█" when
// the locale names UTF-8, else the byte 219.
void ConsoleWriteBlocks(int n);
void ConsoleFlush();
// Flushes and puts the terminal back to its own colours (done by Exit).
void ConsoleRestore();

}  // namespace tyd::platform

#endif  // TYD_PLATFORM_CONSOLE_H_
