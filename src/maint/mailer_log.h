// Download counters from the T-Mail mailer logs (-L).
//
// A mailer log is a text file of lines; the only lines used are successful
// sends. After upper-casing (a-z to A-Z), counting columns from 1:
//
//   columns 1-14   time stamp DD/MM HH:MM:SS ("/" in 3, ":" in 9 and 12)
//   columns 17-18  "S-"
//   anywhere       " OK: "
//
// The file name is the second word of the text from column 16 on. The stamp
// carries no year: a line whose month is later than the current month is
// taken as a line of the previous year, every other line as one of the
// current year.
//
// The state file TYD.TML in the program's directory holds the time of the
// end of the last -L run as 4 bytes: the FAT packed time word, then the
// packed date word, each little-endian. Missing bytes count as 0; the value 0
// (day 0, month 0 of 1980) is earlier than every log line.
#ifndef TYD_MAINT_MAILER_LOG_H_
#define TYD_MAINT_MAILER_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/config.h"
#include "platform/system.h"

namespace tyd::maint {

// Files sent by the mailer since the last run, by upper-cased name (at most
// 255 characters), with their send counts (at least 1).
struct SentFileList {
  std::unordered_map<std::string, std::int64_t> counts;
};

// The send count of an upper-case name; 0 when it is not in the list.
std::int64_t SentCount(const SentFileList& sent, const std::string& name);
// Counts one more send of the name.
void AddSentFile(SentFileList& sent, std::string_view name);

// A moment with all six fields; ordered by year, month, day, hour, minute,
// second.
struct Stamp {
  int year = 1980, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};
bool IsLater(const Stamp& a, const Stamp& b);

// The state file's bytes to the packed value (date word high, time word
// low) and back. Bytes that a short file lacks count as 0; bytes beyond the
// fourth are ignored.
std::uint32_t DecodeStateBytes(std::string_view bytes);
std::string EncodeStateBytes(std::uint32_t packed);
// A packed value as a stamp (the fields as stored, day and month may be 0)
// and a moment as a packed value (years before 1980 give 0).
Stamp UnpackStamp(std::uint32_t packed);
std::uint32_t PackStamp(const platform::DateTime& t);

// Examines one log line as read (at most 255 characters, any case). When it
// is a successful send stamped later than lastRun, stores the upper-case file
// name (possibly empty) in *name and returns true. `now` gives the current
// year and month for placing the yearless stamp.
bool ParseSentLine(std::string_view line, const Stamp& lastRun, const platform::DateTime& now,
                   std::string* name);

// Raises the counter of one file line by the sends of its file. counterTemplate
// is DLCOUNTER. When the line's description opens with a counter field (the
// loose test) and its upper-cased name was sent, returns true with the
// rewritten line (canonical name field, counter grown by the sends; the
// counter widens instead of being cut) and the upper-case name.
bool RaiseCounterInLine(std::string_view line, std::string_view counterTemplate,
                        const SentFileList& sent, std::string* newLine, std::string* upperName);

// Reads the configured mailer logs into `sent` (counting only lines later
// than the stamp in TYD.TML), then stores the current time in TYD.TML.
void LoadMailerLogs(config::Config& config, SentFileList& sent);
// Rewrites one list, adding each file's sends to its counter field. Returns
// the number of entries whose counter was raised.
int UpdateCountersFromLogs(config::Config& config, const SentFileList& sent,
                           const std::string& areaDir, const std::string& listPath);

}  // namespace tyd::maint

#endif  // TYD_MAINT_MAILER_LOG_H_
