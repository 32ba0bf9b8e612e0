/*
 * Tests how configuration text becomes a Config: the defaults, single lines, whole files, the
 * filter table and the final check. Most tests pass lines to ConfigLineError, which returns an
 * empty string or the message for a refused value, and then compare the fields. Steps that end the
 * process run in a child, with the console output caught in a file. The order of calls is part of
 * what is tested: SetDefaults comes first, then the lines, then CheckConfig, which completes names
 * and stops when a needed one is empty. TEMP and TMP are shared by the whole process, so the tests
 * that set them unset them again.
 */
#include "config/config_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "filesbbs/codepage.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/test_dir.h"

namespace tyd::config {
namespace {

// Runs `step` in a child process with its standard output in a file and
// returns what it wrote; the child must end with exit code `code`.
std::string OutputOfExit(const std::function<void()>& step, int code = 1) {
  // The parent owns the directory and reads the file back in the return statement, before `dir` is
  // destroyed.
  platform::TestDir dir;
  const std::string out = dir / "console.out";
  // EXPECT_EXIT itself only looks at the exit code and at standard error, where the empty pattern
  // matches anything; that is why descriptor 1 is sent to a file. A step that returns ends with
  // code 0, so with the default `code` of 1 a step that fails to stop the program fails the test.
  // Whatever the step changes in memory is lost with the child.
  EXPECT_EXIT(
      {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        step();
        platform::Exit(0);
      },
      testing::ExitedWithCode(code), "");
  return platform::GetFile(out);
}

// Gives each test its own Config filled with the defaults. TEMP and TMP are removed first, so that
// the environment of the machine running the tests does not reach tempDir.
class ConfigTest : public ::testing::Test {
 protected:
  Config config_;
  void SetUp() override {
    unsetenv("TEMP");
    unsetenv("TMP");
    // Must be set before SetDefaults, which falls back to this directory for tempDir.
    config_.programDir = "C:\\TYD\\";
    SetDefaults(config_);
  }
  // Applies the lines and expects none of them to be refused.
  void Apply(std::initializer_list<std::string> lines) {
    // A refused line is reported with its text and the loop goes on, so one run shows all
    // refusals.
    for (const std::string& line : lines) EXPECT_EQ(ConfigLineError(config_, line), "") << line;
  }
};

// Pins the values a setting has when the file does not mention it. A changed default changes the
// output for users who never set the key.
TEST_F(ConfigTest, DefaultsOfEverySetting) {
  const Config& c = config_;
  EXPECT_EQ(c.outFile, "");
  EXPECT_EQ(c.outNew, "");
  EXPECT_EQ(c.titleFile, "TYD.TIT");
  EXPECT_EQ(c.statTemplate, "TYD.STA");
  EXPECT_EQ(c.dupeFile, "GAV_ALL.DUP");
  EXPECT_EQ(c.parseFile, "TYD.URL");
  EXPECT_EQ(c.htmlExtension, "htm");
  EXPECT_EQ(c.fileNotFound, "File is offline");
  EXPECT_EQ(c.htmlFileNotFound, "OFFLINE");
  EXPECT_EQ(c.dateFormat, "DD-MM-YY");
  EXPECT_EQ(c.makeNameOrder, "DUP");
  EXPECT_EQ(c.addLongDesc, std::string(32, ' '));
  EXPECT_EQ(c.dlCounter, "");
  EXPECT_EQ(c.newFilesSign, '*');
  EXPECT_TRUE(c.addNewFiles && c.sortFiles && c.skipEmpty && c.makeStatistic &&
              c.makeIndexesTogether && c.longNameSkipLine && c.dlCounterSkipLine);
  EXPECT_FALSE(c.dlCounterIncrease || c.longDescOneLine || c.makeBdl || c.makeHtml ||
               c.makeNewHtml || c.putHtmlOffline || c.getFullMp3Info || c.debug);
  EXPECT_EQ(c.htmlCode, kHtmlDos);
  EXPECT_EQ(c.keepCase, kKeepAsWritten);
  EXPECT_EQ(c.newFileTime, 7);
  EXPECT_EQ(c.bdlQuantity, 20);
  // A level of -1 with an empty name is how an unused slot looks.
  EXPECT_EQ(c.areaLevels[0].level, -1);
  EXPECT_TRUE(c.mailerLogs.empty());
  EXPECT_TRUE(c.unpackers.empty());
  // The filter starts as the identity: each byte maps to itself. ASSERT stops at the first wrong
  // entry instead of reporting up to 256 of them.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c.filterTable[i], i);
  // With TEMP and TMP unset the program's directory is the temporary one.
  EXPECT_EQ(c.tempDir, "C:\\TYD\\");
}

// SetDefaults resets a used Config except for outFile, outNew and programDir, which may be filled
// before the file is read. The changed titleFile shows that other fields do go back.
TEST_F(ConfigTest, DefaultsKeepTheCommandLineNamesAndFindTempDir) {
  Config c;
  c.outFile = "LIST.TXT";
  c.outNew = "NUL";
  c.programDir = "/opt/tyd/";
  c.titleFile = "changed";
  // TMP counts only while TEMP is unset; once both are set below, TEMP wins.
  setenv("TMP", "/var/tmp", 1);
  SetDefaults(c);
  EXPECT_EQ(c.outFile, "LIST.TXT");
  EXPECT_EQ(c.outNew, "NUL");
  EXPECT_EQ(c.programDir, "/opt/tyd/");
  EXPECT_EQ(c.titleFile, "TYD.TIT");
  EXPECT_EQ(c.tempDir, "/var/tmp");
  setenv("TEMP", "D:\\TEMP", 1);
  SetDefaults(c);
  EXPECT_EQ(c.tempDir, "D:\\TEMP");
  unsetenv("TEMP");
  unsetenv("TMP");
}

// The key runs to the first blank or tab and must match a known key as a whole, in either case.
// Lines whose key is unknown are not errors here: ConfigLineError returns an empty string and
// leaves the Config as it was.
TEST_F(ConfigTest, LineGrammar) {
  Apply({
      "sortfiles  no",         // key in lower case, two blanks
      "\tSKIPEMPTY\tNO\t",     // tabs around key and value
      "OUTFILE=list.txt",      // no blank: no key
      "; OUTNEW comment.txt",  // comments are lines without a key
      "",
      "   ",
      "TITLEFILEX other.tit",  // nothing may follow the key
      "UNKNOWN value",
      "FILENOTFOUND   \"-- gone --\"  ",
      "NODESCRIPTION 'no desc",
      "HTMLFILENOTFOUND 'offline'",
      "EXCLUDEFILES \"*.BAK\"",  // no quotes removed here
      "DATEFORMAT 'yyyy-mm-dd'",
      "makenameorder pud",
      "NEWFILESSIGN +new",
      "ADDLONGDESC \"   +  \"",
      "HTMLPATH C:\\WWW",
      "FOOTERFILE My Footer.End",
  });
  EXPECT_FALSE(config_.sortFiles);
  EXPECT_FALSE(config_.skipEmpty);
  // In `OUTFILE=list.txt` the whole text is the key, which is unknown, so the name stays empty.
  EXPECT_EQ(config_.outFile, "");
  EXPECT_EQ(config_.outNew, "");
  EXPECT_EQ(config_.titleFile, "TYD.TIT");
  // A matching pair of quotes is removed after the outer blanks are trimmed; the lone apostrophe
  // in the next check has no partner and stays.
  EXPECT_EQ(config_.fileNotFound, "-- gone --");
  EXPECT_EQ(config_.noDescription, "'no desc");
  EXPECT_EQ(config_.htmlFileNotFound, "offline");
  EXPECT_EQ(config_.excludeFiles, "\"*.BAK\"");
  // DATEFORMAT and MAKENAMEORDER are stored in upper case, while names and texts keep their case.
  EXPECT_EQ(config_.dateFormat, "YYYY-MM-DD");
  EXPECT_EQ(config_.makeNameOrder, "PUD");
  // Only the first character of `+new` is used.
  EXPECT_EQ(config_.newFilesSign, '+');
  // Quotes are the way to keep blanks at the ends of a value.
  EXPECT_EQ(config_.addLongDesc, "   +  ");
  EXPECT_EQ(config_.htmlPath, "C:\\WWW");
  EXPECT_EQ(config_.footerFile, "My Footer.End");
}

// OUTFILE and OUTNEW keep the first value given, which also lets a name set before the file was
// read win over the file. For the other keys tested here a later value replaces the earlier one.
TEST_F(ConfigTest, RepeatedKeys) {
  Apply({"OUTFILE first.txt", "OUTFILE second.txt", "OUTNEW new1.txt", "OUTNEW new2.txt",
         "SORTFILES NO", "SORTFILES yes", "NEWFILESSIGN #", "NEWFILESSIGN", "DLCOUNTER [00]",
         "DLCOUNTER", "DEBUG", "TITLEFILE a.tit", "TITLEFILE b.tit"});
  EXPECT_EQ(config_.outFile, "first.txt");
  EXPECT_EQ(config_.outNew, "new1.txt");
  EXPECT_TRUE(config_.sortFiles);
  // An empty NEWFILESSIGN leaves the sign as it was.
  EXPECT_EQ(config_.newFilesSign, '#');
  // An empty DLCOUNTER clears the earlier value, unlike an empty NEWFILESSIGN, and is not caught
  // by the check on its length.
  EXPECT_EQ(config_.dlCounter, "");
  // DEBUG is switched on by the key alone; it needs no YES.
  EXPECT_TRUE(config_.debug);
  EXPECT_EQ(config_.titleFile, "b.tit");
}

// Covers the ends of the accepted ranges: 0 to 255 for NEWFILETIME and the signed 16-bit range,
// -32768 to 32767, for the other numbers. Choice words are accepted in any case.
TEST_F(ConfigTest, ChoicesAndNumbers) {
  Apply({"HTMLCODE koi", "KEEPCASE Low", "NEWFILETIME 255", "BDLQUANTITY -5",
         "LONGDESCCOLUMN 32767", "RIGHTMARGIN -32768", "MAKEINDEX yes", "DLCOUNTER '[ 0]'"});
  EXPECT_EQ(config_.htmlCode, kHtmlKoi);
  EXPECT_EQ(config_.keepCase, kKeepLower);
  EXPECT_EQ(config_.newFileTime, 255);
  EXPECT_EQ(config_.bdlQuantity, -5);
  EXPECT_EQ(config_.longDescColumn, 32767);
  EXPECT_EQ(config_.rightMargin, -32768);
  EXPECT_TRUE(config_.makeIndex);
  EXPECT_EQ(config_.dlCounter, "[ 0]");
  Apply({"HTMLCODE WIN", "KEEPCASE UP", "NEWFILETIME 0"});
  EXPECT_EQ(config_.htmlCode, kHtmlWin);
  // HTMLCODE alone sets no code page; the pointer stays null until a CODEPAGE line names one.
  EXPECT_EQ(config_.codePage, nullptr);
  Apply({"HTMLCODE utf8", "CODEPAGE cp866"});
  EXPECT_EQ(config_.htmlCode, kHtmlUtf8);
  // Stops here on null, because the next line follows the pointer.
  ASSERT_NE(config_.codePage, nullptr);
  // `cp866` is found under the page's own name, `866`.
  EXPECT_STREQ(config_.codePage->name, "866");

  EXPECT_EQ(config_.keepCase, kKeepUpper);
  EXPECT_EQ(config_.newFileTime, 0);
}

// The message gives the key in upper case even when the line had it in lower case.
TEST_F(ConfigTest, BadValuesNameTheKey) {
  // The numbers lie one step outside the ranges: 256 and -1 for NEWFILETIME, 32768 and -32769 for
  // the 16-bit settings. The long row of nines does not fit a signed 64-bit integer either and
  // must be refused, not wrapped into range. DLCOUNTER is measured without its quotes, so `"a"`
  // counts as one character.
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"SORTFILES Y", "Error in parameter SORTFILES"},
      {"SORTFILES", "Error in parameter SORTFILES"},
      {"makehtml yess", "Error in parameter MAKEHTML"},
      {"PADFIRSTLINE 1", "Error in parameter PADFIRSTLINE"},
      {"HTMLCODE UTF16", "Error in parameter HTMLCODE"},
      {"CODEPAGE 999", "Error in parameter CODEPAGE"},
      {"CODEPAGE", "Error in parameter CODEPAGE"},

