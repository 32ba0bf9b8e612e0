#include "maint/mailer_log.h"

#include <algorithm>
#include <barrier>
#include <charconv>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "config/area_list.h"
#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/io_codes.h"
#include "platform/log_file.h"
#include "platform/path.h"

namespace tyd::maint {
namespace {

constexpr char kStateFileName[] = "TYD.TML";
// New content is written here first and then put in place, so a failed
// write never leaves a truncated state file or journal behind.
constexpr char kStateWorkName[] = "TYD.TM$";
constexpr char kJournalName[] = "TYD.TMJ";
constexpr char kJournalWorkName[] = "TYD.TJ$";
constexpr std::size_t kLogReadBlock = 1 << 20;
constexpr std::size_t kConsoleChunk = 1 << 16;
constexpr std::size_t kHeadBytes = 256;

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string Decimal(std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Console output of the load, gathered so that the progress count of every
// line does not cost a write of its own; the bytes are the same. The count
// is kept as decimal text and counted up in place.
struct ConsoleBuffer {
  std::string text;
  char digits[24];
  std::size_t width = 0;  // digits[24 - width .. 24) hold the count

  void Flush() {
    if (!text.empty()) platform::ConsoleWrite(text);
    text.clear();
  }
  void Start() {
    digits[23] = '0';
    width = 1;
    Emit();
  }
  void Next() {
    std::size_t i = 23;
    for (;;) {
      if (digits[i] != '9') {
        ++digits[i];
        break;
      }
      digits[i] = '0';
      if (i == 24 - width) {
        digits[i - 1] = '1';
        ++width;
        break;
      }
      --i;
    }
    Emit();
  }
  void Emit() {
    static constexpr std::string_view kLabel = "\rProcessed strings:";
    const std::size_t at = text.size();
    text.resize(at + kLabel.size() + width + 1);
    char* p = text.data() + at;
    std::memcpy(p, kLabel.data(), kLabel.size());
    std::memcpy(p + kLabel.size(), digits + 24 - width, width);
    p[kLabel.size() + width] = '\r';
    if (text.size() >= kConsoleChunk) Flush();
  }
};

// Streams one log line by line. A line ends at LF, a CR directly before the
// LF is dropped, and only its first maxLine characters are kept. An
// unfinished last line (no LF) is read only when `lastLineToo` (a finished,
// compressed log); in a log that is still being written it waits for the
// next run. `consumed` counts the bytes of the lines given out.
struct LogLineReader {
  platform::LogFile* log = nullptr;
  std::string* name = nullptr;
  std::size_t maxLine = filesbbs::kMaxText;
  bool lastLineToo = false;
  std::vector<char> block;
  std::size_t pos = 0;
  std::size_t len = 0;
  bool eof = false;
  bool damaged = false;
  std::int64_t consumed = 0;
  std::string scratch;

  // Moves the unread rest to the front and reads more behind it.
  bool Refill() {
    if (eof) return false;
    if (pos > 0) {
      std::memmove(block.data(), block.data() + pos, len - pos);
      len -= pos;
      pos = 0;
    }
    if (len == block.size()) return true;
    std::size_t got = 0;
    int rc = platform::ReadLog(*log, block.data() + len, block.size() - len, &got);
    if (rc != platform::kOk) {
      if (!log->compressed) platform::RuntimeError(rc);
      damaged = true;  // a damaged compressed log ends where it breaks
      eof = true;
      return false;
    }
    if (got == 0) eof = true;
    len += got;
    return got > 0;
  }

  bool Next(std::string_view* line) {
    for (;;) {
      const char* start = block.data() + pos;
      const std::size_t avail = len - pos;
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
      if (lf != nullptr) {
        std::size_t n = static_cast<std::size_t>(lf - start);
        pos += n + 1;
        consumed += static_cast<std::int64_t>(n + 1);
        if (n > 0 && start[n - 1] == '\r') --n;
        *line = std::string_view(start, std::min(n, maxLine));
        return true;
      }
      if (avail == block.size()) return LongLine(line);
      if (!Refill()) {
        if (len - pos > 0 && lastLineToo) {
          std::size_t n = len - pos;
          *line = std::string_view(block.data() + pos, std::min(n, maxLine));
          consumed += static_cast<std::int64_t>(n);
          pos = len;
          return true;
        }
        return false;
      }
    }
  }

  // A line longer than the block: its head is kept, the rest skipped.
  bool LongLine(std::string_view* line) {
    scratch.assign(block.data() + pos, std::min(len - pos, maxLine));
    std::int64_t n = 0;
    for (;;) {
      const char* start = block.data() + pos;
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', len - pos));
      if (lf != nullptr) {
        std::size_t k = static_cast<std::size_t>(lf - start) + 1;
        pos += k;
        consumed += n + static_cast<std::int64_t>(k);
        *line = scratch;
        return true;
      }
      n += static_cast<std::int64_t>(len - pos);
      pos = len;
      if (!Refill()) {
        if (!lastLineToo) return false;
        consumed += n;
        *line = scratch;
        return true;
      }
    }
  }
};

void LogTimeStamped(platform::File& log, std::string_view text) {
  filesbbs::WriteTimeStamp(log);
  filesbbs::WriteLog(log, text);
}

// Logged here with the log reader's own stamp, so the console line is not
// logged a second time.
void CantOpen(platform::File& log, ConsoleBuffer& console, const std::string& name, int rc) {
  std::string text =
      "Can''t open file " + name + "  Error:" + Decimal(rc) + filesbbs::FileNamed(name);
  LogTimeStamped(log, text + "\r\n");
  console.Flush();
  filesbbs::ErrorLineConsoleOnly(text + std::string(filesbbs::kConsoleLineEnd));
}

bool ReadWholeFile(const std::string& name, std::string* bytes) {
  bytes->clear();
  platform::File f;
  if (platform::OpenRead(name, f) != platform::kOk) return false;
  char buf[1 << 16];
  for (;;) {
    std::size_t got = 0;
    if (platform::Read(f, buf, sizeof buf, &got) != platform::kOk) {
      platform::Close(f);
      return false;
    }
    if (got == 0) break;
    bytes->append(buf, got);
  }
  platform::Close(f);
  return true;
}

int WriteAtomically(const std::string& work, const std::string& target, std::string_view bytes) {
  platform::File f;
  int rc = platform::Create(work, f);
  if (rc != platform::kOk) return rc;
  rc = platform::Write(f, bytes);
  if (rc == platform::kOk) rc = platform::Flush(f, true);
  int closeRc = platform::Close(f);
  if (rc == platform::kOk) rc = closeRc;
  if (rc == platform::kOk) rc = platform::ReplaceFile(work, target);
  if (rc != platform::kOk) platform::Delete(work);
  return rc;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The files a MAILERLOG name stands for, in byte order of their names.
std::vector<std::string> ExpandLogNames(const std::string& pattern) {
  std::size_t cut = 0;
  if (pattern.size() >= 2 && pattern[1] == ':') cut = 2;
  for (std::size_t i = cut; i < pattern.size(); ++i) {
    if (platform::IsSeparator(pattern[i])) cut = i + 1;
  }
  const std::string dir = pattern.substr(0, cut);
  const std::string mask = pattern.substr(cut);
  if (!HasWildcard(mask)) return {pattern};
  std::vector<platform::DirEntry> entries;
  std::vector<std::string> names;
  if (platform::FindEntries(dir.empty() ? "." : dir, mask, 0, entries) != platform::kOk) {
    return names;
  }
  for (const platform::DirEntry& e : entries) {
    if ((e.attr & platform::kAttrDirectory) == 0) names.push_back(dir + e.name);
  }
  return names;
}

// Gives yearless stamps of one file their year (see the header).
struct YearTracker {
  bool set = false;
  int year = 0;
  int month = 0;

  void Place(logs::Stamp& s, const platform::DateTime& modified) {
    if (s.year != 0) {
      set = true;
      year = s.year;
      month = s.month;
      return;
    }
    if (!set) {
      year = modified.year;
      if (s.month > modified.month || (s.month == modified.month && s.day > modified.day)) --year;
      set = true;
    } else if (s.month < month - 6) {
      ++year;  // the turn of the year
    } else if (s.month > month + 6) {
      s.year = year - 1;  // a late line from before the turn
      return;
    }
    month = s.month;
    s.year = year;
  }
};

std::string DirKeyOf(std::uint64_t dev, std::uint64_t ino) {
  return Decimal(static_cast<std::int64_t>(dev)) + ":" + Decimal(static_cast<std::int64_t>(ino)) +
         ":";
}

// Send counts by key while the logs are read: an open-addressing table
// over one arena of key bytes, so that a send of a file already seen costs
// a hash and one comparison, and no allocation. Merged into the
// SentFileList at the end; it grows with the number of distinct keys only.
struct FlatCounter {
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t at = 0;
    std::uint32_t len = 0;
    std::int64_t count = 0;  // 0: free
  };
  std::vector<Slot> slots = std::vector<Slot>(1024);
  std::string arena;
  std::size_t used = 0;

  static std::uint64_t Hash(const char* p, std::size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    while (n >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
      p += 8;
      n -= 8;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }

  void Add(const char* p, std::size_t n, std::int64_t by = 1) { AddHashed(p, n, Hash(p, n), by); }

  void AddHashed(const char* p, std::size_t n, std::uint64_t h, std::int64_t by = 1) {
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.count == 0) {
        s.hash = h;
        s.at = static_cast<std::uint32_t>(arena.size());
        s.len = static_cast<std::uint32_t>(n);
        s.count = by;
        arena.append(p, n);
        if (++used * 2 > slots.size()) Grow();
        return;
      }
      if (s.hash == h && s.len == n && std::memcmp(arena.data() + s.at, p, n) == 0) {
        s.count += by;
        return;
      }
    }
  }

  void Grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.count == 0) continue;
      std::size_t i = s.hash & mask;
      while (slots[i].count != 0) i = (i + 1) & mask;
      slots[i] = s;
    }
  }

  template <typename F>
  void ForEach(F&& f) const {
    for (const Slot& s : slots) {
      if (s.count != 0) f(std::string_view(arena.data() + s.at, s.len), s.count);
    }
  }

  void MergeInto(std::unordered_map<std::string, std::int64_t>& out) const {
    for (const Slot& s : slots) {
      if (s.count != 0) out[arena.substr(s.at, s.len)] += s.count;
    }
  }
};

