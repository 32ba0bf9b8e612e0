// The text console. Colours are numbers of the 16-colour text palette; they
// become ANSI sequences only when standard output is a terminal and NO_COLOR
// is unset. Text is written as the bytes given, except that control bytes
// (below 32, and 127) other than CR and LF are written as "?", so a name or
// a description can never send the terminal a sequence of its own.
#ifndef TYD_PLATFORM_CONSOLE_H_
#define TYD_PLATFORM_CONSOLE_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tyd::platform {

// What a thread that works for another one (a build worker) would have
// written to the console, and the actions that must happen in the same
// order as those writes (lines of the run log, pieces of shared work
// files). While a capture is set for a thread, the console calls of that
// thread only record; the thread that owns the console replays the capture
// later, in its own order of the jobs.
struct ConsoleEvent {
  enum Kind { kText, kListText, kColor, kBlocks, kFlush, kAction } kind = kText;
  int value = 0;  // kColor: the colour; kBlocks: how many
  std::string text;
  std::function<void()> action;  // kAction
};
struct ConsoleCapture {
  std::vector<ConsoleEvent> events;
  // Set when the captured work ended the run (Exit was called): the code
  // the run ends with once the capture has been replayed.
  int exitCode = -1;
  // Called by Exit on the capturing thread, after exitCode is set; it must
  // not return (a worker hands the stop to the writer and waits there).
  void (*stopped)(ConsoleCapture& capture, void* context) = nullptr;
  void* context = nullptr;
};

// The capture of the calling thread (null: writes go to the console).
void SetConsoleCapture(ConsoleCapture* capture);
ConsoleCapture* CurrentConsoleCapture();
// Runs action now, or records it in the thread's capture to be run when
// the capture is replayed.
void RunInConsoleOrder(std::function<void()> action);
// Writes the recorded console text and runs the recorded actions, in their
// order, on the calling thread, then empties the capture.
void ReplayConsoleCapture(ConsoleCapture& capture);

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
