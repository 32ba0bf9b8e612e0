// The area list file (DIRECTORYLIST): blocks of keyword lines, one block per
// file area, read one block at a time.
#ifndef TYD_CONFIG_AREA_LIST_H_
#define TYD_CONFIG_AREA_LIST_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/file.h"

namespace tyd::config {

constexpr int kMaxSubAreas = 20;

struct SubArea {
  std::string name;
  std::string path;
  std::string filesBbs;
};

struct AreaDef {
  std::string name;
  std::string path;  // ends with a backslash (or "/") when set
  std::string filesBbs;
  std::string areaTemplate;
  std::string htmlIndex;
  std::string htmlPath;
  bool sortFiles = true;
  bool addNewFiles = true;
  bool deleteOffline = true;
  bool dlCounterIncrease = false;
  bool checkDupe = true;
  bool longDescOneLine = false;
  int areaLevel = 0;  // values outside 0..32767 are kept and match no level
  // CODEPAGE of the block, or the board's; null stands for CP437.
  const filesbbs::CodePage* codePage = nullptr;
  std::array<SubArea, kMaxSubAreas> subAreas{};
};

// True when the file has no further byte to read (the caller tests this
// before each ReadAreaBlock).
bool AtEndOfFile(platform::File& file);

// Reads the next block into area (reset first) and applies the end-of-block
// rules. area.path stays empty when the file ended before a PATH line. A
// CODEPAGE the system does not know stops the run with "Error in parameter
// CODEPAGE".
void ReadAreaBlock(const Config& config, platform::File& file, AreaDef& area);

// The URL of a directory through the URL table (config.urlTable).
std::string UrlOfPath(const std::vector<TableRecord>& urlTable, const std::string& path);
// True when a record of the URL table matches the directory.
bool UrlTableMatches(const std::vector<TableRecord>& urlTable, const std::string& path);
// Bytes a link cannot hold as they are (blanks, control bytes, bytes above
// 127, "%", "#", "?" and quotes) written as "%" and two upper-case hex
// digits; every other byte stays.
std::string PercentEncode(std::string_view text);
// The same, appended to out.
void AppendPercentEncoded(std::string& out, std::string_view text);

// The link of a directory, given in its on-disk spelling: the web address
// prefix of the first matching URL table record, then the rest of the
// directory below its local prefix with "/" for every separator,
// percent-encoded (one "/" where the address prefix ends with "/" and the
// rest begins with one). Without a match the whole directory is the rest.
// For names that need no encoding and match the disk this is UrlOfPath.
std::string DirectoryLink(const std::vector<TableRecord>& urlTable, const std::string& diskDir);

// The part of a directory below the local prefix of the first matching URL
// table record; empty without a match.
std::string PathBelowUrlRoot(const std::vector<TableRecord>& urlTable, const std::string& path);

}  // namespace tyd::config

#endif  // TYD_CONFIG_AREA_LIST_H_
