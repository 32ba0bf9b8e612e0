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

std::string TimeOf(std::uint32_t packed) {
  const platform::DateTime t = platform::UnpackDateTime(packed);
  return filesbbs::Rfc3339(t, platform::UtcOffsetMinutes(t));
}

// The lines of a description (continuation lines joined by CR LF), without
// terminal art, in UTF-8.
std::vector<std::string> DescriptionLines(const config::Config& config,
                                          const filesbbs::CodePage* codePage,
                                          const std::string& description) {
  std::vector<std::string> lines;
  const bool art = description.find_first_of("\x1A\x1B") != std::string::npos;
  const std::string stripped = art ? filesbbs::StripTerminalArt(description) : std::string();
  std::string_view rest = art ? std::string_view(stripped) : std::string_view(description);
  for (;;) {
    const std::size_t end = rest.find("\r\n");
    lines.push_back(Utf8Text(config, codePage, rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

// Writes text into the JSON work file; a failed write ends the run.
void WriteJson(WebBuild& web, std::string_view text) { filesbbs::WriteText(web.jsonFile, text); }

// Puts a finished work file in place of its target, as the text lists are.
void Publish(const std::string& work, const std::string& target) {
  const int rc = platform::ReplaceFile(work, target);
  if (rc == 0) return;
  filesbbs::ErrorLine("Can't replace " + target + " ! Error: " + std::to_string(rc) +
                      std::string(filesbbs::kConsoleLineEnd));
  platform::KeepWorkFile(work);
}

// "bbs.example.org" of "https://bbs.example.org/files/new.atom".
std::string HostOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find('/')));
}

// A link of the URL table made absolute against the feed's own URL, as feed
// readers want it: "files/a.zip" below the feed's directory, "/files/a.zip"
// below its host; a link with a scheme stays.
std::string AbsoluteLink(std::string_view feedUrl, const std::string& link) {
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

bool WebBuildWanted(const WebBuild& web) { return web.json || web.feed; }

int OpenWebBuild(const config::Config& config, WebBuild& web) {
  web.json = !config.jsonFile.empty();
  web.feed = !config.atomFeed.empty();
  web.entries.limit = static_cast<std::size_t>(config.feedQuantity);
  const platform::DateTime now = platform::Now();
  web.built = filesbbs::Rfc3339(now, platform::UtcOffsetMinutes(now));
  if (!web.json) return 0;
  web.jsonWork = config.workDir + std::string(kJsonWork);
  int rc = platform::CheckCreatable(config.jsonFile);
  if (rc == 0) rc = platform::Create(web.jsonWork, web.jsonFile);
  if (rc != 0) return rc;
  WriteJson(web, JsonHead(kGenerator, web.built));
  return 0;
}

void WebAreaBegin(const config::Config& config, WebBuild& web, int number, const std::string& name,
                  int level, const filesbbs::CodePage* codePage) {
  web.codePage = codePage;
  web.areaName = Utf8Text(config, codePage, name);
  web.firstPart = true;
  web.areaText.clear();
  if (!web.json) return;
  JsonAreaBegin(web.areaText, web.firstArea, number, web.areaName, level,
                Utf8Text(config, codePage, LevelName(config, level)));
}

void WebPartBegin(const config::Config& config, WebBuild& web, const std::string& name,
                  const std::string& dir) {
  const std::string diskDir = platform::OnDiskSpelling(dir);
  web.partUrl = config::UrlTableMatches(config.urlTable, diskDir)
                    ? config::DirectoryLink(config.urlTable, diskDir)
                    : std::string();
  web.firstFile = true;
  if (!web.json) return;
  std::string host;
  if (platform::ResolvePath(dir, &host) != 0) host = filesbbs::ToSlashes(dir);
  if (host.empty() || host.back() != '/') host += '/';
  JsonPartBegin(web.areaText, web.firstPart, Utf8Text(config, web.codePage, name),
                Utf8Name(config, web.codePage, host), web.partUrl);
  web.firstPart = false;
}

void WebPartEntry(const config::Config& config, WebBuild& web, const filesbbs::FileEntry& entry) {
  const bool toFeed = web.feed && entry.isNew && !entry.offline;
  if (!web.json && !toFeed) return;
  JsonFile file;
  file.name = Utf8Name(config, web.codePage, entry.name);
  file.offline = entry.offline;
  file.isNew = entry.isNew;
  file.downloads = entry.downloads;
  file.description = DescriptionLines(config, web.codePage, entry.description);
  if (!entry.offline) {
    file.diskName = Utf8Name(config, web.codePage, entry.diskName);
    file.size = BytesOfTally(entry.size);
    file.time = TimeOf(entry.packedTime);
    if (!web.partUrl.empty()) file.url = web.partUrl + config::PercentEncode(entry.diskName);
  }
  if (toFeed) {
    FeedEntry e;
    e.title = file.name;
    e.area = web.areaName;
    e.link = AbsoluteLink(config.feedUrl, file.url);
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

void WebPartEnd(WebBuild& web) {
  if (web.json) JsonPartEnd(web.areaText);
}

void WebAreaEnd(WebBuild& web, bool produced, const WebCounts& counts) {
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

void FinishWebBuild(const config::Config& config, WebBuild& web) {
  if (web.json) {
    WriteJson(web, JsonTail(web.board));
    const int rc = platform::Flush(web.jsonFile, true);
    if (rc != 0) platform::RuntimeError(rc);
    filesbbs::CloseOrDie(web.jsonFile);
    Publish(web.jsonWork, config.jsonFile);
  }
  if (web.feed) {
    const std::string work = config.workDir + std::string(kFeedWork);
    platform::File out;
    int rc = platform::Create(work, out);
    if (rc != 0) {
      filesbbs::ErrorLine("Can't create temporary file " + work + " ! Error: " +
                          std::to_string(rc) + std::string(filesbbs::kConsoleLineEnd));
      return;
    }
    filesbbs::WriteText(
        out, AtomFeed(web.entries, config.feedUrl, "New files of " + HostOf(config.feedUrl),
                      web.built, kGenerator));
    rc = platform::Flush(out, true);
    if (rc != 0) platform::RuntimeError(rc);
    filesbbs::CloseOrDie(out);
    Publish(work, config.atomFeed);
  }
}

}  // namespace tyd::lists
