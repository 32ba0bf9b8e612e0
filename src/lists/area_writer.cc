#include "lists/area_writer.h"

#include <functional>
#include <memory>
#include <mutex>

#include "config/config_loader.h"
#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "html/html_writer.h"
#include "html/page_text.h"
#include "intake/new_file_scan.h"
#include "lists/file_line.h"
#include "lists/template_cache.h"
#include "lists/tilde_fields.h"
#include "lists/web_build.h"
#include "platform/console.h"
#include "platform/io_codes.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::lists {

namespace {

using filesbbs::ErrorLine;
using filesbbs::kConsoleLineEnd;

constexpr std::string_view kStars = "**************************";

// The message, the code and the host path of the file it is about.
void Error(std::string_view text, int code, const std::string& name) {
  std::string line(text);
  line += std::to_string(code);
  line += filesbbs::FileNamed(name);
  line += kConsoleLineEnd;
  ErrorLine(line);
}

std::string WorkName(const std::string& workDir, std::string_view name) {
  return workDir + std::string(name);
}

// The name of a section's work file for a slot: slot 0 keeps the name, a
// higher slot adds its number to the stem ("FILES3.BBS").
std::string SlotName(std::string_view name, int slot) {
  if (slot == 0) return std::string(name);
  const std::size_t dot = name.find('.');
  return std::string(name.substr(0, dot)) + std::to_string(slot) + std::string(name.substr(dot));
}

std::string PageWorkBase(int pageNumber) { return "INDEX" + std::to_string(pageNumber) + ".HTM"; }

std::string PageWorkName(const std::string& workDir, int pageNumber) {
  return WorkName(workDir, PageWorkBase(pageNumber));
}

std::string PageName(const config::Config& config, const AreaPart& part, int pageNumber) {
  std::string n = config.makeIndexesTogether ? std::to_string(pageNumber) : "";
  return part.htmlPath + "index" + n + "." + config.htmlExtension;
}

// The area's page number, waiting for it when it depends on the areas
// before.
int PageNumberOf(AreaJob& job, AreaResult& result) {
  if (result.pageNumber == 0) {
    result.pageNumber = job.pageNumber != 0 ? job.pageNumber : job.resolvePageNumber(job.context);
  }
  return result.pageNumber;
}

void Checkpoint(const AreaJob& job) {
  if (job.checkpoint != nullptr) job.checkpoint(job.context);
}

// Copies the rest of an open work file into out, byte for byte (every line
// in a work file was written with its CR LF, so this equals copying it line
// by line, and a line longer than the line reader's block stays whole).
void CopyWorkFile(platform::File& from, platform::File& out) {
  char buf[16384];
  for (;;) {
    std::size_t got = 0;
    int rc = platform::Read(from, buf, sizeof buf, &got);
    if (rc != 0) platform::RuntimeError(rc);
    if (got == 0) break;
    filesbbs::WriteText(out, std::string_view(buf, got));
  }
}

// Empties a section and removes its work file.
void DropSection(ListSection& section) {
  section.text.clear();
  if (!section.workName.empty()) {
    platform::Close(section.work);
    platform::Delete(section.workName);
    section.workName.clear();
  }
}

// Appends text to a section; a section that outgrows memory moves on into
// its work file. Returns false (after the error line) when the work file
// cannot be created.
bool AppendToSection(const std::string& workDir, ListSection& section, std::string_view name,
                     std::string_view text) {
  section.text += text;
  if (section.text.size() < kSectionMemory) return true;
  if (section.workName.empty()) {
    std::string workName = WorkName(workDir, name);
    int rc = platform::Create(workName, section.work);
    if (rc != 0) {
      Error("Can't create temporary file! Error: ", rc, workName);
      section.text.clear();
      return false;
    }
    section.workName = workName;
  }
  filesbbs::WriteText(section.work, section.text);
  section.text.clear();
  return true;
}

// Makes a section that went on in its work file ready to be copied into a
// list: the work file is reopened for reading. When that fails the error
// line comes now and only the part held in memory is listed.
void PrepareSection(ListSection& section) {
  if (section.workName.empty()) return;
  filesbbs::CloseOrDie(section.work);
  int rc = platform::OpenRead(section.workName, section.work);
  if (rc != 0) {
    Error("Can't open temporary file! Error: ", rc, section.workName);
    platform::Delete(section.workName);
    section.workName.clear();
  }
}

// Writes a prepared section into out and empties it.
void WriteSection(ListSection& section, platform::File& out) {
  if (!section.workName.empty()) CopyWorkFile(section.work, out);
  filesbbs::WriteText(out, section.text);
  DropSection(section);
}

// Appends the credit block to an area's page, after its totals.
void AppendCredits(std::string& page, const config::Config& config) {
  page += "\r\n<HR><CENTER><H4>";
  page += "Made by TYD - filelist builder ";
  page += filesbbs::kVersion;
  page += config.platformTag;
  page += "<BR>\r\n";
  page += "File lists for bulletin board file areas<BR>\r\n";
  page += "Built from the sysop's own template</H4><HR><BR>\r\n";
}

// Puts the area's page in place. A page held in memory is compared with the
// page in place and written only when it differs; one that outgrew memory
// is finished in its work file and moved from there.
void PublishPage(const config::Config& config, const AreaPart& part, AreaJob& job,
                 AreaResult& result) {
  AreaTotals& totals = result.totals;
  ListSection& page = totals.pageSection;
  Checkpoint(job);
  const int pageNumber = PageNumberOf(job, result);
  const std::string work = PageWorkName(job.intake->workDir, pageNumber);
  if (!totals.pageStarted) {
    // No part got as far as its page: there is nothing to put in place.
    MoveHtmlWorkFile(work, PageName(config, part, pageNumber));
  } else if (page.workName.empty()) {
    const std::string target = PageName(config, part, pageNumber);
    const int rc = platform::ReplaceWithTextIfChanged(target, page.text, work);
    if (rc != 0) {
      Error("Can't move HTML page to " + platform::ConsoleSafe(target) + " ! Error: ", rc, target);
    }
  } else {
    filesbbs::WriteText(page.work, page.text);
    filesbbs::CloseOrDie(page.work);
    page.workName.clear();
    MoveHtmlWorkFile(work, PageName(config, part, pageNumber));
  }
  DropSection(page);
}

// Opens the run's page of new files for appending; creates it with its page
// head when it does not exist yet. Null (after the error line) when it can
// be neither opened nor created.
platform::File* OpenNewFilesPage(const config::Config& config, NewFilesPage& page) {
  if (platform::IsOpen(page.file)) return &page.file;
  std::string name = WorkName(page.workDir, kWorkNewPage);
  if (platform::OpenAppend(name, page.file) == 0) return &page.file;
  int rc = platform::Create(name, page.file);
  if (rc == 0) {
    html::WritePageHead(page.file, config, "New files from last week");
    return &page.file;
  }
  Error("Can't create temporary file! Error: ", rc, name);
  return nullptr;
}

// The part's piece of the run's page of new files. It is made in memory
// (out refers to it) and goes into the page at this point of the console
// order; a part without new entries, or without MAKENEWHTML, writes to the
// null device.
void OpenNewFilesPart(const config::Config& config, bool wanted, const AreaJob& job,
                      platform::File& out) {
  if (!wanted) {
    platform::Create("nul", out);
    return;
  }
  auto text = std::make_shared<std::string>();
  platform::OpenMemory(out, text.get());
  NewFilesPage* page = job.newPage;
  const config::Config* settings = &config;
  platform::RunInConsoleOrder([settings, page, text] {
    if (platform::File* f = OpenNewFilesPage(*settings, *page)) filesbbs::WriteText(*f, *text);
  });
}

// Steps of the area's last part: the page is put in place and the sections
// are made ready for the lists. Returns true when the area goes into the
// lists.
bool FinishArea(const config::Config& config, const AreaPart& part, AreaJob& job,
                AreaResult& result) {
  AreaTotals& totals = result.totals;
  if (config.makeHtml && !config.stablePages) PublishPage(config, part, job, result);
  // With SKIPEMPTY an area without entries for a list is left out of it,
  // and one without any file out of both.
  result.finished = true;
  result.listWritten = !(config.skipEmpty && totals.fileCount == 0);
  result.newWritten = result.listWritten && !(config.skipEmpty && totals.newCount == 0);
  if (result.listWritten) {
    PrepareSection(totals.listSection);
  } else {
    DropSection(totals.listSection);
  }
  if (result.newWritten) {
    PrepareSection(totals.newSection);
  } else {
    DropSection(totals.newSection);
  }
  if (config.makeHtml && config.stablePages) {
    // A stable page belongs to its area: an area without output has none.
    if (result.listWritten) {
      PublishPage(config, part, job, result);
    } else {
      DropSection(totals.pageSection);
      const int pageNumber = PageNumberOf(job, result);
      platform::Delete(PageWorkName(job.intake->workDir, pageNumber));
      platform::Delete(PageName(config, part, pageNumber));
    }
  }
  return result.listWritten;
}

// Rendered lines of one part, gathered in a buffer and handed to the
// area's sections in large pieces.
struct PartSections {
  std::string list;
  std::string fresh;
};

bool FlushPartSections(const std::string& workDir, int slot, PartSections& out,
                       AreaTotals& totals) {
  bool ok = AppendToSection(workDir, totals.listSection, SlotName(kWorkList, slot), out.list);
  ok = AppendToSection(workDir, totals.newSection, SlotName(kWorkNew, slot), out.fresh) && ok;
  out.list.clear();
  out.fresh.clear();
  return ok;
}

// Handles one part. Returns true only from the last part of an area and
// only when that part finished the area into the lists; false for every
// other part and after every failure (which prints its own error line and
// lets the area go on).
bool BuildAreaPart(const config::Config& config, AreaJob& job, const AreaPart& input,
                   AreaResult& result) {
  AreaTotals& totals = result.totals;
  AreaPart part = input;
  if (part.dirPath.empty() || !platform::IsSeparator(part.dirPath.back())) part.dirPath += '\\';
  if (part.partName.empty()) part.partName = part.dirPath;

  if (part.addNewFiles) {
    // The scans of areas built at once share the run's work files
    // (FILES.TMP, FILES.ADD, FILE_ID.DIZ): one scans at a time.
    if (job.scanTurn != nullptr) job.scanTurn(job.context, true);
    int added = intake::ScanNewFiles(config, *job.intake, part.dirPath, part.listName,
                                     part.sortFiles, part.longDescOneLine);
    if (job.scanTurn != nullptr) job.scanTurn(job.context, false);
    if (added > 0) result.addedFiles += static_cast<std::uint64_t>(added);
  }

  // The part's list; a missing one is created empty. A list that exists but
  // cannot be read is never created anew, which would empty it.
  platform::File list;
  int rc = platform::OpenRead(part.listName, list);
  if (rc == platform::kFileNotFound) {
    rc = filesbbs::CreateMissingList(part.listName);
    if (rc == 0) rc = platform::OpenRead(part.listName, list);
  }
  if (rc != 0) {
    Error("Can't open/create " + platform::ConsoleSafe(part.listName) + " ! Error: ", rc,
          part.listName);
    if (part.isLastPart) FinishArea(config, part, job, result);
    return false;
  }

  std::string pattern;
  {
    std::shared_ptr<const TemplateText> tmpl = LoadTemplate(part.templateName);
    if (tmpl->rc != 0) {
      if (part.isLastPart) {
        DropSection(totals.listSection);
        DropSection(totals.newSection);
        DropSection(totals.pageSection);
      }
      platform::Close(list);
      Error("Can't open template file! Error: ", tmpl->rc, part.templateName);
      return false;
    }
    if (!tmpl->lines.empty()) pattern = tmpl->lines.front();
  }
  PartSections sections;

  // The area's page is held in memory (moving on into its work file only
  // when it grows large); a later part whose area has no page begun has
  // nothing to append its rows to.
  bool pageOpen = false;
  if (part.makeHtml) {
    if (part.isFirstPart) {
      DropSection(totals.pageSection);
      totals.pageStarted = true;
      pageOpen = true;
    } else if (totals.pageStarted) {
      pageOpen = true;
    } else {
      Error("Can't create temporary file! Error: ", platform::kFileNotFound,
            PageWorkName(job.intake->workDir, PageNumberOf(job, result)));
    }
  }

  // The entries of the part, in file order.
  filesbbs::EntryReader reader;
  filesbbs::OpenEntryReader(reader, config::EntrySettingsOf(config), part.dirPath, list);
  filesbbs::EntryItem item;
  // The page's rows are made from the lines the entry reading reads; a list
  // too large to keep is read a second time for them instead.
  constexpr std::size_t kListLinesMemory = 8 << 20;
  std::string listLines;
  if (pageOpen) reader.echo = &listLines;
  if (!part.isFirstPart) {
    // A sub-area gets its header as soon as the first line of its list is
    // read, whatever that line is (also a continuation line that the reader
    // drops for want of an entry), so every list with at least one line has
    // it, and an empty list has none.
    std::int64_t listSize = 0;
    rc = platform::Size(list, &listSize);
    if (rc != 0) platform::RuntimeError(rc);
    if (listSize > 0) sections.list += SubAreaHeaderText(config, part.partName);
  }
  const bool web = job.webJson || job.webFeed;
  if (web) {
    // A sub-area without a name of its own goes by the area's name.
    RecordPartBegin(config, result.web, input.partName.empty() ? part.areaName : input.partName,
                    part.dirPath);
  }
  std::uint64_t partNew = 0;
  std::string rendered;
  std::vector<html::FileFacts> facts;  // for the HTML rows: no second lookup
  while (filesbbs::NextEntryItem(reader, item)) {
    if (item.kind == filesbbs::EntryItem::kPassThrough) {
      sections.list += item.line;
      sections.list += "\r\n";
      if (item.pendingIsNew) {
        sections.fresh += item.line;
        sections.fresh += "\r\n";
      }
      continue;
    }
    if (item.kind != filesbbs::EntryItem::kEntry) continue;
    const filesbbs::FileEntry& entry = item.entry;
    if (pageOpen) {
      facts.push_back(
          {entry.name, !entry.offline, entry.dateText, entry.size, entry.isNew, entry.diskName});
    }
    if (web) RecordPartEntry(result.web, entry);
    ++totals.fileCount;
    filesbbs::AddTally(totals.totalSize, entry.size);
    rendered.clear();
    RenderEntryText(config, pattern, entry, rendered);
    sections.list += rendered;
    if (entry.isNew) {
      ++totals.newCount;
      ++partNew;
      filesbbs::AddTally(totals.newSize, entry.size);
      sections.fresh += rendered;
    }
    if (entry.downloads != -1) {
      OfferTopDownload(result.topDownloads, entry.name, part.partName, entry.downloads);
    }
    if (sections.list.size() >= kSectionMemory) {
      FlushPartSections(job.intake->workDir, job.slot, sections, totals);
    }
    if (reader.echo != nullptr && listLines.size() >= kListLinesMemory) {
      reader.echo = nullptr;
      listLines = std::string();
    }
  }
  if (web) RecordPartEnd(result.web);
  FlushPartSections(job.intake->workDir, job.slot, sections, totals);

  if (pageOpen) {
    // A part without a name is shown by its directory, spelled as on disk.
    const std::string shownName = input.partName.empty()
                                      ? html::PageName(config, part.codePage, part.partName)
                                      : html::PageText(config, part.codePage, part.partName);
    std::string& page = totals.pageSection.text;
    // The page's work file is named by its number, asked for only when the
    // page outgrows memory.
    const std::function<void()> drain = [&] {
      if (totals.pageSection.text.size() < kSectionMemory) return;
      AppendToSection(job.intake->workDir, totals.pageSection,
                      PageWorkBase(PageNumberOf(job, result)), "");
    };
    if (part.isFirstPart) {
      html::AppendPageHead(page, config, shownName);
      html::AppendAreaHeading(page, config, shownName);
    }
    platform::File newPage;
    OpenNewFilesPart(config, partNew > 0 && config.makeNewHtml, job, newPage);
    html::WriteAreaHeading(newPage, config, shownName);
    if (reader.echo != nullptr) {
      html::AppendRows(config, listLines, page, newPage, part.dirPath, facts, part.codePage, drain);
    } else {
      rc = platform::Seek(list, 0);
      if (rc != 0) platform::RuntimeError(rc);
      html::AppendRows(config, list, page, newPage, part.dirPath, facts, part.codePage, drain);
    }
    if (part.isLastPart) {
      html::AppendTotals(page, static_cast<std::int64_t>(totals.fileCount), totals.totalSize,
                         config);
      AppendCredits(page, config);
      html::AppendPageEnd(page, config);
      html::WriteTotals(newPage, static_cast<std::int64_t>(totals.newCount), totals.newSize,
                        config);
    }
    drain();
    filesbbs::CloseOrDie(newPage);
  }
  platform::Close(list);
  if (!part.isLastPart) return false;
  return FinishArea(config, part, job, result);
}

}  // namespace

