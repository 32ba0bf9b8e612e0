// The JSON file list (JSONFILE) and the Atom feed of new files (ATOMFEED) as
// outputs of the build run. Both are built while the areas are walked: the
// build run opens them, hands over each area, each of its parts and each
// entry, and finishes them at the end, when they are moved into place from
// their work files like the text lists. Names and texts are converted to
// UTF-8 from the area's code page and lose their terminal art.
#ifndef TYD_LISTS_WEB_BUILD_H_
#define TYD_LISTS_WEB_BUILD_H_

#include <cstdint>
#include <string>

#include "config/config.h"
#include "filesbbs/codepage.h"
#include "filesbbs/entry.h"
#include "lists/web_outputs.h"
#include "platform/file.h"

namespace tyd::lists {

struct WebBuild {
  bool json = false;  // JSONFILE is set
  bool feed = false;  // ATOMFEED is set
  std::string jsonWork;
  platform::File jsonFile;
  std::string built;  // the run's time, RFC 3339
  // The area being walked: its text (written out only when the area
  // produced output), its code page and name, and where its parts stand.
  std::string areaText;
  const filesbbs::CodePage* codePage = nullptr;
  std::string areaName;
  std::string partUrl;  // link of the current part's directory, or empty
  bool firstArea = true;
  bool firstPart = true;
  bool firstFile = true;
  WebCounts board;
  FeedCollector entries;
};

// Opens the outputs the configuration asks for (a work file for the JSON
// list). Returns the I/O code of a JSON list that cannot be created.
int OpenWebBuild(const config::Config& config, WebBuild& web);
bool WebBuildWanted(const WebBuild& web);

void WebAreaBegin(const config::Config& config, WebBuild& web, int number, const std::string& name,
                  int level, const filesbbs::CodePage* codePage);
// A part of the area: its shown name and its directory (as the area list
// gives it).
void WebPartBegin(const config::Config& config, WebBuild& web, const std::string& name,
                  const std::string& dir);
void WebPartEntry(const config::Config& config, WebBuild& web, const filesbbs::FileEntry& entry);
void WebPartEnd(WebBuild& web);
// Ends the area; it enters the list only when it produced output.
void WebAreaEnd(WebBuild& web, bool produced, const WebCounts& counts);

// Writes the tail of the JSON list and the feed and puts both in place.
// A target that cannot be replaced is reported and its work file kept.
void FinishWebBuild(const config::Config& config, WebBuild& web);

// The byte count of a tally.
std::uint64_t BytesOfTally(const filesbbs::SizeTally& tally);

// The UTF-8 form of an area text, and of a name (kept when it is UTF-8).
std::string Utf8Text(const config::Config& config, const filesbbs::CodePage* codePage,
                     std::string_view text);
std::string Utf8Name(const config::Config& config, const filesbbs::CodePage* codePage,
                     std::string_view name);

}  // namespace tyd::lists

#endif  // TYD_LISTS_WEB_BUILD_H_