      {"KEEPCASE NO", "Error in parameter KEEPCASE"},
      {"MAKENAMEORDER DUU", "Error in parameter MAKENAMEORDER"},
      {"MAKENAMEORDER", "Error in parameter MAKENAMEORDER"},
      {"NEWFILETIME 256", "Error in parameter NEWFILETIME"},
      {"NEWFILETIME -1", "Error in parameter NEWFILETIME"},
      {"NEWFILETIME 7d", "Error in parameter NEWFILETIME"},
      {"NEWFILETIME", "Error in parameter NEWFILETIME"},
      {"BDLQUANTITY 32768", "Error in parameter BDLQUANTITY"},
      {"BDLQUANTITY 99999999999999999999", "Error in parameter BDLQUANTITY"},
      {"LONGDESCCOLUMN -32769", "Error in parameter LONGDESCCOLUMN"},
      {"RIGHTMARGIN x", "Error in parameter RIGHTMARGIN"},
      {"DLCOUNTER ab", "Error in parameter DLCOUNTER ! Must more then 2 characters!"},
      {"DLCOUNTER \"a\"", "Error in parameter DLCOUNTER ! Must more then 2 characters!"},
  };
  for (const Case& c : cases) {
    Config config;
    SetDefaults(config);
    EXPECT_EQ(ConfigLineError(config, c.line), c.error) << c.line;
  }
}

