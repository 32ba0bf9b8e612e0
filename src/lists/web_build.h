// The JSON file list (JSONFILE) and the Atom feed of new files (ATOMFEED) as
// outputs of the build run. Both are built while the areas are walked: the
// build run opens them, hands over each area, each of its parts and each
// entry, and finishes them at the end, when they are moved into place from
// their work files like the text lists. Names and texts are converted to
// UTF-8 from the area's code page and lose their terminal art.
#ifndef TYD_LISTS_WEB_BUILD_H_
#define TYD_LISTS_WEB_BUILD_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "filesbbs/codepage.h"
#include "filesbbs/entry.h"
#include "lists/web_outputs.h"
#include "platform/file.h"

namespace tyd::lists {

// What the texts need of an entry, copied for the worker thread.
struct WebEntry {
  std::string name;
  std::string diskName;
  std::string description;
  int downloads = -1;
  bool offline = false;
  bool isNew = false;
  filesbbs::SizeTally size;
  std::uint32_t packedTime = 0;
};

// One step of the walk, handed to the worker in order.
struct WebJob {
  enum Kind { kArea, kPart, kEntry, kPartEnd, kAreaEnd } kind = kEntry;
  int number = 0;  // kArea
  int level = 0;
  const filesbbs::CodePage* codePage = nullptr;
  std::string name;       // kArea, kPart
  std::string dir;        // kPart: the host directory
  std::string url;        // kPart: its link, or empty
  WebEntry entry;         // kEntry
  bool produced = false;  // kAreaEnd
  WebCounts counts;
};

// Steps of the walk; the records (and their strings) are reused batch after
// batch, so the walk allocates nothing for an entry once it runs.
struct WebBatch {
  std::vector<WebJob> jobs;
  std::size_t used = 0;
};

// The state of both outputs. The walk gathers its steps in batches; a
// worker thread turns them into text and writes the JSON work file, so the
// walk does not wait for it. The fields below the queue belong to the
// worker until it is joined.
struct WebBuild {
  WebBatch batch;  // the walk's steps not yet handed over
  std::deque<WebBatch> queue;
  std::vector<WebBatch> spare;  // batches the worker is done with
  std::mutex mutex;
  std::condition_variable wake;
  bool walkEnded = false;
  std::thread worker;
  int writeError = 0;  // the first failed write of the JSON work file

  bool json = false;     // JSONFILE is set
  bool feed = false;     // ATOMFEED is set
  std::string jsonWork;  // the work files in the run's work directory
  std::string feedWork;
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
  // Distance from UTC by hour of a packed file time (date and hour bits).
  std::unordered_map<std::uint32_t, int> offsets;
  JsonFile file;  // the entry being written
};

// Opens the outputs the configuration asks for (a work file for the JSON
// list, in workDir like the feed's). Returns the I/O code of a JSON list
// that cannot be created and sets failed to the name that failed (the list,
// or its work file).
int OpenWebBuild(const config::Config& config, const std::string& workDir, WebBuild& web,
                 std::string* failed);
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

// A link of the URL table made absolute against the feed's own URL, as feed
// readers want it: "files/a.zip" below the feed's directory, "/files/a.zip"
// below its host; a link with a scheme stays.
std::string FeedLink(std::string_view feedUrl, const std::string& link);

// The byte count of a tally.
std::uint64_t BytesOfTally(const filesbbs::SizeTally& tally);

// The UTF-8 form of an area text, and of a name (kept when it is UTF-8).
std::string Utf8Text(const config::Config& config, const filesbbs::CodePage* codePage,
                     std::string_view text);
std::string Utf8Name(const config::Config& config, const filesbbs::CodePage* codePage,
                     std::string_view name);

}  // namespace tyd::lists

#endif  // TYD_LISTS_WEB_BUILD_H_
