// Download counters from the logs of mailers and web servers (-L).
//
// Each MAILERLOG line names one stream of logs: a file name, or a pattern
// with "*" and "?" in its last component that takes in the rotated copies
// ("binkd.log*"); a name ending in ".gz" is read through zlib. Every line of
// a log goes to the line reader of its format (mailer_formats.h); a send it
// finds counts once:
//
// - A log read before (same device and inode, same first bytes) is read on
//   from the offset reached, so a log renamed by a rotation adds only its
//   new lines. A new or truncated log is read from its start, and of its
//   lines only those later than the last send counted from the stream count
//   (a rotated copy of lines already read adds nothing).
// - Logs without a year in their stamps get the year from the file: the
//   year of the last send read from it before, or for a new file the year
//   of its modification time (a stamp after that day is of the year before);
//   a jump back of more than half a year within a file is a turn of the year.
//
// A send given by a full local path (binkd, BinkleyTerm XE, a web request
// mapped through the URL table) counts for the file at that path only; a
// bare name counts for every list that holds the name.
//
// The lists are raised after the logs are read. The state of the logs is
// stored only when every list has its sends: until then a journal beside
// the state file holds the sends and the lists already raised, and a run
// that finds the journal of one that did not end raises the other lists by
// those sends as well.
#ifndef TYD_MAINT_MAILER_LOG_H_
#define TYD_MAINT_MAILER_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "logs/mailer_formats.h"
#include "maint/mailer_state.h"
#include "platform/file.h"

namespace tyd::maint {

// The send count of an upper-case name in one list of sends; 0 when absent.
std::int64_t SentCount(const SentFileList& sent, const std::string& name);
// Counts one more send of the name (upper-cased, cut at 255).
void AddSentFile(SentFileList& sent, std::string_view name);

// How plain logs are read: once `parallelFrom` bytes of a log are to be
// read, on `threads` threads (0: the number of cores, at most 8) in windows
// of `window` bytes, with the result of reading line by line.
struct LogReading {
  unsigned threads = 0;
  std::size_t window = 1 << 20;
  std::int64_t parallelFrom = 4 << 20;
};

// One -L run: the sends read now, those left by a run that did not end, and
// the state to store at the end.
struct MailerRun {
  // The run log (a line per log read and per counter raised); must be open.
  platform::File* log = nullptr;
  LogReading reading;
  SentFileList sent;
  std::vector<SentLayer> carried;
  MailerState pending;
  bool journaled = false;
  bool replaceFailed = false;
  platform::File journal;
};

// The sends that one list gets: the layers of this run that it does not
// have yet.
struct SendLookup {
  std::vector<const SentFileList*> layers;
  std::string dirKey;  // "dev:ino:" of the list's directory, empty if unknown
  std::int64_t Count(const std::string& upperName) const;
};

// Raises the counter of one file line by the sends of its file. When the
// line's description opens with a counter field (the loose test) and its
// file was sent, returns true with the rewritten line (canonical name field,
// counter grown by the sends; the counter widens instead of being cut) and
// the upper-case name, and when asked the counter's old and new value.
bool RaiseCounterInLine(std::string_view line, std::string_view counterTemplate,
                        const SendLookup& sends, std::string* newLine, std::string* upperName,
                        std::int64_t* oldValue = nullptr, std::int64_t* newValue = nullptr);

// Maps a decoded request path through the URL table (web prefix back to
// local directory prefix) to a local name; false when no record matches.
bool LocalPathOfRequest(const std::vector<config::TableRecord>& urlTable,
                        const std::string& requestPath, std::string* local);

// Reads the configured logs into run.sent and prepares the state; writes
// the journal when lists are to be raised.
void LoadMailerLogs(const config::Config& config, MailerRun& run);
// Rewrites one list, adding each file's sends to its counter field. Returns
// the number of entries whose counter was raised.
int UpdateCountersFromLogs(const config::Config& config, MailerRun& run, const std::string& areaDir,
                           const std::string& listPath);
// After the walk: stores the new state and removes the journal.
void FinishMailerLogs(const config::Config& config, MailerRun& run);

}  // namespace tyd::maint

#endif  // TYD_MAINT_MAILER_LOG_H_
