// The machine-readable outputs of the build run: the JSON file list of the
// board and the Atom feed of new files. Both are built as text from records
// in UTF-8 (the build run converts names and descriptions from the area's
// code page and strips terminal art before it hands them over).
#ifndef TYD_LISTS_WEB_OUTPUTS_H_
#define TYD_LISTS_WEB_OUTPUTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tyd::lists {

// Byte and file counts of the board, an area or a part.
struct WebCounts {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t newFiles = 0;
  std::uint64_t newBytes = 0;
};

// One file of the JSON list. Empty url and diskName stand for null; an
// offline file has no time (empty time), size 0 and no disk name; downloads
// -1 stands for an entry without a counter field.
struct JsonFile {
  std::string name;
  std::string diskName;
  std::uint64_t size = 0;
  std::string time;  // RFC 3339, or empty
  bool isNew = false;
  bool offline = false;
  int downloads = -1;
  std::vector<std::string> description;
  std::string url;
};

// The JSON text is written in pieces so that one area at a time is held:
// the head, then for every area that produced output its text (an area of
// parts, each with its files), then the tail with the board's counts.
// Members: {"generator", "built", "areas": [...], "files", "bytes",
// "newFiles", "newBytes"}.
std::string JsonHead(std::string_view generator, std::string_view built);
void JsonAreaBegin(std::string& out, bool firstArea, int number, std::string_view name, int level,
                   std::string_view levelName);
void JsonPartBegin(std::string& out, bool firstPart, std::string_view name,
                   std::string_view directory, std::string_view url);
void JsonPartFile(std::string& out, bool firstFile, const JsonFile& file);
// Parts of a file's record, shared with the build's own record writer: a
// number in decimal, and the members "new", "offline" and "downloads"
// (null for a file without a counter), each after ", ".
void AppendJsonNumber(std::string& out, std::uint64_t n);
void AppendJsonFileFlags(std::string& out, bool isNew, bool offline, int downloads);
void JsonPartEnd(std::string& out);
void JsonAreaEnd(std::string& out, const WebCounts& counts);
std::string JsonTail(const WebCounts& counts);

// One entry of the feed.
struct FeedEntry {
  std::string title;       // the file name
  std::string area;        // the area's name
  std::string link;        // the download link, or empty
  std::string updated;     // RFC 3339 time of the file
  std::int64_t order = 0;  // the same time as a number, larger is newer
  std::string content;     // the description, lines joined by LF
  std::string id;
};

// Keeps the newest `limit` entries offered (equal times keep the one
// offered first), newest first.
struct FeedCollector {
  std::size_t limit = 50;
  std::vector<FeedEntry> entries;
};
void OfferFeedEntry(FeedCollector& feed, FeedEntry entry);

// The Atom document: feed id and self link feedUrl, the title, updated as
// the newest entry's time (or `built` when there is none), the generator,
// and the entries newest first.
std::string AtomFeed(const FeedCollector& feed, std::string_view feedUrl, std::string_view title,
                     std::string_view built, std::string_view generator);

// A stable id of a file in the feed: the feed's URL, "#", the file's link
// path as the URL table or the area gives it (already percent-encoded), "@"
// and its time as digits; the same file with the same time keeps its id
// from run to run.
std::string FeedEntryId(std::string_view feedUrl, std::string_view encodedPath,
                        std::string_view time);

}  // namespace tyd::lists

#endif  // TYD_LISTS_WEB_OUTPUTS_H_
