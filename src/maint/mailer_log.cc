#include "maint/mailer_log.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <tuple>
#include <vector>

#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "filesbbs/list_rewrite.h"
#include "filesbbs/report.h"
#include "filesbbs/text.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/io_codes.h"

namespace tyd::maint {
namespace {

constexpr char kStateFileName[] = "TYD.TML";
// The new state is written here first and then put in place, so a failed
// write never leaves a truncated state file behind.
constexpr char kStateWorkName[] = "TYD.TM$";
constexpr std::size_t kLogReadBlock = 1 << 16;
constexpr std::size_t kConsoleChunk = 1 << 16;

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string Decimal(std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// A two-character stamp field: two digits, or a blank and a digit.
bool StampField(std::string_view line, std::size_t at, int* value) {
  char a = line[at], b = line[at + 1];
  if (b < '0' || b > '9') return false;
  if (a == ' ') {
    *value = b - '0';
    return true;
  }
  if (a < '0' || a > '9') return false;
  *value = (a - '0') * 10 + (b - '0');
  return true;
}

// Console output of the load, gathered so that the progress count of every
// line does not cost a write of its own; the bytes are the same.
struct ConsoleBuffer {
  std::string text;
  void Flush() {
    if (!text.empty()) platform::ConsoleWrite(text);
    text.clear();
  }
  void Progress(std::uint64_t k) {
    text += "\rProcessed strings:";
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, k);
    text.append(buf, res.ptr);
    text += '\r';
    if (text.size() >= kConsoleChunk) Flush();
  }
};

// Streams one log line by line. A line ends at LF, a CR directly before the
// LF is dropped, and only its first 255 characters are kept (the rest of a
// longer line is skipped), so memory stays the same for any log.
struct LogLineReader {
  platform::File* file = nullptr;
  std::vector<char> block = std::vector<char>(kLogReadBlock);
  std::size_t pos = 0;
  std::size_t len = 0;
  std::string scratch;

  bool Refill() {
    std::size_t got = 0;
    int rc = platform::Read(*file, block.data(), block.size(), &got);
    if (rc != platform::kOk) platform::RuntimeError(rc);
    pos = 0;
    len = got;
    return got > 0;
  }

