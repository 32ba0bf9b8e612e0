// The run log and the closing of a run: the start line, the summary of the
// eight counters on the console and in the log, the finish line.
//
// A run's block in the log:
//   # 22 Dec 2026   TYD filelist builder v.2.3 04-06-98 started
//   ... lines of the mode ...
//   #    12:00:01   Total areas  :     0 Total files:     0 Duped files:     0
//   #    12:00:01   Added files  :     0 New files  :     0 New areas  :     0
//   #    12:00:01   Deleted files:     0 DL updated :     0
//   #    12:00:01   TYD filelist builder v.2.3 04-06-98 finished
//   (empty line)
// Every line ends with CR LF.
#ifndef TYD_DRIVER_RUN_LOG_H_
#define TYD_DRIVER_RUN_LOG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "driver/run.h"
#include "platform/file.h"

namespace tyd::driver {

// A counter of the summary: the number in decimal, padded with blanks on the
// left to six characters; a longer number keeps its first six characters.
std::string FormatCounter(std::int64_t n);
std::string FormatCounter(std::uint64_t n);

// The summary lines (three counters to a line, in the order of the list of
// counters in run_log.cc) without stamps or line ends. With console true the
// labels after the first on a line are set off by three blanks, else by one.
struct SummaryLines {
  std::vector<std::string> line;
};
SummaryLines FormatSummary(const config::RunStats& stats, bool console);

// Date stamp and "... started" into the log.
void WriteStartLine(platform::File& log);

// The summary: console (empty line, yellow, three lines, empty line) and the
// three time-stamped log lines.
void WriteSummary(platform::File& log, const config::RunStats& stats);

// The closing steps of every completed run: the unpacker table is freed, the
// finish line is logged, the farewell is shown, the area list and the log
// are closed, colour 7 and an empty line. The caller then ends with 0.
void FinishRun(config::Config& config, Run& run);

}  // namespace tyd::driver

#endif  // TYD_DRIVER_RUN_LOG_H_