// ApplyConfigLine is the stopping form of ConfigLineError: it prints the same message, followed by
// two line ends, and exits with code 1.
TEST_F(ConfigTest, BadValueStopsTheProgram) {
  EXPECT_EQ(OutputOfExit([this] { ApplyConfigLine(config_, "SORTFILES Y"); }),
            "Error in parameter SORTFILES\n\n");
  EXPECT_EQ(OutputOfExit([this] { ApplyConfigLine(config_, "DLCOUNTER []"); }),
            "Error in parameter DLCOUNTER ! Must more then 2 characters!\n\n");
}

// Area levels fill fixed slots in file order. Lines without a name, without a number or with a
// number beyond 16 bits are passed over in silence and take no slot, so -5 directly follows 10.
TEST_F(ConfigTest, AreaLevelsAreCollectedUpToTheirLimitAndMailerLogsWithoutOne) {
  Apply({"AREALEVEL 10   Members  ", "AREALEVEL novalue", "AREALEVEL x Bad", "AREALEVEL 40000 Big",
         "AREALEVEL -5 Guests", "AREALEVEL -1 Minus one"});
  EXPECT_EQ(config_.areaLevels[0].level, 10);
  EXPECT_EQ(config_.areaLevels[0].name, "Members");
  EXPECT_EQ(config_.areaLevels[1].level, -5);
  EXPECT_EQ(config_.areaLevels[1].name, "Guests");
  // A stored level of -1 still takes its pair: the next line does not
  // overwrite it.
  EXPECT_EQ(config_.areaLevels[2].level, -1);
  EXPECT_EQ(config_.areaLevels[2].name, "Minus one");
  // The first slot still free: its level equals the stored -1 above, and only the empty name tells
  // them apart.
  EXPECT_EQ(config_.areaLevels[3].level, -1);
  EXPECT_EQ(config_.areaLevels[3].name, "");
  // Thirty more of each are offered. Three level slots are taken, so i = 16 lands in slot 3 + 16 =
  // 19 with level 100 + 16 = 116. Later levels are dropped without an error, while the list of
  // logs grows to hold all 30.
  for (int i = 0; i < 30; ++i) {
    Apply({"AREALEVEL " + std::to_string(100 + i) + " L" + std::to_string(i),
           "T-MAIL-LOG log" + std::to_string(i)});
  }
  EXPECT_EQ(config_.areaLevels[2].name, "Minus one");
  EXPECT_EQ(config_.areaLevels[19].level, 116);
  EXPECT_EQ(config_.areaLevels[19].name, "L16");
  ASSERT_EQ(config_.mailerLogs.size(), 30u);
  // A T-MAIL-LOG line has no format word; the record gets TMAIL by itself.
  EXPECT_EQ(config_.mailerLogs[0].format, "TMAIL");
  EXPECT_EQ(config_.mailerLogs[0].file, "log0");
  EXPECT_EQ(config_.mailerLogs[29].file, "log29");
}

