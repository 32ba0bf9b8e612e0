#include "lists/web_build.h"

#include <cstring>

#include "config/area_list.h"
#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "filesbbs/web_text.h"
#include "lists/area_writer.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::lists {
namespace {

constexpr std::string_view kGenerator = "TYD 2.3";
constexpr std::string_view kJsonWork = "TYD.JSN";
constexpr std::string_view kFeedWork = "TYD.ATM";

void Work(const config::Config& config, WebBuild& web);

const filesbbs::CodePage& PageOf(const config::Config& config, const filesbbs::CodePage* codePage) {
  if (codePage != nullptr) return *codePage;
  if (config.codePage != nullptr) return *config.codePage;
  return filesbbs::DefaultCodePage();
}

using filesbbs::AppendJsonString;

bool AllAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Appends the RFC 3339 time of a packed file time. The distance from UTC is
// asked of the system once per hour of the files' times (the time zone
// lookup is costly, and a board's files share few hours).
void AppendTimeOf(std::string& out, WebBuild& web, std::uint32_t packed) {
  const platform::DateTime t = platform::UnpackDateTime(packed);
  const std::uint32_t hour = packed >> 11;
  auto it = web.offsets.find(hour);
  if (it == web.offsets.end()) it = web.offsets.emplace(hour, platform::UtcOffsetMinutes(t)).first;
  filesbbs::AppendRfc3339(out, t, it->second);
}

// text in UTF-8 into out (emptied first, its capacity kept).
void AssignUtf8(std::string& out, const filesbbs::CodePage& page, std::string_view text) {
  out.clear();
  if (AllAscii(text)) {
    out.append(text);
  } else {
    filesbbs::AppendAsUtf8(page, text, out);
  }
}

// The lines of a description (continuation lines joined by CR LF), without
// terminal art, in UTF-8, into lines (whose strings keep their capacity).
void DescriptionLines(const filesbbs::CodePage& page, const std::string& description,
                      std::vector<std::string>& lines) {
  std::size_t used = 0;
  if (!description.empty()) {
    const bool art = description.find_first_of("\x1A\x1B") != std::string::npos;
    const std::string stripped = art ? filesbbs::StripTerminalArt(description) : std::string();
    std::string_view rest = art ? std::string_view(stripped) : std::string_view(description);
    for (;;) {
      const std::size_t end = rest.find("\r\n");
      if (used == lines.size()) lines.emplace_back();
      AssignUtf8(lines[used++], page, rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
    }
    if (used == 1 && lines[0].empty()) used = 0;
  }
  lines.resize(used);
}

// Writes text into the JSON work file; a failed write ends the run.
// Writes text into the JSON work file; the first failure is kept and ends
// the run when the list is finished (this runs on the worker thread).
void WriteJson(WebBuild& web, std::string_view text) {
  if (web.writeError != 0) return;
  web.writeError = platform::Write(web.jsonFile, text);
  // The list is written out as it grows, on this thread, rather than all
  // at once when it is moved into place at the end of the run.
  constexpr std::uint64_t kWriteOutStep = 16 << 20;
  web.jsonWritten += text.size();
  if (web.jsonWritten - web.jsonWrittenOut >= kWriteOutStep) {
    platform::StartWriteOut(web.jsonFile);
    web.jsonWrittenOut = web.jsonWritten;
  }
}

// Puts a finished work file in place of its target, as the text lists are.
void Publish(const std::string& work, const std::string& target) {
  const int rc = platform::ReplaceFile(work, target);
  if (rc == 0) return;
  filesbbs::ErrorLine("Can't replace " + target + " ! Error: " + std::to_string(rc) +
                      filesbbs::FileNamed(target) + std::string(filesbbs::kConsoleLineEnd));
  platform::KeepWorkFile(work);
}

// "bbs.example.org" of "https://bbs.example.org/files/new.atom".
std::string HostOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find('/')));
}

}  // namespace

std::uint64_t BytesOfTally(const filesbbs::SizeTally& t) {
  return static_cast<std::uint64_t>(t.thousands) * 1000u + static_cast<std::uint64_t>(t.units);
}