// What one line of a log holds, made ready to be counted. Finding it reads
// only the line and the run's fixed tables, so that the lines of one log
// can be examined on several threads; counting is done in log order.
struct FoundSend {
  logs::Stamp stamp;
  bool counted = false;  // false: an excluded agent, a request that is no path
  // How key names the file: 'N' a bare name, 'P' a full path (a DOS path:
  // by name when its directory is not found here), 'p' a full path only;
  // 0 none (a request outside the URL table).
  char kind = 0;
  std::string_view key;
  // Set by Counted: the key as the counters keep it and its hash.
  std::uint64_t hash = 0;
};

// The key under which the send is counted: an upper-case name cut at 255
// characters, or a path after its kind byte.
void CountedKey(const FoundSend& f, std::string* out) {
  out->clear();
  if (f.kind == 'N') {
    std::string_view name = f.key.substr(0, filesbbs::kMaxText);
    out->resize(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      (*out)[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
  } else if (f.kind != 0) {
    out->push_back(f.kind);
    out->append(f.key);
  }
}

struct LineExaminer {
  LineExaminer(const logs::MailerFormat& f, const std::vector<config::TableRecord>& u,
               const std::vector<std::string>& e)
      : format(f), urlTable(u), excludedAgents(e) {}
  const logs::MailerFormat& format;
  const std::vector<config::TableRecord>& urlTable;
  const std::vector<std::string>& excludedAgents;
  std::string decoded, local, key;  // scratch, kept from line to line
  // The answers for agents met before: a log names few agents many times.
  struct AgentSlot {
    std::string agent;
    bool used = false;
    bool excluded = false;
  };
  std::vector<AgentSlot> agents = std::vector<AgentSlot>(256);

  bool ExcludedAgent(std::string_view agent) {
    AgentSlot& slot = agents[std::hash<std::string_view>{}(agent) % agents.size()];
    if (slot.used && slot.agent == agent) return slot.excluded;
    bool excluded = false;
    for (const std::string& p : excludedAgents) {
      if (logs::MatchAgentPattern(p, agent)) {
        excluded = true;
        break;
      }
    }
    slot.agent.assign(agent);
    slot.used = true;
    slot.excluded = excluded;
    return excluded;
  }

  // False when the line records no send. A key in `local` lives until the
  // next call.
  bool Examine(std::string_view line, FoundSend* f) {
    logs::SentLine sl;
    if (!format.read(line, &sl)) return false;
    f->stamp = sl.stamp;
    f->counted = true;
    f->kind = 0;
    f->key = {};
    switch (format.target) {
      case logs::SentTarget::kName:
        f->kind = 'N';
        f->key = sl.target;
        break;
      case logs::SentTarget::kPath:
        f->kind = sl.target.size() >= 2 && sl.target[1] == ':' ? 'P' : 'p';
        f->key = sl.target;
        break;
      case logs::SentTarget::kUrl:
        if (ExcludedAgent(sl.agent) || !logs::DecodeRequestPath(sl.target, &decoded)) {
          f->counted = false;
        } else if (LocalPathOfRequest(urlTable, decoded, &local)) {
          f->kind = 'p';
          f->key = local;
        }
        break;
    }
    return true;
  }
};

// Everything the load needs while it reads the logs.
struct Loader {
  Loader(const config::Config& c, platform::File& l, SentFileList& s, const LogReading& r)
      : config(c), log(l), sent(s), reading(r) {}
  const config::Config& config;
  platform::File& log;  // the run log
  SentFileList& sent;
  const LogReading& reading;
  ConsoleBuffer console;
  std::vector<std::string> excludedAgents;
  std::unordered_set<std::string> seenLogs;  // "dev:ino" read in this run
  FlatCounter names;                         // by upper-case name
  // By the path as the log gives it, after a byte that tells whether a
  // path whose directory is not found counts by name ('P') or not ('p').
  // Resolved to the file's directory once per distinct path at the end.
  FlatCounter paths;
  std::unordered_map<std::string, std::string> dirKeys;  // directory -> "dev:ino:" or ""

  void AddName(std::string_view name, std::int64_t n = 1) {
    name = name.substr(0, filesbbs::kMaxText);
    char buf[filesbbs::kMaxText];
    for (std::size_t i = 0; i < name.size(); ++i) buf[i] = Upper(name[i]);
    names.Add(buf, name.size(), n);
  }

  // "dev:ino:" of a directory, or empty when it is none.
  const std::string& DirKey(const std::string& dir) {
    auto it = dirKeys.find(dir);
    if (it == dirKeys.end()) {
      std::uint64_t dev = 0, ino = 0;
      std::string k;
      if (platform::DirectoryIdentity(dir.empty() ? "." : dir, &dev, &ino)) k = DirKeyOf(dev, ino);
      it = dirKeys.emplace(dir, std::move(k)).first;
    }
    return it->second;
  }

  // The sends of one full path: for the file at that path, by its
  // directory's identity.
  void ResolvePath(std::string_view path, bool nameIfUnknown, std::int64_t n) {
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = path.size(); i > 0; --i) {
      if (platform::IsSeparator(path[i - 1])) {
        cut = i;
        break;
      }
    }
    if (cut == std::string_view::npos) {
      AddName(path, n);
      return;
    }
    std::string_view leaf = path.substr(cut);
    const std::string& dirKey = DirKey(std::string(path.substr(0, cut)));
    if (dirKey.empty()) {
      if (nameIfUnknown) AddName(leaf, n);
      return;
    }
    std::string k = dirKey;
    for (char c : leaf.substr(0, filesbbs::kMaxText)) k.push_back(Upper(c));
    sent.byPath[k] += n;
  }

  void Merge() {
    paths.ForEach(
        [&](std::string_view k, std::int64_t n) { ResolvePath(k.substr(1), k[0] == 'P', n); });
    names.MergeInto(sent.counts);
  }
};

// Counts the sends of one log in log order: gives yearless stamps their
// year, leaves out what is not later than the floor, and keeps the stamps
// of the last send.
struct Tally {
  Loader& ld;
  const logs::Stamp* floor;
  const platform::DateTime& modified;
  LogFileState& fileState;
  StreamState& stream;
  YearTracker years;
  std::uint64_t sends = 0;

  Tally(Loader& l, const logs::Stamp* f, const platform::DateTime& m, LogFileState& fs,
        StreamState& s)
      : ld(l), floor(f), modified(m), fileState(fs), stream(s) {
    if (fileState.hasLast) {
      years.set = true;
      years.year = fileState.last.year;
      years.month = fileState.last.month;
    }
  }

  // f.key is the counted key (CountedKey) and f.hash its hash.
  void Add(FoundSend& f) {
    years.Place(f.stamp, modified);
    if (floor != nullptr && !logs::IsLater(f.stamp, *floor)) return;
    if (!f.counted) return;
    if (f.kind == 'N') {
      ld.names.AddHashed(f.key.data(), f.key.size(), f.hash);
    } else if (f.kind != 0) {
      ld.paths.AddHashed(f.key.data(), f.key.size(), f.hash);
    }
    ++sends;
    if (!fileState.hasLast || logs::IsLater(f.stamp, fileState.last)) {
      fileState.hasLast = true;
      fileState.last = f.stamp;
    }
    if (!stream.hasFloor || logs::IsLater(f.stamp, stream.floor)) {
      stream.hasFloor = true;
      stream.floor = f.stamp;
    }
  }
};

// A line as the reader gives it: without its line end and "\r", cut to
// the format's longest line.
std::string_view LineOf(const char* p, std::size_t n, std::size_t maxLine) {
  if (n > 0 && p[n - 1] == '\r') --n;
  return std::string_view(p, std::min(n, maxLine));
}

// The lines of a large plain log are examined on several threads: the log
// is read in rounds of one window per thread, each thread reads its window
// (pread) and examines the whole lines in it, and the caller joins the
// pieces at the window edges and counts everything in log order, so the
// result and the console output are those of reading line by line, and the
// memory stays that of one round.

struct Window {
  std::vector<char> bytes;
  std::size_t len = 0;
  int rc = platform::kOk;
  // Offsets in bytes: [0, head) the end of a line begun before the window
  // (with its "\n"), [tail, len) the start of one that goes on after it;
  // head == npos when the window holds no "\n".
  std::size_t head = 0, tail = 0;
  std::uint64_t lines = 0;  // whole lines in [head, tail)
  std::vector<FoundSend> found;
  std::string keys;  // the keys of found, one after the other
  std::vector<std::size_t> keyAt;
};

void ExamineWindow(const platform::LogFile& log, std::int64_t offset, std::size_t want,
                   LineExaminer& ex, std::size_t maxLine, Window& w) {
  w.bytes.resize(want);
  w.found.clear();
  w.keys.clear();
  w.keyAt.clear();
  w.lines = 0;
  w.rc = platform::ReadLogAt(log, offset, w.bytes.data(), want, &w.len);
  if (w.rc != platform::kOk) return;
  const char* b = w.bytes.data();
  const char* lf = static_cast<const char*>(std::memchr(b, '\n', w.len));
  if (lf == nullptr) {
    w.head = std::string::npos;
    w.tail = 0;
    return;
  }
  w.head = static_cast<std::size_t>(lf - b) + 1;
  std::size_t pos = w.head;
  FoundSend f;
  for (;;) {
    const char* next = static_cast<const char*>(std::memchr(b + pos, '\n', w.len - pos));
    if (next == nullptr) break;
    const std::size_t n = static_cast<std::size_t>(next - (b + pos));
    ++w.lines;
    if (ex.Examine(LineOf(b + pos, n, maxLine), &f)) {
      // The key may lie in the examiner's scratch: kept as a copy.
      CountedKey(f, &ex.key);
      f.hash = FlatCounter::Hash(ex.key.data(), ex.key.size());
      w.keyAt.push_back(w.keys.size());
      w.keyAt.push_back(ex.key.size());
      w.keys.append(ex.key);
      f.key = {};
      w.found.push_back(f);
    }
    pos += n + 1;
  }
  w.tail = pos;
}

// A line pieced together from window edges: its head up to maxLine + 1
// bytes, its true length and last byte.
struct Carry {
  std::string text;
  std::size_t length = 0;
  char last = 0;
  void Add(const char* p, std::size_t n, std::size_t maxLine) {
    if (n == 0) return;
    if (text.size() <= maxLine) text.append(p, std::min(n, maxLine + 1 - text.size()));
    length += n;
    last = p[n - 1];
  }
  std::string_view Line(std::size_t maxLine) const {
    std::size_t n = length;
    if (n > 0 && last == '\r') --n;
    return std::string_view(text.data(), std::min({n, maxLine, text.size()}));
  }
  void Clear() {
    text.clear();
    length = 0;
    last = 0;
  }
};

// Reads [start, log.size) of a plain log on `threads` threads. Returns the
// offset after the last whole line.
std::int64_t ReadLogInWindows(Loader& ld, const logs::MailerFormat& format,
                              const platform::LogFile& log, std::int64_t start, unsigned threads,
                              Tally& tally, std::uint64_t* lines) {
  // Two sets of windows: the threads examine one round while this thread
  // counts the round before.
  struct Round {
    std::vector<Window> windows;
    std::vector<std::int64_t> at;
    unsigned used = 0;
  };
  Round rounds[2];
  for (Round& r : rounds) {
    r.windows.resize(threads);
    r.at.resize(threads);
  }
  std::vector<LineExaminer> examiners;
  examiners.reserve(threads + 1);
  for (unsigned i = 0; i <= threads; ++i) {
    examiners.push_back(LineExaminer(format, ld.config.urlTable, ld.excludedAgents));
  }
  std::barrier go(threads + 1), done(threads + 1);
  int current = 0;
  bool stop = false;
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      for (;;) {
        go.arrive_and_wait();
        if (stop) return;
        Round& r = rounds[current];
        if (i < r.used) {
          const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
              log.size - r.at[i], static_cast<std::int64_t>(ld.reading.window)));
          ExamineWindow(log, r.at[i], want, examiners[i], format.maxLine, r.windows[i]);
        }
        done.arrive_and_wait();
      }
    });
  }
  std::int64_t offset = start, consumed = start;
  // Lays out the next round in rounds[k]; false when the log is read.
  auto plan = [&](int k) {
    Round& r = rounds[k];
    r.used = 0;
    for (; r.used < threads && offset < log.size; ++r.used) {
      r.at[r.used] = offset;
      offset +=
          std::min<std::int64_t>(log.size - offset, static_cast<std::int64_t>(ld.reading.window));
    }
    return r.used > 0;
  };

  LineExaminer& own = examiners[threads];
  Carry carry;  // a line begun in an earlier window
  FoundSend f;
  bool shrunk = false;
  auto count = [&](Round& r) {
    for (unsigned i = 0; i < r.used && !shrunk; ++i) {
      Window& w = r.windows[i];
      if (w.rc != platform::kOk) platform::RuntimeError(w.rc);
      if (w.len == 0) {
        shrunk = true;  // the log became shorter while it was read
        break;
      }
      const char* b = w.bytes.data();
      if (w.head == std::string::npos) {
        carry.Add(b, w.len, format.maxLine);
        continue;
      }
      // The line that ends in this window's head.
      carry.Add(b, w.head - 1, format.maxLine);
      ++*lines;
      ld.console.Next();
      if (own.Examine(carry.Line(format.maxLine), &f)) {
        CountedKey(f, &own.key);
        f.key = own.key;
        f.hash = FlatCounter::Hash(own.key.data(), own.key.size());
        tally.Add(f);
      }
      carry.Clear();
      *lines += w.lines;
      for (std::uint64_t k = 0; k < w.lines; ++k) ld.console.Next();
      for (std::size_t k = 0; k < w.found.size(); ++k) {
        FoundSend& s = w.found[k];
        s.key = std::string_view(w.keys.data() + w.keyAt[2 * k], w.keyAt[2 * k + 1]);
        tally.Add(s);
      }
      consumed = r.at[i] + static_cast<std::int64_t>(w.tail);
      carry.Add(b + w.tail, w.len - w.tail, format.maxLine);
    }
  };

  if (plan(0)) {
    current = 0;
    go.arrive_and_wait();
    done.arrive_and_wait();
    for (int k = 0;; k = 1 - k) {
      const bool more = plan(1 - k);
      if (more) {
        current = 1 - k;
        go.arrive_and_wait();
      }
      count(rounds[k]);
      if (!more) break;
      done.arrive_and_wait();
      if (shrunk) break;
    }
  }
  stop = true;
  go.arrive_and_wait();
  for (std::thread& t : workers) t.join();
  return consumed;
}

