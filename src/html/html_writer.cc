#include "html/html_writer.h"

#include <array>
#include <functional>
#include <string_view>

#include "config/area_list.h"
#include "config/config_loader.h"
#include "config/url_table.h"
#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/report.h"
#include "html/html_template.h"
#include "html/page_text.h"
#include "platform/dir.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::html {
namespace {

constexpr int kWrapWidth = 50;
constexpr std::string_view kJoin = "<BR>";
constexpr std::string_view kEmptyValue = "&nbsp;";

// Appends text with & < > " written as entities; runs of other bytes are
// copied at once.
void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    special['&'] = special['<'] = special['>'] = special['"'] = true;
    return special;
  }();
  const char* p = text.data();
  const char* const end = p + text.size();
  for (;;) {
    const char* run = p;
    while (run < end && !kSpecial[static_cast<unsigned char>(*run)]) ++run;
    out.append(p, static_cast<std::size_t>(run - p));
    if (run == end) return;
    switch (*run) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += "&quot;";
        break;
    }
    p = run + 1;
  }
}

// The template of the run, or nullptr after printing the failure message.
const HtmlTemplate* UsableTemplate(const config::Config& config) {
  const HtmlTemplate& t = TemplateFor(config);
  if (t.openError == 0) return &t;
  // Every row reports the template on the console; the run log gets it once,
  // since the template is read once per run and fails the same way for all.
  static bool logged = false;
  const std::string text = "Can't open HTML template ! Error: " + std::to_string(t.openError) +
                           filesbbs::FileNamed(config.htmlTemplate) +
                           std::string(filesbbs::kConsoleLineEnd);
  if (logged) {
    filesbbs::ErrorLineConsoleOnly(text);
  } else {
    filesbbs::ErrorLine(text);
    logged = true;
  }
  return nullptr;
}

// Ends a line of page text and recodes it for the page's code page (UTF-8
// pages get their texts converted as they are put together).
void FinishLine(std::string& out, std::size_t lineStart, const config::Config& config) {
  if (config.htmlCode == config::kHtmlWin || config.htmlCode == config::kHtmlKoi) {
    std::string line = out.substr(lineStart);
    filesbbs::RecodeCyrillic(line, config.htmlCode);
    out.replace(lineStart, std::string::npos, line);
  }
  out += "\r\n";
}

// Replaces the first "~N" of the line by the name, escaped: area names
// come from the area list and from directory names.
void AppendWithAreaName(std::string& out, const std::string& line, const std::string& name) {
  std::size_t at = line.find("~N");
  if (at == std::string::npos) {
    out += line;
    return;
  }
  out.append(line, 0, at);
  AppendEscaped(out, name);
  out.append(line, at + 2, std::string::npos);
}

void AppendAreaNameSection(std::string& out, const config::Config& config,
                           const TemplateSection& section, const std::string& areaName) {
  for (const std::string& line : section.lines) {
    std::size_t start = out.size();
    AppendWithAreaName(out, line, areaName);
    FinishLine(out, start, config);
  }
}

void AppendPlainSection(std::string& out, const config::Config& config,
                        const TemplateSection& section) {
  for (const std::string& line : section.lines) {
    std::size_t start = out.size();
    out += line;
    FinishLine(out, start, config);
  }
}

void WritePlainSection(platform::File& page, const config::Config& config,
                       const TemplateSection& section) {
  std::string out;
  AppendPlainSection(out, config, section);
  filesbbs::WriteText(page, out);
}

bool IsUnitLetter(char c, char* unit) {
  char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (u == 'B' || u == 'K' || u == 'M' || u == 'F') {
    *unit = u;
    return true;
  }
  return false;
}

// "~S" with its optional unit letter at line[at] (the "~"): appends the size
// and returns the index after the token.
std::size_t AppendSizeToken(std::string& out, const std::string& line, std::size_t at,
                            const filesbbs::SizeTally& size, bool show) {
  char unit = 'F';
  std::size_t next = at + 2;
  if (next < line.size() && IsUnitLetter(line[next], &unit)) ++next;
  // Unpadded: the size text itself holds no blanks.
  if (show) out += filesbbs::FormatSize(size, unit, 0);
  return next;
}

std::string CasedName(const config::Config& config, const std::string& name) {
  if (config.keepCase == config::kKeepUpper) return filesbbs::UpperAscii(name);
  if (config.keepCase == config::kKeepLower) return filesbbs::LowerAscii(name);
  return name;
}