std::string Utf8Text(const config::Config& config, const filesbbs::CodePage* codePage,
                     std::string_view text) {
  if (AllAscii(text)) return std::string(text);
  return filesbbs::ToUtf8(PageOf(config, codePage), text);
}

std::string Utf8Name(const config::Config& config, const filesbbs::CodePage* codePage,
                     std::string_view name) {
  if (filesbbs::IsValidUtf8(name)) return std::string(name);
  return filesbbs::ToUtf8(PageOf(config, codePage), name);
}

std::string FeedLink(std::string_view feedUrl, const std::string& link) {
  if (link.empty() || link.find("://") != std::string::npos) return link;
  const std::size_t scheme = feedUrl.find("://");
  const std::size_t hostEnd =
      scheme == std::string_view::npos ? std::string_view::npos : feedUrl.find('/', scheme + 3);
  if (link[0] == '/') {
    return std::string(feedUrl.substr(0, hostEnd)) + link;
  }
  const std::size_t lastSlash = feedUrl.rfind('/');
  if (hostEnd == std::string_view::npos || lastSlash < hostEnd) {
    return std::string(feedUrl.substr(0, hostEnd)) + "/" + link;
  }
  return std::string(feedUrl.substr(0, lastSlash + 1)) + link;
}

bool WebBuildWanted(const WebBuild& web) { return web.json || web.feed; }

int OpenWebBuild(const config::Config& config, const std::string& workDir, WebBuild& web,
                 std::string* failed) {
  web.json = !config.jsonFile.empty();
  web.feed = !config.atomFeed.empty();
  web.entries.limit = static_cast<std::size_t>(config.feedQuantity);
  const platform::DateTime now = platform::Now();
  web.built = filesbbs::Rfc3339(now, platform::UtcOffsetMinutes(now));
  web.jsonWork = workDir + std::string(kJsonWork);
  web.feedWork = workDir + std::string(kFeedWork);
  if (web.json) {
    int rc = platform::CheckCreatable(config.jsonFile);
    *failed = rc == 0 ? web.jsonWork : config.jsonFile;
    if (rc == 0) rc = platform::Create(web.jsonWork, web.jsonFile);
    if (rc != 0) return rc;
    WriteJson(web, JsonHead(kGenerator, web.built));
  }
  // The texts are made and written on a thread of their own while the walk
  // goes on.
  if (WebBuildWanted(web)) web.worker = std::thread(Work, std::cref(config), std::ref(web));
  return 0;
}

namespace {

// The fixed facts of each kind of step, as written into a batch; the texts
// follow them.
enum StepKind : char { kAreaStep, kPartStep, kEntryStep, kPartEndStep, kAreaEndStep };

struct AreaFacts {
  int number = 0;
  int level = 0;
  const filesbbs::CodePage* codePage = nullptr;
  std::uint32_t nameSize = 0;
};

struct PartFacts {
  std::uint32_t nameSize = 0;
  std::uint32_t dirSize = 0;
  std::uint32_t urlSize = 0;
};

struct EntryFacts {
  filesbbs::SizeTally size;
  std::uint32_t packedTime = 0;
  std::int32_t downloads = -1;
  std::uint32_t nameSize = 0;
  std::uint32_t diskNameSize = 0;
  std::uint32_t descriptionSize = 0;
  bool offline = false;
  bool isNew = false;
};

struct AreaEndFacts {
  bool produced = false;
  WebCounts counts;
};

template <typename Facts>
void PutStep(std::string& bytes, StepKind kind, const Facts& facts) {
  bytes += static_cast<char>(kind);
  bytes.append(reinterpret_cast<const char*>(&facts), sizeof facts);
}

// Reads the steps of a batch back in order.
struct StepReader {
  const char* at;
  const char* end;

