// The console conventions shared by every subsystem.
#ifndef TYD_FILESBBS_REPORT_H_
#define TYD_FILESBBS_REPORT_H_

#include <string_view>

namespace tyd::filesbbs {

// A line end on the console (files get CR LF; the console gets the host's).
constexpr std::string_view kConsoleLineEnd = "\n";

// Colours of the 16-colour palette used by the messages.
constexpr int kColorBlue = 1;
constexpr int kColorLightGrey = 7;
constexpr int kColorLightGreen = 10;
constexpr int kColorLightRed = 12;
constexpr int kColorYellow = 14;
constexpr int kColorWhite = 15;

// Error line of the per-area work: 70 blanks and a CR, the text in light red
// (the caller includes any line end it wants), colour back to white.
void ErrorLine(std::string_view text);

// Progress line rewritten in place: CR, 79 blanks, CR, the text, CR.
void ProgressLine(std::string_view text);
// CR, 79 blanks, CR.
void BlankProgressLine();

// Fatal stop: the text in light red, colour 7, an empty line, exit code 1.
// (The text carries no line end of its own.)
[[noreturn]] void FatalStop(std::string_view text);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_REPORT_H_
