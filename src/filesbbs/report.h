// The console conventions shared by every subsystem.
#ifndef TYD_FILESBBS_REPORT_H_
#define TYD_FILESBBS_REPORT_H_

#include <string_view>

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
// 12, the text (the caller includes any line end it wants), colour 15.
void ErrorLine(std::string_view text);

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
