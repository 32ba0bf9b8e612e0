// The line reader and writers used for every FILES.BBS-like text file.
//
// Lines are read through a block of kLineBlockSize bytes: the first LF ends
// the line (a CR directly before it is dropped) and the next read starts
// after that LF. Without an LF in the block the whole block is the line and
// the next read starts after the block. A zero byte ends the line's text as
// well; the position then stays after the block unless an LF was found.
// Lines written end with CR LF.
#ifndef TYD_FILESBBS_LINE_IO_H_
#define TYD_FILESBBS_LINE_IO_H_

#include <string>
#include <string_view>

#include "platform/file.h"

namespace tyd::filesbbs {

constexpr int kLineBlockSize = 3072;

// Reads the next line into `line`. Returns false at end of file (nothing
// could be read; line is then empty). A read or seek error ends the run with
// the run-time I/O error report.
bool ReadTextLine(platform::File& f, std::string& line);
// The same for a reader that must not end the run itself (one on a worker
// thread): a read or seek error is kept in *error (which starts at 0) and
// the reading stops there, as at the end of the file.
bool ReadTextLine(platform::File& f, std::string& line, int* error);

// The same cut applied to a text held whole in memory (a list read at
// once): the line that begins at `pos`, and `pos` moved to where the next
// one begins. Returns false at the end of the text.
bool NextTextLine(std::string_view text, std::size_t& pos, std::string_view& line);

// Reads the next physical line: everything up to the next LF, however long
// and whatever it holds. `raw` receives it without its line end (a CR
// directly before the LF is dropped); `line` receives what ReadTextLine
// would give at the same place (at most the block, up to a zero byte), the
// view by which the line is classified. Both are equal for every line that
// fits in the block and holds no zero byte. Returns false at end of file.
bool ReadPhysicalLine(platform::File& f, std::string& raw, std::string& line);

// Write errors end the run with the run-time I/O error report.
void WriteText(platform::File& f, std::string_view text);
void WriteTextLine(platform::File& f, std::string_view text);

// Closes a file; a close (flush) error ends the run.
void CloseOrDie(platform::File& f);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_LINE_IO_H_