const LogFileState* FindLog(const StreamState* stream, std::uint64_t dev, std::uint64_t ino) {
  if (stream == nullptr) return nullptr;
  for (const LogFileState& l : stream->logs) {
    if (l.device == dev && l.inode == ino) return &l;
  }
  return nullptr;
}

// Reads one file of a stream from `start`; `floor` (when set) is the stamp a
// send must be later than. Updates the file's and the stream's state.
void ReadOneLog(Loader& ld, const logs::MailerFormat& format, platform::LogFile& log,
                std::int64_t start, const logs::Stamp* floor, LogFileState& fileState,
                StreamState& stream, std::uint64_t* lines, std::uint64_t* sends) {
  Tally tally(ld, floor, log.modified, fileState, stream);
  ld.console.Start();
  unsigned threads = ld.reading.threads;
  if (threads == 0) threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  if (!log.compressed && !log.file.isNull && threads > 1 && ld.reading.window > 0 &&
      log.size - start >= ld.reading.parallelFrom) {
    fileState.offset = ReadLogInWindows(ld, format, log, start, threads, tally, lines);
    *sends = tally.sends;
    return;
  }
  LogLineReader reader;
  reader.log = &log;
  reader.maxLine = format.maxLine;
  reader.lastLineToo = log.compressed;
  reader.block.resize(kLogReadBlock);
  LineExaminer ex(format, ld.config.urlTable, ld.excludedAgents);
  std::string_view line;
  FoundSend f;
  while (reader.Next(&line)) {
    ld.console.Next();
    ++*lines;
    if (ex.Examine(line, &f)) {
      CountedKey(f, &ex.key);
      f.key = ex.key;
      f.hash = FlatCounter::Hash(ex.key.data(), ex.key.size());
      tally.Add(f);
    }
  }
  fileState.offset = start + reader.consumed;
  *sends = tally.sends;
}

