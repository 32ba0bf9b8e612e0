/*
 * Passes short templates as lists of lines to the parser and the marker check, then compares each
 * section's found flag and body with what the format promises. TemplateFor is never called, so the
 * tests depend on no template file and on no template kept from an earlier test.
 */
#include "html/html_template.h"

#include <gtest/gtest.h>

namespace tyd::html {
namespace {

using Lines = std::vector<std::string>;

TEST(TemplateMarker, CaseAndSurroundingSpacesDoNotMatter) {
  struct Case {
    const char* line;
    // Only spaces are trimmed, so a leading tab or any trailing text makes the line ordinary.
    bool marker;
  } cases[] = {
      {"%FOOTER", true},      {"%footer", true},   {"  %Footer  ", true},
      {"%FOOTERS", false},    {"% FOOTER", false}, {"\t%FOOTER", false},
      {"%FOOTER <B>", false}, {"FOOTER", false},   {"", false},
  };
  // The streamed line tells which case failed, as all cases share this one check.
  for (const Case& c : cases) EXPECT_EQ(IsMarkerLine(c.line, "%FOOTER"), c.marker) << c.line;
}

TEST(TemplateSections, BodiesEndAtAnyPercentLineAndKeepTheirText) {
  HtmlTemplate t = ParseTemplate(Lines{
      "<!-- before any marker -->",
      "  %header",
      "<HTML><TITLE>~N</TITLE>",
      "    <Body BGCOLOR=white>",
      "%whatever",
      "not in any section",
      "%FOOTER",
      "  </Body></HTML>",
      "  %INDEXHEADER",
      "<UL>",
  });
  EXPECT_TRUE(t.header.found);
  // "%whatever" names no section but still ends the header, so the line after it belongs nowhere.
  EXPECT_EQ(t.header.lines, (Lines{"<HTML><TITLE>~N</TITLE>", "    <Body BGCOLOR=white>"}));
  EXPECT_TRUE(t.footer.found);
  EXPECT_EQ(t.footer.lines, (Lines{"  </Body></HTML>"}));
  // With no later % line, the body runs to the end of the template.
  EXPECT_EQ(t.indexHeader.lines, (Lines{"<UL>"}));
  EXPECT_FALSE(t.tableHeader.found);
  EXPECT_FALSE(t.indexFooter.found);
  EXPECT_FALSE(t.rowHeader.found);
}

TEST(TemplateSections, RowSectionsFollowEachOther) {
  HtmlTemplate t = ParseTemplate(Lines{
      "%COLUMNS",  // before %ROWHEADER: not the row's columns
      "<TD>early</TD>",
      "%ROWHEADER",
      "<TR>",
      "%NOT A MARKER",
      "%columns",
      "<TD>~F</TD>",
      "%ROWFOOTER",
      "</TR>",
      "%TABLEFOOTER",
      "</TABLE>",
  });
  // Inside %ROWHEADER only %COLUMNS ends the body, so other % lines are kept as text.
  EXPECT_EQ(t.rowHeader.lines, (Lines{"<TR>", "%NOT A MARKER"}));
  EXPECT_EQ(t.columns.lines, (Lines{"<TD>~F</TD>"}));
  EXPECT_EQ(t.rowFooter.lines, (Lines{"</TR>"}));
  // The line that ends %ROWFOOTER also opens this section, which is searched for from the top.
  EXPECT_EQ(t.tableFooter.lines, (Lines{"</TABLE>"}));
}

TEST(TemplateSections, WithoutRowHeaderThereIsNoRow) {
  HtmlTemplate t = ParseTemplate(Lines{"%COLUMNS", "<TD>~F</TD>", "%ROWFOOTER", "</TR>"});
  EXPECT_FALSE(t.rowHeader.found);
  EXPECT_FALSE(t.columns.found);
  EXPECT_FALSE(t.rowFooter.found);
}

TEST(TemplateSections, RowHeaderWithoutColumnsRunsToTheEnd) {
  HtmlTemplate t = ParseTemplate(Lines{"%ROWHEADER", "<TR>", "%FOOTER", "</HTML>"});
  EXPECT_EQ(t.rowHeader.lines, (Lines{"<TR>", "%FOOTER", "</HTML>"}));
  EXPECT_FALSE(t.columns.found);
  // The same "%FOOTER" line is row text above and a marker here, because the two searches are
  // independent.
  EXPECT_TRUE(t.footer.found);
}

TEST(TemplateSections, IndexEndsOnlyAtIndexFooter) {
  HtmlTemplate t = ParseTemplate(
      Lines{"%INDEX", "<LI><A HREF=\"~U\">~N</A>", "%OTHER", "%indexfooter", "</UL>"});
  // "%OTHER" stays in the body; the lower-case end marker still matches.
  EXPECT_EQ(t.index.lines, (Lines{"<LI><A HREF=\"~U\">~N</A>", "%OTHER"}));
  EXPECT_EQ(t.indexFooter.lines, (Lines{"</UL>"}));
}

TEST(TemplateSections, TemplateWithoutMarkersHasNoSection) {
  HtmlTemplate t = ParseTemplate(Lines{"<HTML>", "~N ~F ~U", "</HTML>"});
  for (const TemplateSection* s :
       {&t.header, &t.tableHeader, &t.rowHeader, &t.columns, &t.rowFooter, &t.tableFooter,
        &t.footer, &t.indexHeader, &t.index, &t.indexFooter}) {
    EXPECT_FALSE(s->found);
    EXPECT_TRUE(s->lines.empty());
  }
}

}  // namespace
}  // namespace tyd::html
