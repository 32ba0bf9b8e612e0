// libFuzzer target for the T-Mail logs that -L counts: every line of the
// input is examined as a log line against a last-run stamp from the first
// bytes; every name found is counted, and every line is also tried as a
// FILES.BBS line whose counter the sends raise. The first bytes are also a
// state file (TYD.TML).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "maint/mailer_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string state = in.ConsumeBytesAsString(4);
  const tyd::maint::Stamp lastRun = tyd::maint::UnpackStamp(tyd::maint::DecodeStateBytes(state));
  tyd::platform::DateTime now;
  now.year = in.ConsumeIntegralInRange(1980, 2107);
  now.month = in.ConsumeIntegralInRange(1, 12);
  now.day = in.ConsumeIntegralInRange(1, 31);
  const std::string counter = in.ConsumeRandomLengthString(8);
  const std::string log = in.ConsumeRemainingBytesAsString();

  tyd::maint::SentFileList sent;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    // Lines are read as texts of at most 255 characters.
    const std::string line = log.substr(pos, std::min<std::size_t>(end - pos, 255));
    std::string name;
    if (tyd::maint::ParseSentLine(line, lastRun, now, &name)) tyd::maint::AddSentFile(sent, name);
    pos = end + 1;
  }
  pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string newLine, upperName;
    tyd::maint::RaiseCounterInLine(log.substr(pos, end - pos), counter, sent, &newLine,
                                   &upperName);
    pos = end + 1;
  }
  return 0;
}
