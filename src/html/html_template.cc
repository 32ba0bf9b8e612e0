#include "html/html_template.h"

#include <map>
#include <memory>
#include <mutex>

#include "filesbbs/line_io.h"
#include "filesbbs/text.h"
#include "html/page_text.h"
#include "platform/file.h"

namespace tyd::html {
namespace {

std::string Normalized(const std::string& line) {
  return filesbbs::UpperAscii(filesbbs::TrimSpaces(line));
}

bool BeginsWithPercent(const std::string& line) {
  std::size_t i = line.find_first_not_of(' ');
  return i != std::string::npos && line[i] == '%';
}

// The index of the first marker line of `marker` at or after `from`, or
// lines.size() when there is none.
std::size_t FindMarker(const std::vector<std::string>& lines, const char* marker,
                       std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (IsMarkerLine(lines[i], marker)) return i;
  }
  return lines.size();
}

// Body after the marker at `at` up to the first line beginning with %.
TemplateSection BodyToPercent(const std::vector<std::string>& lines, std::size_t at) {
  TemplateSection s;
  if (at >= lines.size()) return s;
  s.found = true;
  for (std::size_t i = at + 1; i < lines.size() && !BeginsWithPercent(lines[i]); ++i) {
    s.lines.push_back(lines[i]);
  }
  return s;
}

// Body after the marker at `at` up to the marker line `endMarker`; *end gets
// the index of that end line (lines.size() when the template ends first).
TemplateSection BodyToMarker(const std::vector<std::string>& lines, std::size_t at,
                             const char* endMarker, std::size_t* end) {
  TemplateSection s;
  *end = lines.size();
  if (at >= lines.size()) return s;
  s.found = true;
  std::size_t i = at + 1;
  for (; i < lines.size() && !IsMarkerLine(lines[i], endMarker); ++i) s.lines.push_back(lines[i]);
  *end = i;
  return s;
}

TemplateSection SectionToPercent(const std::vector<std::string>& lines, const char* marker) {
  return BodyToPercent(lines, FindMarker(lines, marker, 0));
}

struct KeptTemplates {
  std::map<std::string, std::unique_ptr<HtmlTemplate>> byName;
};

KeptTemplates& Kept() {
  static KeptTemplates* kept = new KeptTemplates;
  return *kept;
}

// The areas of a build may be made on several threads at once.
std::mutex& KeptMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

}  // namespace

bool IsMarkerLine(const std::string& line, const char* marker) {
  // Cheap test first: a marker line holds a % after its leading spaces.
  if (!BeginsWithPercent(line)) return false;
  return Normalized(line) == marker;
}

HtmlTemplate ParseTemplate(const std::vector<std::string>& lines) {
  HtmlTemplate t;
  t.header = SectionToPercent(lines, "%HEADER");
  t.tableHeader = SectionToPercent(lines, "%TABLEHEADER");
  t.tableFooter = SectionToPercent(lines, "%TABLEFOOTER");
  t.footer = SectionToPercent(lines, "%FOOTER");
  t.indexHeader = SectionToPercent(lines, "%INDEXHEADER");
  t.indexFooter = SectionToPercent(lines, "%INDEXFOOTER");

  std::size_t end = 0;
  t.index = BodyToMarker(lines, FindMarker(lines, "%INDEX", 0), "%INDEXFOOTER", &end);

  // The three row sections follow each other; each one's end line is the
  // next one's marker line.
  t.rowHeader = BodyToMarker(lines, FindMarker(lines, "%ROWHEADER", 0), "%COLUMNS", &end);
  if (t.rowHeader.found) t.columns = BodyToMarker(lines, end, "%ROWFOOTER", &end);
  if (t.columns.found) t.rowFooter = BodyToMarker(lines, end, "%TABLEFOOTER", &end);
  return t;
}

const HtmlTemplate& TemplateFor(const config::Config& config) {
  // Under UTF-8 pages the lines are kept converted, once per run.
  std::string key = config.htmlTemplate;
  if (Utf8Pages(config)) key += std::string("\n") + AreaCodePage(config, nullptr).name;
  {
    std::lock_guard<std::mutex> lock(KeptMutex());
    auto found = Kept().byName.find(key);
    if (found != Kept().byName.end()) return *found->second;
  }
  // Read without the lock: a read error ends the run, and no other thread
  // may be left waiting for the lock then.
  auto made = std::make_unique<HtmlTemplate>();
  platform::File f;
  int rc = platform::OpenRead(config.htmlTemplate, f);
  if (rc != 0) {
    made->openError = rc;
  } else {
    std::vector<std::string> lines;
    std::string line;
    while (filesbbs::ReadTextLine(f, line)) lines.push_back(PageTemplateText(config, line));
    platform::Close(f);
    *made = ParseTemplate(lines);
  }
  std::lock_guard<std::mutex> lock(KeptMutex());
  std::unique_ptr<HtmlTemplate>& slot = Kept().byName[key];
  if (!slot) slot = std::move(made);
  return *slot;
}

void ForgetTemplates() {
  std::lock_guard<std::mutex> lock(KeptMutex());
  Kept().byName.clear();
}

}  // namespace tyd::html
