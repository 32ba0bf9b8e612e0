#include "driver/build_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/area_list.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "html/html_writer.h"
#include "html/page_text.h"
#include "lists/area_writer.h"
#include "lists/summary_blocks.h"
#include "lists/web_build.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace tyd::driver {

namespace {

using filesbbs::kColorLightRed;
using filesbbs::kColorWhite;

constexpr std::string_view kStatsWork = "TYD.STS";
// The text lists are built under these names in the work directory and put
// in place of OUTFILE and OUTNEW at the end of the run, so a run that stops
// early (killed, a full disk) leaves the lists of the last complete run.
constexpr std::string_view kListWork = "TYD.OUT";
constexpr std::string_view kNewListWork = "TYD.NEW";
constexpr std::string_view kNewFilesShownName = "New files from last week";

// The trailer of both lists: line A, the credit line with the version and
// the platform tag, line B, line A again.
constexpr std::string_view kTrailerRule =
    "-------------------------------------------------------------------------------";
constexpr std::string_view kTrailerCredit = "  Lists built by TYD - filelist builder v.";
constexpr std::string_view kTrailerNote = "  Text and HTML file lists for the file areas of a BBS";

std::string Blank70() { return std::string(70, ' ') + "\r"; }

// The stop for an output that cannot be created: "Error: " (or the text
// given in its place) with the code, then "Can't create <what> file." and
// the host path of the file that failed.
[[noreturn]] void CantCreate(std::string_view lead, int code, std::string_view what,
                             const std::string& name) {
  platform::SetColor(kColorLightRed);
  platform::ConsoleWrite(Blank70());
  platform::ConsoleWrite(std::string(lead) + std::to_string(code) + " ");
  platform::SetColor(kColorWhite);
  filesbbs::FatalStop("Can't create " + std::string(what) + " file." + filesbbs::FileNamed(name));
}

// Copies a title or footer file into both lists; the first "~D" of a line
// becomes today's date. A file that cannot be opened is passed over.
void CopyTextIntoLists(lists::BuildOutputs& outputs, const std::string& name,
                       const std::string& today) {
  platform::File in;
  if (platform::OpenRead(name, in) != 0) return;
  std::string line;
  while (filesbbs::ReadTextFileLine(in, line)) {
    std::string out = lists::ReplaceFirstDate(line, today);
    filesbbs::WriteTextLine(outputs.list, out);
    filesbbs::WriteTextLine(outputs.newList, out);
  }
  platform::Close(in);
}

void WriteTrailer(const config::Config& config, platform::File& out) {
  filesbbs::WriteTextLine(out, kTrailerRule);
  filesbbs::WriteTextLine(
      out, std::string(kTrailerCredit) + std::string(filesbbs::kVersion) + config.platformTag);
  filesbbs::WriteTextLine(out, kTrailerNote);
  filesbbs::WriteTextLine(out, kTrailerRule);
}

// The null device stays the null device: nothing to build or put in place.
std::string WorkNameOf(const config::Config& config, const std::string& target,
                       std::string_view work) {
  return platform::IsNullDevice(target) ? target : config.workDir + std::string(work);
}

// Puts a finished list in place of its output. When that fails the list is
// kept in TempDir under its work name and an error line says so.
void PublishList(platform::File& list, const std::string& work, const std::string& target) {
  int rc = platform::Flush(list, true);
  if (rc != 0) platform::RuntimeError(rc);
  filesbbs::CloseOrDie(list);
  if (work == target) return;
  rc = platform::ReplaceFile(work, target);
  if (rc == 0) return;
  filesbbs::ErrorLine("Can't replace " + target + " ! Error: " + std::to_string(rc) +
                      filesbbs::FileNamed(target) + std::string(filesbbs::kConsoleLineEnd));
  platform::KeepWorkFile(work);
}

bool LevelSelected(const BuildLevels& levels, int areaLevel) {
  if (levels[0] == -1) return true;
  // An area level outside 0..32767 matches no entry of a level list.
  if (areaLevel < 0 || areaLevel > 32767) return false;
  for (int level : levels) {
    if (level == -1) break;
    if (level == areaLevel) return true;
  }
  return false;
}

// A name the areas of a build touch, folded so that two spellings of one
// directory meet: areas that share one are built one after the other when
// either writes there.
struct TouchKey {
  std::string key;
  bool writes = false;
};

std::string FoldedDir(const std::string& name) {
  std::string host = filesbbs::LowerAscii(platform::HostPathText(name));
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

std::string FoldedParent(const std::string& name) {
  std::string host = filesbbs::LowerAscii(platform::HostPathText(name));
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(0, slash);
}

// One selected area from its reading to its output.
struct AreaSlot {
  std::uint64_t seq = 0;  // among the selected areas
  config::AreaDef area;
  int blockNumber = 0;
  lists::AreaJob job;
  lists::AreaResult result;
  platform::ConsoleCapture capture;
  std::vector<TouchKey> touches;
  std::int64_t waitFor = -1;  // an earlier area this one must wait for
  bool taken = false;
  bool done = false;
  bool stopped = false;  // the area ended the run (capture.exitCode)
  bool indexKnown = false;
  int areaIndex = 0;  // once indexKnown
  struct BuildPool* pool = nullptr;
};

// Areas built on worker threads, at most `window` in flight; the walk's
// thread reads the area list ahead, hands areas out in order and writes
// the finished ones in order. What a worker writes to the console and the
// run log is captured with its area and replayed when the area is written.
struct BuildPool {
  std::mutex mutex;
  // Each kind of waiter has its own condition, woken only when what it
  // waits for may have come: workers for areas, the writer for the area it
  // writes next, and areas for the outcome of the areas before them.
  std::condition_variable work;
  std::condition_variable writer;
  std::condition_variable others;
  int othersWaiting = 0;
  std::deque<std::unique_ptr<AreaSlot>> inFlight;  // in area order
  std::uint64_t firstSeq = 0;                      // seq of inFlight.front()
  std::uint64_t nextToTake = 0;
  std::uint64_t dispatched = 0;
  // Areas up to `resolvedSeq` (exclusive) know whether they were built;
  // the area at resolvedSeq has number resolvedIndex.
  std::uint64_t resolvedSeq = 0;
  int resolvedIndex = 1;
  bool walkEnded = false;
  bool stopping = false;
  int quiet = 0;  // workers that wait for the end or have left
  std::size_t window = 1;
  std::vector<std::thread> workers;
  config::Config* config = nullptr;
};

AreaSlot* SlotOf(BuildPool& pool, std::uint64_t seq) {
  if (seq < pool.firstSeq || seq - pool.firstSeq >= pool.inFlight.size()) return nullptr;
  return pool.inFlight[seq - pool.firstSeq].get();
}

// Gives each area whose predecessors all know their outcome its number.
void Resolve(BuildPool& pool) {
  while (AreaSlot* slot = SlotOf(pool, pool.resolvedSeq)) {
    if (!slot->indexKnown) {
      slot->areaIndex = pool.resolvedIndex;
      slot->indexKnown = true;
      if (pool.othersWaiting > 0) pool.others.notify_all();
    }
    if (!slot->done) break;
    if (slot->result.produced) ++pool.resolvedIndex;
    ++pool.resolvedSeq;
  }
}

// A worker of a run that is being stopped waits here for the end.
[[noreturn]] void WaitForTheEnd(BuildPool& pool, std::unique_lock<std::mutex>& lock) {
  ++pool.quiet;
  pool.writer.notify_one();
  for (;;) pool.others.wait(lock);
}

void SlotCheckpoint(void* context) {
  AreaSlot& slot = *static_cast<AreaSlot*>(context);
  std::unique_lock<std::mutex> lock(slot.pool->mutex);
  if (slot.pool->stopping) WaitForTheEnd(*slot.pool, lock);
}

int SlotPageNumber(void* context) {
  AreaSlot& slot = *static_cast<AreaSlot*>(context);
  BuildPool& pool = *slot.pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  ++pool.othersWaiting;
  pool.others.wait(lock, [&] { return slot.indexKnown || pool.stopping; });
  --pool.othersWaiting;
  if (!slot.indexKnown) WaitForTheEnd(pool, lock);
  return slot.areaIndex;
}

// Exit on a worker: the area's capture holds the stop's message; the
// walk's thread ends the run once the areas before it are written.
void SlotStopped(platform::ConsoleCapture&, void* context) {
  AreaSlot& slot = *static_cast<AreaSlot*>(context);
  BuildPool& pool = *slot.pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  slot.stopped = true;
  pool.writer.notify_one();
  WaitForTheEnd(pool, lock);
}

void WorkerLoop(BuildPool& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work.wait(
        lock, [&] { return pool.stopping || pool.nextToTake < pool.dispatched || pool.walkEnded; });
    if (pool.stopping || pool.nextToTake >= pool.dispatched) break;
    AreaSlot& slot = *SlotOf(pool, pool.nextToTake++);
    slot.taken = true;
    if (slot.waitFor >= 0) {
      const auto before = static_cast<std::uint64_t>(slot.waitFor);
      ++pool.othersWaiting;
      pool.others.wait(lock, [&] {
        const AreaSlot* other = SlotOf(pool, before);
        return pool.stopping || other == nullptr || other->done;
      });
      --pool.othersWaiting;
      if (pool.stopping) break;
    }
    lock.unlock();
    platform::SetConsoleCapture(&slot.capture);
    lists::BuildArea(*pool.config, slot.job, slot.result);
    platform::SetConsoleCapture(nullptr);
    lock.lock();
    slot.done = true;
    Resolve(pool);
    if (slot.seq == pool.firstSeq) pool.writer.notify_one();
    if (pool.othersWaiting > 0) pool.others.notify_all();
  }
  ++pool.quiet;
  pool.writer.notify_one();
}

// The build run's walk over the area list and the outputs it writes.
struct Walk {
  config::Config* config = nullptr;
  lists::BuildOutputs* outputs = nullptr;
  config::RunStats* stats = nullptr;
  const BuildLevels* levels = nullptr;
  platform::File* index = nullptr;
  lists::WebBuild* web = nullptr;
  lists::NewFilesPage newPage;
  int areaIndex = 1;
  int blockNumber = 0;  // blocks with a PATH, selected or not
  std::uint64_t selected = 0;
  BuildPool pool;
};

// Reads the area list up to the next selected area; false at its end.
bool NextArea(Walk& walk, AreaSlot& slot) {
  config::Config& config = *walk.config;
  while (!config::AtEndOfFile(config.areaListFile)) {
    config::ReadAreaBlock(config, config.areaListFile, slot.area);
    if (slot.area.path.empty()) continue;
    ++walk.blockNumber;
    if (!LevelSelected(*walk.levels, slot.area.areaLevel)) continue;
    slot.blockNumber = walk.blockNumber;
    slot.seq = walk.selected++;
    return true;
  }
  return false;
}

void PrepareJob(Walk& walk, AreaSlot& slot) {
  const config::Config& config = *walk.config;
  const config::AreaDef& area = slot.area;
  lists::AreaJob& job = slot.job;
  lists::AreaPart& part = job.area;
  part.areaPath = area.path;
  part.areaName = area.name;
  part.areaLevel = area.areaLevel;
  part.addNewFiles = area.addNewFiles;
  part.sortFiles = area.sortFiles;
  part.longDescOneLine = area.longDescOneLine;
  part.makeHtml = config.makeHtml;
  part.htmlPath = area.htmlPath;
  part.templateName = area.areaTemplate;
  part.codePage = area.codePage;
  job.parts.push_back({area.path, area.name, area.filesBbs});
  for (int i = 0; i < config::kMaxSubAreas && !area.subAreas[i].path.empty(); ++i) {
    const config::SubArea& sub = area.subAreas[i];
    job.parts.push_back({sub.path, sub.name, sub.filesBbs});
  }
  job.pageNumber = config.stablePages ? slot.blockNumber : 0;
  job.webJson = walk.web != nullptr && walk.web->json;
  job.webFeed = walk.web != nullptr && walk.web->feed;
  job.newPage = &walk.newPage;
  job.context = &slot;
  job.resolvePageNumber = SlotPageNumber;
  job.checkpoint = SlotCheckpoint;
  slot.pool = &walk.pool;
  slot.capture.stopped = SlotStopped;
  slot.capture.context = &slot;
}

void NoteTouches(const config::Config& config, AreaSlot& slot) {
  const bool scans = slot.area.addNewFiles;
  for (const lists::AreaJob::Part& p : slot.job.parts) {
    slot.touches.push_back({FoldedDir(p.dirPath), scans});
    slot.touches.push_back({FoldedParent(p.listName), scans});
  }
  // Pages named without their number lie one per HTML directory.
  if (config.makeHtml && !config.makeIndexesTogether) {
    slot.touches.push_back({"\npage " + FoldedDir(slot.area.htmlPath), true});
  }
}

bool Collide(const AreaSlot& a, const AreaSlot& b) {
  for (const TouchKey& x : a.touches) {
    for (const TouchKey& y : b.touches) {
      if ((x.writes || y.writes) && x.key == y.key) return true;
    }
  }
  return false;
}

// Writes a built area into the run's outputs, with its console and log
// lines first.
void EmitSlot(Walk& walk, AreaSlot& slot) {
  const config::Config& config = *walk.config;
  const config::AreaDef& area = slot.area;
  platform::ReplayConsoleCapture(slot.capture);
  lists::AreaResult& result = slot.result;
  lists::EmitArea(config, *walk.outputs, result, walk.areaIndex, area.areaLevel, area.name,
                  area.path);
  walk.stats->addedFiles += result.addedFiles;
  if (walk.web != nullptr) {
    lists::WebAreaBegin(config, *walk.web, walk.areaIndex, area.name, area.areaLevel,
                        area.codePage);
    lists::WebAreaSteps(*walk.web, result.web);
    const lists::AreaTotals& totals = result.totals;
    lists::WebAreaEnd(*walk.web, result.produced,
                      {totals.fileCount, lists::BytesOfTally(totals.totalSize), totals.newCount,
                       lists::BytesOfTally(totals.newSize)});
  }
  // Only an area that was built gets an index entry, named as its page
  // heading names it: its NAME, or its directory when it has none.
  if (result.produced) {
    if (walk.index != nullptr) {
      const int pageNumber = config.stablePages ? slot.blockNumber : walk.areaIndex;
      html::WriteIndexEntry(*walk.index, config,
                            area.name.empty() ? html::PageName(config, area.codePage, area.path)
                                              : html::PageText(config, area.codePage, area.name),
                            area.htmlIndex, pageNumber);
    }
    ++walk.areaIndex;
  }
}

// One area after the other on the walk's thread.
void WalkOnOneThread(Walk& walk) {
  for (;;) {
    auto slot = std::make_unique<AreaSlot>();
    if (!NextArea(walk, *slot)) break;
    PrepareJob(walk, *slot);
    if (slot->job.pageNumber == 0) slot->job.pageNumber = walk.areaIndex;
    // A stop inside the area ends the run at once, as its lines come.
    slot->capture.stopped = nullptr;
    platform::SetConsoleCapture(&slot->capture);
    lists::BuildArea(*walk.config, slot->job, slot->result);
    platform::SetConsoleCapture(nullptr);
    EmitSlot(walk, *slot);
  }
}

// Writes the areas in flight in order, as each is done, until none is
// left (all) or the window has room again. An area that ended the run ends
// it here, after every area before it was written.
void EmitDone(Walk& walk, bool all) {
  BuildPool& pool = walk.pool;
  for (;;) {
    std::unique_ptr<AreaSlot> slot;
    {
      std::unique_lock<std::mutex> lock(pool.mutex);
      if (pool.inFlight.empty()) return;
      if (!all && pool.inFlight.size() < pool.window) return;
      AreaSlot& front = *pool.inFlight.front();
      pool.writer.wait(lock, [&] { return front.done || front.stopped; });
      if (front.stopped) {
        // No worker may run on while the run ends.
        pool.stopping = true;
        pool.work.notify_all();
        pool.others.notify_all();
        pool.writer.wait(lock, [&] { return pool.quiet == static_cast<int>(pool.workers.size()); });
        lock.unlock();
        platform::ReplayConsoleCapture(front.capture);
        platform::Exit(front.capture.exitCode);
      }
      slot = std::move(pool.inFlight.front());
      pool.inFlight.pop_front();
      ++pool.firstSeq;
      if (pool.othersWaiting > 0) pool.others.notify_all();
    }
    EmitSlot(walk, *slot);
  }
}

// A stop while the area list is read ahead (a block the run cannot take)
// comes after the areas before it are written.
void ReadingStopped(platform::ConsoleCapture&, void* context) {
  Walk& walk = *static_cast<Walk*>(context);
  platform::ConsoleCapture* reading = platform::CurrentConsoleCapture();
  platform::SetConsoleCapture(nullptr);
  EmitDone(walk, true);
  platform::SetConsoleCapture(reading);
}

void WalkOnThreads(Walk& walk, int threads) {
  BuildPool& pool = walk.pool;
  pool.config = walk.config;
  pool.window = static_cast<std::size_t>(threads) * 2;
  for (int t = 0; t < threads; ++t) pool.workers.emplace_back(WorkerLoop, std::ref(pool));
  platform::ConsoleCapture reading;
  reading.stopped = ReadingStopped;
  reading.context = &walk;
  for (;;) {
    auto slot = std::make_unique<AreaSlot>();
    platform::SetConsoleCapture(&reading);
    const bool more = NextArea(walk, *slot);
    if (more) {
      PrepareJob(walk, *slot);
      NoteTouches(*walk.config, *slot);
    }
    platform::SetConsoleCapture(nullptr);
    platform::ReplayConsoleCapture(reading);
    if (!more) break;
    {
      std::lock_guard<std::mutex> lock(pool.mutex);
      for (const std::unique_ptr<AreaSlot>& other : pool.inFlight) {
        if (!other->done && Collide(*other, *slot)) {
          slot->waitFor = static_cast<std::int64_t>(other->seq);
        }
      }
      pool.inFlight.push_back(std::move(slot));
      ++pool.dispatched;
      Resolve(pool);
    }
    pool.work.notify_one();
    EmitDone(walk, false);
  }
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.walkEnded = true;
  }
  pool.work.notify_all();
  EmitDone(walk, true);
  for (std::thread& t : pool.workers) t.join();
}

