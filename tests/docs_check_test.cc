// The sysop's documents against the program: the manual page shows the
// usage text the program prints and names every mode, it renders without
// warnings, and the links between the documents lead somewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kManPage = kSourceDir + "/docs/tyd.1";

// Splits at LF and keeps a CR as part of its line. A closing LF adds no empty line, while blank
// lines inside are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// A roff text line as it reads: "\-" is "-", "\\" a backslash.
std::string Unescape(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The index moves past the escaped character, so a backslash that was itself escaped cannot
    // start another escape: two backslashes and "-" read as one backslash and "-". Other escapes
    // stay as written.
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == '\\')) {
      out += line[++i];
    } else {
      out += line[i];
    }
  }
  return out;
}

// The usage text as the program prints it: the lines from "TYD accept" on,
// without the empty line that closes it.
std::vector<std::string> ProgramUsage() {
  RunResult r = RunProgram(kTyd, {}, kSourceDir);
  // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> lines = Lines(r.output);
  std::vector<std::string> usage;
  // Once set it stays set, so what is printed before the first usage line is dropped and the rest
  // is kept.
  bool in = false;
  for (const std::string& line : lines) {
    if (line.rfind("TYD accept", 0) == 0) in = true;
    if (in) usage.push_back(line);
  }
  while (!usage.empty() && usage.back().empty()) usage.pop_back();
  return usage;
}

// The usage text as the manual page shows it: the no-fill block after
// "The usage text reads:".
std::vector<std::string> ManPageUsage(const std::string& page) {
  // Two flags in sequence: the sentence has to be seen before a ".ft CR" line counts, so earlier
  // blocks in that font are passed over. Without the sentence the result is empty.
  std::vector<std::string> usage;
  bool seen = false;
  bool in = false;
  for (const std::string& line : Lines(page)) {
    if (line == "The usage text reads:") seen = true;
    if (!seen) continue;
    if (line == ".ft CR") {
      in = true;
      // The opening line must not go on to the test below, which it would match as a ".ft" line
      // and so end the block before its first line.
      continue;
    }
    if (in && line.rfind(".ft", 0) == 0) break;
    if (in) usage.push_back(Unescape(line));
  }
  return usage;
}

TEST(ManualPage, ShowsTheUsageTextOfTheProgram) {
  const std::vector<std::string> program = ProgramUsage();
  // Also keeps the comparison from passing on two empty lists.
  ASSERT_GT(program.size(), 10u);
  EXPECT_EQ(ManPageUsage(ReadFile(kManPage)), program);
}

// The check runs one way: an option of the usage text needs an entry, but an entry for an option
// missing from the usage text is no failure.
TEST(ManualPage, DescribesEveryModeOfTheUsageText) {
  // The options of the usage text: " -B[level,..] ..." gives B, " -CFG ..." CFG.
  std::set<std::string> usageOptions;
  for (const std::string& line : ProgramUsage()) {
    if (line.rfind(" -", 0) != 0) continue;
    std::size_t end = 2;
    while (end < line.size() && (std::isalpha(static_cast<unsigned char>(line[end])))) ++end;
    usageOptions.insert(line.substr(2, end - 2));
  }
  usageOptions.insert("?");  // "-?" and "-HELP" are not in the usage text
  usageOptions.insert("HELP");
  // The options that head an entry of OPTIONS: the line after ".TP".
  std::set<std::string> described;
  const std::vector<std::string> lines = Lines(ReadFile(kManPage));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    const std::string& head = lines[i + 1];
    // One heading may name several options, so the search goes on behind each "\-". The line is
    // still in its escaped form here, hence the two characters to skip: "\-HELP" has its name from
    // offset 2 up to 6.
    for (std::size_t at = head.find("\\-"); at != std::string::npos;
         at = head.find("\\-", at + 2)) {
      std::size_t end = at + 2;
      while (end < head.size() &&
             (std::isalpha(static_cast<unsigned char>(head[end])) || head[end] == '?')) {
        ++end;
      }
      if (end > at + 2) described.insert(head.substr(at + 2, end - at - 2));
    }
  }
  for (const std::string& option : usageOptions) {
    EXPECT_TRUE(described.count(option)) << "-" << option << " has no entry";
  }
}

TEST(ManualPage, NamesTheExitCodesAndTheEnvironment) {
  const std::string page = ReadFile(kManPage);
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS",
                              ".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXAMPLES"}) {
    // With a line end on both sides the heading has to be a whole line; a mention in running text
    // does not count.
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
  const std::size_t exit = page.find(".SH EXIT STATUS");
  const std::size_t env = page.find(".SH ENVIRONMENT");
  const std::size_t files = page.find(".SH FILES");
  // A section that is not found gives npos, the largest value, so a missing EXIT STATUS or
  // ENVIRONMENT stops the test here. The order also keeps the lengths taken below from wrapping
  // around.
  ASSERT_TRUE(exit < env && env < files);
  const std::string exitSection = page.substr(exit, env - exit);
  // The line ends around each code keep "1" from being found in the entry for 15 or 101.
  for (const char* code : {"\n.B 0\n", "\n.B 1\n", "\n.B 5\n", "\n.B 15\n", "\n.B 101\n"}) {
    EXPECT_NE(exitSection.find(code), std::string::npos) << code;
  }
  const std::string envSection = page.substr(env, files - env);
  for (const char* var :
       {"TEMP", "TMP", "TYD_DRIVE_A", "TYD_DRIVE_Z", "NO_COLOR", "LC_ALL", "LC_CTYPE", "LANG"}) {
    EXPECT_NE(envSection.find(var), std::string::npos) << var;
  }
}