// The first word is the format, stored in upper case; the rest of the line is the file name, so it
// may hold blanks and a mask. A missing file name and an unknown format are both refused.
TEST_F(ConfigTest, MailerLogLinesNameAFormatAndAFile) {
  struct Case {
    const char* line;
    const char* error;  // empty: accepted
    const char* format;
    const char* file;
  } cases[] = {
      {"MAILERLOG binkd /var/log/binkd/binkd.log*", "", "BINKD", "/var/log/binkd/binkd.log*"},
      {"MAILERLOG HTTP   C:\\LOGS\\access log.gz", "", "HTTP", "C:\\LOGS\\access log.gz"},
      {"MAILERLOG TMAIL T.LOG", "", "TMAIL", "T.LOG"},
      {"MAILERLOG BINKD", "Error in parameter MAILERLOG", "", ""},
      {"MAILERLOG FIDOGATE /var/log/x", "Error in parameter MAILERLOG", "", ""},
  };
  for (const Case& c : cases) {
    Config config;
    SetDefaults(config);
    EXPECT_EQ(ConfigLineError(config, c.line), c.error) << c.line;
    // An empty expected error marks a line that must be accepted.
    if (*c.error == 0) {
      // Guards the two accesses to element 0 below.
      ASSERT_EQ(config.mailerLogs.size(), 1u) << c.line;
      EXPECT_EQ(config.mailerLogs[0].format, c.format);
      EXPECT_EQ(config.mailerLogs[0].file, c.file);
    } else {
      // A refused line must not leave a half-filled record behind.
      EXPECT_TRUE(config.mailerLogs.empty()) << c.line;
    }
  }
  Config config;
  SetDefaults(config);
  EXPECT_EQ(config.httpExcludeAgents, "*bot*,*crawl*,*spider*,*slurp*");
  EXPECT_EQ(ConfigLineError(config, "HTTPEXCLUDEAGENTS *bot*,Wget*"), "");
  // The given list replaces the default one; `*crawl*` and the others are gone.
  EXPECT_EQ(config.httpExcludeAgents, "*bot*,Wget*");
}

