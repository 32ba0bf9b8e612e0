// The settings of one run and the tables they name. Filled once from TYD.INI
// (config_loader.h) before any mode runs; they do not change after that.
// Field names follow the configuration keys. What the run itself holds (the
// area list and the log it has open, its work directory) is the driver's.
#ifndef TYD_CONFIG_CONFIG_H_
#define TYD_CONFIG_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tyd::filesbbs {
struct CodePage;
}

namespace tyd::config {

// One unpacker: an extension pattern (upper case, * and ?) with the command
// lines of both builds.
struct UnpackCommand {
  std::string pattern;
  std::string dosCommand;
  std::string os2Command;
};

struct AreaLevel {
  int level = -1;  // -1: free pair
  std::string name;
};

// One record of the URL table (local directory prefix, web address prefix)
// or of the icon table (icon text, file masks).
struct TableRecord {
  std::string key;
  std::string value;
};

// One MAILERLOG line (T-MAIL-LOG NAME is MAILERLOG TMAIL NAME): the format
// of the log, upper case, and its file name, which may hold "*" and "?" in
// its last component.
struct MailerLogDef {
  std::string format;
  std::string file;
};

// HTMLCODE: DOS, WIN and KOI recode the page text from CP866; UTF8 writes
// pages in UTF-8, converting area texts from their CODEPAGE.
enum HtmlCode { kHtmlDos = 0, kHtmlWin = 1, kHtmlKoi = 2, kHtmlUtf8 = 3 };
// NEWFILEDATE: what a file's age for "new" is taken from.
enum NewFileDate { kNewByFileDate = 0, kNewByArrival = 1 };
enum KeepCase { kKeepAsWritten = 0, kKeepUpper = 1, kKeepLower = 2 };

struct Config {
  // Build flavour (set by the driver from the executable's definitions).
  std::string platformTag = " DOS/386";
  bool os2Build = false;

  // File names.
  std::string outFile;
  std::string outNew;
  std::string titleFile = "TYD.TIT";
  std::string footerFile = "TYD.END";
  std::string areaHeader = "TYD.HDR";
  std::string subAreaHeader = "TYD.SUB";
  std::string areaTemplate = "TYD.ARE";
  std::string directoryList = "TYD.DIR";
  std::string logFile = "TYD.LOG";
  std::string excludeList = "TYD.EXL";
  std::string bdlTemplate = "TYD.BDL";
  std::string statTemplate = "TYD.STA";
  std::string dupeTemplate = "TYD.DUP";
  std::string dupeFile = "GAV_ALL.DUP";
  std::string hashCache = "TYD.HSH";  // HASHCACHE: content hashes of the search by content
  std::string crackList = "TYD.CRK";
  std::string htmlTemplate = "TYD.HTM";
  std::string parseFile = "TYD.URL";
  std::string iconFile;
  std::string filterTableFile;  // FILTERTABLE
  std::string jsonFile;         // JSONFILE: the JSON file list, empty: none
  std::string atomFeed;         // ATOMFEED: the feed of new files, empty: none
  std::string feedUrl;          // FEEDURL: the absolute URL the feed is served from

  // Other texts.
  std::string htmlPath;
  std::string htmlIndex;
  std::string htmlExtension = "htm";  // HTMLEXTENTION
  std::string htmlFileNotFound = "OFFLINE";
  std::string htmlFileNotFoundName;
  std::string fileNotFound = "File is offline";
  std::string noDescription;
  std::string excludeFiles;
  std::string dateFormat = "DD-MM-YY";
  std::string makeNameOrder = "DUP";
  std::string addLongDesc = std::string(32, ' ');  // continuation prefix, up to 3071
  std::string dlCounter;                           // counter template, up to 3071
  char newFilesSign = '*';

  // YES/NO settings.
  bool addNewFiles = true;
  bool sortFiles = true;
  bool dlCounterIncrease = false;
  bool longDescOneLine = false;
  bool skipEmpty = true;
  bool makeStatistic = true;
  bool makeBdl = false;
  bool makeHtml = false;
  bool makeNewHtml = false;
  bool makeIndexesTogether = true;
  bool putHtmlOffline = false;
  bool getFullMp3Info = false;
  bool longNameSkipLine = true;
  bool dlCounterSkipLine = true;
  // STABLEPAGES: an area's page is numbered by its block in the area list.
  bool stablePages = false;
  // Recognised and validated; nothing depends on them.
  bool debug = false;
  bool markNewFiles = false;
  bool includePath = false;
  bool padFirstLine = false;
  bool makeIndex = false;
  int longDescColumn = 0;
  int rightMargin = 0;

  int htmlCode = kHtmlDos;
  int keepCase = kKeepAsWritten;
  int newFileTime = 7;
  int newFileDate = kNewByFileDate;
  // INTAKETHREADS: threads that make the descriptions of new files; 0 lets
  // the scan choose (the number of cores, at most 8).
  int intakeThreads = 0;
  // BUILDTHREADS: threads that build the areas of a build run; 0 lets the
  // build choose (the number of cores, at most 8). The outputs, the console
  // and the run log are those of one thread.
  int buildThreads = 0;
  // BACKUPLISTS: how many old versions of a list are kept beside it when it
  // is replaced (FILES.BK1 the newest); 0 keeps none.
  int backupLists = 0;
  int bdlQuantity = 20;
  int feedQuantity = 50;  // FEEDQUANTITY: entries of the feed, 1..32767
  // CODEPAGE: the code page of the areas' lists and of the HTML template's
  // non-UTF-8 text; an area block may name its own. Null stands for CP437.
  const filesbbs::CodePage* codePage = nullptr;
  // OFFLINEGUARD: -D and -RE leave a list untouched when they would remove
  // more than this percentage of its entries (100: no guard).
  int offlineGuard = 90;

  std::array<AreaLevel, 20> areaLevels{};
  std::vector<MailerLogDef> mailerLogs;  // MAILERLOG and T-MAIL-LOG, in file order
  // HTTPEXCLUDEAGENTS: user agents whose downloads are not counted.
  std::string httpExcludeAgents = "*bot*,*crawl*,*spider*,*slurp*";
  std::vector<UnpackCommand> unpackers;
  // DESCFILES: the description files looked for in an archive, in order.
  std::vector<std::string> descFiles{"FILE_ID.DIZ", "DESC.SDI"};
  std::array<unsigned char, 256> filterTable{};

  std::string programDir;  // with trailing backslash, or empty
  std::string tempDir;     // with trailing backslash, or empty (current directory)

  // Run-wide tables.
  std::vector<TableRecord> urlTable;
  std::vector<TableRecord> iconTable;
};

// The eight counters of the summary.
struct RunStats {
  std::uint64_t totalAreas = 0;
  std::uint64_t totalFiles = 0;
  std::int64_t dupedFiles = 0;
  std::uint64_t addedFiles = 0;
  std::uint64_t newFiles = 0;
  std::uint64_t newAreas = 0;
  std::uint64_t deletedFiles = 0;
  std::uint64_t dlUpdated = 0;
};

}  // namespace tyd::config

#endif  // TYD_CONFIG_CONFIG_H_