// The link of a present file names it as it is on disk; a missing file has
// only the name of the list. Both are percent-encoded below the directory's
// link and the whole link is escaped for the attribute it stands in.
// scratch is a buffer of the caller's, for the encoded name.
void AppendLinkValue(std::string& out, const config::Config& config, const RowData& row,
                     std::string& scratch) {
  scratch.clear();
  if (row.present) {
    if (!row.diskName.empty()) {
      config::AppendPercentEncoded(scratch, row.diskName);
    } else if (config.keepCase == config::kKeepAsWritten) {
      config::AppendPercentEncoded(scratch, row.name);
    } else {
      config::AppendPercentEncoded(scratch, CasedName(config, row.name));
    }
    AppendEscaped(out, row.urlPrefix);
    AppendEscaped(out, scratch);
    return;
  }
  std::string text = PageTemplateText(config, config.htmlFileNotFoundName);
  std::size_t at = text.find("~F");
  if (at != std::string::npos) {
    config::AppendPercentEncoded(scratch, row.name);
    text.replace(at, 2, EscapeHtml(row.urlPrefix + scratch));
  }
  out += text;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// "~F": the name as cased for the lists, in UTF-8 on UTF-8 pages, escaped.
void AppendShownName(std::string& out, const config::Config& config, const RowData& row) {
  // A name as written that needs no conversion is escaped from the row.
  if (config.keepCase == config::kKeepAsWritten &&
      (!Utf8Pages(config) || IsAscii(row.name) || filesbbs::IsValidUtf8(row.name))) {
    AppendEscaped(out, row.name);
    return;
  }
  AppendEscaped(out, PageName(config, row.codePage, CasedName(config, row.name)));
}

bool DescriptionEmpty(const RowData& row) {
  return row.description.empty() || (row.description.size() == 1 && row.description[0].empty());
}

// The wrapped description of a UTF-8 page: the description is wrapped in
// its own bytes (one column each) and every line converted on its own.
void AppendWrappedAsUtf8(std::string& out, const config::Config& config,
                         const filesbbs::CodePage* codePage, std::string_view wrapped) {
  while (!wrapped.empty()) {
    std::size_t at = wrapped.find(kJoin);
    std::size_t end = at == std::string_view::npos ? wrapped.size() : at + kJoin.size();
    AppendPageText(out, config, codePage, wrapped.substr(0, end));
    wrapped.remove_prefix(end);
  }
}

void AppendHtmlWrap(std::string& out, const std::vector<std::string>& pieces);

void AppendColumnsLine(std::string& out, const std::string& line, const config::Config& config,
                       const std::vector<config::IconMasks>& icons, const RowData& row,
                       std::string& scratch) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t tilde = line.find('~', i);
    if (tilde == std::string::npos || tilde + 1 >= line.size()) {
      out.append(line, i, std::string::npos);
      return;
    }
    out.append(line, i, tilde - i);
    i = tilde + 2;
    switch (line[tilde + 1]) {
      case 'F':
        AppendShownName(out, config, row);
        break;
      case 'U':
        AppendLinkValue(out, config, row, scratch);
        break;
      case 'D':
        out += row.dateText;
        break;
      case 'S':
        i = AppendSizeToken(out, line, tilde, row.size, row.present);
        break;
      case 'L':
        if (row.counterText.empty()) {
          out += kEmptyValue;
        } else {
          AppendEscaped(out, row.counterText);
        }
        break;
      case 'N':
        if (DescriptionEmpty(row)) {
          out += kEmptyValue;
          out += kJoin;
        } else if (Utf8Pages(config)) {
          scratch.clear();
          AppendHtmlWrap(scratch, row.description);
          AppendWrappedAsUtf8(out, config, row.codePage, scratch);
        } else {
          AppendHtmlWrap(out, row.description);
        }
        break;
      case 'I':
        out += config::IconForPrepared(icons, row.name);
        break;
      default:
        // Not a row token: the "~" and the character stay as they are.
        out.append(line, tilde, 2);
        break;
    }
  }
}

