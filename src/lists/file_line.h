// The file line template: the first line of an area's template file is the
// pattern of every file line of that area in the text lists.
//
// The pattern is plain text with fields, each "~" and a letter (either case):
//   ~D            the date text of the entry (or the offline text)
//   ~F[(w)]       the name, filled with spaces on the right up to w (default
//                 12; not a number or above 80 gives 12); never cut
//   ~L            the counter field as it stood in the list
//   ~M            NEWFILESSIGN for a new entry, else a space
//   ~N[(w[,>])]   the description wrapped to w (default 43); without ">" the
//                 lines of a long description are joined and only the first
//                 wrapped line shows; with ">" the further wrapped lines
//                 follow as lines of their own, starting in the field's column
//   ~S[u][(w)]    the size in unit u (B, K, M, F; default F) right-aligned in
//                 w (default 9; not a number or above 80 gives 9); spaces for
//                 an offline file
// Options are a "(", a width in decimal digits, for ~N a "," and ">", and a
// ")", each part optional after the "("; they end at the first character
// that is not part of them (so the ")" may be missing: "~SB(6 end" keeps
// " end"). A "~" followed by any other character, or ending the
// pattern, is copied unchanged. Values are never searched for fields.
// A rendered line is cut at kRenderedLineMax characters.
#ifndef TYD_LISTS_FILE_LINE_H_
#define TYD_LISTS_FILE_LINE_H_

#include <string>
#include <string_view>

#include "config/config.h"
#include "filesbbs/entry.h"
#include "platform/file.h"

namespace tyd::lists {

// The line buffer of 5120 bytes holds at most 5119 characters.
constexpr std::size_t kRenderedLineMax = 5119;

// Appends the rendered line and its continuation lines to out, each ended
// with CR LF.
void RenderEntryText(const config::Config& config, std::string_view pattern,
                     const filesbbs::FileEntry& entry, std::string& out);

// Writes the rendered line and its continuation lines into out (one of the
// area writer's work files). A write error ends the run.
void RenderEntry(const config::Config& config, platform::File& out, std::string_view pattern,
                 const filesbbs::FileEntry& entry);

}  // namespace tyd::lists

#endif  // TYD_LISTS_FILE_LINE_H_
