/*
 * Produces the text of the JSON file list and of the Atom feed. The JSON functions append to the
 * caller's buffer and keep no state, so the caller must nest the calls: head, then areas holding
 * parts holding files, each closed by its end function, then the tail. The caller also says which
 * item is the first of its array. The feed works the other way round: entries are offered one by
 * one to a bounded, sorted collector, and AtomFeed renders them in one go.
 */
#include "lists/web_outputs.h"

#include <algorithm>

#include "filesbbs/web_text.h"

namespace tyd::lists {

// Fills the buffer from its end, lowest digit first, so nothing needs reversing: 1234 leaves at on
// 20 and appends the last four chars. The 20 digits of the largest 64-bit value fit, and the
// do-while makes 0 come out as "0".
void AppendJsonNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(digits + at, sizeof digits - at);
}

namespace {

using filesbbs::AppendJsonString;
using filesbbs::AppendXmlText;

void AppendMember(std::string& out, std::string_view name) {
  AppendJsonString(out, name);
  out += ": ";
}

// An empty value becomes null rather than "", so readers can tell that there is none.
void AppendStringOrNull(std::string& out, std::string_view value) {
  if (value.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, value);
  }
}

void AppendCounts(std::string& out, const WebCounts& c) {
  out += "\"files\": " + std::to_string(c.files) + ", \"bytes\": " + std::to_string(c.bytes) +
         ", \"newFiles\": " + std::to_string(c.newFiles) +
         ", \"newBytes\": " + std::to_string(c.newBytes);
}

}  // namespace

// Leaves the object and its "areas" array open; JsonTail closes both.
std::string JsonHead(std::string_view generator, std::string_view built) {
  std::string out = "{";
  AppendMember(out, "generator");
  AppendJsonString(out, generator);
  out += ", ";
  AppendMember(out, "built");
  AppendJsonString(out, built);
  out += ",\n \"areas\": [";
  return out;
}

void JsonAreaBegin(std::string& out, bool firstArea, int number, std::string_view name, int level,
                   std::string_view levelName) {
  // The comma goes before each item but the first, because JSON allows none after the last.
  out += firstArea ? "\n  {" : ",\n  {";
  out += "\"number\": " + std::to_string(number) + ", ";
  AppendMember(out, "name");
  AppendJsonString(out, name);
  out += ", \"level\": " + std::to_string(level) + ", ";
  AppendMember(out, "levelName");
  AppendStringOrNull(out, levelName);
  out += ",\n   \"parts\": [";
}

void JsonPartBegin(std::string& out, bool firstPart, std::string_view name,
                   std::string_view directory, std::string_view url) {
  out += firstPart ? "\n    {" : ",\n    {";
  AppendMember(out, "name");
  AppendJsonString(out, name);
  out += ", ";
  AppendMember(out, "directory");
  AppendJsonString(out, directory);
  out += ", ";
  AppendMember(out, "url");
  AppendStringOrNull(out, url);
  out += ",\n     \"files\": [";
}

// An offline file gets a null disk name, size 0 and a null time, whatever its fields hold. The
// build's own record writer is tested for output identical to this, so a change of spacing or
// member order must be made in both.
void JsonPartFile(std::string& out, bool firstFile, const JsonFile& f) {
  // Member names are written as literals: this runs once per file of the
  // board.
  out += firstFile ? "\n      {\"name\": " : ",\n      {\"name\": ";
  AppendJsonString(out, f.name);
  out += ", \"diskName\": ";
  AppendStringOrNull(out, f.offline ? std::string_view() : std::string_view(f.diskName));
  out += ", \"size\": ";
  AppendJsonNumber(out, f.offline ? 0 : f.size);
  out += ", \"time\": ";
  AppendStringOrNull(out, f.offline ? std::string_view() : std::string_view(f.time));
  AppendJsonFileFlags(out, f.isNew, f.offline, f.downloads);
  out += ", \"description\": [";
  for (std::size_t i = 0; i < f.description.size(); ++i) {
    if (i > 0) out += ", ";
    AppendJsonString(out, f.description[i]);
  }
  out += "], \"url\": ";
  AppendStringOrNull(out, f.url);
  out += "}";
}