  template <typename Facts>
  Facts TakeFacts() {
    Facts facts;
    std::memcpy(&facts, at, sizeof facts);
    at += sizeof facts;
    return facts;
  }
  std::string_view TakeText(std::uint32_t size) {
    std::string_view text(at, size);
    at += size;
    return text;
  }
};

std::uint32_t SizeOf(std::string_view text) { return static_cast<std::uint32_t>(text.size()); }

// The byte table of a page (an 8-bit page; null: texts kept as they are).
std::unique_ptr<JsonByteTable> MakeJsonByteTable(const filesbbs::CodePage* page) {
  auto table = std::make_unique<JsonByteTable>();
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    const std::string utf8 = page != nullptr && c >= 0x80 ? filesbbs::ToUtf8(*page, byte) : byte;
    std::string quoted;
    AppendJsonString(quoted, utf8);
    const std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
    std::memcpy(table->bytes[c], escaped.data(), std::min(escaped.size(), sizeof table->bytes[c]));
    table->length[c] = static_cast<unsigned char>(escaped.size());
    table->plain[c] = escaped == byte;
  }
  return table;
}

const JsonByteTable& TableOf(WebBuild& web, const filesbbs::CodePage& page) {
  for (const auto& [known, table] : web.tables) {
    if (known == &page) return *table;
  }
  web.tables.emplace_back(&page, MakeJsonByteTable(&page));
  return *web.tables.back().second;
}

// Appends text inside a JSON string, each byte as the table writes it.
void AppendJsonBytes(std::string& out, const JsonByteTable& table, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (run < end && table.plain[static_cast<unsigned char>(*run)]) ++run;
    out.append(p, static_cast<std::size_t>(run - p));
    for (p = run; p < end && !table.plain[static_cast<unsigned char>(*p)]; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      out.append(table.bytes[c], table.length[c]);
    }
  }
}

// True when text holds an escape or a Ctrl-Z, where terminal art begins (a
// loop: find_first_of looks each byte up in the set with a call of its own).
bool HasArtBytes(std::string_view text) {
  for (char c : text) {
    if (c == '\x1A' || c == '\x1B') return true;
  }
  return false;
}

bool HasHighBytes(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// A name: kept when it is UTF-8, else converted from the area's code page.
void AppendJsonName(std::string& out, const WebBuild& web, std::string_view name) {
  const bool convert = HasHighBytes(name) && !filesbbs::IsValidUtf8(name);
  AppendJsonBytes(out, convert ? *web.areaTable : *web.asIs, name);
}

// A description line: converted from the area's code page; in a UTF-8
// area kept when it is UTF-8 and taken as CP437 when it is not.
void AppendJsonLine(std::string& out, const WebBuild& web, std::string_view line) {
  const bool keep = web.utf8Area && (!HasHighBytes(line) || filesbbs::IsValidUtf8(line));
  AppendJsonBytes(out, keep ? *web.asIs : *web.areaTable, line);
}

void DoAreaBegin(const config::Config& config, WebBuild& web, int number, std::string_view name,
                 int level, const filesbbs::CodePage* codePage) {
  web.codePage = codePage;
  web.areaName = Utf8Text(config, codePage, name);
  web.firstPart = true;
  web.areaText.clear();
  const filesbbs::CodePage& page = PageOf(config, codePage);
  web.utf8Area = filesbbs::IsUtf8Page(page);
  if (web.asIs == nullptr) web.asIs = MakeJsonByteTable(nullptr);
  web.areaTable = &TableOf(web, web.utf8Area ? filesbbs::DefaultCodePage() : page);
  if (!web.json) return;
  JsonAreaBegin(web.areaText, web.firstArea, number, web.areaName, level,
                Utf8Text(config, codePage, LevelName(config, level)));
}

void DoPartBegin(const config::Config& config, WebBuild& web, std::string_view name,
                 std::string_view host, std::string_view url) {
  web.partUrl.assign(url);
  web.partUrlJson.clear();
  AppendJsonBytes(web.partUrlJson, *web.asIs, url);
  web.firstFile = true;
  if (!web.json) return;
  JsonPartBegin(web.areaText, web.firstPart, Utf8Text(config, web.codePage, name),
                Utf8Name(config, web.codePage, host), web.partUrl);
  web.firstPart = false;
}

// The feed's record of a new file, made only for an entry that enters it.
void OfferToFeed(const config::Config& config, WebBuild& web, const EntryFacts& f,
                 std::string_view name, std::string_view diskName, std::string_view description) {
  const filesbbs::CodePage& page = PageOf(config, web.codePage);
  FeedEntry e;
  if (filesbbs::IsValidUtf8(name)) {
    e.title.assign(name);
  } else {
    AssignUtf8(e.title, page, name);
  }
  e.area = web.areaName;
  std::string url;
  if (!web.partUrl.empty()) {
    url = web.partUrl;
    config::AppendPercentEncoded(url, diskName);
  }
  e.link = FeedLink(config.feedUrl, url);
  AppendTimeOf(e.updated, web, f.packedTime);
  e.order = f.packedTime;
  std::vector<std::string> lines;
  DescriptionLines(page, std::string(description), lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) e.content += '\n';
    e.content += lines[i];
  }
  e.id =
      FeedEntryId(config.feedUrl, url.empty() ? config::PercentEncode(diskName) : url, e.updated);
  OfferFeedEntry(web.entries, std::move(e));
}