// The first bytes of a log, for recognising it again.
std::string ReadHead(platform::LogFile& log) {
  std::string head(kHeadBytes, '\0');
  std::size_t have = 0;
  while (have < head.size()) {
    std::size_t got = 0;
    if (platform::ReadLog(log, head.data() + have, head.size() - have, &got) != platform::kOk ||
        got == 0) {
      break;
    }
    have += got;
  }
  head.resize(have);
  return head;
}

void ReadStream(Loader& ld, const config::MailerLogDef& def, const MailerState& base,
                MailerState& pending) {
  const logs::MailerFormat* format = logs::FindMailerFormat(def.format);
  if (format == nullptr) return;
  const StreamState* old = nullptr;
  for (const StreamState& s : base.streams) {
    if (s.format == def.format && s.file == def.file) old = &s;
  }
  StreamState next;
  next.format = def.format;
  next.file = def.file;
  logs::Stamp floor;
  bool hasFloor = false;
  if (old != nullptr && old->hasFloor) {
    floor = old->floor;
    hasFloor = true;
  } else if (base.hasRun) {
    floor = base.run;
    hasFloor = true;
  }
  next.hasFloor = hasFloor;
  next.floor = floor;

  std::vector<std::string> names = ExpandLogNames(def.file);
  if (names.empty()) CantOpen(ld.log, ld.console, def.file, platform::kFileNotFound);
  for (const std::string& name : names) {
    platform::LogFile log;
    int rc = platform::OpenLog(name, log);
    if (rc != platform::kOk) {
      CantOpen(ld.log, ld.console, name, rc);
      continue;
    }
    if (log.file.isNull || !ld.seenLogs.insert(DirKeyOf(log.device, log.inode)).second) {
      platform::CloseLog(log);
      continue;
    }
    const std::string head = ReadHead(log);
    LogFileState state;
    state.device = log.device;
    state.inode = log.inode;
    state.headLength = static_cast<std::int64_t>(head.size());
    state.headHash = Fnv1a(head);
    state.name = name;
    const LogFileState* known = FindLog(old, log.device, log.inode);
    bool resume = known != nullptr && known->headLength <= state.headLength &&
                  Fnv1a(std::string_view(head).substr(0, known->headLength)) == known->headHash &&
                  (log.compressed || known->offset <= log.size);
    std::int64_t start = 0;
    if (log.compressed) {
      rc = platform::OpenLog(name, log);  // back to the start of the text
      if (rc != platform::kOk) {
        CantOpen(ld.log, ld.console, name, rc);
        continue;
      }
    }
    if (resume) {
      std::int64_t reached = 0;
      if (int src = platform::SeekLog(log, known->offset, &reached); src != platform::kOk) {
        platform::RuntimeError(src);
      }
      if (reached == known->offset) {
        start = reached;
        state.hasLast = known->hasLast;
        state.last = known->last;
      } else {
        resume = false;
        rc = platform::OpenLog(name, log);
        if (rc != platform::kOk) {
          CantOpen(ld.log, ld.console, name, rc);
          continue;
        }
      }
    } else if (!log.compressed) {
      std::int64_t reached = 0;
      if (int src = platform::SeekLog(log, 0, &reached); src != platform::kOk) {
        platform::RuntimeError(src);
      }
    }
    std::uint64_t lines = 0, sends = 0;
    ReadOneLog(ld, *format, log, start, resume || !hasFloor ? nullptr : &floor, state, next, &lines,
               &sends);
    platform::CloseLog(log);
    LogTimeStamped(ld.log, "Mailer log " + name + ": " + Decimal(static_cast<std::int64_t>(lines)) +
                               " lines read, " + Decimal(static_cast<std::int64_t>(sends)) +
                               " sends counted\r\n");
    next.logs.push_back(std::move(state));
  }
  pending.streams.push_back(std::move(next));
}