int BuildThreads(const config::Config& config) {
  // A preview keeps its lists in the run's own work files: one thread.
  if (filesbbs::PreviewingRewrites()) return 1;
  if (config.buildThreads > 0) return config.buildThreads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u));
}

// Walks the area list: every selected area with its sub-areas.
void WalkAreas(config::Config& config, lists::BuildOutputs& outputs, config::RunStats& stats,
               const BuildLevels& levels, platform::File* index, lists::WebBuild* web) {
  Walk walk;
  walk.config = &config;
  walk.outputs = &outputs;
  walk.stats = &stats;
  walk.levels = &levels;
  walk.index = index;
  walk.web = web;
  const int threads = BuildThreads(config);
  if (threads <= 1) {
    WalkOnOneThread(walk);
  } else {
    WalkOnThreads(walk, threads);
  }
  lists::CloseNewFilesPage(walk.newPage);
}

// Puts the finished HTML index and the page of new files into HTMLPATH.
void FinishHtml(config::Config& config, platform::File& index, const std::string& indexWork) {
  if (config.makeNewHtml) {
    std::string newWork = config.workDir + std::string(lists::kWorkNewPage);
    platform::File newPage;
    if (platform::OpenAppend(newWork, newPage) == 0) {
      html::WritePageEnd(newPage, config);
      filesbbs::CloseOrDie(newPage);
      lists::MoveHtmlWorkFile(newWork, config.htmlPath + "new." + config.htmlExtension);
      html::WriteIndexEntry(index, config, std::string(kNewFilesShownName), config.htmlIndex, 0);
    }
  }
  html::WriteIndexFoot(index, config);
  filesbbs::CloseOrDie(index);
  std::string indexName = "index0." + config.htmlExtension;
  if (lists::MoveHtmlWorkFile(indexWork, config.htmlPath + indexName) != 0) {
    // HTMLPATH cannot be written: the index is kept in TempDir under its
    // work name, so the run's work is not lost.
    platform::KeepWorkFile(indexName);
  }
}

}  // namespace