// The entry's record of the JSON list, written straight into the area's
// text (the same members and spacing as JsonPartFile).
void DoEntry(const config::Config& config, WebBuild& web, const EntryFacts& f,
             std::string_view name, std::string_view diskName, std::string_view description) {
  const bool toFeed = web.feed && f.isNew && !f.offline;
  // An entry older than every kept one of a full feed is not built.
  if (toFeed && (web.entries.entries.size() < web.entries.limit ||
                 (!web.entries.entries.empty() &&
                  web.entries.entries.back().order < static_cast<std::int64_t>(f.packedTime)))) {
    OfferToFeed(config, web, f, name, diskName, description);
  }
  if (!web.json) return;
  std::string& out = web.areaText;
  out += web.firstFile ? "\n      {\"name\": \"" : ",\n      {\"name\": \"";
  web.firstFile = false;
  AppendJsonName(out, web, name);
  if (f.offline || diskName.empty()) {
    out += "\", \"diskName\": null";
  } else {
    out += "\", \"diskName\": \"";
    AppendJsonName(out, web, diskName);
    out += '"';
  }
  out += ", \"size\": ";
  AppendJsonNumber(out, f.offline ? 0 : BytesOfTally(f.size));
  if (f.offline) {
    out += ", \"time\": null";
  } else {
    out += ", \"time\": \"";
    AppendTimeOf(out, web, f.packedTime);
    out += '"';
  }
  AppendJsonFileFlags(out, f.isNew, f.offline, f.downloads);
  out += ", \"description\": [";
  std::string_view rest = description;
  if (HasArtBytes(description)) {
    web.scratch = filesbbs::StripTerminalArt(description);
    rest = web.scratch;
  }
  // No line at all for an empty description; otherwise every line, also
  // an empty one after a last line end.
  if (!rest.empty()) {
    for (;;) {
      const std::size_t end = rest.find("\r\n");
      out += '"';
      AppendJsonLine(out, web, rest.substr(0, end));
      out += '"';
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
      out += ", ";
    }
  }
  out += "], \"url\": ";
  if (f.offline || web.partUrl.empty()) {
    out += "null}";
    return;
  }
  out += '"';
  out += web.partUrlJson;
  web.scratch.clear();
  config::AppendPercentEncoded(web.scratch, diskName);
  AppendJsonBytes(out, *web.asIs, web.scratch);
  out += "\"}";
}

void DoPartEnd(WebBuild& web) {
  if (web.json) JsonPartEnd(web.areaText);
}

void DoAreaEnd(WebBuild& web, bool produced, const WebCounts& counts) {
  if (!produced || !web.json) return;
  JsonAreaEnd(web.areaText, counts);
  WriteJson(web, web.areaText);
  web.areaText.clear();
  web.firstArea = false;
  web.board.files += counts.files;
  web.board.bytes += counts.bytes;
  web.board.newFiles += counts.newFiles;
  web.board.newBytes += counts.newBytes;
}