// Appends the text of one row to out.
void AppendRowText(const HtmlTemplate& t, const config::Config& config,
                   const std::vector<config::IconMasks>& icons, const RowData& row,
                   std::string& out, std::string& scratch) {
  for (const std::string& line : t.rowHeader.lines) {
    std::size_t start = out.size();
    out += line;
    FinishLine(out, start, config);
  }
  for (const std::string& line : t.columns.lines) {
    std::size_t start = out.size();
    AppendColumnsLine(out, line, config, icons, row, scratch);
    FinishLine(out, start, config);
  }
  for (const std::string& line : t.rowFooter.lines) {
    std::size_t start = out.size();
    out += line;
    FinishLine(out, start, config);
  }
}

// A line of "%TABLEFOOTER": "~C" and "~S" are replaced from left to right;
// at a "~" followed by anything else the rest of the line is copied as it
// stands.
void AppendTotalsLine(std::string& out, const std::string& line, std::int64_t count,
                      const filesbbs::SizeTally& size) {
  std::size_t from = 0;
  for (;;) {
    std::size_t tilde = line.find('~', from);
    if (tilde == std::string::npos || tilde + 1 >= line.size()) break;
    char t = line[tilde + 1];
    if (t != 'C' && t != 'S') break;
    out.append(line, from, tilde - from);
    if (t == 'C') {
      out += std::to_string(count);
      from = tilde + 2;
    } else {
      from = AppendSizeToken(out, line, tilde, size, true);
    }
  }
  out.append(line, from, std::string::npos);
}

// A line of "%INDEX": "~U" the link and "~N" the name, both escaped (area
// names and the paths that links are made of come from outside).
void AppendIndexLine(std::string& out, const std::string& line, const std::string& link,
                     const std::string& name) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '~' && i + 1 < line.size() && (line[i + 1] == 'U' || line[i + 1] == 'N')) {
      AppendEscaped(out, line[i + 1] == 'U' ? link : name);
      i += 2;
    } else {
      out += line[i];
      ++i;
    }
  }
}

// Splits a wrapped piece into the lines of WrapLine, line after line, until
// the piece is used up. Each step takes line 1 of the rest, then drops a CR
// LF and one space that follow it, as WrapLine does for line k > 1.
void AppendWrappedPiece(std::string& out, std::string_view piece) {
  while (!piece.empty()) {
    const std::string_view line = filesbbs::FirstWrappedLine(piece, kWrapWidth);
    if (line.empty()) {
      // Only a CR LF at the front gives an empty line; drop it and go on.
      if (piece.substr(0, 2) == "\r\n") {
        piece.remove_prefix(2);
        if (!piece.empty() && piece[0] == ' ') piece.remove_prefix(1);
        continue;
      }
      break;
    }
    std::size_t taken = line.size() < piece.size() ? line.size() : piece.size();
    piece.remove_prefix(taken);
    if (piece.substr(0, 2) == "\r\n") piece.remove_prefix(2);
    if (!piece.empty() && piece[0] == ' ') piece.remove_prefix(1);
    AppendEscaped(out, line);
    out += kJoin;
  }
}

// The pieces of a description prepared for "~N" (see HtmlWrap), appended.
void AppendHtmlWrap(std::string& out, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) AppendWrappedPiece(out, piece);
}

// The counter field of the row list reading: the description begins with
// the template's first character and holds its last one; the counter text
// lies between them, and the description loses the field and, when it is a
// blank, the one character after it. A counter that stands alone on the
// name line thus leaves the continuation lines whole.
void TakeCounter(const config::Config& config, RowData& row) {
  const std::string& t = config.dlCounter;
  if (!config.makeBdl || t.empty() || row.description.empty()) return;
  const std::vector<std::string>& pieces = row.description;
  if (pieces[0].empty() || pieces[0][0] != t[0]) return;
  if (pieces.size() == 1) {
    // A description of one piece: the field and what follows it in place.
    std::string& only = row.description[0];
    const std::size_t end = filesbbs::CounterFieldClose(only, t);
    if (end == std::string::npos) return;
    if (end > 0) {
      row.counterText.assign(only, 1, end - 1);
    } else {
      row.counterText.clear();
    }
    std::size_t cut = end + 1;
    if (cut < only.size() && only[cut] == ' ') ++cut;
    only.erase(0, cut);
    return;
  }
  // The description as one text: the pieces joined by "<BR>".
  std::string joined = pieces[0];
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    joined += kJoin;
    joined += pieces[k];
  }
  const std::size_t end = filesbbs::CounterFieldClose(joined, t);
  if (end == std::string::npos) return;
  row.counterText = end > 0 ? joined.substr(1, end - 1) : std::string();
  std::size_t cut = end + 1;
  if (cut < joined.size() && joined[cut] == ' ') ++cut;
  // Split what is left at the joins that remain; a join that the cut ends
  // inside (a template whose last character is one of "<BR>") leaves its
  // remainder as text of the next piece.
  std::vector<std::string> rest;
  std::size_t pos = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::size_t pieceEnd = pos + pieces[k].size();
    if (cut <= pieceEnd) {
      rest.push_back(pieces[k].substr(cut - pos));
      rest.insert(rest.end(), pieces.begin() + k + 1, pieces.end());
      break;
    }
    if (k + 1 < pieces.size() && cut < pieceEnd + kJoin.size()) {
      rest.push_back(std::string(kJoin.substr(cut - pieceEnd)) + pieces[k + 1]);
      rest.insert(rest.end(), pieces.begin() + k + 2, pieces.end());
      break;
    }
    pos = pieceEnd + kJoin.size();
  }
  if (rest.empty()) rest.emplace_back();
  row.description = std::move(rest);
}

