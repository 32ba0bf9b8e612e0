#include "driver/area_walk.h"

#include <cstdint>

#include "config/area_list.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "maint/dupes.h"
#include "maint/editing.h"
#include "maint/mailer_log.h"
#include "maint/reget.h"
#include "platform/console.h"

namespace tyd::driver {

namespace {

using config::AreaDef;
using config::Config;
using config::RunStats;

// What the walk holds for the per-area calls of one run.
struct WalkState {
  const Config& config;
  Run& run;
  intake::IntakeRun intake;  // -RE: what the descriptions are made with
  const WalkArguments& args;
  RunMode mode;
  maint::MailerRun mailer;  // -L: the logs, loaded before the walk
  maint::DupeList dupes;    // -FD, -FDF, -FDC: filled during the walk
  int areaIndex = 0;        // running number of the area being walked
};

// The summary counter a mode's results are added to.
enum class Counter { kNone, kDeletedFiles, kDlUpdated, kDupedFiles, kNewFiles };

// One area part: the block it belongs to, its directory and list, and its
// number within the block (0 for the area itself, 1.. for sub-areas).
using Operation = std::int64_t (*)(WalkState& state, const AreaDef& area, const std::string& dir,
                                   const std::string& list, int subIndex);

// The name a part is shown under: a sub-area's own, else the area's.
const std::string& PartName(const AreaDef& area, int subIndex) {
  if (subIndex == 0 || area.subAreas[subIndex - 1].name.empty()) return area.name;
  return area.subAreas[subIndex - 1].name;
}

std::int64_t DeleteOffline(WalkState& s, const AreaDef& area, const std::string& dir,
                           const std::string& list, int subIndex) {
  return maint::DeleteOfflineEntries(s.config, s.run.log, dir, list, PartName(area, subIndex));
}
std::int64_t AddCounters(WalkState& s, const AreaDef&, const std::string& dir,
                         const std::string& list, int) {
  return maint::AddOrDeleteCounters(s.config, dir, list, true);
}
std::int64_t DeleteCounters(WalkState& s, const AreaDef&, const std::string& dir,
                            const std::string& list, int) {
  return maint::AddOrDeleteCounters(s.config, dir, list, false);
}
std::int64_t SortFiles(WalkState& s, const AreaDef&, const std::string& dir,
                       const std::string& list, int) {
  return maint::SortFilesBbs(s.config, dir, list);
}
std::int64_t UpdateCounters(WalkState& s, const AreaDef&, const std::string& dir,
                            const std::string& list, int) {
  return maint::UpdateCountersFromLogs(s.config, s.mailer, dir, list);
}
std::int64_t DeleteByMask(WalkState& s, const AreaDef&, const std::string& dir,
                          const std::string& list, int) {
  return maint::DeleteEntriesByMask(s.config, dir, list, filesbbs::UpperAscii(s.args.deleteMask));
}
std::int64_t DeleteEmptyLines(WalkState& s, const AreaDef&, const std::string&,
                              const std::string& list, int) {
  return maint::DeleteBlankLines(s.config, list);
}
std::int64_t LoadDupes(WalkState& s, const AreaDef&, const std::string& dir,
                       const std::string& list, int subIndex) {
  maint::LoadDupeCandidates(s.config, s.dupes, dir, list, s.areaIndex, subIndex);
  return 0;  // the entries are counted when the loading is finished
}
std::int64_t RegetDescription(WalkState& s, const AreaDef& area, const std::string& dir,
                              const std::string& list, int subIndex) {
  return maint::RegetDescriptions(s.config, s.intake, dir, list, s.args.oldDescription,
                                  area.sortFiles, area.longDescOneLine, PartName(area, subIndex));
}

struct WalkEntry {
  RunMode mode;
  bool AreaDef::*areaSwitch;  // the block's switch that must be set; null: always
  Operation operation;
  Counter counter;
};

// Which mode runs which operation, under which switch, into which counter.
constexpr WalkEntry kWalkTable[] = {
    {kDeleteOffline, &AreaDef::deleteOffline, DeleteOffline, Counter::kDeletedFiles},
    {kAddCounters, nullptr, AddCounters, Counter::kDlUpdated},
    {kDeleteCounters, nullptr, DeleteCounters, Counter::kDlUpdated},
    {kSortFiles, &AreaDef::sortFiles, SortFiles, Counter::kNone},
    {kUpdateCounters, &AreaDef::dlCounterIncrease, UpdateCounters, Counter::kDlUpdated},
    {kDeleteByMask, nullptr, DeleteByMask, Counter::kDeletedFiles},
    {kDeleteEmptyLines, nullptr, DeleteEmptyLines, Counter::kNone},
    {kFindDupes, &AreaDef::checkDupe, LoadDupes, Counter::kDupedFiles},
    {kFindDupesByName, &AreaDef::checkDupe, LoadDupes, Counter::kDupedFiles},
    {kFindDupesByContent, &AreaDef::checkDupe, LoadDupes, Counter::kDupedFiles},
    {kRegetDescription, nullptr, RegetDescription, Counter::kNewFiles},
};

const WalkEntry* FindWalkEntry(RunMode mode) {
  for (const WalkEntry& e : kWalkTable) {
    if (e.mode == mode) return &e;
  }
  return nullptr;
}

// Adds one per-area result. The 16-bit counters of the summary are kept in
// 64 bits so that they never wrap; a negative result adds nothing to them.
void AddResult(RunStats& stats, Counter counter, std::int64_t n) {
  const std::uint64_t un = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  switch (counter) {
    case Counter::kNone:
      break;
    case Counter::kDeletedFiles:
      stats.deletedFiles += un;
      break;
    case Counter::kDlUpdated:
      stats.dlUpdated += un;
      break;
    case Counter::kDupedFiles:
      stats.dupedFiles += n;
      break;
    case Counter::kNewFiles:
      stats.newFiles += un;
      break;
  }
}

void ShowProgress(const std::string& name) {
  filesbbs::ProgressLine("Processing area: " + platform::ConsoleSafe(name));
}

}  // namespace

bool IsWalkMode(RunMode mode) { return FindWalkEntry(mode) != nullptr; }

void WalkAreas(const Config& config, Run& run, RunMode mode, const WalkArguments& args,
               RunStats& stats) {
  const WalkEntry* entry = FindWalkEntry(mode);
  if (entry == nullptr) return;
  WalkState state{config, run, IntakeOf(run), args, mode, {}, {}, 0};
  state.mailer.log = &run.log;
  state.dupes.byContent = mode == kFindDupesByContent;
  if (mode == kUpdateCounters) maint::LoadMailerLogs(config, state.mailer);

  stats.deletedFiles = 0;
  stats.dlUpdated = 0;
  AreaDef area;
  while (!config::AtEndOfFile(run.areaList)) {
    config::ReadAreaBlock(config, run.areaList, area);
    if (area.path.empty()) continue;  // a block without PATH is no area
    ++state.areaIndex;
    const bool enabled = entry->areaSwitch == nullptr || area.*(entry->areaSwitch);
    ShowProgress(area.name);
    if (enabled) {
      AddResult(stats, entry->counter, entry->operation(state, area, area.path, area.filesBbs, 0));
    }
    for (int i = 0; i < config::kMaxSubAreas; ++i) {
      const config::SubArea& sub = area.subAreas[i];
      if (sub.path.empty()) break;
      ShowProgress(sub.name.empty() ? area.name : sub.name);
      if (enabled) {
        AddResult(stats, entry->counter,
                  entry->operation(state, area, sub.path, sub.filesBbs, i + 1));
      }
    }
  }
  filesbbs::BlankProgressLine();
  platform::ConsoleWrite(filesbbs::kConsoleLineEnd);

  if (mode == kUpdateCounters) maint::FinishMailerLogs(config, state.mailer);
  if (mode == kFindDupes || mode == kFindDupesByName || mode == kFindDupesByContent) {
    stats.dupedFiles = maint::FinishDupeLoading(state.dupes);
  }
  if (!state.dupes.entries.empty() || (state.dupes.byContent && stats.dupedFiles > 0)) {
    const maint::DupeRule rule = mode == kFindDupesByName      ? maint::DupeRule::kFullName
                                 : mode == kFindDupesByContent ? maint::DupeRule::kContent
                                                               : maint::DupeRule::kLookAlike;
    stats.dupedFiles = maint::WriteDupeReport(config, run.areaList, run.log, run.workDir,
                                              state.dupes, stats.dupedFiles, rule);
  }
}

}  // namespace tyd::driver
