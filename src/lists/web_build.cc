#include "lists/web_build.h"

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

bool AllAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The RFC 3339 time of a packed file time. The distance from UTC is asked
// of the system once per hour of the files' times (the time zone lookup is
// costly, and a board's files share few hours).
std::string TimeOf(WebBuild& web, std::uint32_t packed) {
  const platform::DateTime t = platform::UnpackDateTime(packed);
  const std::uint32_t hour = packed >> 11;
  auto it = web.offsets.find(hour);
  if (it == web.offsets.end()) it = web.offsets.emplace(hour, platform::UtcOffsetMinutes(t)).first;
  return filesbbs::Rfc3339(t, it->second);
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

void DoAreaBegin(const config::Config& config, WebBuild& web, int number, const std::string& name,
                 int level, const filesbbs::CodePage* codePage) {
  web.codePage = codePage;
  web.areaName = Utf8Text(config, codePage, name);
  web.firstPart = true;
  web.areaText.clear();
  if (!web.json) return;
  JsonAreaBegin(web.areaText, web.firstArea, number, web.areaName, level,
                Utf8Text(config, codePage, LevelName(config, level)));
}

void DoPartBegin(const config::Config& config, WebBuild& web, const std::string& name,
                 const std::string& host, const std::string& url) {
  web.partUrl = url;
  web.firstFile = true;
  if (!web.json) return;
  JsonPartBegin(web.areaText, web.firstPart, Utf8Text(config, web.codePage, name),
                Utf8Name(config, web.codePage, host), web.partUrl);
  web.firstPart = false;
}

void DoEntry(const config::Config& config, WebBuild& web, const WebEntry& entry) {
  const bool toFeed = web.feed && entry.isNew && !entry.offline;
  if (!web.json && !toFeed) return;
  // One record for every entry, so its strings keep their capacity.
  JsonFile& file = web.file;
  const filesbbs::CodePage& page = PageOf(config, web.codePage);
  if (filesbbs::IsValidUtf8(entry.name)) {
    file.name.assign(entry.name);
  } else {
    AssignUtf8(file.name, page, entry.name);
  }
  file.offline = entry.offline;
  file.isNew = entry.isNew;
  file.downloads = entry.downloads;
  DescriptionLines(page, entry.description, file.description);
  file.diskName.clear();
  file.time.clear();
  file.url.clear();
  file.size = 0;
  if (!entry.offline) {
    if (filesbbs::IsValidUtf8(entry.diskName)) {
      file.diskName.assign(entry.diskName);
    } else {
      AssignUtf8(file.diskName, page, entry.diskName);
    }
    file.size = BytesOfTally(entry.size);
    file.time = TimeOf(web, entry.packedTime);
    if (!web.partUrl.empty()) {
      file.url.assign(web.partUrl);
      file.url += config::PercentEncode(entry.diskName);
    }
  }
  // An entry older than every kept one of a full feed is not built.
  if (toFeed &&
      (web.entries.entries.size() < web.entries.limit ||
       (!web.entries.entries.empty() &&
        web.entries.entries.back().order < static_cast<std::int64_t>(entry.packedTime)))) {
    FeedEntry e;
    e.title = file.name;
    e.area = web.areaName;
    e.link = FeedLink(config.feedUrl, file.url);
    e.updated = file.time;
    e.order = entry.packedTime;
    for (std::size_t i = 0; i < file.description.size(); ++i) {
      if (i > 0) e.content += '\n';
      e.content += file.description[i];
    }
    e.id =
        FeedEntryId(config.feedUrl,
                    file.url.empty() ? config::PercentEncode(entry.diskName) : file.url, file.time);
    OfferFeedEntry(web.entries, std::move(e));
  }
  if (!web.json) return;
  JsonPartFile(web.areaText, web.firstFile, file);
  web.firstFile = false;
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

void RunJob(const config::Config& config, WebBuild& web, const WebJob& job) {
  switch (job.kind) {
    case WebJob::kArea:
      DoAreaBegin(config, web, job.number, job.name, job.level, job.codePage);
      break;
    case WebJob::kPart:
      DoPartBegin(config, web, job.name, job.dir, job.url);
      break;
    case WebJob::kEntry:
      DoEntry(config, web, job.entry);
      break;
    case WebJob::kPartEnd:
      DoPartEnd(web);
      break;
    case WebJob::kAreaEnd:
      DoAreaEnd(web, job.produced, job.counts);
      break;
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
    for (std::size_t i = 0; i < batch.used; ++i) RunJob(config, web, batch.jobs[i]);
    // Back to the walk, with its records and their strings, for reuse.
    batch.used = 0;
    std::lock_guard<std::mutex> lock(web.mutex);
    web.spare.push_back(std::move(batch));
  }
}

// Hands the jobs gathered so far to the worker; waits while it is far
// behind, so the queue holds a few batches at most.
void Flush(WebBuild& web) {
  if (web.batch.used == 0) return;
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

constexpr std::size_t kBatch = 2048;

WebJob& NewJob(WebBuild& web, WebJob::Kind kind) {
  WebBatch& b = web.batch;
  if (b.used == b.jobs.size()) b.jobs.emplace_back();
  WebJob& job = b.jobs[b.used++];
  job.kind = kind;
  return job;
}

}  // namespace

void WebAreaBegin(const config::Config&, WebBuild& web, int number, const std::string& name,
                  int level, const filesbbs::CodePage* codePage) {
  WebJob& job = NewJob(web, WebJob::kArea);
  job.number = number;
  job.name = name;
  job.level = level;
  job.codePage = codePage;
}

void WebPartBegin(const config::Config& config, WebBuild& web, const std::string& name,
                  const std::string& dir) {
  WebJob& job = NewJob(web, WebJob::kPart);
  job.name = name;
  job.url.clear();
  job.dir.clear();
  // The directory as spelled on disk and as the host resolves it: asked of
  // the system here, on the walking thread.
  const std::string diskDir = platform::OnDiskSpelling(dir);
  if (config::UrlTableMatches(config.urlTable, diskDir)) {
    job.url = config::DirectoryLink(config.urlTable, diskDir);
  }
  std::string host;
  job.dir = platform::ResolvePath(dir, &host) == 0 ? host : filesbbs::ToSlashes(dir);
  if (job.dir.empty() || job.dir.back() != '/') job.dir += '/';
}

void WebPartEntry(const config::Config&, WebBuild& web, const filesbbs::FileEntry& entry) {
  const bool toFeed = web.feed && entry.isNew && !entry.offline;
  if (!web.json && !toFeed) return;
  WebEntry& e = NewJob(web, WebJob::kEntry).entry;
  e.name = entry.name;
  e.diskName = entry.diskName;
  e.description = entry.description;
  e.downloads = entry.downloads;
  e.offline = entry.offline;
  e.isNew = entry.isNew;
  e.size = entry.size;
  e.packedTime = entry.packedTime;
  if (web.batch.used >= kBatch) Flush(web);
}

void WebPartEnd(WebBuild& web) {
  NewJob(web, WebJob::kPartEnd);
  Flush(web);
}

void WebAreaEnd(WebBuild& web, bool produced, const WebCounts& counts) {
  WebJob& job = NewJob(web, WebJob::kAreaEnd);
  job.produced = produced;
  job.counts = counts;
  Flush(web);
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
    Publish(web.jsonWork, config.jsonFile);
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
