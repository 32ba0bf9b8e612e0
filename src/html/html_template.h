// The operator's HTML template (HTMLTEMPLATE), split into its sections.
//
// The template is a text file divided into sections, each introduced by a
// marker line: a line that, after upper-casing a-z and removing leading and
// trailing spaces, equals one of the marker words exactly. The body of a
// section is the lines after its marker line up to its end line (not
// included):
//
//   %HEADER, %TABLEHEADER, %TABLEFOOTER, %FOOTER, %INDEXHEADER, %INDEXFOOTER
//       end at any line that begins with % after trimming spaces;
//   %ROWHEADER ends at the marker %COLUMNS, which ends at the marker
//       %ROWFOOTER, which ends at the marker %TABLEFOOTER; the three row
//       sections are read one after the other from the first %ROWHEADER, so
//       a template without %ROWHEADER has no row at all;
//   %INDEX ends at the marker %INDEXFOOTER.
//
// Every other section is found by searching from the top of the template
// for its marker line; a section whose marker is missing writes nothing.
// Body lines are kept as they stand (indentation and case unchanged).
#ifndef TYD_HTML_HTML_TEMPLATE_H_
#define TYD_HTML_HTML_TEMPLATE_H_

#include <string>
#include <vector>

#include "config/config.h"

namespace tyd::html {

struct TemplateSection {
  bool found = false;
  std::vector<std::string> lines;
};

struct HtmlTemplate {
  int openError = 0;  // I/O code of opening the file; the sections are empty unless 0
  TemplateSection header;
  TemplateSection tableHeader;
  TemplateSection rowHeader;
  TemplateSection columns;
  TemplateSection rowFooter;
  TemplateSection tableFooter;
  TemplateSection footer;
  TemplateSection indexHeader;
  TemplateSection index;
  TemplateSection indexFooter;
};

// True when `line` is the marker line of `marker` (for example "%FOOTER").
bool IsMarkerLine(const std::string& line, const char* marker);

// Splits the lines of a template into its sections.
HtmlTemplate ParseTemplate(const std::vector<std::string>& lines);

// The template named by config.htmlTemplate. It is read once, on first use
// (with the FILES.BBS line reader), and kept for the rest of the run; a file
// that cannot be opened is remembered with its I/O code. The reference stays
// valid until ForgetTemplates.
const HtmlTemplate& TemplateFor(const config::Config& config);

// Drops every kept template, so the next use reads the file again.
void ForgetTemplates();

}  // namespace tyd::html

#endif  // TYD_HTML_HTML_TEMPLATE_H_