// What follows UNPACK in the key is the pattern, compared without regard to case. The DOS and OS/2
// lines for one pattern share a record, which keeps the place of its first line while a later
// command replaces an earlier one. Six lines thus give four records: ZIP, ARJ, * and ER.
TEST_F(ConfigTest, UnpackersOnePerPatternInFirstOrder) {
  Apply({"OS/2.UNPACKZIP unzip2 -o", "DOS.UNPACKARJ arj e", "dos.unpackzip pkunzip -o",
         "DOS.UNPACKZIP unzip -o -j", "DOS.UNPACK* any", "DOS.UNPACKER"});
  ASSERT_EQ(config_.unpackers.size(), 4u);
  EXPECT_EQ(config_.unpackers[0].pattern, "ZIP");
  EXPECT_EQ(config_.unpackers[0].dosCommand, "unzip -o -j");
  EXPECT_EQ(config_.unpackers[0].os2Command, "unzip2 -o");
  EXPECT_EQ(config_.unpackers[1].pattern, "ARJ");
  EXPECT_EQ(config_.unpackers[1].dosCommand, "arj e");
  // No OS/2 line named ARJ, so that half of the record stays empty.
  EXPECT_EQ(config_.unpackers[1].os2Command, "");
  EXPECT_EQ(config_.unpackers[2].pattern, "*");
  EXPECT_EQ(config_.unpackers[3].pattern, "ER");
  // A key without a command is accepted and still makes a record.
  EXPECT_EQ(config_.unpackers[3].dosCommand, "");
}

// The limit holds for the whole line, key included. `FILENOTFOUND ` takes 13 characters, which
// leaves 255 - 13 = 242 for the value. The second line has only 115 characters as written, so its
// value is lost only because the tabs are widened before the cut.
TEST_F(ConfigTest, LongLinesAreCutAt255) {
  Apply(
      {"FILENOTFOUND " + std::string(300, 'x'), "NODESCRIPTION\t" + std::string(100, '\t') + "y"});
  EXPECT_EQ(config_.fileNotFound, std::string(255 - 13, 'x'));
  // The tabs take the whole line; the value after them is cut away.
  EXPECT_EQ(config_.noDescription, "");
}

