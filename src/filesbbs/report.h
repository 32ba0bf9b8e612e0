// The console conventions shared by every subsystem.
#ifndef TYD_FILESBBS_REPORT_H_
#define TYD_FILESBBS_REPORT_H_

#include <string>
#include <string_view>

#include "platform/file.h"

namespace tyd::filesbbs {

// The program's version text, as the banner, the run log, the trailer of
// the lists and the credits of the pages show it.
constexpr std::string_view kVersion = "2.3 04-06-98";

// A line end on the console (files get CR LF; the console gets the host's).
constexpr std::string_view kConsoleLineEnd = "\n";

// Colours of the 16-colour palette used by the messages.
constexpr int kColorBlue = 1;
constexpr int kColorLightGrey = 7;
constexpr int kColorLightGreen = 10;
constexpr int kColorLightRed = 12;
constexpr int kColorYellow = 14;
constexpr int kColorWhite = 15;

// Error line of the per-area work. Console bytes: 70 blanks and a CR, colour
// 12, the text (the caller includes any line end it wants), colour 15. While
// a run log is open (SetErrorLog) the text also goes there as a time-stamped
// line, so a run from a batch job leaves a record of what failed.
void ErrorLine(std::string_view text);

// The same console bytes as ErrorLine, never logged: for the notes about
// single entries ("File not found: ", "Delete file: ") and for messages whose
// caller writes a log line of its own.
void ErrorLineConsoleOnly(std::string_view text);

// The run log that ErrorLine writes to from now on; nullptr ends that.
void SetErrorLog(platform::File* log);

// " (" + the host path of the file named + ")": added at the end of a
// message about a file, so the sysop sees which file on the host it meant.
std::string FileNamed(const std::string& name);

// Progress line rewritten in place. Console bytes: CR, 79 blanks, CR, the
// text, CR (no line end, so the next progress line overwrites it).
void ProgressLine(std::string_view text);
// CR, 79 blanks, CR.
void BlankProgressLine();

// Fatal stop. Console bytes: colour 12, the text, a console line end, colour
// 7, another console line end (the empty line), then platform::Exit(1). The
// text carries no line end of its own, so piped output is "text\n\n".
[[noreturn]] void FatalStop(std::string_view text);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_REPORT_H_
