#include "lists/area_writer.h"

#include <functional>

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

std::string PageWorkName(const std::string& workDir, int pageNumber) {
  return WorkName(workDir, "INDEX" + std::to_string(pageNumber) + ".HTM");
}

std::string PageName(const config::Config& config, const AreaPart& part) {
  std::string n = config.makeIndexesTogether ? std::to_string(part.pageNumber) : "";
  return part.htmlPath + "index" + n + "." + config.htmlExtension;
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

// Writes the section into out and empties it.
void WriteSection(ListSection& section, platform::File& out) {
  if (!section.workName.empty()) {
    filesbbs::CloseOrDie(section.work);
    int rc = platform::OpenRead(section.workName, section.work);
    if (rc != 0) {
      Error("Can't open temporary file! Error: ", rc, section.workName);
    } else {
      CopyWorkFile(section.work, out);
    }
  }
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
void PublishPage(const config::Config& config, const std::string& workDir, const AreaPart& part,
                 AreaTotals& totals) {
  ListSection& page = totals.pageSection;
  const std::string work = PageWorkName(workDir, part.pageNumber);
  if (!totals.pageStarted) {
    // No part got as far as its page: there is nothing to put in place.
    MoveHtmlWorkFile(work, PageName(config, part));
  } else if (page.workName.empty()) {
    const std::string target = PageName(config, part);
    const int rc = platform::ReplaceWithTextIfChanged(target, page.text, work);
    if (rc != 0) {
      Error("Can't move HTML page to " + platform::ConsoleSafe(target) + " ! Error: ", rc, target);
    }
  } else {
    filesbbs::WriteText(page.work, page.text);
    filesbbs::CloseOrDie(page.work);
    page.workName.clear();
    MoveHtmlWorkFile(work, PageName(config, part));
  }
  DropSection(page);
}

// Opens the run's page of new files for appending; creates it with its page
// head when it does not exist yet. Output for a part without new entries, or
// without MAKENEWHTML, is discarded through the null device.
// The page stays open from part to part (in totals) until
// CloseNewFilesPage; newPage then refers to it.
platform::File& OpenNewFilesPage(const config::Config& config, const std::string& workDir,
                                 bool wanted, AreaTotals& totals, platform::File& discard) {
  if (wanted) {
    if (platform::IsOpen(totals.newPage)) return totals.newPage;
    std::string name = WorkName(workDir, kWorkNewPage);
    if (platform::OpenAppend(name, totals.newPage) == 0) return totals.newPage;
    int rc = platform::Create(name, totals.newPage);
    if (rc == 0) {
      html::WritePageHead(totals.newPage, config, "New files from last week");
      return totals.newPage;
    }
    Error("Can't create temporary file! Error: ", rc, name);
  }
  platform::Create("nul", discard);
  return discard;
}

// Steps of the area's last part: the page is moved into place, the area's
// sections go into both lists and its line into the statistics file, and
// the work files are removed. Returns true when the sections were written.
bool FinishArea(const config::Config& config, const std::string& workDir, BuildOutputs& outputs,
                const AreaPart& part, AreaTotals& totals) {
  if (config.makeHtml && !config.stablePages) PublishPage(config, workDir, part, totals);
  // The area in one list: an empty line, the header with the list's own
  // totals, the section, an empty line. With SKIPEMPTY an area without
  // entries for a list is left out of it, and one without any file out of
  // both.
  auto writeArea = [&](platform::File& out, std::uint64_t count, const filesbbs::SizeTally& size,
                       ListSection& section) {
    if (config.skipEmpty && count == 0) return false;
    filesbbs::WriteTextLine(out, "");
    WriteAreaHeader(out, config, part.areaName, part.areaIndex, part.areaLevel, count, size);
    WriteSection(section, out);
    filesbbs::WriteTextLine(out, "");
    return true;
  };
  bool result = false;
  if (writeArea(outputs.list, totals.fileCount, totals.totalSize, totals.listSection)) {
    writeArea(outputs.newList, totals.newCount, totals.newSize, totals.newSection);
    filesbbs::WriteTextLine(outputs.stats,
                            FormatStatsLine(part.areaIndex, totals, part.areaName, part.areaPath));
    result = true;
  }
  DropSection(totals.listSection);
  DropSection(totals.newSection);
  if (config.makeHtml && config.stablePages) {
    // A stable page belongs to its area: an area without output has none.
    if (result) {
      PublishPage(config, workDir, part, totals);
    } else {
      DropSection(totals.pageSection);
      platform::Delete(PageWorkName(workDir, part.pageNumber));
      platform::Delete(PageName(config, part));
    }
  }
  return result;
}

// Rendered lines of one part, gathered in a buffer and handed to the
// area's sections in large pieces.
struct PartSections {
  std::string list;
  std::string fresh;
};

bool FlushPartSections(const std::string& workDir, PartSections& out, AreaTotals& totals) {
  bool ok = AppendToSection(workDir, totals.listSection, kWorkList, out.list);
  ok = AppendToSection(workDir, totals.newSection, kWorkNew, out.fresh) && ok;
  out.list.clear();
  out.fresh.clear();
  return ok;
}

}  // namespace

bool WriteAreaPart(const config::Config& config, const intake::IntakeRun& run,
                   BuildOutputs& outputs, config::RunStats& stats, const AreaPart& input,
                   AreaTotals& totals) {
  const std::string& workDir = run.workDir;
  AreaPart part = input;
  if (part.isFirstPart) {
    platform::File newPage = std::move(totals.newPage);
    totals = AreaTotals{};
    totals.newPage = std::move(newPage);
  }
  if (part.dirPath.empty() || !platform::IsSeparator(part.dirPath.back())) part.dirPath += '\\';
  if (part.partName.empty()) part.partName = part.dirPath;

  if (part.addNewFiles) {
    int added = intake::ScanNewFiles(config, run, part.dirPath, part.listName, part.sortFiles,
                                     part.longDescOneLine);
    if (added > 0) stats.addedFiles += static_cast<std::uint64_t>(added);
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
    if (part.isLastPart) FinishArea(config, workDir, outputs, part, totals);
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
            PageWorkName(workDir, part.pageNumber));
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
  if (part.web != nullptr) {
    // A sub-area without a name of its own goes by the area's name.
    WebPartBegin(config, *part.web, input.partName.empty() ? part.areaName : input.partName,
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
    if (part.web != nullptr) WebPartEntry(config, *part.web, entry);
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
      OfferTopDownload(outputs.topDownloads, entry.name, part.partName, entry.downloads);
    }
    if (sections.list.size() >= kSectionMemory) FlushPartSections(workDir, sections, totals);
    if (reader.echo != nullptr && listLines.size() >= kListLinesMemory) {
      reader.echo = nullptr;
      listLines = std::string();
    }
  }
  if (part.web != nullptr) WebPartEnd(*part.web);
  FlushPartSections(workDir, sections, totals);

  if (pageOpen) {
    // A part without a name is shown by its directory, spelled as on disk.
    const std::string shownName = input.partName.empty()
                                      ? html::PageName(config, part.codePage, part.partName)
                                      : html::PageText(config, part.codePage, part.partName);
    std::string& page = totals.pageSection.text;
    const std::string pageWorkBase = "INDEX" + std::to_string(part.pageNumber) + ".HTM";
    const std::function<void()> drain = [&] {
      AppendToSection(workDir, totals.pageSection, pageWorkBase, "");
    };
    if (part.isFirstPart) {
      html::AppendPageHead(page, config, shownName);
      html::AppendAreaHeading(page, config, shownName);
    }
    platform::File discard;
    platform::File& newPage =
        OpenNewFilesPage(config, workDir, partNew > 0 && config.makeNewHtml, totals, discard);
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
    filesbbs::CloseOrDie(discard);
  }
  platform::Close(list);
  if (!part.isLastPart) return false;
  return FinishArea(config, workDir, outputs, part, totals);
}

void CloseNewFilesPage(AreaTotals& totals) {
  if (platform::IsOpen(totals.newPage)) filesbbs::CloseOrDie(totals.newPage);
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