// CheckConfig completes the settings once all lines are read. Plain names such as `crack.lst` get
// the program directory in front, while names that already contain a directory stay as they are.
TEST_F(ConfigTest, CheckAdjustsNamesAndLimits) {
  Apply({"OUTFILE list.txt", "BDLQUANTITY 50", "HTMLPATH C:\\WWW", "HTMLINDEX /files",
         "LOGFILE /var/log/tyd.log", "DIRECTORYLIST lists/TYD.DIR", "EXCLUDELIST D:\\TYD.EXL",
         "CRACKLIST crack.lst", "DUPEFILE dupes.txt", "HTMLTEMPLATE tyd.htm"});
  // Returns only because OUTFILE is set; without it the call would end the test program.
  CheckConfig(config_);
  // An OUTNEW that was never given becomes the null device name.
  EXPECT_EQ(config_.outNew, "nul");
  EXPECT_EQ(config_.bdlQuantity, 20);
  EXPECT_EQ(config_.tempDir, "C:\\TYD\\");
  // Both paths get a closing separator, a backslash for the local path and a slash for the web
  // path, so that names can be appended directly.
  EXPECT_EQ(config_.htmlPath, "C:\\WWW\\");
  EXPECT_EQ(config_.htmlIndex, "/files/");
  EXPECT_EQ(config_.titleFile, "C:\\TYD\\TYD.TIT");
  EXPECT_EQ(config_.subAreaHeader, "C:\\TYD\\TYD.SUB");
  EXPECT_EQ(config_.areaTemplate, "C:\\TYD\\TYD.ARE");
  EXPECT_EQ(config_.statTemplate, "C:\\TYD\\TYD.STA");
  EXPECT_EQ(config_.crackList, "C:\\TYD\\crack.lst");
  EXPECT_EQ(config_.logFile, "/var/log/tyd.log");
  EXPECT_EQ(config_.directoryList, "lists/TYD.DIR");
  EXPECT_EQ(config_.excludeList, "D:\\TYD.EXL");
  // Names that are not found beside the program stay as written.
  EXPECT_EQ(config_.dupeFile, "dupes.txt");
  EXPECT_EQ(config_.htmlTemplate, "tyd.htm");
  EXPECT_EQ(config_.parseFile, "TYD.URL");
}

// A separator already present, of either kind, is not doubled. With no program directory, plain
// names stay plain.
TEST_F(ConfigTest, CheckKeepsSeparatorsAndEmptyTempDir) {
  Config c;
  c.outFile = "x";
  SetDefaults(c);
  c.htmlPath = "/srv/www/";
  c.htmlIndex = "/pub/";
  // The empty tempDir must not get a separator: a lone backslash would mean the root and not the
  // current directory.
  CheckConfig(c);
  // No TEMP, no TMP and an empty program directory: the current directory.
  EXPECT_EQ(c.tempDir, "");
  EXPECT_EQ(c.htmlPath, "/srv/www/");
  EXPECT_EQ(c.htmlIndex, "/pub/");
  EXPECT_EQ(c.titleFile, "TYD.TIT");
  setenv("TEMP", "/tmp/x/", 1);
  // TEMP is read by SetDefaults, not by CheckConfig, so each change of the variable needs both
  // calls.
  SetDefaults(c);
  CheckConfig(c);
  EXPECT_EQ(c.tempDir, "/tmp/x/");
  setenv("TEMP", "/tmp/x", 1);
  SetDefaults(c);
  CheckConfig(c);
  // The separator added to tempDir is a backslash even after a path written with slashes.
  EXPECT_EQ(c.tempDir, "/tmp/x\\");
  unsetenv("TEMP");
}

// Most cases leave two needed names empty, so the message shows which of them is checked first. A
// key without a value, such as `TITLEFILE`, clears the default and so makes the name missing.
TEST_F(ConfigTest, CheckStopsInItsOrder) {
  struct Case {
    std::vector<std::string> lines;
    const char* output;
  } cases[] = {
      {{}, "Output filename must be specified!\n\n"},
      {{"OUTFILE=x"}, "Output filename must be specified!\n\n"},
      // OUTFILE is checked before everything else.
      {{"TITLEFILE"}, "Output filename must be specified!\n\n"},
      {{"OUTFILE x", "FOOTERFILE"}, "Title,header and footer files must be specified!\n\n"},
      {{"OUTFILE x", "AREAHEADER", "DIRECTORYLIST"},
       "Title,header and footer files must be specified!\n\n"},
      {{"OUTFILE x", "DIRECTORYLIST", "LOGFILE"}, "Directory list must be specified!\n\n"},
      {{"OUTFILE x", "LOGFILE", "EXCLUDELIST"}, "Log file must be specified!\n\n"},
      {{"OUTFILE x", "EXCLUDELIST", "BDLTEMPLATE"}, "Exclude list must be specified!\n\n"},
      {{"OUTFILE x", "BDLTEMPLATE"}, "BDL template must be specified!\n\n"},
      {{"OUTFILE x", "MAKEHTML YES", "PARSEFILE"}, "Path to URL file must be specified!\n\n"},
  };
  for (const Case& c : cases) {
    Config config;
    SetDefaults(config);
    for (const std::string& line : c.lines) EXPECT_EQ(ConfigLineError(config, line), "");
    // CheckConfig exits at the first missing name, so each case needs a child of its own.
    EXPECT_EQ(OutputOfExit([&] { CheckConfig(config); }), c.output) << c.output;
  }
}

