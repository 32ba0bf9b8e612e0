// The configuration file is a text of keyword lines. Each line on its own:
// cut at 255 characters, every TAB made four blanks, blanks removed at both
// ends; the text up to the first blank is the key (upper-cased, matched
// exactly), the rest, trimmed, is the value. Lines whose first word is no
// key (empty lines, comments after ";", "KEY=value") are passed over. A key
// given twice takes its last value, except OUTFILE and OUTNEW (first value)
// and the collected keys AREALEVEL, MAILERLOG, T-MAIL-LOG, DOS.UNPACK* and
// OS/2.UNPACK*.
#include "config/config_loader.h"

#include <algorithm>
#include <optional>

#include "config/url_table.h"
#include "filesbbs/codepage.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "logs/mailer_formats.h"
#include "platform/console.h"
#include "platform/system.h"

namespace tyd::config {
namespace {

using filesbbs::StripQuotes;
using filesbbs::UpperAscii;

// AddAreaLevel uses this as the bound of its scan over config.areaLevels, so that table must hold
// at least this many pairs. Once all are taken, further AREALEVEL lines are passed over without a
// message.
constexpr std::size_t kMaxAreaLevels = 20;
constexpr std::size_t kMaxLineBlockText = 3071;  // ADDLONGDESC, DLCOUNTER
constexpr std::string_view kDosUnpack = "DOS.UNPACK";
constexpr std::string_view kOs2Unpack = "OS/2.UNPACK";

bool IsSlash(char c) { return c == '\\' || c == '/'; }
bool HasSlash(std::string_view s) { return s.find_first_of("\\/") != std::string_view::npos; }

// The line is cut at 255, every TAB becomes four blanks (all of them, unlike
// ExpandTabs), the result is cut at 255 again and trimmed.
std::string PrepareLine(std::string_view raw) {
  // Both cuts are needed. The first limits what is read from the raw line; the second is there
  // because TABs grow: 255 characters with 10 TABs among them become 285 and are cut back to 255.
  raw = raw.substr(0, filesbbs::kMaxText);
  std::string s;
  s.reserve(raw.size());
  for (char c : raw) {
    if (c == '\t') {
      s.append(4, ' ');
    } else {
      s.push_back(c);
    }
  }
  // The cut comes before the trimming, so leading blanks count towards the 255: a longer line that
  // starts with 10 blanks keeps at most 245 characters of text.
  return filesbbs::TrimSpaces(filesbbs::Cut255(s));
}

// An empty result means that the text is no number in the range. ApplyValue turns that into a
// fatal message, while AddAreaLevel drops the line silently.
std::optional<int> ParseInt16(std::string_view s) {
  return filesbbs::ParseDecimalIn(s, -32768, 32767);
}

// The kind of a key decides how ApplyValue checks its value and also to which C++ type it casts
// the member's address. Several kinds share one storage type and differ only in the check. A new
// kind needs a case in ApplyValue.
enum class Kind {
  kFirstText,    // OUTFILE, OUTNEW: set only while still empty
  kText,         // as written
  kQuoted,       // StripQuotes
  kQuotedUpper,  // StripQuotes, then upper case (DATEFORMAT)
  kLongQuoted,   // StripQuotes, zero-terminated text of a 3072-byte block
  kDlCounter,    // as kLongQuoted, with the length check
  kSign,         // NEWFILESSIGN
  kYesNo,
  kFlag,  // DEBUG: the key alone sets it
  kHtmlCode,
  kKeepCase,
  kNameOrder,
  kByte,     // 0..255
  kPercent,  // 0..100
  kInt16,
  kAreaLevel,
  kMailerLog,    // T-MAIL-LOG NAME
  kMailerLogAs,  // MAILERLOG FORMAT NAME
  kDescFiles,    // comma-separated member names
  kNewFileDate,  // FILE or ARRIVAL
  kThreads,      // 1..64
  kBackups,      // 0..99
  kCodePage,     // a code page name (filesbbs/codepage.h)
  kPositive16,   // 1..32767
};

// One row of the key table. The field function returns an untyped address, so the compiler cannot
// check that kind and member type agree; a wrong pair would make ApplyValue write through a
// pointer of the wrong type. The function is null for kinds that add to a collection of Config
// instead of setting one member.
struct KeyDef {
  std::string_view key;
  Kind kind;
  void* (*field)(Config&);
};

// The member is a template argument, so each member gets a plain function of the same signature.
// That lets members of different types stand in one constexpr table.
template <typename T, T Config::*Member>
void* FieldOf(Config& c) {
  return &(c.*Member);
}

// decltype supplies the member's type, so a row names its member only once. The macro is undefined
// again right after the table.
#define TYD_FIELD(member) &FieldOf<decltype(Config::member), &Config::member>

// Keys are compared exactly with a key that was already upper-cased and cut at its first blank, so
// a row must be in upper case and hold no blank. The unpacker prefixes are tested before this
// table is searched; a row beginning with one of them would never be reached. The order of the
// rows is the order in which KnownConfigKeys returns them.
constexpr KeyDef kKeys[] = {
    {"OUTFILE", Kind::kFirstText, TYD_FIELD(outFile)},
    {"OUTNEW", Kind::kFirstText, TYD_FIELD(outNew)},
    {"TITLEFILE", Kind::kText, TYD_FIELD(titleFile)},
    {"FOOTERFILE", Kind::kText, TYD_FIELD(footerFile)},
    {"AREAHEADER", Kind::kText, TYD_FIELD(areaHeader)},
    {"SUBAREAHEADER", Kind::kText, TYD_FIELD(subAreaHeader)},
    {"AREATEMPLATE", Kind::kText, TYD_FIELD(areaTemplate)},
    {"DIRECTORYLIST", Kind::kText, TYD_FIELD(directoryList)},
    {"LOGFILE", Kind::kText, TYD_FIELD(logFile)},
    {"EXCLUDELIST", Kind::kText, TYD_FIELD(excludeList)},
    {"BDLTEMPLATE", Kind::kText, TYD_FIELD(bdlTemplate)},
    {"STATTEMPLATE", Kind::kQuoted, TYD_FIELD(statTemplate)},
    {"DUPETEMPLATE", Kind::kText, TYD_FIELD(dupeTemplate)},
    {"DUPEFILE", Kind::kText, TYD_FIELD(dupeFile)},
    {"HASHCACHE", Kind::kText, TYD_FIELD(hashCache)},
    {"CRACKLIST", Kind::kText, TYD_FIELD(crackList)},
    {"HTMLTEMPLATE", Kind::kText, TYD_FIELD(htmlTemplate)},
    {"PARSEFILE", Kind::kText, TYD_FIELD(parseFile)},
    {"ICONFILE", Kind::kText, TYD_FIELD(iconFile)},
    {"FILTERTABLE", Kind::kText, TYD_FIELD(filterTableFile)},
    {"HTMLPATH", Kind::kText, TYD_FIELD(htmlPath)},
    {"HTMLINDEX", Kind::kText, TYD_FIELD(htmlIndex)},
    {"HTMLEXTENTION", Kind::kText, TYD_FIELD(htmlExtension)},
    {"HTMLFILENOTFOUND", Kind::kQuoted, TYD_FIELD(htmlFileNotFound)},
    {"HTMLFILENOTFOUNDNAME", Kind::kQuoted, TYD_FIELD(htmlFileNotFoundName)},
    {"FILENOTFOUND", Kind::kQuoted, TYD_FIELD(fileNotFound)},
    {"NODESCRIPTION", Kind::kQuoted, TYD_FIELD(noDescription)},
    {"EXCLUDEFILES", Kind::kText, TYD_FIELD(excludeFiles)},
    {"DATEFORMAT", Kind::kQuotedUpper, TYD_FIELD(dateFormat)},
    {"MAKENAMEORDER", Kind::kNameOrder, TYD_FIELD(makeNameOrder)},
    {"ADDLONGDESC", Kind::kLongQuoted, TYD_FIELD(addLongDesc)},
    {"DLCOUNTER", Kind::kDlCounter, TYD_FIELD(dlCounter)},
    {"NEWFILESSIGN", Kind::kSign, TYD_FIELD(newFilesSign)},
    {"ADDNEWFILES", Kind::kYesNo, TYD_FIELD(addNewFiles)},
    {"SORTFILES", Kind::kYesNo, TYD_FIELD(sortFiles)},
    {"DLCOUNTERINCREASE", Kind::kYesNo, TYD_FIELD(dlCounterIncrease)},
    {"LONGDESCONELINE", Kind::kYesNo, TYD_FIELD(longDescOneLine)},
    {"SKIPEMPTY", Kind::kYesNo, TYD_FIELD(skipEmpty)},
    {"MAKESTATISTIC", Kind::kYesNo, TYD_FIELD(makeStatistic)},
    {"MAKEBDL", Kind::kYesNo, TYD_FIELD(makeBdl)},
    {"MAKEHTML", Kind::kYesNo, TYD_FIELD(makeHtml)},
    {"MAKENEWHTML", Kind::kYesNo, TYD_FIELD(makeNewHtml)},
    {"MAKEINDEXESTOGETHER", Kind::kYesNo, TYD_FIELD(makeIndexesTogether)},
    {"PUTHTMLOFFLINE", Kind::kYesNo, TYD_FIELD(putHtmlOffline)},
    {"GETFULLMP3INFO", Kind::kYesNo, TYD_FIELD(getFullMp3Info)},
    {"LONGNAMESKIPLINE", Kind::kYesNo, TYD_FIELD(longNameSkipLine)},
    {"DLCOUNTERSKIPLINE", Kind::kYesNo, TYD_FIELD(dlCounterSkipLine)},
    {"MARKNEWFILES", Kind::kYesNo, TYD_FIELD(markNewFiles)},
    {"INCLUDEPATH", Kind::kYesNo, TYD_FIELD(includePath)},
    {"PADFIRSTLINE", Kind::kYesNo, TYD_FIELD(padFirstLine)},
    {"MAKEINDEX", Kind::kYesNo, TYD_FIELD(makeIndex)},
    {"DEBUG", Kind::kFlag, TYD_FIELD(debug)},
    {"HTMLCODE", Kind::kHtmlCode, TYD_FIELD(htmlCode)},
    {"KEEPCASE", Kind::kKeepCase, TYD_FIELD(keepCase)},
    {"NEWFILETIME", Kind::kByte, TYD_FIELD(newFileTime)},
    {"BDLQUANTITY", Kind::kInt16, TYD_FIELD(bdlQuantity)},
    {"OFFLINEGUARD", Kind::kPercent, TYD_FIELD(offlineGuard)},
    {"LONGDESCCOLUMN", Kind::kInt16, TYD_FIELD(longDescColumn)},
    {"RIGHTMARGIN", Kind::kInt16, TYD_FIELD(rightMargin)},
    {"AREALEVEL", Kind::kAreaLevel, nullptr},
    {"T-MAIL-LOG", Kind::kMailerLog, nullptr},
    {"MAILERLOG", Kind::kMailerLogAs, nullptr},
    {"HTTPEXCLUDEAGENTS", Kind::kText, TYD_FIELD(httpExcludeAgents)},
    {"DESCFILES", Kind::kDescFiles, TYD_FIELD(descFiles)},
    {"NEWFILEDATE", Kind::kNewFileDate, TYD_FIELD(newFileDate)},
    {"INTAKETHREADS", Kind::kThreads, TYD_FIELD(intakeThreads)},
    {"BUILDTHREADS", Kind::kThreads, TYD_FIELD(buildThreads)},
    {"BACKUPLISTS", Kind::kBackups, TYD_FIELD(backupLists)},
    {"CODEPAGE", Kind::kCodePage, TYD_FIELD(codePage)},
    {"JSONFILE", Kind::kText, TYD_FIELD(jsonFile)},
    {"ATOMFEED", Kind::kText, TYD_FIELD(atomFeed)},
    {"FEEDURL", Kind::kQuoted, TYD_FIELD(feedUrl)},
    {"FEEDQUANTITY", Kind::kPositive16, TYD_FIELD(feedQuantity)},
    {"STABLEPAGES", Kind::kYesNo, TYD_FIELD(stablePages)},
};

#undef TYD_FIELD

// The argument need not be a bare key: DLCOUNTER passes its key together with an explanation, and
// the whole text follows the prefix.
std::string ParameterError(std::string_view key) {
  return "Error in parameter " + std::string(key);
}

// Index in the list of three-letter choices, or -1.
int ChoiceIndex(std::string_view value, std::initializer_list<std::string_view> choices) {
  int i = 0;
  for (std::string_view c : choices) {
    if (value == c) return i;
    ++i;
  }
  return -1;
}

// A stored pair always has a name (the value is trimmed, so text follows
// its blank); a free pair has level -1 and no name. A stored level of -1
// therefore still marks its pair as taken.
void AddAreaLevel(Config& config, std::string_view value) {
  // Finds the first free pair, so the levels stay in the order of their lines. The bound is tested
  // before the element is read, which keeps the index inside the table when it is full.
  std::size_t used = 0;
  while (used < kMaxAreaLevels &&
         (config.areaLevels[used].level != -1 || !config.areaLevels[used].name.empty())) {
    ++used;
  }
  if (used >= kMaxAreaLevels) return;
  std::size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return;
  // For "10 Sysop" the level is 10 and the name "Sysop". A value without a blank or with a bad
  // number leaves the pair free and gives no error, unlike the number keys in ApplyValue.
  std::optional<int> level = ParseInt16(value.substr(0, blank));
  if (!level) return;
  config.areaLevels[used].level = *level;
  config.areaLevels[used].name = filesbbs::TrimSpaces(value.substr(blank + 1));
}

// The pattern is what follows the prefix in the key: DOS.UNPACK.ZIP gives ".ZIP". The DOS and the
// OS/2 command of one pattern share a record, so a line for one system leaves the other's command
// alone, and a repeated line replaces its own command.
void SetUnpacker(Config& config, std::string_view pattern, bool dos, std::string_view command) {
  auto it = std::find_if(config.unpackers.begin(), config.unpackers.end(),
                         [&](const UnpackCommand& u) { return u.pattern == pattern; });
  if (it == config.unpackers.end()) {
    config.unpackers.push_back(UnpackCommand{std::string(pattern), {}, {}});
    // push_back may move the elements and invalidates the old end iterator, so the iterator is
    // taken anew from the vector.
    it = config.unpackers.end() - 1;
  }
  (dos ? it->dosCommand : it->os2Command) = std::string(command);
}

// Stores one value according to the kind of its key and returns the error text, empty on success.
// Every case checks the value before it writes, so a refused value leaves the setting as it was.
std::string ApplyValue(Config& config, const KeyDef& def, std::string_view value) {
  void* field = def.field ? def.field(config) : nullptr;
  // These helpers cast only when they are called. Collected keys have a null field and must not
  // call them; the other kinds may call only the one that matches their member's type.
  auto text = [field]() -> std::string& { return *static_cast<std::string*>(field); };
  auto flag = [field]() -> bool& { return *static_cast<bool*>(field); };
  auto number = [field]() -> int& { return *static_cast<int*>(field); };
  switch (def.kind) {
    case Kind::kFirstText:
      // SetDefaults keeps the output names of the command line, so a name given there is not empty
      // here and wins over the file.
      if (text().empty()) text() = std::string(value);
      return {};
    case Kind::kText:
      text() = std::string(value);
      return {};
    case Kind::kQuoted:
      text() = StripQuotes(value);
      return {};
    case Kind::kQuotedUpper:
      text() = UpperAscii(StripQuotes(value));
      return {};
    case Kind::kLongQuoted:
      text() = StripQuotes(value).substr(0, kMaxLineBlockText);
      return {};
    case Kind::kDlCounter: {
      std::string counter = StripQuotes(value);
      // The length counts after the quotes are removed. An empty counter is accepted and stored, 1
      // or 2 characters are refused, 3 or more pass.
      if (counter.size() == 1 || counter.size() == 2) {
        return ParameterError("DLCOUNTER ! Must more then 2 characters!");
      }
      text() = counter.substr(0, kMaxLineBlockText);
      return {};
    }
    case Kind::kSign:
      // An empty value leaves the sign as it is (the default "*").
      if (!value.empty()) *static_cast<char*>(field) = value[0];
      return {};
    case Kind::kYesNo: {
      std::string v = UpperAscii(value);
      if (v == "YES") {
        flag() = true;
      } else if (v == "NO") {
        flag() = false;
      } else {
        return ParameterError(def.key);
      }
      return {};
    }
    case Kind::kFlag:
      flag() = true;
      return {};
    case Kind::kHtmlCode:
    case Kind::kKeepCase: {
      int i = def.kind == Kind::kHtmlCode
                  ? ChoiceIndex(UpperAscii(value), {"DOS", "WIN", "KOI", "UTF8"})
                  : ChoiceIndex(UpperAscii(value), {"YES", "UP", "LOW"});
      if (i < 0) return ParameterError(def.key);
      // The position in the list is the stored number: HTMLCODE KOI gives 2, KEEPCASE UP gives 1.
      // The order of both lists is therefore part of the meaning; EntrySettingsOf compares
      // keepCase with named constants that must agree with it.
      number() = i;
      return {};
    }
    case Kind::kNameOrder: {
      std::string v = UpperAscii(value);
      // Here the index serves only as a membership test; what is stored is the upper-cased text
      // itself.
      if (ChoiceIndex(v, {"DUP", "UDP", "DPU", "UPD", "PDU", "PUD"}) < 0) {
        return ParameterError(def.key);
      }
      text() = v;
      return {};
    }
    case Kind::kByte:
    case Kind::kPercent:
    case Kind::kInt16: {
      std::optional<int> n = def.kind == Kind::kByte      ? filesbbs::ParseDecimalIn(value, 0, 255)
                             : def.kind == Kind::kPercent ? filesbbs::ParseDecimalIn(value, 0, 100)
                                                          : ParseInt16(value);
      // A number outside the range is an error and is not clamped: OFFLINEGUARD 101 is refused.
      // BDLQUANTITY 40 passes here, since it lies in the 16-bit range, and is lowered to 20 only
      // in CheckConfig.
      if (!n) return ParameterError(def.key);
      number() = *n;
      return {};
    }
    case Kind::kAreaLevel:
      AddAreaLevel(config, value);
      return {};
    case Kind::kMailerLog:
      // The whole value is the file name, blanks included, because this key has its format fixed.
      // Each such line adds another log.
      config.mailerLogs.push_back(MailerLogDef{"TMAIL", std::string(value)});
      return {};
    case Kind::kMailerLogAs: {
      std::size_t blank = value.find(' ');
      const logs::MailerFormat* format = blank == std::string_view::npos
                                             ? nullptr
                                             : logs::FindMailerFormat(value.substr(0, blank));
      std::string file = blank == std::string_view::npos
                             ? std::string()
                             : filesbbs::TrimSpaces(value.substr(blank + 1));
      // Without a blank there is no file name, and both parts stay empty, so a lone format name is
      // refused just like an unknown one. The format is stored under its own table name, not as
      // the line spelled it.
      if (format == nullptr || file.empty()) return ParameterError(def.key);
      config.mailerLogs.push_back(MailerLogDef{std::string(format->name), file});
      return {};
    }
    case Kind::kDescFiles: {
      // Each name is handed to an unpacker as one argument and matched
      // against the base names of archive members: no blanks, no directory.
      std::vector<std::string> names;
      std::string_view rest = value;
      // Takes one name per round: "A.TXT, B.TXT" gives two names, the blank after the comma being
      // trimmed. The last round finds no comma, and substr then returns the whole rest. An empty
      // value, a doubled comma or a trailing comma yields an empty name and is an error.
      while (true) {
        std::size_t comma = rest.find(',');
        std::string name = filesbbs::TrimSpaces(rest.substr(0, comma));
        if (name.empty() || name.find_first_of(" \t/\\:*?[") != std::string::npos) {
          return ParameterError(def.key);
        }
        // Names collect in a local list that replaces the setting only after the last one has
        // passed, so a second DESCFILES line replaces the first instead of adding to it.
        names.push_back(std::move(name));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      *static_cast<std::vector<std::string>*>(field) = std::move(names);
      return {};
    }
    case Kind::kNewFileDate: {
      int i = ChoiceIndex(UpperAscii(value), {"FILE", "ARRIVAL"});
      if (i < 0) return ParameterError(def.key);
      // FILE is stored as 0 and ARRIVAL as 1; NewFileRuleOf compares this number with
      // kNewByArrival, so the order of the choices matters.
      number() = i;
      return {};
    }
    case Kind::kCodePage: {
      // Only the pointer goes into the configuration, not a copy of the page, so the page must
      // outlive the Config.
      const filesbbs::CodePage* page = filesbbs::FindCodePage(value);
      if (page == nullptr) return ParameterError(def.key);
      *static_cast<const filesbbs::CodePage**>(field) = page;
      return {};
    }
    case Kind::kPositive16: {
      std::optional<int> n = filesbbs::ParseDecimalIn(value, 1, 32767);
      if (!n) return ParameterError(def.key);
      number() = *n;
      return {};
    }
    case Kind::kThreads: {
      std::optional<int> n = filesbbs::ParseDecimalIn(value, 1, 64);
      if (!n) return ParameterError(def.key);
      number() = *n;
      return {};
    }
    case Kind::kBackups: {
      std::optional<int> n = filesbbs::ParseDecimalIn(value, 0, 99);
      if (!n) return ParameterError(def.key);
      number() = *n;
      return {};
    }
  }
  return {};
}

// TempDir, HTMLPATH: a backslash appended to a non-empty name that does not
// end with a separator already.
void EndWithBackslash(std::string& s) {
  // The test for an empty name comes first because back() must not be called on an empty string,
  // and because a lone backslash would name the root directory. "C:\TEMP" gains a backslash,
  // "/tmp/" stays.
  if (!s.empty() && !IsSlash(s.back())) s.push_back('\\');
}

void WriteFilterTableWarning(int rc, const std::string& name) {
  // The blanks and the carriage return wipe what stands on the current console line, so the
  // warning starts on a clean one.
  platform::ConsoleWrite(std::string(70, ' ') + "\r");
  platform::SetColor(filesbbs::kColorLightRed);
  platform::ConsoleWrite("Can't open filter table! Error: " + std::to_string(rc) +
                         filesbbs::FileNamed(name));
  platform::ConsoleWrite(filesbbs::kConsoleLineEnd);
  platform::SetColor(filesbbs::kColorLightGrey);
  platform::ConsoleWrite(filesbbs::kConsoleLineEnd);
}

}  // namespace

// Builds a fresh Config, so a setting not listed here falls back to its member initialiser. A new
// field that is filled before this call must be added to the moved ones or it is lost.
void SetDefaults(Config& config) {
  Config fresh;
  // Set before this step and kept: the command line's output names, the
  // program's directory and the build flavour.
  fresh.outFile = std::move(config.outFile);
  fresh.outNew = std::move(config.outNew);
  fresh.programDir = std::move(config.programDir);
  fresh.platformTag = std::move(config.platformTag);
  fresh.os2Build = config.os2Build;
  config = std::move(fresh);

  for (int c = 0; c < 256; ++c) config.filterTable[c] = static_cast<unsigned char>(c);
  // An environment variable that is set but empty counts as missing. The last fallback reads
  // programDir, so it must come after the kept fields are back in config. CheckConfig adds the
  // trailing separator later.
  config.tempDir = platform::GetEnv("TEMP");
  if (config.tempDir.empty()) config.tempDir = platform::GetEnv("TMP");
  if (config.tempDir.empty()) config.tempDir = config.programDir;
}

std::string ConfigLineError(Config& config, std::string_view rawLine) {
  const std::string line = PrepareLine(rawLine);
  const std::size_t blank = line.find(' ');
  // Without a blank, substr takes the whole line as the key and the value stays empty, which is
  // how a bare DEBUG works. "dlcounter [000]" gives the key DLCOUNTER and the value "[000]". In
  // "LOGFILE=x" the key is "LOGFILE=X", which matches no row.
  const std::string key = UpperAscii(std::string_view(line).substr(0, blank));
  const std::string value =
      blank == std::string::npos ? std::string() : filesbbs::TrimSpaces(line.substr(blank + 1));
  if (key.empty()) return {};

  if (key.starts_with(kDosUnpack)) {
    // The pattern is cut from the upper-cased key, so it is in upper case however the line was
    // written; the command keeps its case.
    SetUnpacker(config, std::string_view(key).substr(kDosUnpack.size()), true, value);
    return {};
  }
  if (key.starts_with(kOs2Unpack)) {
    SetUnpacker(config, std::string_view(key).substr(kOs2Unpack.size()), false, value);
    return {};
  }
  for (const KeyDef& def : kKeys) {
    if (def.key == key) return ApplyValue(config, def, value);
  }
  return {};  // not a key: passed over
}

void ApplyConfigLine(Config& config, std::string_view line) {
  std::string error = ConfigLineError(config, line);
  if (!error.empty()) filesbbs::FatalStop(error);
}

std::string UnknownKeyOf(std::string_view rawLine) {
  // The key must be cut exactly as in ConfigLineError, or the warning and the applied settings
  // would disagree.
  const std::string line = PrepareLine(rawLine);
  // The comment signs matter only for the warning. ConfigLineError does not know them; such lines
  // pass there because their first word matches no key.
  if (line.empty() || line[0] == ';' || line[0] == '#') return {};
  const std::string key = UpperAscii(std::string_view(line).substr(0, line.find(' ')));
  if (key.starts_with(kDosUnpack) || key.starts_with(kOs2Unpack)) return {};
  for (const KeyDef& def : kKeys) {
    if (def.key == key) return {};
  }
  return key;
}

void LoadConfig(Config& config, platform::File& file) {
  std::string line;
  long number = 0;
  while (filesbbs::ReadTextFileLine(file, line)) {
    // Empty lines and comments count too, so the number in the warning is the line's place in the
    // file.
    ++number;
    // A mistyped key would otherwise be passed over without a trace.
    if (std::string key = UnknownKeyOf(line); !key.empty()) {
      // Control characters of a damaged file are not sent to the terminal.
      for (char& c : key) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there,
        // compare below 0x20 and turn into "?". With it, national letters in the key stay as they
        // are.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      }
      platform::SetColor(filesbbs::kColorYellow);
      platform::ConsoleWrite("Warning: unknown key " + key + " in line " + std::to_string(number) +
                             " ignored");
      platform::ConsoleWrite(filesbbs::kConsoleLineEnd);
      platform::SetColor(filesbbs::kColorWhite);
    }
    // Runs for unknown keys as well, where it changes nothing. A bad value ends the program here,
    // so later lines are then not read. The file stays open for the caller.
    ApplyConfigLine(config, line);
  }
}

void CheckConfig(Config& config, void (*modeCheck)(Config& config)) {
  using filesbbs::FatalStop;
  // 1. Trailing separators.
  EndWithBackslash(config.tempDir);
  EndWithBackslash(config.htmlPath);
  if (!config.htmlIndex.empty() && config.htmlIndex.back() != '/') config.htmlIndex.push_back('/');
  // 2.-5. Required names.
  if (config.outFile.empty()) FatalStop("Output filename must be specified!");
  // "nul" is the null device, so a run without OUTNEW discards that output. The name is not in the
  // list of step 9, since a directory in front is not wanted for it; OUTFILE is not in the list
  // either.
  if (config.outNew.empty()) config.outNew = "nul";
  if (config.titleFile.empty() || config.footerFile.empty() || config.areaHeader.empty()) {
    FatalStop("Title,header and footer files must be specified!");
  }
  if (config.directoryList.empty()) FatalStop("Directory list must be specified!");
  if (config.logFile.empty()) FatalStop("Log file must be specified!");
  if (config.excludeList.empty()) FatalStop("Exclude list must be specified!");
  if (config.bdlTemplate.empty()) FatalStop("BDL template must be specified!");
  // 6. The tables of the HTML pages.
  if (config.makeHtml) {
    if (config.parseFile.empty()) FatalStop("Path to URL file must be specified!");
    LoadUrlTable(config);
    if (!config.iconFile.empty()) LoadIconTable(config);
  }
  // 7. What the mode itself needs (its row in the table of modes).
  if (modeCheck != nullptr) modeCheck(config);
  // 8.
  if (config.bdlQuantity > 20) config.bdlQuantity = 20;
  // 9. Names without a directory part are found beside the program.
  for (std::string* name :
       {&config.titleFile, &config.footerFile, &config.areaHeader, &config.directoryList,
        &config.logFile, &config.excludeList, &config.bdlTemplate, &config.subAreaHeader,
        &config.statTemplate, &config.dupeTemplate, &config.crackList, &config.areaTemplate,
        &config.hashCache}) {
    // With the program directory "C:\TYD\", "LOG.TXT" becomes "C:\TYD\LOG.TXT", while "LOGS\A.LOG"
    // holds a separator and stays as written. The directory is put in front unchanged, so
    // programDir must already end with a separator. The mode check above still sees the names
    // without it.
    if (!HasSlash(*name)) name->insert(0, config.programDir);
  }
  // 10.
  LoadFilterTable(config);
}

void ApplyFilterLine(Config& config, std::string_view rawLine) {
  const std::string line = PrepareLine(rawLine);
  if (line.empty()) return;
  const std::size_t blank = line.find(' ');
  const int source = filesbbs::ParseCharCode(std::string_view(line).substr(0, blank));
  const int target =
      blank == std::string::npos ? 0 : filesbbs::ParseCharCode(line.substr(blank + 1));
  // The masks keep the index inside the 256 entries and the target in one byte: a code of 300
  // becomes 44. When two lines name the same source, the later one wins.
  config.filterTable[source & 0xFF] = static_cast<unsigned char>(target & 0xFF);
}

void LoadFilterTable(Config& config) {
  // Starting from the identity drops the entries of an earlier load, and each character the file
  // does not mention maps to itself.
  for (int c = 0; c < 256; ++c) config.filterTable[c] = static_cast<unsigned char>(c);
  if (config.filterTableFile.empty()) return;
  platform::File file;
  // Any result other than 0 is the error code shown in the warning. The run goes on without a
  // filter, so a bad table name is not fatal, unlike the required names.
  if (int rc = platform::OpenRead(config.filterTableFile, file); rc != 0) {
    WriteFilterTableWarning(rc, config.filterTableFile);
    return;
  }
  std::string line;
  while (filesbbs::ReadTextFileLine(file, line)) ApplyFilterLine(config, line);
  platform::Close(file);
}

filesbbs::NewFileRule NewFileRuleOf(const Config& config) {
  // The braces fill the rule by position, so the order must follow the members of NewFileRule.
  return {config.newFileTime, config.newFileDate == kNewByArrival};
}

filesbbs::EntrySettings EntrySettingsOf(const Config& config) {
  filesbbs::EntrySettings s;
  s.addLongDesc = config.addLongDesc;
  s.dlCounter = config.dlCounter;
  s.fileNotFound = config.fileNotFound;
  s.dateFormat = config.dateFormat;
  // Only the two named constants change the case; any other value of keepCase leaves the names as
  // written.
  s.nameCase = config.keepCase == kKeepUpper   ? filesbbs::NameCase::kUpper
               : config.keepCase == kKeepLower ? filesbbs::NameCase::kLower
                                               : filesbbs::NameCase::kAsWritten;
  // Takes the rule from NewFileRuleOf, so the entry reader and other callers of that function
  // judge new files alike.
  s.newFiles = NewFileRuleOf(config);
  return s;
}

// The documentation test compares this list with the document in both directions, so a row added
// to kKeys also needs a row in docs/configuration.md. The two prefixes are appended by hand
// because they are not in kKeys.
std::vector<std::string> KnownConfigKeys() {
  std::vector<std::string> keys;
  for (const KeyDef& def : kKeys) keys.emplace_back(def.key);
  keys.emplace_back(kDosUnpack);
  keys.emplace_back(kOs2Unpack);
  return keys;
}

}  // namespace tyd::config