std::vector<std::string> SplitPatterns(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string p = filesbbs::TrimSpaces(std::string_view(list).substr(start, comma - start));
    if (!p.empty()) out.push_back(p);
    start = comma + 1;
  }
  return out;
}

std::string TokenOf(const MailerState& state) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, Fnv1a(FormatMailerState(state)), 16);
  return std::string(buf, r.ptr);
}

int StoreState(const config::Config& config, const MailerState& state) {
  return WriteAtomically(config.programDir + kStateWorkName, config.programDir + kStateFileName,
                         FormatMailerState(state));
}

bool ListIdentity(const std::string& list, std::uint64_t* dev, std::uint64_t* ino) {
  return platform::FileIdentity(list, dev, ino);
}

void JournalLine(MailerRun& run, filesbbs::ListRewrite* rw, const std::string& text) {
  int rc = platform::Write(run.journal, text);
  if (rc == platform::kOk) rc = platform::Flush(run.journal);
  if (rc != platform::kOk) {
    if (rw != nullptr) filesbbs::AbandonListRewrite(*rw, rc);
    platform::RuntimeError(rc);
  }
}

}  // namespace

std::int64_t SentCount(const SentFileList& sent, const std::string& name) {
  auto it = sent.counts.find(name);
  return it == sent.counts.end() ? 0 : it->second;
}