// With MAKEHTML on, CheckConfig also fills urlTable from PARSEFILE; no separate load call is
// needed.
TEST_F(ConfigTest, CheckLoadsTheUrlTableWithMakeHtml) {
  platform::TestDir dir;
  platform::PutFile(dir / "TYD.URL", "C:\\FILES\\ http://bbs/files/\r\n");
  Apply({"OUTFILE x", "MAKEHTML YES", "PARSEFILE " + (dir / "TYD.URL")});
  CheckConfig(config_);
  ASSERT_EQ(config_.urlTable.size(), 1u);
  EXPECT_EQ(config_.urlTable[0].key, "C:\\FILES\\");
  EXPECT_EQ(config_.urlTable[0].value, "http://bbs/files/");
}

// A line holds a source code and a target code, each written as x and hex digits, as an apostrophe
// and a character, or in decimal. A missing target is 0. Codes keep their low eight bits: x1FF
// becomes 0xFF, and 300 becomes 300 - 256 = 44.
TEST_F(ConfigTest, FilterLines) {
  struct Case {
    const char* line;
    int source;
    int target;
  } cases[] = {
      {"x8E 'A", 0x8E, 'A'}, {"x7F", 0x7F, 0},      {"\t200\t\t65 ", 200, 65},
      {"'a 'b", 'a', 'b'},   {"x1FF 66", 0xFF, 66}, {"300 x41", 44, 65},
  };
  for (const Case& c : cases) {
    Config config;
    SetDefaults(config);
    ApplyFilterLine(config, c.line);
    EXPECT_EQ(config.filterTable[c.source], c.target) << c.line;
  }
  Config config;
  SetDefaults(config);
  ApplyFilterLine(config, "");
  ApplyFilterLine(config, "    ");
  // Blank lines must change nothing. Read as codes they would map 0 to 0, which this loop could
  // not tell apart.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(config.filterTable[i], i);
  // Text that is no code is code 0.
  ApplyFilterLine(config, "junk 66");
  EXPECT_EQ(config.filterTable[0], 66);
}

// Mixes both kinds of line end, a blank line and tabs. The raw byte 0x99 after the apostrophe must
// index the table as 153 and not as a negative char; x4f is the letter O.
TEST_F(ConfigTest, FilterTableFile) {
  platform::TestDir dir;
  platform::PutFile(dir / "filter.tbl", "x8E 'A\r\n\r\nx7F\n\t'\x99\t x4f\r\n");
  config_.filterTableFile = dir / "filter.tbl";
  LoadFilterTable(config_);
  EXPECT_EQ(config_.filterTable[0x8E], 'A');
  EXPECT_EQ(config_.filterTable[0x7F], 0);
  EXPECT_EQ(config_.filterTable[0x99], 'O');
  EXPECT_EQ(config_.filterTable['A'], 'A');
}

// A missing filter table is only a warning: the step returns and the child ends with code 0. The
// table is checked inside the child, where exit code 2 reports an entry that is no longer the
// identity.
TEST_F(ConfigTest, FilterTableThatCannotBeOpenedWarns) {
  config_.filterTableFile = "/nonexistent-dir-of-tyd/none.tbl";
  std::string out = OutputOfExit(
      [this] {
        LoadFilterTable(config_);
        for (int i = 0; i < 256; ++i) {
          if (config_.filterTable[i] != i) platform::Exit(2);
        }
      },
      0);
  // Seventy blanks and a carriage return wipe a progress line before the message. Error 3 is the
  // DOS number for a path not found, as the directory itself is missing.
  EXPECT_EQ(out, std::string(70, ' ') +
                     "\rCan't open filter table! Error: 3 (/nonexistent-dir-of-tyd/none.tbl)\n\n");
}