// Starts with a comma, so it must follow another member.
void AppendJsonFileFlags(std::string& out, bool isNew, bool offline, int downloads) {
  out += isNew ? ", \"new\": true" : ", \"new\": false";
  out += offline ? ", \"offline\": true" : ", \"offline\": false";
  out += ", \"downloads\": ";
  // A negative count means unknown and gives null, while 0 stays a number. Testing first also
  // keeps -1 from turning into a huge unsigned value in the cast.
  if (downloads < 0) {
    out += "null";
  } else {
    AppendJsonNumber(out, static_cast<std::uint64_t>(downloads));
  }
}

void JsonPartEnd(std::string& out) { out += "]}"; }

// Totals follow the parts array, so they need not be known until the area has been walked.
void JsonAreaEnd(std::string& out, const WebCounts& counts) {
  out += "],\n   ";
  AppendCounts(out, counts);
  out += "}";
}

std::string JsonTail(const WebCounts& counts) {
  std::string out = "],\n ";
  AppendCounts(out, counts);
  out += "}\n";
  return out;
}

void OfferFeedEntry(FeedCollector& feed, FeedEntry entry) {
  // Turns away an entry that cannot get in before any search. The limit of 0 is tested first
  // because back() on an empty list is undefined.
  if (feed.entries.size() >= feed.limit &&
      (feed.limit == 0 || feed.entries.back().order >= entry.order)) {
    return;
  }
  // Position among the kept entries: newest first, equal times in the order
  // they were offered.
  std::size_t pos = 0;
  while (pos < feed.entries.size() && feed.entries[pos].order >= entry.order) ++pos;
  if (pos >= feed.limit) return;
  feed.entries.insert(feed.entries.begin() + static_cast<long>(pos), std::move(entry));
  // One insertion exceeds the limit by at most one, and the lowest order stands last. With limit 2
  // and orders 30 and 20, offering 25 gives 30, 25, 20 and drops 20; offering another 20 changes
  // nothing.
  if (feed.entries.size() > feed.limit) feed.entries.pop_back();
}

std::string AtomFeed(const FeedCollector& feed, std::string_view feedUrl, std::string_view title,
                     std::string_view built, std::string_view generator) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n  <title>";
  AppendXmlText(out, title);
  out += "</title>\n  <id>";
  AppendXmlText(out, feedUrl);
  out += "</id>\n  <link rel=\"self\" href=\"";
  AppendXmlText(out, feedUrl);
  out += "\"/>\n  <updated>";
  // The first entry has the highest order, so its time dates the feed; an empty feed takes the
  // build time, as Atom requires the element.
  AppendXmlText(out, feed.entries.empty() ? built : std::string_view(feed.entries[0].updated));
  // Atom wants an author on the feed or on its entries; the title serves here for all of them.
  out += "</updated>\n  <author><name>";
  AppendXmlText(out, title);
  out += "</name></author>\n  <generator>";
  AppendXmlText(out, generator);
  out += "</generator>\n";
  for (const FeedEntry& e : feed.entries) {
    out += "  <entry>\n    <title>";
    AppendXmlText(out, e.title);
    out += "</title>\n    <id>";
    AppendXmlText(out, e.id);
    out += "</id>\n    <updated>";
    AppendXmlText(out, e.updated);
    out += "</updated>\n    <category term=\"";
    AppendXmlText(out, e.area);
    out += "\"/>\n";
    if (!e.link.empty()) {
      out += "    <link rel=\"enclosure\" href=\"";
      AppendXmlText(out, e.link);
      out += "\"/>\n    <link href=\"";
      AppendXmlText(out, e.link);
      out += "\"/>\n";
    }
    out += "    <content type=\"text\">";
    AppendXmlText(out, e.content);
    out += "</content>\n  </entry>\n";
  }
  out += "</feed>\n";
  return out;
}

// The file's time is part of the id, so a file replaced under the same path counts as a new entry,
// while an unchanged one keeps its id from run to run.
std::string FeedEntryId(std::string_view feedUrl, std::string_view encodedPath,
                        std::string_view time) {
  std::string id(feedUrl);
  id += '#';
  id.append(encodedPath);
  id += '@';
  for (char c : time) {
    // Only digits are kept, those of a zone offset included: 2026-10-26T12:30:04+01:00 gives
    // 202610261230040100.
    if (c >= '0' && c <= '9') id += c;
  }
  return id;
}

}  // namespace tyd::lists
