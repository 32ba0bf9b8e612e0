// Texts on the HTML pages under HTMLCODE UTF8: what comes from an area is
// converted from the area's code page, what comes from the template is
// copied when it is UTF-8 already and converted from the board's code page
// otherwise. Under DOS, WIN and KOI every text stays as it is (those pages
// are recoded line by line as they are written).
#ifndef TYD_HTML_PAGE_TEXT_H_
#define TYD_HTML_PAGE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "filesbbs/codepage.h"

namespace tyd::html {

bool Utf8Pages(const config::Config& config);

// The code page of an area's texts: its own, else the board's, else CP437.
const filesbbs::CodePage& AreaCodePage(const config::Config& config,
                                       const filesbbs::CodePage* areaPage);

// An area text (a description, a counter, an area name) for the page.
std::string PageText(const config::Config& config, const filesbbs::CodePage* areaPage,
                     std::string_view text);
// The same, appended to out.
void AppendPageText(std::string& out, const config::Config& config,
                    const filesbbs::CodePage* areaPage, std::string_view text);
// A file name for the page: a name that is valid UTF-8 (as a name on disk
// of a Linux board is) stays as it is; any other is converted as PageText.
std::string PageName(const config::Config& config, const filesbbs::CodePage* areaPage,
                     std::string_view name);
// A line of template or configuration text for the page.
std::string PageTemplateText(const config::Config& config, std::string_view text);

// The description pieces of a row without terminal art: ANSI escape
// sequences are dropped from every piece, and from a SAUCE record on
// (Ctrl-Z "SAUCE00" or "COMNT") the rest of the description.
void StripArtFromPieces(std::vector<std::string>& pieces);

}  // namespace tyd::html

#endif  // TYD_HTML_PAGE_TEXT_H_