// One file combines both line ends, an overlong line, binary data and a last line without an end.
// The settings after the binary part prove that reading does not stop inside it.
TEST_F(ConfigTest, LoadReadsAFileOfAnyShape) {
  platform::TestDir dir;
  std::string ini = "; TYD.INI\r\nOUTFILE C:\\LISTS\\ALL.TXT\r\nsortfiles\tno\n";
  ini += "FILENOTFOUND " + std::string(4000, 'y') + "\r\n";
  // As 131 is odd, 256 steps in a row give each byte value once, so the 3000 bytes include NUL,
  // line ends and the DOS end-of-file character 0x1A.
  for (int i = 0; i < 3000; ++i) ini.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  ini += "\r\nNEWFILETIME 14\r\nLOGFILE tyd.log";  // no line end at the end
  platform::PutFile(dir / "TYD.INI", ini);
  platform::File f;
  ASSERT_EQ(platform::OpenRead(dir / "TYD.INI", f), 0);
  // The garbage may hold no known key at the start of a line: it is passed
  // over like any unknown line.
  LoadConfig(config_, f);
  platform::Close(f);
  EXPECT_EQ(config_.outFile, "C:\\LISTS\\ALL.TXT");
  EXPECT_FALSE(config_.sortFiles);
  EXPECT_EQ(config_.fileNotFound, std::string(255 - 13, 'y'));
  EXPECT_EQ(config_.newFileTime, 14);
  EXPECT_EQ(config_.logFile, "tyd.log");
}

// UnknownKeyOf returns the key in upper case when it is not known, and an empty string for known
// keys, blank lines and comments. The UNPACK keys are known by their beginning, whatever pattern
// follows.
TEST_F(ConfigTest, UnknownKeysAreNamed) {
  struct Case {
    const char* line;
    const char* unknown;
  } cases[] = {
      {"MAKEHTM YES", "MAKEHTM"},
      {"  makehtm\tyes", "MAKEHTM"},
      {"OUTFILE=a.txt", "OUTFILE=A.TXT"},
      {"[main]", "[MAIN]"},
      {"makehtml yes", ""},
      {"DEBUG", ""},
      {"DOS.UNPACKZIP /usr/bin/unzip", ""},
      {"OS/2.UNPACK* x", ""},
      {"", ""},
      {"   \t ", ""},
      {"; a comment", ""},
      {"# a comment", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnknownKeyOf(c.line), c.unknown) << c.line;
}

// The warning names the key and its line; the lines after it still apply.
TEST_F(ConfigTest, UnknownKeyWarnsAndTheLoadGoesOn) {
  platform::TestDir dir;
  platform::PutFile(
      dir / "TYD.INI",
      "; board\r\nMAKEHTM YES\r\nOUTFILE all.txt\r\n\r\nBAD\x1b[2J x\r\nSORTFILES NO\r\n");
  // The load runs in the child, so its result is checked there too: code 2 means the file did not
  // open, 3 that a later line was not applied.
  std::string out = OutputOfExit(
      [&] {
        platform::File f;
        if (platform::OpenRead(dir / "TYD.INI", f) != 0) platform::Exit(2);
        LoadConfig(config_, f);
        if (config_.outFile != "all.txt" || config_.sortFiles) platform::Exit(3);
      },
      0);
  EXPECT_EQ(out,
            "Warning: unknown key MAKEHTM in line 2 ignored\n"
            "Warning: unknown key BAD?[2J in line 5 ignored\n");
}

// Shows that the defaults satisfy the other checks of CheckConfig, which would otherwise end the
// test program.
TEST_F(ConfigTest, OnlyOutFileIsNeeded) {
  platform::TestDir dir;
  platform::PutFile(dir / "TYD.INI", "OUTFILE all.txt\r\n");
  platform::File f;
  ASSERT_EQ(platform::OpenRead(dir / "TYD.INI", f), 0);
  LoadConfig(config_, f);
  platform::Close(f);
  CheckConfig(config_);
  EXPECT_EQ(config_.outFile, "all.txt");
  EXPECT_EQ(config_.outNew, "nul");
  EXPECT_EQ(config_.directoryList, "C:\\TYD\\TYD.DIR");
  EXPECT_TRUE(config_.sortFiles);
}

}  // namespace
}  // namespace tyd::config