struct RowReader {
  const config::Config* config;
  const HtmlTemplate* tmpl;
  std::vector<config::IconMasks> icons;
  std::string areaDir;
  std::string urlPrefix;
  std::string* areaPage;
  platform::File* newPage;
  const std::function<void()>* drain = nullptr;
  const std::vector<FileFacts>* facts = nullptr;
  const filesbbs::CodePage* codePage = nullptr;  // of the area's texts
  std::size_t fileLines = 0;                     // file lines ended so far
  bool pending = false;
  RowData row;
  std::size_t descriptionLength = 0;
  std::string rendered;  // the row being written, kept for its capacity
  std::string scratch;   // a link or a description being put together
};

// The facts of the current file line, when the caller gave them and they
// are about the same name (the entry reading may have changed its case).
const FileFacts* KnownFacts(const RowReader& r, const std::string& name) {
  if (r.facts == nullptr || r.fileLines >= r.facts->size()) return nullptr;
  const FileFacts& f = (*r.facts)[r.fileLines];
  if (f.name == name || filesbbs::UpperAscii(f.name) == filesbbs::UpperAscii(name)) return &f;
  return nullptr;
}

bool HasSlash(std::string_view name) {
  for (char c : name) {
    if (c == '\\' || c == '/') return true;
  }
  return false;
}

void EndRow(RowReader& r) {
  if (!r.pending) return;
  r.pending = false;
  const config::Config& config = *r.config;
  RowData& row = r.row;
  bool isNew = false;
  const FileFacts* known = KnownFacts(r, row.name);
  ++r.fileLines;
  if (known != nullptr) {
    row.present = known->present;
    isNew = known->present && known->isNew;
    if (row.present) {
      row.dateText = known->dateText;
      row.size = known->size;
    }
    if (known->present) {
      row.diskName.assign(known->diskName);
    } else {
      row.diskName.clear();
    }
  } else {
    platform::DirEntry entry;
    row.present = platform::FindNormalFile(r.areaDir + row.name, &entry);
    row.diskName.clear();
    if (row.present) {
      platform::DateTime t = platform::UnpackDateTime(entry.packedTime);
      row.dateText = filesbbs::FormatDate(t.day, t.month, t.year, config.dateFormat);
      row.size = filesbbs::TallyFromBytes(entry.size);
      isNew = filesbbs::IsNewFile(config::NewFileRuleOf(config), entry);
      row.diskName = std::move(entry.name);
    }
  }
  if (!row.present) {
    row.dateText = PageTemplateText(config, config.htmlFileNotFound);
    row.size = filesbbs::SizeTally{};
  } else if (HasSlash(row.name)) {
    // A name that reaches into a directory below the area's: its link
    // keeps that directory, spelled as on disk.
    std::string disk = platform::OnDiskSpelling(r.areaDir + row.name);
    row.diskName = disk.size() > r.areaDir.size()
                       ? filesbbs::ToSlashes(std::string_view(disk).substr(r.areaDir.size()))
                       : std::string();
  }
  row.counterText.clear();
  TakeCounter(config, row);
  StripArtFromPieces(row.description);
  row.codePage = r.codePage;
  if (Utf8Pages(config)) row.counterText = PageText(config, r.codePage, row.counterText);

  bool toArea = row.present || config.putHtmlOffline;
  bool toNew = row.present && isNew;
  if (r.tmpl->openError != 0) {
    // Each row that would be written reports the template, as a separate
    // write of the row would.
    if (toArea) UsableTemplate(config);
    if (toNew) UsableTemplate(config);
    return;
  }
  if (!toArea && !toNew) return;
  if (!toNew) {
    // Only the area's page wants the row: rendered straight into it.
    AppendRowText(*r.tmpl, config, r.icons, row, *r.areaPage, r.scratch);
  } else {
    r.rendered.clear();
    AppendRowText(*r.tmpl, config, r.icons, row, r.rendered, r.scratch);
    if (toArea) *r.areaPage += r.rendered;
    filesbbs::WriteText(*r.newPage, r.rendered);
  }
  if (toArea && r.areaPage->size() >= kPageMemory && r.drain != nullptr && *r.drain) (*r.drain)();
}

