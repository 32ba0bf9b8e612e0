// The line readers of the mailer and web server logs that -L reads, one row
// per format of the MAILERLOG key. A reader looks at one line and, when it
// records a completed send of a file, gives the line's stamp and what names
// the file: a bare file name, a full local path, or (web servers) the
// request path as the client sent it, with its user agent.
//
//   TMAIL   11/06 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps
//   BINKD   + 25 Dec 14:03:24 [12586] sent: /srv/bbs/files/DOOM.ZIP (20000, 20000.00 CPS, 2:5020/200@fidonet)
//   QICO    25 Dec 26 14:03:24 tcpip[4242]: sent: DOOM.ZIP, 20000 bytes, 20000 cps [ok]
//   BFORCE  Dec 25 14:03:24 bforce.tcpip[4242] sent: "DOOM.ZIP" 20000 [ok]: 1 seconds, 20000 CPS
//   ARGUS     25-Dec-2026 14:03:24 20000 CPS, Sent 'DOOM.ZIP'
//   BTXE    + 25 Dec 14:03:24.17 BINK Sent-Z/32 C:\FILES\GAMES\DOOM.ZIP
//   HTTP    192.0.2.7 - - [25/Dec/2026:14:03:24 +0100] "GET /files/doom.zip HTTP/1.1" 200 20000 "-" "curl/7.88"
#ifndef TYD_LOGS_MAILER_FORMATS_H_
#define TYD_LOGS_MAILER_FORMATS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tyd::logs {

// A moment; year 0 when the log line gives none.
struct Stamp {
  int year = 1980, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};
// Ordered by year, month, day, hour, minute, second.
bool IsLater(const Stamp& a, const Stamp& b);

// What names the sent file.
enum class SentTarget {
  kName,  // a bare file name, matched by name in every area
  kPath,  // a full local path, matched against the one file at that path
  kUrl,   // a request path, mapped to a local path through the URL table
};

struct SentLine {
  Stamp stamp;
  std::string_view target;  // name, path or request path, as in the line
  std::string_view agent;   // web servers: the user agent, empty when none
};

using LineReader = bool (*)(std::string_view line, SentLine* out);

struct MailerFormat {
  std::string_view name;  // as written after MAILERLOG, upper case
  LineReader read;
  SentTarget target;
  std::size_t maxLine;  // longer lines are cut to this length before reading
};

// The row of a format name (any case); null when there is none.
const MailerFormat* FindMailerFormat(std::string_view name);

// The readers themselves, for tests and the fuzz target.
bool ReadTmailLine(std::string_view line, SentLine* out);
bool ReadBinkdLine(std::string_view line, SentLine* out);
bool ReadQicoLine(std::string_view line, SentLine* out);
bool ReadBforceLine(std::string_view line, SentLine* out);
bool ReadArgusLine(std::string_view line, SentLine* out);
bool ReadBtxeLine(std::string_view line, SentLine* out);
bool ReadHttpLine(std::string_view line, SentLine* out);

// A request path percent-decoded, without query and fragment, with "." and
// ".." components resolved; false when it climbs above the root or holds a
// zero byte, a control byte or a backslash after decoding.
bool DecodeRequestPath(std::string_view raw, std::string* path);

// Shell-style match of the whole text (* any run, ? one character, [...] a
// set, [!...] its complement) without regard to case of a-z.
bool MatchAgentPattern(std::string_view pattern, std::string_view text);

}  // namespace tyd::logs

#endif  // TYD_LOGS_MAILER_FORMATS_H_