void RunSteps(const config::Config& config, WebBuild& web, const std::string& bytes) {
  StepReader r{bytes.data(), bytes.data() + bytes.size()};
  while (r.at < r.end) {
    const auto kind = static_cast<StepKind>(*r.at++);
    switch (kind) {
      case kAreaStep: {
        const auto a = r.TakeFacts<AreaFacts>();
        DoAreaBegin(config, web, a.number, r.TakeText(a.nameSize), a.level, a.codePage);
        break;
      }
      case kPartStep: {
        const auto p = r.TakeFacts<PartFacts>();
        const std::string_view name = r.TakeText(p.nameSize);
        const std::string_view dir = r.TakeText(p.dirSize);
        DoPartBegin(config, web, name, dir, r.TakeText(p.urlSize));
        break;
      }
      case kEntryStep: {
        const auto e = r.TakeFacts<EntryFacts>();
        const std::string_view name = r.TakeText(e.nameSize);
        const std::string_view diskName = r.TakeText(e.diskNameSize);
        DoEntry(config, web, e, name, diskName, r.TakeText(e.descriptionSize));
        break;
      }
      case kPartEndStep:
        DoPartEnd(web);
        break;
      case kAreaEndStep: {
        const auto a = r.TakeFacts<AreaEndFacts>();
        DoAreaEnd(web, a.produced, a.counts);
        break;
      }
    }
  }
}

// The worker: takes the batches in order until the walk has ended.
void Work(const config::Config& config, WebBuild& web) {
  for (;;) {
    WebBatch batch;
    {
      std::unique_lock<std::mutex> lock(web.mutex);
      web.wake.wait(lock, [&] { return !web.queue.empty() || web.walkEnded; });
      if (web.queue.empty()) return;
      batch = std::move(web.queue.front());
      web.queue.pop_front();
    }
    web.wake.notify_all();
    RunSteps(config, web, batch.bytes);
    // Back to the walk, with its buffer, for reuse.
    batch.bytes.clear();
    std::lock_guard<std::mutex> lock(web.mutex);
    web.spare.push_back(std::move(batch));
  }
}

// Hands the steps gathered so far to the worker; waits while it is far
// behind, so the queue holds a few batches at most.
void Flush(WebBuild& web) {
  if (web.batch.bytes.empty()) return;
  std::unique_lock<std::mutex> lock(web.mutex);
  web.wake.wait(lock, [&] { return web.queue.size() < 8; });
  web.queue.push_back(std::move(web.batch));
  web.batch = WebBatch{};
  if (!web.spare.empty()) {
    web.batch = std::move(web.spare.back());
    web.spare.pop_back();
  }
  lock.unlock();
  web.wake.notify_all();
}

// A batch is handed over once it holds this many bytes (about a thousand
// entries): large enough that handing over is rare, small enough to stay
// in a core's cache.
constexpr std::size_t kBatchBytes = 128 * 1024;

}  // namespace

void WebAreaBegin(const config::Config&, WebBuild& web, int number, const std::string& name,
                  int level, const filesbbs::CodePage* codePage) {
  PutStep(web.batch.bytes, kAreaStep, AreaFacts{number, level, codePage, SizeOf(name)});
  web.batch.bytes += name;
}