void StartRow(RowReader& r, std::string_view line) {
  EndRow(r);
  r.pending = true;
  std::size_t space = line.find(' ');
  // The row's strings keep their capacity from row to row.
  r.row.name.assign(line.substr(0, space));
  r.row.description.resize(1);
  if (space == std::string::npos) {
    r.row.description[0].clear();
  } else {
    r.row.description[0].assign(filesbbs::TrimSpacesView(line.substr(space + 1)));
  }
  r.descriptionLength = r.row.description[0].size();
}

void AddContinuation(RowReader& r, std::string_view text) {
  if (!r.pending) return;
  // A description holds at most kMaxDescription characters, as an entry does.
  if (r.descriptionLength + kJoin.size() > filesbbs::kMaxDescription) return;
  std::size_t room = filesbbs::kMaxDescription - r.descriptionLength - kJoin.size();
  r.row.description.emplace_back(text.substr(0, room));
  r.descriptionLength += kJoin.size() + r.row.description.back().size();
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string HtmlWrap(const std::vector<std::string>& pieces) {
  std::string out;
  AppendHtmlWrap(out, pieces);
  return out;
}

std::string HtmlWrap(const std::string& description) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = description.find(kJoin, from);
    pieces.push_back(description.substr(from, at == std::string::npos ? at : at - from));
    if (at == std::string::npos) break;
    from = at + kJoin.size();
  }
  return HtmlWrap(pieces);
}

std::string RenderRow(const config::Config& config, const RowData& row) {
  std::string out;
  std::string scratch;
  AppendRowText(TemplateFor(config), config, config::PrepareIcons(config.iconTable), row, out,
                scratch);
  return out;
}

void AppendPageHead(std::string& page, const config::Config& config, const std::string& areaName) {
  const HtmlTemplate* t = UsableTemplate(config);
  if (t == nullptr || !t->header.found) return;
  AppendAreaNameSection(page, config, t->header, areaName);
  page += "<A NAME=top_area></A>\r\n";
}

void WritePageHead(platform::File& page, const config::Config& config,
                   const std::string& areaName) {
  std::string out;
  AppendPageHead(out, config, areaName);
  filesbbs::WriteText(page, out);
}

void AppendAreaHeading(std::string& page, const config::Config& config,
                       const std::string& areaName) {
  const HtmlTemplate* t = UsableTemplate(config);
  if (t == nullptr) return;
  AppendAreaNameSection(page, config, t->tableHeader, areaName);
}

void WriteAreaHeading(platform::File& page, const config::Config& config,
                      const std::string& areaName) {
  std::string out;
  AppendAreaHeading(out, config, areaName);
  filesbbs::WriteText(page, out);
}

namespace {

// The rows of every line that nextLine gives, in order.
template <typename NextLine>
void AppendRowsOf(const config::Config& config, NextLine nextLine, std::string& areaPage,
                  platform::File& newPage, const std::string& areaDir,
                  const std::vector<FileFacts>& facts, const filesbbs::CodePage* codePage,
                  const std::function<void()>& drain) {
  RowReader r;
  r.drain = &drain;
  r.facts = &facts;
  r.codePage = codePage;
  r.config = &config;
  r.tmpl = &TemplateFor(config);
  r.icons = config::PrepareIcons(config.iconTable);
  r.areaDir = areaDir;
  r.urlPrefix = config::DirectoryLink(config.urlTable, platform::OnDiskSpelling(areaDir));
  r.row.urlPrefix = r.urlPrefix;
  r.areaPage = &areaPage;
  r.newPage = &newPage;
  const std::string& prefix = config.addLongDesc;
  std::string_view line;
  while (nextLine(line)) {
    if (!prefix.empty() && line.substr(0, prefix.size()) == prefix) {
      AddContinuation(r, line.substr(prefix.size()));
    } else if (line.empty() || line[0] == ' ') {
      continue;
    } else {
      StartRow(r, line);
    }
  }
  EndRow(r);
}

}  // namespace

