// HTML pages from the operator's template (HTMLTEMPLATE): sections
// %HEADER, %TABLEHEADER, %ROWHEADER, %COLUMNS, %ROWFOOTER, %TABLEFOOTER,
// %FOOTER, %INDEXHEADER, %INDEX, %INDEXFOOTER (see html_template.h).
//
// Every operation writes the body lines of its section after token
// substitution, each line recoded by HTMLCODE (RecodeCyrillic) and ended with
// CR LF. Template text is written as it stands; values taken from a
// FILES.BBS (file names, descriptions, counter texts) are escaped for HTML
// (& < > " as entities), while the system's own markup (the "<BR>" joins,
// "&nbsp;" for empty values) is not. When the template cannot be opened an
// operation prints "Can't open HTML template ! Error: " with the code as an
// error line and writes nothing. Write errors end the run.
#ifndef TYD_HTML_HTML_WRITER_H_
#define TYD_HTML_HTML_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "filesbbs/codepage.h"
#include "filesbbs/text.h"
#include "platform/file.h"

namespace tyd::html {

// "%HEADER" (first "~N" of each line: the area name), then the line
// "<A NAME=top_area></A>" when the section exists.
void WritePageHead(platform::File& page, const config::Config& config, const std::string& areaName);
// "%TABLEHEADER" (first "~N" of each line: the area name).
void WriteAreaHeading(platform::File& page, const config::Config& config,
                      const std::string& areaName);

// What the entry reading of the same list found out about one file line
// (FileEntry: name, offline, dateText, size, isNew).
struct FileFacts {
  std::string name;
  bool present = false;
  std::string dateText;  // used when present
  filesbbs::SizeTally size;
  bool isNew = false;
  std::string diskName;  // the name on disk, when present
};
// Reads `list` (open, at its start) and writes one row per entry into
// areaPage, and the rows of new entries into newPage. areaDir is the
// directory of the list's files, ending with a backslash. The facts of the
// k-th file line of the list come from facts[k] instead of a second look
// at the file, so each file is looked up once per build. A file line
// without facts, or whose name differs from them, is looked up as usual.
// codePage is the code page of the area's texts (null: the board's) for
// UTF-8 pages.
void WriteRows(const config::Config& config, platform::File& list, platform::File& areaPage,
               platform::File& newPage, const std::string& areaDir,
               const std::vector<FileFacts>& facts, const filesbbs::CodePage* codePage = nullptr);
// "%TABLEFOOTER": "~C" the count, "~S" (optional unit letter) the size.
void WriteTotals(platform::File& page, std::int64_t count, const filesbbs::SizeTally& totalSize,
                 const config::Config& config);
// "%FOOTER".
void WritePageEnd(platform::File& page, const config::Config& config);
// "%INDEXHEADER" and "%INDEXFOOTER".
void WriteIndexHead(platform::File& index, const config::Config& config);
void WriteIndexFoot(platform::File& index, const config::Config& config);
// "%INDEX" for one area: "~U" the link to its page, "~N" the shown name.
// pageNumber 0 stands for the new files page.
void WriteIndexEntry(platform::File& index, const config::Config& config,
                     const std::string& shownName, const std::string& linkPrefix, int pageNumber);

// The values of one table row. The description holds the file line's text
// and each continuation text as separate pieces; on the page they are joined
// by "<BR>". Texts are in the area's code page (under UTF-8 pages the
// counter text of a row read from a list is in UTF-8 already).
struct RowData {
  std::string urlPrefix;     // DirectoryLink of the area directory
  std::string name;          // as written in the list
  std::string diskName;      // as on disk, for the link; empty: the name cased as for "~F"
  std::string dateText;      // DATEFORMAT date, or HTMLFILENOTFOUND
  filesbbs::SizeTally size;  // 0 for a missing file
  std::string counterText;   // digits of the counter field, or empty
  std::vector<std::string> description;
  bool present = false;
  // The code page of the area's names, for UTF-8 pages (null: the board's).
  const filesbbs::CodePage* codePage = nullptr;
};

// The text of a row (all three sections, CR LF line ends, recoded), or empty
// when the template has no row. Used by WriteRows.
std::string RenderRow(const config::Config& config, const RowData& row);

// The description prepared for the "~N" row token: each piece (the parts
// between "<BR>" joins) wrapped at 50 columns, every non-empty line escaped
// and followed by "<BR>".
std::string HtmlWrap(const std::vector<std::string>& pieces);
// The same for a description whose pieces are joined by "<BR>" (exact case).
std::string HtmlWrap(const std::string& description);

// & < > " written as &amp; &lt; &gt; &quot;.
std::string EscapeHtml(const std::string& text);

}  // namespace tyd::html

#endif  // TYD_HTML_HTML_WRITER_H_
