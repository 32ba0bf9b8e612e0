// The FILES.BBS line model: classes of lines, the file line grammar, the
// download counter field, and the entry reader of the build run.
//
// A FILES.BBS holds file lines (name, blank, description from column 14),
// continuation lines (beginning with the continuation prefix ADDLONGDESC)
// and pass-through lines (empty, or beginning with a blank).
#ifndef TYD_FILESBBS_ENTRY_H_
#define TYD_FILESBBS_ENTRY_H_

#include <string>
#include <string_view>

#include "filesbbs/text.h"
#include "platform/file.h"

namespace tyd::config {
struct Config;
}

namespace tyd::filesbbs {

constexpr std::size_t kMaxDescription = 5119;

enum class LineClass { kContinuation, kPassThrough, kFileLine };
// kBuild: the build reading; kRewrite: the rewriting commands (the same
// split); kScan: the new file scan (first character against the prefix's
// first character).
enum class ClassifyRule { kBuild, kRewrite, kScan };

LineClass ClassifyLine(std::string_view line, std::string_view prefix, ClassifyRule rule);

struct ParsedFileLine {
  std::string name;         // before the first blank, trimmed
  std::size_t descStart = 0;  // index in the line where the description begins
};
ParsedFileLine ParseFileLine(std::string_view line);

enum class CounterTest { kStrict, kLoose };
struct CounterField {
  bool present = false;
  std::string fieldText;  // the field as it stood (strict) / framed text
  bool hasValue = false;  // the digits formed a signed 16-bit number
  int value = -1;
  std::string rest;       // the description after the field and one blank
};
CounterField ParseCounterField(std::string_view description, std::string_view counterTemplate,
                               CounterTest test);

std::string FormatCounterField(std::string_view counterTemplate, long long value);
std::string FormatNameField(std::string_view name);

struct FileEntry {
  std::string name;
  std::string description;  // continuation lines joined by CR LF
  std::string counterText;
  int downloads = -1;
  bool offline = false;
  std::string dateText;
  SizeTally size;
  bool isNew = false;
};

// One item of the entry reader: a pass-through line (with the isNew flag of
// the entry pending before it) or a complete entry.
struct EntryItem {
  enum Kind { kNone, kPassThrough, kEntry } kind = kNone;
  std::string line;  // kPassThrough
  bool pendingIsNew = false;
  FileEntry entry;   // kEntry
};

struct EntryReader {
  const config::Config* config = nullptr;
  std::string areaDir;  // with trailing backslash
  platform::File* list = nullptr;
  bool hasPending = false;
  FileEntry pending;
  bool atEnd = false;
  std::string lineBuffer;
};

// Starts reading `list` (open, positioned at its start) of the area whose
// directory is areaDir (a trailing backslash is added when missing).
void OpenEntryReader(EntryReader& r, const config::Config& config, const std::string& areaDir,
                     platform::File& list);
// The next item in file order; false when the list is exhausted.
bool NextEntryItem(EntryReader& r, EntryItem& item);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_ENTRY_H_