void AppendRows(const config::Config& config, platform::File& list, std::string& areaPage,
                platform::File& newPage, const std::string& areaDir,
                const std::vector<FileFacts>& facts, const filesbbs::CodePage* codePage,
                const std::function<void()>& drain) {
  std::string buffer;
  auto next = [&](std::string_view& line) {
    if (!filesbbs::ReadTextLine(list, buffer)) return false;
    line = buffer;
    return true;
  };
  AppendRowsOf(config, next, areaPage, newPage, areaDir, facts, codePage, drain);
}

void AppendRows(const config::Config& config, std::string_view listLines, std::string& areaPage,
                platform::File& newPage, const std::string& areaDir,
                const std::vector<FileFacts>& facts, const filesbbs::CodePage* codePage,
                const std::function<void()>& drain) {
  auto next = [&](std::string_view& line) {
    if (listLines.empty()) return false;
    const std::size_t lf = listLines.find('\n');
    line = listLines.substr(0, lf);
    listLines.remove_prefix(lf == std::string_view::npos ? listLines.size() : lf + 1);
    return true;
  };
  AppendRowsOf(config, next, areaPage, newPage, areaDir, facts, codePage, drain);
}

void WriteRows(const config::Config& config, platform::File& list, platform::File& areaPage,
               platform::File& newPage, const std::string& areaDir,
               const std::vector<FileFacts>& facts, const filesbbs::CodePage* codePage) {
  std::string out;
  const std::function<void()> drain = [&] {
    filesbbs::WriteText(areaPage, out);
    out.clear();
  };
  AppendRows(config, list, out, newPage, areaDir, facts, codePage, drain);
  filesbbs::WriteText(areaPage, out);
}

void AppendTotals(std::string& out, std::int64_t count, const filesbbs::SizeTally& totalSize,
                  const config::Config& config) {
  const HtmlTemplate* t = UsableTemplate(config);
  if (t == nullptr) return;
  for (const std::string& line : t->tableFooter.lines) {
    std::size_t start = out.size();
    AppendTotalsLine(out, line, count, totalSize);
    FinishLine(out, start, config);
  }
}

void WriteTotals(platform::File& page, std::int64_t count, const filesbbs::SizeTally& totalSize,
                 const config::Config& config) {
  std::string out;
  AppendTotals(out, count, totalSize, config);
  filesbbs::WriteText(page, out);
}

void AppendPageEnd(std::string& page, const config::Config& config) {
  const HtmlTemplate* t = UsableTemplate(config);
  if (t != nullptr) AppendPlainSection(page, config, t->footer);
}

void WritePageEnd(platform::File& page, const config::Config& config) {
  std::string out;
  AppendPageEnd(out, config);
  filesbbs::WriteText(page, out);
}

void WriteIndexHead(platform::File& index, const config::Config& config) {
  const HtmlTemplate* t = UsableTemplate(config);
  if (t != nullptr) WritePlainSection(index, config, t->indexHeader);
}

void WriteIndexFoot(platform::File& index, const config::Config& config) {
  const HtmlTemplate* t = UsableTemplate(config);
  if (t != nullptr) WritePlainSection(index, config, t->indexFooter);
}

void WriteIndexEntry(platform::File& index, const config::Config& config,
                     const std::string& shownName, const std::string& linkPrefix, int pageNumber) {
  const HtmlTemplate* t = UsableTemplate(config);
  if (t == nullptr) return;
  std::string link = linkPrefix;
  if (pageNumber == 0) {
    link += "new.";
  } else {
    link += "index";
    if (config.makeIndexesTogether) link += std::to_string(pageNumber);
    link += ".";
  }
  link += config.htmlExtension;
  std::string out;
  for (const std::string& line : t->index.lines) {
    std::size_t start = out.size();
    AppendIndexLine(out, line, link, shownName);
    FinishLine(out, start, config);
  }
  filesbbs::WriteText(index, out);
}

}  // namespace tyd::html
