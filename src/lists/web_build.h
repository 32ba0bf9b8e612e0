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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/config.h"
#include "filesbbs/codepage.h"
#include "filesbbs/entry.h"
#include "lists/web_outputs.h"
#include "platform/file.h"

namespace tyd::lists {

// Steps of the walk, written one after another into one buffer: a kind
// byte, the step's fixed facts and then its texts. The buffer is reused
// batch after batch, so the walk allocates nothing for an entry once it
// runs, and the worker reads each step from a few neighbouring cache lines.
struct WebBatch {
  std::string bytes;
};

// How each byte of a text is written inside a JSON string: as the UTF-8 of
// its character (of a code page, or the byte itself for a text that is
// UTF-8 already), escaped where JSON asks for it. Bytes marked plain stand
// for themselves. Made once per code page per run, by the worker.
struct JsonByteTable {
  char bytes[256][8];
  unsigned char length[256];
  bool plain[256];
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
  int writeError = 0;                // the first failed write of the JSON work file
  std::uint64_t jsonWritten = 0;     // bytes of the JSON work file so far
  std::uint64_t jsonWrittenOut = 0;  // of which the system was asked to write out
  // The JSON list that the new one replaces, held until a thread of its own
  // releases it (freeing a list of a million files takes a while).
  platform::HeldFile oldJson;
  std::thread release;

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
  // The byte tables of the code pages met so far, the table of texts kept
  // as they are, and those of the area being written.
  std::vector<std::pair<const filesbbs::CodePage*, std::unique_ptr<JsonByteTable>>> tables;
  std::unique_ptr<JsonByteTable> asIs;
  const JsonByteTable* areaTable = nullptr;  // for names that are not UTF-8
  const JsonByteTable* lineTable = nullptr;  // for description lines
  bool utf8Area = false;                     // the area's code page is UTF-8
  std::string partUrlJson;                   // the part's link, escaped for a JSON string
  std::string scratch;                       // a link or a description being put together

  ~WebBuild() {
    if (release.joinable()) release.join();
  }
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

// The steps of one area's parts made on a build worker: recorded there in
// the form of the walk's steps and handed to the run's outputs in area
// order by WebAreaSteps, between WebAreaBegin and WebAreaEnd.
struct WebAreaRecord {
  bool json = false;
  bool feed = false;
  std::string bytes;
};
void RecordPartBegin(const config::Config& config, WebAreaRecord& record, const std::string& name,
                     const std::string& dir);
void RecordPartEntry(WebAreaRecord& record, const filesbbs::FileEntry& entry);
void RecordPartEnd(WebAreaRecord& record);
void WebAreaSteps(WebBuild& web, WebAreaRecord& record);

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