void BuildArea(const config::Config& config, AreaJob& job, AreaResult& result) {
  if (job.webJson || job.webFeed) {
    result.web.json = job.webJson;
    result.web.feed = job.webFeed;
  }
  const std::string& areaName = job.area.areaName;
  filesbbs::ProgressLine("Processing area: " + platform::ConsoleSafe(areaName));
  AreaPart part = job.area;
  for (std::size_t i = 0; i < job.parts.size(); ++i) {
    const AreaJob::Part& p = job.parts[i];
    if (i > 0) {
      Checkpoint(job);
      filesbbs::ProgressLine("Processing subarea: " +
                             platform::ConsoleSafe(p.partName.empty() ? areaName : p.partName));
    }
    part.dirPath = p.dirPath;
    part.partName = p.partName;
    part.listName = p.listName;
    part.isFirstPart = i == 0;
    part.isLastPart = i + 1 == job.parts.size();
    if (BuildAreaPart(config, job, part, result)) result.produced = true;
  }
}

void EmitAreaLists(const config::Config& config, BuildOutputs& outputs, AreaResult& result,
                   int areaIndex, int areaLevel, const std::string& areaName) {
  AreaTotals& totals = result.totals;
  // The area in one list: an empty line, the header with the list's own
  // totals, the section, an empty line.
  auto writeArea = [&](platform::File& out, std::uint64_t count, const filesbbs::SizeTally& size,
                       ListSection& section) {
    filesbbs::WriteTextLine(out, "");
    WriteAreaHeader(out, config, areaName, areaIndex, areaLevel, count, size);
    WriteSection(section, out);
    filesbbs::WriteTextLine(out, "");
  };
  if (result.finished && result.listWritten) {
    writeArea(outputs.list, totals.fileCount, totals.totalSize, totals.listSection);
    if (result.newWritten) {
      writeArea(outputs.newList, totals.newCount, totals.newSize, totals.newSection);
    }
  }
  DropSection(totals.listSection);
  DropSection(totals.newSection);
  DropSection(totals.pageSection);
}