void AddSentFile(SentFileList& sent, std::string_view name) {
  name = name.substr(0, filesbbs::kMaxText);
  char buf[filesbbs::kMaxText];
  for (std::size_t i = 0; i < name.size(); ++i) buf[i] = Upper(name[i]);
  std::string_view key(buf, name.size());
  // Looked up before a key is made, so a name sent again costs no copy.
  auto it = sent.counts.find(std::string(key));
  if (it != sent.counts.end()) {
    ++it->second;
  } else {
    sent.counts.emplace(std::string(key), 1);
  }
}

std::int64_t SendLookup::Count(const std::string& upperName) const {
  std::int64_t n = 0;
  std::string pathKey;
  for (const SentFileList* s : layers) {
    n += SentCount(*s, upperName);
    if (!dirKey.empty() && !s->byPath.empty()) {
      if (pathKey.empty()) pathKey = dirKey + upperName;
      auto it = s->byPath.find(pathKey);
      if (it != s->byPath.end()) n += it->second;
    }
  }
  return n;
}

bool RaiseCounterInLine(std::string_view line, std::string_view counterTemplate,
                        const SendLookup& sends, std::string* newLine, std::string* upperName,
                        std::int64_t* oldValue, std::int64_t* newValue) {
  if (counterTemplate.empty()) return false;
  std::size_t space = line.find(' ');
  std::string_view name = line.substr(0, space);
  std::string desc = space == std::string_view::npos ? std::string()
                                                     : filesbbs::TrimSpaces(line.substr(space + 1));
  // The closing character is looked for after the opening one, so that a
  // template whose two ends are the same character still frames its digits.
  const std::size_t close = filesbbs::CounterFieldClose(desc, counterTemplate, 1);
  if (close == std::string::npos) return false;

  std::string upper = filesbbs::TrimSpaces(filesbbs::UpperAscii(name));
  std::int64_t count = sends.Count(upper);
  if (count <= 0) return false;

  // The old value: an optionally signed decimal number after leading blanks;
  // any other text counts as 0. Sums are kept in 64 bits and written in full.
  std::string_view digits = std::string_view(desc).substr(1, close - 1);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  std::int64_t old = filesbbs::ParseDecimal(digits).value_or(0);
  if (old >= filesbbs::kDecimalCap || old <= -filesbbs::kDecimalCap) old = 0;  // over 18 digits

  *newLine = filesbbs::FormatNameField(upper);
  *newLine += filesbbs::FormatCounterField(counterTemplate, old + count);
  newLine->append(desc, close + 1, std::string::npos);
  *upperName = upper;
  if (oldValue) *oldValue = old;
  if (newValue) *newValue = old + count;
  return true;
}

