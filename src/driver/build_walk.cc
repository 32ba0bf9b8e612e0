#include "driver/build_walk.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/area_list.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/path.h"

namespace tyd::driver {

namespace {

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
  // The area whose worker holds the turn of the new file scans, if any.
  const AreaSlot* scanning = nullptr;
  int quiet = 0;  // workers that wait for the end or have left
  std::size_t window = 1;
  std::vector<std::thread> workers;
  const config::Config* config = nullptr;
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

void SlotScanTurn(void* context, bool take) {
  AreaSlot& slot = *static_cast<AreaSlot*>(context);
  BuildPool& pool = *slot.pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (!take) {
    pool.scanning = nullptr;
    if (pool.othersWaiting > 0) pool.others.notify_all();
    return;
  }
  ++pool.othersWaiting;
  pool.others.wait(lock, [&] { return pool.scanning == nullptr || pool.stopping; });
  --pool.othersWaiting;
  if (pool.stopping) WaitForTheEnd(pool, lock);
  pool.scanning = &slot;
}

// Exit on a worker: the area's capture holds the stop's message; the
// walk's thread ends the run once the areas before it are written.
void SlotStopped(platform::ConsoleCapture&, void* context) {
  AreaSlot& slot = *static_cast<AreaSlot*>(context);
  BuildPool& pool = *slot.pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  slot.stopped = true;
  // The areas before it may still have to scan: a stop inside a scan gives
  // the turn back.
  if (pool.scanning == &slot) {
    pool.scanning = nullptr;
    if (pool.othersWaiting > 0) pool.others.notify_all();
  }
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
  const config::Config* config = nullptr;
  Run* run = nullptr;
  intake::IntakeRun intake;
  const BuildLevels* levels = nullptr;
  const AreaOutputs* outputs = nullptr;
  int areaIndex = 1;
  int blockNumber = 0;  // blocks with a PATH, selected or not
  std::uint64_t selected = 0;
  BuildPool pool;
};

// Reads the area list up to the next selected area; false at its end.
bool NextArea(Walk& walk, AreaSlot& slot) {
  const config::Config& config = *walk.config;
  while (!config::AtEndOfFile(walk.run->areaList)) {
    config::ReadAreaBlock(config, walk.run->areaList, slot.area);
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
  job.webJson = walk.outputs->webJson;
  job.webFeed = walk.outputs->webFeed;
  job.newPage = walk.outputs->newPage;
  job.intake = &walk.intake;
  job.context = &slot;
  job.resolvePageNumber = SlotPageNumber;
  job.checkpoint = SlotCheckpoint;
  job.scanTurn = SlotScanTurn;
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

// Hands a built area to the run's outputs, with its console and log lines
// first.
void EmitSlot(Walk& walk, AreaSlot& slot) {
  platform::ReplayConsoleCapture(slot.capture);
  const int pageNumber = walk.config->stablePages ? slot.blockNumber : walk.areaIndex;
  walk.outputs->emit(walk.outputs->context,
                     {slot.area, slot.blockNumber, walk.areaIndex, pageNumber, slot.result});
  if (slot.result.produced) ++walk.areaIndex;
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

}  // namespace

int BuildThreads(const config::Config& config) {
  // A preview keeps its lists in the run's own work files: one thread.
  if (filesbbs::PreviewingRewrites()) return 1;
  if (config.buildThreads > 0) return config.buildThreads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u));
}

void WalkBuildAreas(const config::Config& config, Run& run, const BuildLevels& levels,
                    const AreaOutputs& outputs) {
  Walk walk;
  walk.config = &config;
  walk.run = &run;
  walk.intake = IntakeOf(run);
  walk.levels = &levels;
  walk.outputs = &outputs;
  const int threads = BuildThreads(config);
  if (threads <= 1) {
    WalkOnOneThread(walk);
  } else {
    WalkOnThreads(walk, threads);
  }
}

}  // namespace tyd::driver