  // The next line; false at end of file. The view stays valid until the next
  // call.
  bool Next(std::string_view* line) {
    if (pos == len && !Refill()) return false;
    const char* start = block.data() + pos;
    std::size_t avail = len - pos;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    if (lf != nullptr) {
      std::size_t n = static_cast<std::size_t>(lf - start);
      pos += n + 1;
      if (n > 0 && start[n - 1] == '\r') --n;
      *line = std::string_view(start, std::min(n, filesbbs::kMaxText));
      return true;
    }
    // The line runs past the block: gather its head, skip the rest.
    scratch.clear();
    std::size_t total = 0;
    char last = 0;
    for (;;) {
      std::size_t n = lf ? static_cast<std::size_t>(lf - start) : avail;
      if (scratch.size() <= filesbbs::kMaxText) {
        scratch.append(start, std::min(n, filesbbs::kMaxText + 1 - scratch.size()));
      }
      if (n > 0) last = start[n - 1];
      total += n;
      pos += n;
      if (lf != nullptr) {
        ++pos;
        break;
      }
      if (!Refill()) break;
      start = block.data();
      avail = len;
      lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    }
    if (lf != nullptr && last == '\r' && total <= filesbbs::kMaxText + 1) scratch.resize(total - 1);
    if (scratch.size() > filesbbs::kMaxText) scratch.resize(filesbbs::kMaxText);
    *line = scratch;
    return true;
  }
};

void LogTimeStamped(config::Config& config, std::string_view text) {
  filesbbs::WriteTimeStamp(config.runLog);
  filesbbs::WriteLog(config.runLog, text);
}

std::uint32_t ReadStateFile(const std::string& name) {
  platform::File f;
  if (platform::OpenRead(name, f) != platform::kOk) return 0;
  char bytes[4] = {0, 0, 0, 0};
  std::size_t have = 0;
  while (have < sizeof bytes) {
    std::size_t got = 0;
    if (platform::Read(f, bytes + have, sizeof bytes - have, &got) != platform::kOk || got == 0) {
      break;
    }
    have += got;
  }
  platform::Close(f);
  return DecodeStateBytes(std::string_view(bytes, have));
}

void WriteStateFile(const std::string& programDir, std::uint32_t packed) {
  const std::string work = programDir + kStateWorkName;
  platform::File f;
  if (platform::Create(work, f) != platform::kOk) return;
  int rc = platform::Write(f, EncodeStateBytes(packed));
  int closeRc = platform::Close(f);
  if (rc != platform::kOk || closeRc != platform::kOk ||
      platform::ReplaceFile(work, programDir + kStateFileName) != platform::kOk) {
    platform::Delete(work);
  }
}

void ReadOneLog(platform::File& f, const Stamp& lastRun, const platform::DateTime& now,
                ConsoleBuffer& console, SentFileList& sent) {
  LogLineReader reader;
  reader.file = &f;
  console.Progress(0);
  std::uint64_t k = 0;
  std::string_view line;
  std::string fileName;
  while (reader.Next(&line)) {
    console.Progress(++k);
    if (ParseSentLine(line, lastRun, now, &fileName)) AddSentFile(sent, fileName);
  }
}

}  // namespace

std::int64_t SentCount(const SentFileList& sent, const std::string& name) {
  auto it = sent.counts.find(name);
  return it == sent.counts.end() ? 0 : it->second;
}

void AddSentFile(SentFileList& sent, std::string_view name) {
  std::string key(name.substr(0, filesbbs::kMaxText));
  ++sent.counts[key];
}

bool IsLater(const Stamp& a, const Stamp& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) >
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

std::uint32_t DecodeStateBytes(std::string_view bytes) {
  unsigned char b[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    b[i] = static_cast<unsigned char>(bytes[i]);
  std::uint32_t time = b[0] | (b[1] << 8);
  std::uint32_t date = b[2] | (b[3] << 8);
  return (date << 16) | time;
}

std::string EncodeStateBytes(std::uint32_t packed) {
  std::string out(4, '\0');
  out[0] = static_cast<char>(packed & 0xFF);
  out[1] = static_cast<char>((packed >> 8) & 0xFF);
  out[2] = static_cast<char>((packed >> 16) & 0xFF);
  out[3] = static_cast<char>((packed >> 24) & 0xFF);
  return out;
}

Stamp UnpackStamp(std::uint32_t packed) {
  std::uint32_t time = packed & 0xFFFF;
  std::uint32_t date = packed >> 16;
  Stamp s;
  s.year = 1980 + static_cast<int>(date >> 9);
  s.month = static_cast<int>((date >> 5) & 0x0F);
  s.day = static_cast<int>(date & 0x1F);
  s.hour = static_cast<int>(time >> 11);
  s.minute = static_cast<int>((time >> 5) & 0x3F);
  s.second = static_cast<int>(time & 0x1F) * 2;
  return s;
}

std::uint32_t PackStamp(const platform::DateTime& t) {
  if (t.year < 1980) return 0;
  std::uint32_t date = (static_cast<std::uint32_t>(std::min(t.year - 1980, 127)) << 9) |
                       (static_cast<std::uint32_t>(t.month & 0x0F) << 5) |
                       static_cast<std::uint32_t>(t.day & 0x1F);
  std::uint32_t time = (static_cast<std::uint32_t>(t.hour & 0x1F) << 11) |
                       (static_cast<std::uint32_t>(t.minute & 0x3F) << 5) |
                       static_cast<std::uint32_t>((t.second / 2) & 0x1F);
  return (date << 16) | time;
}

bool ParseSentLine(std::string_view line, const Stamp& lastRun, const platform::DateTime& now,
                   std::string* name) {
  // Cheap shape tests first: most lines of a log fail here.
  if (line.size() < 18 || line[2] != '/' || line[8] != ':' || line[11] != ':' ||
      Upper(line[16]) != 'S' || line[17] != '-') {
    return false;
  }
  Stamp s;
  if (!StampField(line, 0, &s.day) || !StampField(line, 3, &s.month) ||
      !StampField(line, 6, &s.hour) || !StampField(line, 9, &s.minute) ||
      !StampField(line, 12, &s.second)) {
    return false;
  }
  s.year = s.month > now.month ? now.year - 1 : now.year;
  if (!IsLater(s, lastRun)) return false;

  char upper[filesbbs::kMaxText];
  std::size_t n = std::min(line.size(), sizeof upper);
  for (std::size_t i = 0; i < n; ++i) upper[i] = Upper(line[i]);
  std::string_view u(upper, n);
  if (u.find(" OK: ") == std::string_view::npos) return false;

  std::string_view rest = u.substr(15);
  std::size_t space = rest.find(' ');
  if (space != std::string_view::npos) rest.remove_prefix(space + 1);
  std::size_t end = rest.find(' ');
  if (end == std::string_view::npos) {
    name->clear();
  } else {
    name->assign(rest.substr(0, end));
  }
  return true;
}

bool RaiseCounterInLine(std::string_view line, std::string_view counterTemplate,
                        const SentFileList& sent, std::string* newLine, std::string* upperName) {
  if (counterTemplate.empty()) return false;
  std::size_t space = line.find(' ');
  std::string_view name = line.substr(0, space);
  std::string desc = space == std::string_view::npos ? std::string()
                                                     : filesbbs::TrimSpaces(line.substr(space + 1));
  const char first = counterTemplate.front();
  const char last = counterTemplate.back();
  // The closing character is looked for after the opening one, so that a
  // template whose two ends are the same character still frames its digits.
  if (desc.empty() || desc[0] != first) return false;
  std::size_t close = desc.find(last, 1);
  if (close == std::string::npos) return false;

  std::string upper = filesbbs::TrimSpaces(filesbbs::UpperAscii(name));
  std::int64_t sends = SentCount(sent, upper);
  if (sends <= 0) return false;

  // The old value: an optionally signed decimal number after leading blanks;
  // any other text counts as 0. Sums are kept in 64 bits and written in full.
  std::string_view digits = std::string_view(desc).substr(1, close - 1);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  std::int64_t old = 0;
  bool negative = false;
  std::string_view body = digits;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (!body.empty() && body.size() <= 18 &&
      std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::from_chars(body.data(), body.data() + body.size(), old);
    if (negative) old = -old;
  }

  *newLine = filesbbs::FormatNameField(upper);
  *newLine += filesbbs::FormatCounterField(counterTemplate, old + sends);
  newLine->append(desc, close + 1, std::string::npos);
  *upperName = upper;
  return true;
}

void LoadMailerLogs(config::Config& config, SentFileList& sent) {
  const platform::DateTime now = platform::Now();
  const Stamp lastRun = UnpackStamp(ReadStateFile(config.programDir + kStateFileName));
  ConsoleBuffer console;
  for (const std::string& name : config.mailerLogs) {
    if (name.empty()) break;
    platform::File log;
    int rc = platform::OpenRead(name, log);
    if (rc != platform::kOk) {
      std::string text = "Can''t open file " + name + "  Error:" + Decimal(rc) +
                         filesbbs::FileNamed(name);
      LogTimeStamped(config, text + "\r\n");
      console.Flush();
      filesbbs::ErrorLineConsoleOnly(text + std::string(filesbbs::kConsoleLineEnd));
      continue;
    }
    ReadOneLog(log, lastRun, now, console, sent);
    platform::Close(log);
  }
  console.text += filesbbs::kConsoleLineEnd;
  console.Flush();
  WriteStateFile(config.programDir, PackStamp(platform::Now()));
}

int UpdateCountersFromLogs(config::Config& config, const SentFileList& sent,
                           const std::string& /*areaDir*/, const std::string& listPath) {
  int count = 0;
  std::vector<std::string> raised;  // logged once the list is replaced
  const int rc = filesbbs::RewriteList(listPath, [&](filesbbs::ListRewrite& rw) {
    count = 0;
    raised.clear();
    std::string line, newLine, upperName;
    while (filesbbs::ReadListLine(rw, line)) {
      if (line == rw.raw &&
          filesbbs::ClassifyLine(line, config.addLongDesc, filesbbs::ClassifyRule::kRewrite) ==
              filesbbs::LineClass::kFileLine &&
          RaiseCounterInLine(line, config.dlCounter, sent, &newLine, &upperName)) {
        raised.push_back(upperName);
        filesbbs::PutLine(rw, newLine);
        ++count;
      } else {
        filesbbs::CopyListLine(rw);
      }
    }
  });
  if (rc != 0) return 0;
  for (const std::string& name : raised) {
    LogTimeStamped(config, "Updating DLCounter for file: " + name + "\r\n");
  }
  return count;
}

}  // namespace tyd::maint