void EmitAreaStatistics(BuildOutputs& outputs, const AreaResult& result, int areaIndex,
                        const std::string& areaName, const std::string& areaPath) {
  if (!result.finished || !result.listWritten) return;
  filesbbs::WriteTextLine(outputs.stats,
                          FormatStatsLine(areaIndex, result.totals, areaName, areaPath));
}

void EmitAreaTopDownloads(BuildOutputs& outputs, const AreaResult& result) {
  // The area's own table holds every file of the area that can enter the
  // run's table, in the order the run's table would take them.
  for (const TopDownload& top : result.topDownloads) {
    if (top.downloads <= 0) break;
    OfferTopDownload(outputs.topDownloads, top.fileName, top.partName, top.downloads);
  }
}

void CloseNewFilesPage(NewFilesPage& page) {
  if (platform::IsOpen(page.file)) filesbbs::CloseOrDie(page.file);
}

void OfferTopDownload(TopDownloadTable& table, std::string_view fileName, std::string_view partName,
                      int downloads) {
  int slot = 0;
  while (slot < kTopDownloadSlots && table[slot].downloads >= downloads) ++slot;
  if (slot == kTopDownloadSlots) return;
  for (int i = kTopDownloadSlots - 1; i > slot; --i) table[i] = table[i - 1];
  table[slot].fileName = std::string(fileName);
  table[slot].partName = std::string(partName);
  table[slot].downloads = downloads;
}

