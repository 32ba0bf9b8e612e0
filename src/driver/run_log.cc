#include "driver/run_log.h"

#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/system.h"

namespace tyd::driver {

namespace {

using filesbbs::kConsoleLineEnd;

constexpr const char* kLogLineEnd = "\r\n";

// "TYD filelist builder v.<version> <what>", the first and last line of a
// run's block in the log.
std::string VersionLine(std::string_view what) {
  return "TYD filelist builder v." + std::string(filesbbs::kVersion) + " " + std::string(what);
}

std::string CutToWidth(std::string digits) {
  constexpr std::size_t kWidth = 6;
  if (digits.size() > kWidth) digits.resize(kWidth);
  return std::string(kWidth - digits.size(), ' ') + digits;
}

}  // namespace

std::string FormatCounter(std::int64_t n) { return CutToWidth(std::to_string(n)); }
std::string FormatCounter(std::uint64_t n) { return CutToWidth(std::to_string(n)); }

namespace {

// The counters of the summary, in the order they are shown, each with its
// label; kCountersPerLine to a line. The console summary and the run log
// both come from this list.
struct SummaryCounter {
  const char* label;
  std::string (*value)(const config::RunStats& stats);
};
constexpr SummaryCounter kSummaryCounters[] = {
    {"Total areas  :", [](const config::RunStats& s) { return FormatCounter(s.totalAreas); }},
    {"Total files:", [](const config::RunStats& s) { return FormatCounter(s.totalFiles); }},
    {"Duped files:", [](const config::RunStats& s) { return FormatCounter(s.dupedFiles); }},
    {"Added files  :", [](const config::RunStats& s) { return FormatCounter(s.addedFiles); }},
    {"New files  :", [](const config::RunStats& s) { return FormatCounter(s.newFiles); }},
    {"New areas  :", [](const config::RunStats& s) { return FormatCounter(s.newAreas); }},
    {"Deleted files:", [](const config::RunStats& s) { return FormatCounter(s.deletedFiles); }},
    {"DL updated :", [](const config::RunStats& s) { return FormatCounter(s.dlUpdated); }},
};
constexpr std::size_t kCountersPerLine = 3;

}  // namespace

SummaryLines FormatSummary(const config::RunStats& stats, bool console) {
  const std::string sep = console ? "   " : " ";
  SummaryLines s;
  std::size_t i = 0;
  for (const SummaryCounter& counter : kSummaryCounters) {
    if (i % kCountersPerLine == 0) {
      s.line.emplace_back();
    } else {
      s.line.back() += sep;
    }
    s.line.back() += counter.label;
    s.line.back() += counter.value(stats);
    ++i;
  }
  return s;
}

void WriteStartLine(platform::File& log) {
  filesbbs::WriteDateStamp(log);
  filesbbs::WriteLog(log, VersionLine("started\r\n"));
  // Put out at once, so that a run that stops later with a fatal message
  // still leaves its start line in the log.
  const int rc = platform::Flush(log);
  if (rc != platform::kOk) platform::RuntimeError(rc);
}

void WriteSummary(platform::File& log, const config::RunStats& stats) {
  const SummaryLines console = FormatSummary(stats, true);
  const SummaryLines logged = FormatSummary(stats, false);
  platform::ConsoleWrite(kConsoleLineEnd);
  platform::SetColor(filesbbs::kColorYellow);
  for (std::size_t i = 0; i < logged.line.size(); ++i) {
    filesbbs::WriteTimeStamp(log);
    filesbbs::WriteLog(log, logged.line[i] + kLogLineEnd);
    platform::ConsoleWrite(console.line[i]);
    platform::ConsoleWrite(kConsoleLineEnd);
  }
  platform::ConsoleWrite(kConsoleLineEnd);
}

void FinishRun(config::Config& config, Run& run) {
  config.unpackers.clear();
  filesbbs::SetErrorLog(nullptr);
  filesbbs::WriteTimeStamp(run.log);
  filesbbs::WriteLog(run.log, VersionLine("finished\r\n\r\n"));
  platform::SetColor(filesbbs::kColorWhite);
  platform::ConsoleWrite("Finishing TYD!               Good luck!");
  platform::ConsoleWrite(kConsoleLineEnd);
  platform::Close(run.areaList);
  // The log was written through a buffer: a failure to put it out is an I/O
  // error on an open file like any other.
  const int rc = platform::Close(run.log);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  platform::SetColor(filesbbs::kColorLightGrey);
  platform::ConsoleWrite(kConsoleLineEnd);
}

}  // namespace tyd::driver
