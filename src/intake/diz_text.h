// The description text of a new entry, made from the bytes of its
// description file (FILE_ID.DIZ) wherever they came from: an unpacker's
// extracted file, an archive read in place, or a line written from a file's
// header.
//
// The bytes become description lines (DizLines), and the lines are laid out
// after the entry's name field (DescriptionText). Whatever a description file
// holds, the entry it gives is a bounded number of lines, none of them longer
// than the line reader reads back as one line and none holding a control
// byte, so no description can split into a line of its own that reads as
// another entry.
#ifndef TYD_INTAKE_DIZ_TEXT_H_
#define TYD_INTAKE_DIZ_TEXT_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "filesbbs/line_io.h"

namespace tyd::intake {

// At most this much of a description file is used; a caller that reads the
// file needs no more.
constexpr std::size_t kDizMaxBytes = 64 * 1024;
// At most this many description lines are taken from one file.
constexpr std::size_t kDizMaxLines = 100;
// The longest line text the line reader gives back whole: the line and its
// CR LF fill the line block.
constexpr std::size_t kListLineMax = filesbbs::kLineBlockSize - 2;

// text without the bytes below 32 other than TAB.
std::string DropControlBytes(std::string_view text);

// The description lines of a description file's bytes. Only the first
// kDizMaxBytes bytes are looked at, and the DOS end-of-file mark (Ctrl-Z)
// ends the text. Lines end at LF, a CR directly before it dropped. Each line
// gets a CR LF and goes through the filter table; then its control bytes are
// dropped (the CR LF at its end, where the table kept it, stays). A line that
// is longer than 2 characters after that is a description line, with its CR
// LF if it kept one; the others (empty lines) are passed over. At most
// kDizMaxLines lines.
std::vector<std::string> DizLines(std::string_view bytes,
                                  const std::array<unsigned char, 256>& filterTable);

// The text that follows the head of a new entry's name line (the name field
// and the counter, nameLineLength bytes, or a complete line when
// nameLineEnded): the description lines, the first one on the name line when
// it is still open, every other one after the continuation prefix (with
// one-line descriptions: every line on after the other, each followed by one
// blank), and a final CR LF unless the text already ends with one. A line is
// cut where it would make the list line it stands on longer than
// kListLineMax; one of which no character fits is left out.
std::string DescriptionText(const std::vector<std::string>& lines, std::string_view prefix,
                            std::size_t nameLineLength, bool nameLineEnded,
                            bool oneLineDescriptions);

}  // namespace tyd::intake

#endif  // TYD_INTAKE_DIZ_TEXT_H_