std::string FormatStatsLine(int areaIndex, const AreaTotals& totals, std::string_view areaName,
                            std::string_view areaPath) {
  const std::string index = std::to_string(areaIndex);
  const std::string files = std::to_string(totals.fileCount);
  const std::string fresh = std::to_string(totals.newCount);
  const std::string thousands = std::to_string(totals.totalSize.thousands);
  std::string line;
  if (index.size() > 4 || files.size() > 6 || fresh.size() > 6 || thousands.size() > 8) {
    // A number too wide for its columns would shift every column after it
    // and be read back wrong, so such a line takes the wide form instead.
    line = std::string(1, kWideStatsMark) + index + " " + files + " " + fresh + " " + thousands +
           ThreeDigits(totals.totalSize.units) + " ";
  } else {
    auto right = [](const std::string& s, std::size_t w) {
      return std::string(w - s.size(), ' ') + s;
    };
    line = right(index, 4) + right(files, 6) + right(fresh, 6) + right(thousands, 8) +
           ThreeDigits(totals.totalSize.units);
  }
  line += filesbbs::PadRight(areaName, 50);
  line += areaPath;
  return line;
}

std::string LevelName(const config::Config& config, int level) {
  // An area level outside 0..32767 is a number that no level entry names.
  if (level < 0 || level > 32767) return {};
  for (const config::AreaLevel& pair : config.areaLevels) {
    if (pair.level == -1 && pair.name.empty()) break;  // the first free pair
    if (pair.level == level) return pair.name;
  }
  return {};
}