bool LocalPathOfRequest(const std::vector<config::TableRecord>& urlTable,
                        const std::string& requestPath, std::string* local) {
  for (const config::TableRecord& r : urlTable) {
    std::string_view web = r.value;
    if (std::size_t scheme = web.find("://"); scheme != std::string_view::npos) {
      std::size_t slash = web.find('/', scheme + 3);
      web = slash == std::string_view::npos ? std::string_view("/") : web.substr(slash);
    }
    while (web.size() > 1 && web.back() == '/') web.remove_suffix(1);
    if (web.empty() || web[0] != '/') continue;
    if (requestPath.size() < web.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < web.size() && same; ++i)
      same = Upper(requestPath[i]) == Upper(web[i]);
    if (!same) continue;
    std::string_view rest = std::string_view(requestPath).substr(web.size());
    if (web != "/" && !rest.empty() && rest[0] != '/') continue;  // "/filesX" is not below "/files"
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    if (rest.empty()) continue;
    *local = r.key;
    if (!local->empty() && !platform::IsSeparator(local->back())) local->push_back('\\');
    local->append(rest);
    return true;
  }
  return false;
}

void LoadMailerLogs(const config::Config& config, MailerRun& run) {
  const std::string statePath = config.programDir + kStateFileName;
  const std::string journalPath = config.programDir + kJournalName;
  MailerState committed;
  std::string bytes;
  if (ReadWholeFile(statePath, &bytes)) ParseMailerState(bytes, &committed);

  // A journal left by a run that did not end: its state is where reading
  // goes on, its sends are still owed to the lists it names as not done.
  MailerState base = committed;
  if (ReadWholeFile(journalPath, &bytes)) {
    Journal journal;
    if (ParseJournal(bytes, ListIdentity, &journal) &&
        (committed.token.empty() || journal.pending.token != committed.token)) {
      base = journal.pending;
      run.carried = std::move(journal.layers);
      run.carried.erase(std::remove_if(run.carried.begin(), run.carried.end(),
                                       [](const SentLayer& l) { return l.sent.Empty(); }),
                        run.carried.end());
    } else {
      platform::Delete(journalPath);
    }
  }

  Loader ld(config, *run.log, run.sent, run.reading);
  ld.excludedAgents = SplitPatterns(config.httpExcludeAgents);
  MailerState& pending = run.pending;
  pending = MailerState{};
  for (const config::MailerLogDef& def : config.mailerLogs) ReadStream(ld, def, base, pending);
  ld.Merge();
  ld.console.text += filesbbs::kConsoleLineEnd;
  ld.console.Flush();

  const platform::DateTime now = platform::Now();
  pending.present = true;
  pending.hasRun = true;
  pending.run = logs::Stamp{now.year, now.month, now.day, now.hour, now.minute, now.second};
  pending.token = TokenOf(pending);

  if (run.sent.Empty() && run.carried.empty()) {
    // Nothing to add to any list: the state can be stored at once.
    StoreState(config, pending);
    platform::Delete(journalPath);
    return;
  }
  Journal journal;
  journal.pending = pending;
  journal.layers = run.carried;
  journal.layers.push_back(SentLayer{run.sent, {}});
  int rc = WriteAtomically(config.programDir + kJournalWorkName, journalPath,
                           FormatJournalHead(journal));
  if (rc == platform::kOk) rc = platform::OpenAppend(journalPath, run.journal);
  if (rc != platform::kOk) platform::RuntimeError(rc);
  run.journaled = true;
}