namespace {

void PutPartBegin(const config::Config& config, std::string& bytes, const std::string& name,
                  const std::string& dir) {
  // The directory as spelled on disk and as the host resolves it: asked of
  // the system here, on the walking thread.
  const std::string diskDir = platform::OnDiskSpelling(dir);
  std::string url;
  if (config::UrlTableMatches(config.urlTable, diskDir)) {
    url = config::DirectoryLink(config.urlTable, diskDir);
  }
  std::string host;
  std::string hostDir = platform::ResolvePath(dir, &host) == 0 ? host : filesbbs::ToSlashes(dir);
  if (hostDir.empty() || hostDir.back() != '/') hostDir += '/';
  PutStep(bytes, kPartStep, PartFacts{SizeOf(name), SizeOf(hostDir), SizeOf(url)});
  bytes += name;
  bytes += hostDir;
  bytes += url;
}

// Puts the entry's step when one of the outputs wants the entry.
bool PutEntry(bool json, bool feed, std::string& bytes, const filesbbs::FileEntry& entry) {
  const bool toFeed = feed && entry.isNew && !entry.offline;
  if (!json && !toFeed) return false;
  EntryFacts f;
  f.size = entry.size;
  f.packedTime = entry.packedTime;
  f.downloads = entry.downloads;
  f.nameSize = SizeOf(entry.name);
  f.diskNameSize = SizeOf(entry.diskName);
  f.descriptionSize = SizeOf(entry.description);
  f.offline = entry.offline;
  f.isNew = entry.isNew;
  PutStep(bytes, kEntryStep, f);
  bytes += entry.name;
  bytes += entry.diskName;
  bytes += entry.description;
  return true;
}

}  // namespace

void WebPartBegin(const config::Config& config, WebBuild& web, const std::string& name,
                  const std::string& dir) {
  PutPartBegin(config, web.batch.bytes, name, dir);
}

void WebPartEntry(const config::Config&, WebBuild& web, const filesbbs::FileEntry& entry) {
  if (PutEntry(web.json, web.feed, web.batch.bytes, entry) &&
      web.batch.bytes.size() >= kBatchBytes) {
    Flush(web);
  }
}

void RecordPartBegin(const config::Config& config, WebAreaRecord& record, const std::string& name,
                     const std::string& dir) {
  PutPartBegin(config, record.bytes, name, dir);
}

void RecordPartEntry(WebAreaRecord& record, const filesbbs::FileEntry& entry) {
  PutEntry(record.json, record.feed, record.bytes, entry);
}

void RecordPartEnd(WebAreaRecord& record) { record.bytes += static_cast<char>(kPartEndStep); }

void WebAreaSteps(WebBuild& web, WebAreaRecord& record) {
  web.batch.bytes += record.bytes;
  record.bytes = std::string();
  if (web.batch.bytes.size() >= kBatchBytes) Flush(web);
}

void WebPartEnd(WebBuild& web) { web.batch.bytes += static_cast<char>(kPartEndStep); }

void WebAreaEnd(WebBuild& web, bool produced, const WebCounts& counts) {
  PutStep(web.batch.bytes, kAreaEndStep, AreaEndFacts{produced, counts});
}

void FinishWebBuild(const config::Config& config, WebBuild& web) {
  if (web.worker.joinable()) {
    Flush(web);
    {
      std::lock_guard<std::mutex> lock(web.mutex);
      web.walkEnded = true;
    }
    web.wake.notify_all();
    web.worker.join();
  }
  if (web.json) {
    WriteJson(web, JsonTail(web.board));
    if (web.writeError != 0) platform::RuntimeError(web.writeError);
    // Put in place as the pages are (the list is made anew by every run).
    filesbbs::CloseOrDie(web.jsonFile);
    // The list in place is freed on a thread of its own while the run goes
    // on (joined when the build ends).
    web.oldJson = platform::HoldFile(config.jsonFile);
    Publish(web.jsonWork, config.jsonFile);
    if (web.oldJson.fd >= 0) {
      web.release = std::thread([&web] { platform::ReleaseFile(web.oldJson); });
    }
  }
  if (web.feed) {
    const std::string& work = web.feedWork;
    platform::File out;
    int rc = platform::Create(work, out);
    if (rc != 0) {
      filesbbs::ErrorLine("Can't create temporary file! Error: " + std::to_string(rc) +
                          filesbbs::FileNamed(work) + std::string(filesbbs::kConsoleLineEnd));
      return;
    }
    filesbbs::WriteText(
        out, AtomFeed(web.entries, config.feedUrl, "New files of " + HostOf(config.feedUrl),
                      web.built, kGenerator));
    filesbbs::CloseOrDie(out);
    Publish(work, config.atomFeed);
  }
}

}  // namespace tyd::lists