int MoveHtmlWorkFile(const std::string& workFile, const std::string& target) {
  // A page that came out as it stands is left in place, so a build that
  // changes nothing rewrites no page (nor its time, for caches and mirrors).
  const int rc = platform::ReplaceFileIfChanged(workFile, target);
  if (rc != 0)
    Error("Can't move HTML page to " + platform::ConsoleSafe(target) + " ! Error: ", rc, target);
  return rc;
}

std::string FillAreaHeaderLine(std::string_view line, const config::Config& config,
                               std::string_view areaName, int areaIndex, int areaLevel,
                               std::uint64_t count, const filesbbs::SizeTally& size) {
  TildeValues values;
  SetField(values, 'A', areaName);
  SetField(values, 'N', std::to_string(areaIndex));
  SetField(values, 'F', std::to_string(count), true);
  SetField(values, 'K', FormatThousandsDot(size), true);
  SetField(values, 'L', LevelName(config, areaLevel));
  SetField(values, 'U', std::to_string(areaLevel));
  return FillTildeFields(line, values);
}

std::string FillSubAreaHeaderLine(std::string_view line, std::string_view partName) {
  TildeValues values;
  SetField(values, 'A', partName);
  return FillTildeFields(line, values);
}

std::string BuiltInAreaHeader(int areaIndex, std::string_view areaName) {
  std::string out = "\r\n";
  out += kStars;
  out += "\r\n";
  out += std::to_string(areaIndex) + "  " + filesbbs::PadRight(filesbbs::TrimSpaces(areaName), 70);
  out += "\r\n";
  out += kStars;
  out += "\r\n\r\n";
  return out;
}

