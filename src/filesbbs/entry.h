// The FILES.BBS line model: classes of lines, the file line grammar, the
// download counter field, and the entry reader of the build run.
//
// A FILES.BBS holds file lines (name, blank, description from column 14),
// continuation lines (beginning with the continuation prefix ADDLONGDESC)
// and pass-through lines (empty, or beginning with a blank).
#ifndef TYD_FILESBBS_ENTRY_H_
#define TYD_FILESBBS_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "filesbbs/text.h"
#include "platform/file.h"

namespace tyd::platform {
struct DirEntry;
}

namespace tyd::filesbbs {

constexpr std::size_t kMaxDescription = 5119;

enum class LineClass { kContinuation, kPassThrough, kFileLine };
// kBuild: the build reading; kRewrite: the rewriting commands (the same
// split); kScan: the new file scan (first character against the prefix's
// first character).
enum class ClassifyRule { kBuild, kRewrite, kScan };

// kBuild and kRewrite: a line that begins with the whole prefix is a
// continuation line (an empty prefix makes none); otherwise an empty line or
// one that begins with a blank is a pass-through line; every other line is a
// file line. kScan: an empty line is a pass-through line, a line whose first
// character is the prefix's first character a continuation line, then as
// above; under kScan only "file line or not" carries meaning.
// True when prefix is not empty and line begins with it (the continuation
// test: an empty prefix makes no line a continuation line).
bool BeginsWithPrefix(std::string_view line, std::string_view prefix);

// When a file counts as new: NEWFILETIME days or fewer old, by its
// modification time, or with NEWFILEDATE ARRIVAL by the later of its
// modification and status-change time.
struct NewFileRule {
  int days = 7;
  bool byArrival = false;
};
bool IsNewFile(const NewFileRule& rule, const platform::DirEntry& found);

// How KEEPCASE changes the names of the entries.
enum class NameCase { kAsWritten, kUpper, kLower };

// The settings the entry reader goes by, taken from the configuration
// (config::EntrySettingsOf).
struct EntrySettings {
  std::string addLongDesc = std::string(32, ' ');  // ADDLONGDESC: the continuation prefix
  std::string dlCounter;                           // DLCOUNTER: the counter template
  std::string fileNotFound = "File is offline";    // FILENOTFOUND: date text of an offline file
  std::string dateFormat = "DD-MM-YY";             // DATEFORMAT
  NameCase nameCase = NameCase::kAsWritten;
  NewFileRule newFiles;
};

LineClass ClassifyLine(std::string_view line, std::string_view prefix, ClassifyRule rule);

struct ParsedFileLine {
  std::string name;           // before the first blank, trimmed
  std::size_t descStart = 0;  // index in the line where the description begins
};
// The name is the text before the first blank (the whole line when it has
// none; not cut). The description starts after that blank and, for a name
// shorter than 12 characters, after the blanks that pad it up to column 14
// (at most 12 - length of them): the first other character starts the
// description. Never past the end of the line (descStart <= line.size()).
ParsedFileLine ParseFileLine(std::string_view line);

// The frame of a counter field: text begins with the template's first
// character, and the field closes at the first occurrence of its last
// character at or after searchFrom (0 everywhere but in -L, which starts at
// 1 so that a template whose two ends are the same character still frames
// its digits). The index of that closing character; npos when text holds
// no field (also for an empty template). Every reader of counter fields
// finds them with this.
std::size_t CounterFieldClose(std::string_view text, std::string_view counterTemplate,
                              std::size_t searchFrom = 0);

enum class CounterTest { kStrict, kLoose };
struct CounterField {
  bool present = false;
  std::string fieldText;  // the field as it stood (strict) / framed text
  bool hasValue = false;  // the digits formed a signed 16-bit number
  int value = -1;
  std::string rest;  // the description after the field and one blank
};
// The counter field at the start of a description, for the template T of n
// characters (an empty T finds none).
// kStrict (the build reading): the description's first character is T's
// first and the first occurrence of T's last character is at index n - 1;
// fieldText is those n characters, rest the text after them and one more
// character.
// kLoose (the rewriting commands): the description trimmed of blanks begins
// with T's first character and holds T's last character somewhere; fieldText
// runs up to and including its first occurrence, rest is everything after it,
// unchanged (a separating blank stays).
// Both: the value is the text between the frame characters as a signed
// decimal 16-bit number, leading blanks allowed; anything else (also a
// number outside -32768..32767) gives hasValue false and value -1.
CounterField ParseCounterField(std::string_view description, std::string_view counterTemplate,
                               CounterTest test);

// T's first character, the value in decimal left-padded with "0" to at
// least n - 2 digits, T's last character. Empty for an empty template.
std::string FormatCounterField(std::string_view counterTemplate, long long value);
// A name of at most 12 characters padded with blanks to 13 columns; a longer
// name with one blank appended.
std::string FormatNameField(std::string_view name);

struct FileEntry {
  std::string name;
  std::string diskName;     // the file's name as spelled on disk; empty when offline
  std::string description;  // continuation lines joined by CR LF
  std::string counterText;
  int downloads = -1;
  bool offline = false;
  std::string dateText;
  SizeTally size;
  bool isNew = false;
  std::uint32_t packedTime = 0;  // the file's modification time (FAT packed); 0 when offline
};

// One item of the entry reader: a pass-through line (with the isNew flag of
// the entry pending before it) or a complete entry.
struct EntryItem {
  enum Kind { kNone, kPassThrough, kEntry } kind = kNone;
  std::string line;  // kPassThrough
  bool pendingIsNew = false;
  FileEntry entry;  // kEntry
};

struct EntryReader {
  EntrySettings settings;
  std::string areaDir;  // with trailing backslash
  platform::File* list = nullptr;
  bool hasPending = false;
  FileEntry pending;
  bool atEnd = false;
  std::string lineBuffer;
};

// Starts reading `list` (open, positioned at its start) of the area whose
// directory is areaDir (a trailing backslash is added when missing). The
// reader keeps a pointer to list, which must outlive it.
void OpenEntryReader(EntryReader& r, const EntrySettings& settings, const std::string& areaDir,
                     platform::File& list);
// The next item in file order; false when the list is exhausted. A file line
// is held back until the line after its entry is read, so pass-through lines
// below a file line come out before that file line's entry. Continuation
// lines are joined to the pending description with CR LF (none before the
// first text), the description capped at kMaxDescription characters; a
// continuation line before the first file line is dropped. Each file line
// is looked up in the area directory as a normal file; a missing one gives
// an offline entry and the red console line "File not found: " + directory
// + name. The name is cut at 255 characters and then changed by KEEPCASE.
bool NextEntryItem(EntryReader& r, EntryItem& item);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_ENTRY_H_