void RunBuild(config::Config& config, config::RunStats& stats, const BuildLevels& levels) {
  lists::BuildOutputs outputs;
  const std::string listWork = WorkNameOf(config, config.outFile, kListWork);
  const std::string newWork = WorkNameOf(config, config.outNew, kNewListWork);
  // The message names the list, or its work file when only that failed.
  int rc = platform::CheckCreatable(config.outFile);
  const std::string* failed = rc == 0 ? &listWork : &config.outFile;
  if (rc == 0) rc = platform::Create(listWork, outputs.list);
  if (rc != 0) CantCreate("Error: ", rc, "filelist", *failed);
  rc = platform::CheckCreatable(config.outNew);
  failed = rc == 0 ? &newWork : &config.outNew;
  if (rc == 0) rc = platform::Create(newWork, outputs.newList);
  if (rc != 0) {
    platform::Close(outputs.list);
    CantCreate("Error: ", rc, "new filelist", *failed);
  }
  const std::string statsWork = config.workDir + std::string(kStatsWork);
  rc = platform::Create(statsWork, outputs.stats);
  if (rc != 0) {
    platform::Close(outputs.list);
    platform::Close(outputs.newList);
    CantCreate("Error: ", rc, "temporary files", statsWork);
  }

  const std::string today = filesbbs::FormatDate(0, 0, 0, "");
  CopyTextIntoLists(outputs, config.titleFile, today);

  platform::File index;
  const std::string indexWork = config.workDir + "index0." + config.htmlExtension;
  if (config.makeHtml) {
    rc = platform::Create(indexWork, index);
    if (rc != 0) {
      platform::Close(outputs.stats);
      platform::Close(outputs.list);
      platform::Close(outputs.newList);
      CantCreate("Can't create temporary file! Error: ", rc, "filelist", indexWork);
    }
    html::WriteIndexHead(index, config);
  }

  lists::WebBuild web;
  std::string webFailed;
  rc = lists::OpenWebBuild(config, web, &webFailed);
  if (rc != 0) {
    platform::Close(outputs.stats);
    platform::Close(outputs.list);
    platform::Close(outputs.newList);
    CantCreate("Error: ", rc, "JSON list", webFailed);
  }
  WalkAreas(config, outputs, stats, levels, config.makeHtml ? &index : nullptr,
            lists::WebBuildWanted(web) ? &web : nullptr);
  filesbbs::BlankProgressLine();

  if (config.makeHtml) FinishHtml(config, index, indexWork);

  lists::FinishWebBuild(config, web);

  if (config.makeBdl && outputs.topDownloads[0].downloads != 0) {
    lists::WriteBdlList(config, outputs);
  }

  if (config.makeStatistic) {
    filesbbs::CloseOrDie(outputs.stats);
    if (platform::OpenRead(statsWork, outputs.stats) == 0) {
      lists::WriteStatistics(config, outputs, stats);
    }
  }

  CopyTextIntoLists(outputs, config.footerFile, today);
  WriteTrailer(config, outputs.list);
  WriteTrailer(config, outputs.newList);

  platform::Close(outputs.stats);
  platform::Delete(statsWork);
  PublishList(outputs.list, listWork, config.outFile);
  PublishList(outputs.newList, newWork, config.outNew);
}

}  // namespace tyd::driver