std::string BuiltInSubAreaHeader(std::string_view partName) {
  std::string out = "\r\n";
  out += kStars;
  out += "\r\nAdded subarea " + filesbbs::PadRight(filesbbs::TrimSpaces(partName), 60);
  out += "\r\n";
  out += kStars;
  out += "\r\n\r\n";
  return out;
}

void WriteAreaHeader(platform::File& out, const config::Config& config, std::string_view areaName,
                     int areaIndex, int areaLevel, std::uint64_t count,
                     const filesbbs::SizeTally& size) {
  std::shared_ptr<const TemplateText> tmpl = LoadTemplate(config.areaHeader);
  if (tmpl->rc != 0) {
    filesbbs::WriteText(out, BuiltInAreaHeader(areaIndex, areaName));
    return;
  }
  for (const std::string& line : tmpl->lines) {
    filesbbs::WriteTextLine(
        out, FillAreaHeaderLine(line, config, areaName, areaIndex, areaLevel, count, size));
  }
}

std::string SubAreaHeaderText(const config::Config& config, std::string_view partName) {
  std::shared_ptr<const TemplateText> tmpl = LoadTemplate(config.subAreaHeader);
  if (tmpl->rc != 0) return BuiltInSubAreaHeader(partName);
  std::string out;
  for (const std::string& line : tmpl->lines) {
    out += FillSubAreaHeaderLine(line, partName);
    out += "\r\n";
  }
  return out;
}

void WriteSubAreaHeader(platform::File& out, const config::Config& config,
                        std::string_view partName) {
  filesbbs::WriteText(out, SubAreaHeaderText(config, partName));
}

}  // namespace tyd::lists