int UpdateCountersFromLogs(const config::Config& config, MailerRun& run, const std::string& areaDir,
                           const std::string& listPath) {
  SendLookup sends;
  bool byPath = !run.sent.byPath.empty();
  for (const SentLayer& layer : run.carried) {
    if (layer.done.count(listPath) != 0) continue;
    sends.layers.push_back(&layer.sent);
    byPath = byPath || !layer.sent.byPath.empty();
  }
  sends.layers.push_back(&run.sent);
  if (byPath) {
    std::uint64_t dev = 0, ino = 0;
    if (platform::DirectoryIdentity(areaDir.empty() ? "." : areaDir, &dev, &ino)) {
      sends.dirKey = DirKeyOf(dev, ino);
    }
  }

  int count = 0;
  // Logged once the list is replaced: the name, the old and the new value.
  struct Raised {
    std::string name;
    std::int64_t from = 0;
    std::int64_t to = 0;
  };
  std::vector<Raised> raised;
  // The shared rewrite frame, spelled out: a list that cannot be opened is
  // no failed replacement (it has nothing to raise), one that could not be
  // replaced keeps the journal.
  auto pass = [&](filesbbs::ListRewrite& rw) {
    count = 0;
    raised.clear();
    std::string line, newLine, upperName;
    std::int64_t from = 0, to = 0;
    while (filesbbs::ReadListLine(rw, line)) {
      if (line == rw.raw &&
          filesbbs::ClassifyLine(line, config.addLongDesc, filesbbs::ClassifyRule::kRewrite) ==
              filesbbs::LineClass::kFileLine &&
          RaiseCounterInLine(line, config.dlCounter, sends, &newLine, &upperName, &from, &to)) {
        raised.push_back({upperName, from, to});
        filesbbs::PutLine(rw, newLine);
        ++count;
      } else {
        filesbbs::CopyListLine(rw);
      }
    }
    if (run.journaled && count > 0) {
      // Recorded before the replacement with the identity the list will
      // have after it, so that a run killed in between can tell which
      // happened.
      std::uint64_t dev = 0, ino = 0;
      platform::OpenFileIdentity(rw.work, &dev, &ino);
      JournalLine(run, &rw,
                  "DOING " + Decimal(static_cast<std::int64_t>(dev)) + " " +
                      Decimal(static_cast<std::int64_t>(ino)) + " " + listPath + "\r\n");
    }
  };
  // Nothing read that a list could get: no list is opened.
  if (run.sent.Empty() && run.carried.empty()) return 0;
  filesbbs::ListRewrite rw;
  if (!filesbbs::BeginListRewrite(listPath, rw)) return 0;
  int rc = 0;
  do {
    pass(rw);
    if (count == 0) {
      // No counter to raise: the list stays as it is, untouched.
      filesbbs::CancelListRewrite(rw);
      break;
    }
    rc = filesbbs::FinishListPass(rw, rw.pass < filesbbs::kMaxRewritePasses);
  } while (rc == filesbbs::kRewriteAgain);
  if (rc != 0) {
    // The list keeps its old content; the journal stays, so the next run
    // adds these sends.
    run.replaceFailed = true;
    return 0;
  }
  if (run.journaled) JournalLine(run, nullptr, "DONE " + listPath + "\r\n");
  for (SentLayer& layer : run.carried) layer.done.insert(listPath);
  for (const Raised& r : raised) {
    LogTimeStamped(*run.log, "Updating DLCounter for file: " + r.name + "\r\n");
  }
  // Then each counter with its old and new value, so the log can undo them.
  for (const Raised& r : raised) {
    LogTimeStamped(*run.log, "DLCounter of " + r.name + " in " + listPath + ": " + Decimal(r.from) +
                                 " -> " + Decimal(r.to) + "\r\n");
  }
  return count;
}

void FinishMailerLogs(const config::Config& config, MailerRun& run) {
  if (!run.journaled) return;
  int rc = platform::Close(run.journal);
  run.journaled = false;
  if (rc != platform::kOk || run.replaceFailed) return;
  if (StoreState(config, run.pending) == platform::kOk) {
    platform::Delete(config.programDir + kJournalName);
  }
}

}  // namespace tyd::maint
