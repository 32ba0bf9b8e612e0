#include "lists/web_build.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "filesbbs/web_text.h"
#include "platform/system.h"

namespace tyd::lists {
namespace {

TEST(FeedLink, RelativeLinksBecomeAbsoluteAgainstTheFeed) {
  struct Case {
    const char* feed;
    const char* link;
    const char* expected;
  } cases[] = {
      {"https://bbs.example.org/web/new.atom", "files/a.zip",
       "https://bbs.example.org/web/files/a.zip"},
      {"https://bbs.example.org/web/new.atom", "/files/a.zip",
       "https://bbs.example.org/files/a.zip"},
      {"https://bbs.example.org", "files/a.zip", "https://bbs.example.org/files/a.zip"},
      {"https://bbs.example.org/new.atom", "ftp://ftp.example.org/a.zip",
       "ftp://ftp.example.org/a.zip"},
      {"https://bbs.example.org/new.atom", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FeedLink(c.feed, c.link), c.expected) << c.link;
}

// The build writes each file's record of the JSON list straight from byte
// tables; it must give exactly what JsonPartFile gives for the same file:
// texts converted from the area's code page, escaped, without terminal art.
TEST(WebBuild, FileRecordsAreTheDocumentedOnes) {
  char tmpl[] = "/tmp/tyd-webbuild-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  config::Config config;
  config.jsonFile = dir + "/files.json";
  config.urlTable = {{dir + "/", "https://bbs.example.org/f/"}};
  // File times have a resolution of two seconds.
  const platform::DateTime when{2026, 10, 26, 12, 30, 4};
  const std::string time = filesbbs::Rfc3339(when, platform::UtcOffsetMinutes(when));
  auto entry = [&](const char* name, const char* description, int downloads) {
    filesbbs::FileEntry e;
    e.name = name;
    e.diskName = name;
    e.description = description;
    e.downloads = downloads;
    e.size = filesbbs::TallyFromBytes(1234);
    e.packedTime = platform::PackDateTime(when);
    return e;
  };
  auto record = [&](const char* name, std::vector<std::string> lines, int downloads,
                    const char* url) {
    JsonFile f;
    f.name = f.diskName = name;
    f.size = 1234;
    f.time = time;
    f.downloads = downloads;
    f.description = std::move(lines);
    f.url = url;
    return f;
  };
  struct Case {
    const filesbbs::CodePage* page;
    filesbbs::FileEntry entry;
    JsonFile expected;
  };
  filesbbs::FileEntry gone = entry("GONE.ZIP", "", -1);
  gone.offline = true;
  gone.diskName.clear();
  JsonFile goneRecord;
  goneRecord.name = "GONE.ZIP";
  goneRecord.offline = true;
  const std::vector<Case> cases = {
      // Box drawing, quotes, a backslash, control bytes; ANSI art dropped.
      {nullptr,
       entry("BOX.TXT", "\xC9\xCD\xBB \"q\" \\ \x01\x1F\t<&>\r\n\x1B[1;31mred\x1B[0m line", 3),
       record("BOX.TXT",
              {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \"q\" \\ \x01\x1F\t<&>", "red line"}, 3,
              "https://bbs.example.org/f/BOX.TXT")},
      // A UTF-8 name stays; a last line end gives an empty line; a SAUCE
      // record ends the description.
      {nullptr, entry("caf\xC3\xA9 #1.txt", "text\r\n", -1),
       record("caf\xC3\xA9 #1.txt", {"text", ""}, -1,
              "https://bbs.example.org/f/caf%C3%A9%20%231.txt")},
      {nullptr, entry("ART.TXT", "art\x1ASAUCE00 rest", 0),
       record("ART.TXT", {"art"}, 0, "https://bbs.example.org/f/ART.TXT")},
      {nullptr, gone, goneRecord},
      // CP866 names and texts.
      {filesbbs::FindCodePage("866"), entry("\x8F\xE0\xA8.TXT", "\x8F\xE0\xA8\xA2\xA5\xE2", 1),
       record("\xD0\x9F\xD1\x80\xD0\xB8.TXT", {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
              1, "https://bbs.example.org/f/%8F%E0%A8.TXT")},
      // A UTF-8 area: a UTF-8 line stays, one that is not is taken as CP437.
      {filesbbs::FindCodePage("UTF-8"), entry("U.TXT", "cr\xC3\xA8me\r\ncaf\x82", 2),
       record("U.TXT", {"cr\xC3\xA8me", "caf\xC3\xA9"}, 2, "https://bbs.example.org/f/U.TXT")},
  };
  WebBuild web;
  std::string failed;
  ASSERT_EQ(OpenWebBuild(config, dir + "/", web, &failed), 0) << failed;
  std::string expected;
  int number = 0;
  for (const Case& c : cases) {
    WebAreaBegin(config, web, ++number, "Area", 0, c.page);
    WebPartBegin(config, web, "Area", dir + "/");
    WebPartEntry(config, web, c.entry);
    WebPartEnd(web);
    WebAreaEnd(web, true, {1, 1234, 0, 0});
    JsonPartFile(expected, true, c.expected);
  }
  FinishWebBuild(config, web);
  std::ifstream in(config.jsonFile, std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  std::string records;
  for (std::size_t at = json.find("\n      {"); at != std::string::npos;
       at = json.find("\n      {", at + 1)) {
    records += json.substr(at, json.find("}", json.find("\"url\": ", at)) + 1 - at);
  }
  EXPECT_EQ(records, expected);
}

}  // namespace
}  // namespace tyd::lists