TEST(ManualPage, RendersWithoutWarnings) {
  if (access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* device : {"-Tutf8", "-Tascii"}) {
    // "-ww" turns on all warnings and "-z" suppresses the formatted page, so text in the output is
    // a diagnostic.
    RunResult r = RunProgram("/usr/bin/groff", {"-man", device, "-ww", "-z", kManPage}, kSourceDir);
    EXPECT_EQ(r.exitCode, 0) << device;
    EXPECT_EQ(r.output, "") << device;
  }
}

// GitHub's anchor of a heading: lower case, blanks become "-", everything
// but letters, digits, "-" and "_" dropped.
std::string Anchor(const std::string& heading) {
  // "Exit codes (DOS)" becomes "exit-codes-dos". Blanks are not merged: "A & B" gives "a--b",
  // since the "&" goes and both blanks stay.
  std::string a;
  for (char c : heading) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      a += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      a += '-';
    }
  }
  return a;
}

std::set<std::string> Anchors(const std::string& markdown) {
  std::set<std::string> anchors;
  bool fenced = false;
  for (const std::string& line : Lines(markdown)) {
    // Inside a fence a line starting with "#" is a shell comment or the like and must not become
    // an anchor.
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced || line.empty() || line[0] != '#') continue;
    std::size_t text = line.find_first_not_of('#');
    // A heading needs a blank after its "#" signs; "#word" and a line of nothing but "#" are
    // passed over.
    if (text == std::string::npos || line[text] != ' ') continue;
    anchors.insert(Anchor(line.substr(text + 1)));
  }
  return anchors;
}

TEST(Documents, RelativeLinksLeadToFilesAndHeadings) {
  int links = 0;
  for (const char* doc : {"README.md", "docs/configuration.md", "docs/migrating.md"}) {
    const fs::path path = fs::path(kSourceDir) / doc;
    const std::string text = ReadFile(path.string());
    ASSERT_FALSE(text.empty()) << doc;
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at)) {
      // Moving past the "](" before anything else means that the next search makes progress even
      // when an outside link is skipped below.
      at += 2;
      const std::size_t close = text.find(')', at);
      if (close == std::string::npos) break;
      const std::string target = text.substr(at, close - at);
      if (target.find("://") != std::string::npos) continue;
      ++links;
      // "#top" has its hash at 0, which leaves the file part empty and means the document itself.
      // Without a hash the position is npos and the whole target is the file. Files are looked up
      // from the directory of the document that links to them.
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path linked = file.empty() ? path : path.parent_path() / file;
      EXPECT_TRUE(fs::exists(linked)) << doc << ": " << target;
      if (hash != std::string::npos && linked.extension() == ".md") {
        EXPECT_TRUE(Anchors(ReadFile(linked.string())).count(target.substr(hash + 1)))
            << doc << ": " << target;
      }
    }
  }
  // Guards against a search that finds no links and so has nothing to fail on.
  EXPECT_GT(links, 10);
}

// The name has to start in the first column, so a line commented out or indented is not taken as
// one in force.
bool IsUnpackerLine(const std::string& line) {
  return line.rfind("DOS.UNPACK", 0) == 0 || line.rfind("OS/2.UNPACK", 0) == 0;
}

// The check runs both ways, on whole lines: each line in force has to be shown, and a shown line
// has to be in force or mentioned. A line that is only mentioned may be left out of the document.
TEST(Documents, MigratingShowsTheVerifiedUnpackerLines) {
  // The lines in force in examples/unpackers.ini, and those it names in
  // comments as other programs that work (";   DOS.UNPACKARJ ...").
  std::set<std::string> active;
  std::set<std::string> mentioned;
  for (const std::string& line : Lines(ReadFile(kSourceDir + "/examples/unpackers.ini"))) {
    if (IsUnpackerLine(line)) active.insert(line);
    const std::size_t text = line.find_first_not_of("; ");
    // For ";   DOS.UNPACKARJ ..." the text starts at 4 and is stored from there, so it can equal a
    // line without the comment sign. The npos test has to come before substr, which throws for a
    // start beyond the end.
    if (line.rfind(";", 0) == 0 && text != std::string::npos && IsUnpackerLine(line.substr(text))) {
      mentioned.insert(line.substr(text));
    }
  }
  // With no line in force the first loop below would have nothing to check and would pass.
  ASSERT_FALSE(active.empty());
  std::set<std::string> shown;
  for (const std::string& line : Lines(ReadFile(kSourceDir + "/docs/migrating.md"))) {
    if (IsUnpackerLine(line)) shown.insert(line);
  }
  for (const std::string& line : active) {
    EXPECT_TRUE(shown.count(line)) << "missing in migrating.md: " << line;
  }
  for (const std::string& line : shown) {
    EXPECT_TRUE(active.count(line) || mentioned.count(line))
        << "not in examples/unpackers.ini: " << line;
  }
}

}  // namespace
}  // namespace tyd::e2e
