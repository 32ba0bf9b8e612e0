// HTML pages from the operator's template (HTMLTEMPLATE): sections
// %HEADER, %TABLEHEADER, %ROWHEADER, %COLUMNS, %ROWFOOTER, %TABLEFOOTER,
// %FOOTER, %INDEXHEADER, %INDEX, %INDEXFOOTER.
#ifndef TYD_HTML_HTML_WRITER_H_
#define TYD_HTML_HTML_WRITER_H_

#include <cstdint>
#include <string>

#include "config/config.h"
#include "filesbbs/text.h"
#include "platform/file.h"

namespace tyd::html {

void WritePageHead(platform::File& page, const config::Config& config, const std::string& areaName);
void WriteAreaHeading(platform::File& page, const config::Config& config,
                      const std::string& areaName);
// Reads `list` (open, at its start) and writes one row per entry into
// areaPage, and the rows of new entries into newPage.
void WriteRows(const config::Config& config, platform::File& list, platform::File& areaPage,
               platform::File& newPage, const std::string& areaDir);
void WriteTotals(platform::File& page, std::int64_t count, const filesbbs::SizeTally& totalSize,
                 const config::Config& config);
void WritePageEnd(platform::File& page, const config::Config& config);
void WriteIndexHead(platform::File& index, const config::Config& config);
void WriteIndexFoot(platform::File& index, const config::Config& config);
// pageNumber 0 stands for the new files page.
void WriteIndexEntry(platform::File& index, const config::Config& config,
                     const std::string& shownName, const std::string& linkPrefix, int pageNumber);

}  // namespace tyd::html

#endif  // TYD_HTML_HTML_WRITER_H_
