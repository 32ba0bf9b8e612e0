// libFuzzer target for what -L reads: every line of the input is read as a
// line of each mailer and web server log format (cut as the format cuts
// it); the sends found are counted by name, request paths are decoded and
// mapped through a URL table from the first bytes, user agents are matched
// against a pattern from the input, and every line is also tried as a
// FILES.BBS line whose counter the sends raise. The whole input is also
// read as a state file (TYD.TML), in the old 4-byte form, and as a journal
// (TYD.TMJ).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "logs/mailer_formats.h"
#include "maint/mailer_log.h"
#include "maint/mailer_state.h"

namespace {

constexpr std::string_view kFormats[] = {"TMAIL", "BINKD", "QICO", "BFORCE",
                                         "ARGUS", "BTXE",  "HTTP"};

bool SameFile(const std::string& list, std::uint64_t* dev, std::uint64_t* ino) {
  *dev = list.size();
  *ino = list.empty() ? 0 : static_cast<unsigned char>(list[0]);
  return !list.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tyd::logs;
  using namespace tyd::maint;
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  {
    MailerState state;
    if (ParseMailerState(whole, &state)) FormatMailerState(state);
    Journal journal;
    if (ParseJournal(whole, SameFile, &journal)) FormatJournalHead(journal);
    UnpackStamp(DecodeStateBytes(whole.substr(0, 4)));
  }

  FuzzedDataProvider in(data, size);
  std::vector<tyd::config::TableRecord> urlTable(in.ConsumeIntegralInRange(0, 3));
  for (tyd::config::TableRecord& r : urlTable) {
    r.key = in.ConsumeRandomLengthString(40);
    r.value = in.ConsumeRandomLengthString(60);
  }
  const std::string agentPattern = in.ConsumeRandomLengthString(40);
  const std::string counter = in.ConsumeRandomLengthString(8);
  const std::string log = in.ConsumeRemainingBytesAsString();

  SentFileList sent;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    const std::string_view line = std::string_view(log).substr(pos, end - pos);
    for (std::string_view name : kFormats) {
      const MailerFormat* format = FindMailerFormat(name);
      if (format == nullptr) std::abort();
      SentLine sl;
      if (!format->read(line.substr(0, std::min(line.size(), format->maxLine)), &sl)) continue;
      if (format->target == SentTarget::kUrl) {
        std::string path, local;
        MatchAgentPattern(agentPattern, sl.agent);
        if (DecodeRequestPath(sl.target, &path)) LocalPathOfRequest(urlTable, path, &local);
      } else {
        AddSentFile(sent, sl.target);
      }
    }
    pos = end + 1;
  }
  SendLookup sends;
  sends.layers = {&sent};
  pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string newLine, upperName;
    RaiseCounterInLine(std::string_view(log).substr(pos, end - pos), counter, sends, &newLine,
                       &upperName);
    pos = end + 1;
  }
  return 0;
}
