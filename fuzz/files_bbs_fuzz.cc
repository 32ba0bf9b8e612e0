// libFuzzer target for FILES.BBS: the settings that shape the reading
// (continuation prefix, counter template, case of names, date pattern) come
// from the first bytes, the rest is a list. Every line is classified and
// parsed under each rule, and the whole list is read by the entry reader of
// the build run in an area that holds two of the files it may name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_loader.h"
#include "filesbbs/entry.h"
#include "filesbbs/line_io.h"
#include "fuzz_support.h"

namespace {

void OneLine(const tyd::config::Config& config, const std::string& line) {
  using tyd::filesbbs::ClassifyRule;
  for (ClassifyRule rule : {ClassifyRule::kBuild, ClassifyRule::kRewrite, ClassifyRule::kScan}) {
    tyd::filesbbs::ClassifyLine(line, config.addLongDesc, rule);
  }
  const tyd::filesbbs::ParsedFileLine parsed = tyd::filesbbs::ParseFileLine(line);
  const std::string desc = line.substr(parsed.descStart);
  using tyd::filesbbs::CounterTest;
  for (CounterTest test : {CounterTest::kStrict, CounterTest::kLoose}) {
    tyd::filesbbs::ParseCounterField(desc, config.dlCounter, test);
  }
  tyd::filesbbs::FormatNameField(parsed.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tyd::config::Config config;
  tyd::fuzz::ResetConfig(config);
  static const bool files = [] {
    tyd::fuzz::PutScratchFile("area/A.ZIP", "PK");
    tyd::fuzz::PutScratchFile("area/readme.txt", "text");
    return true;
  }();
  (void)files;

  FuzzedDataProvider in(data, size);
  config.addLongDesc = in.ConsumeRandomLengthString(40);
  config.dlCounter = in.ConsumeRandomLengthString(8);
  config.keepCase = in.ConsumeIntegralInRange(0, 2);
  config.dateFormat = in.ConsumeRandomLengthString(12);
  const std::string list = in.ConsumeRemainingBytesAsString();
  const std::string name = tyd::fuzz::PutScratchFile("area/FILES.BBS", list);

  tyd::platform::File f;
  if (tyd::platform::OpenRead(name, f) != 0) return 0;
  std::string line;
  while (tyd::filesbbs::ReadTextLine(f, line)) OneLine(config, line);
  tyd::platform::Seek(f, 0);
  tyd::filesbbs::EntryReader reader;
  tyd::filesbbs::OpenEntryReader(reader, tyd::config::EntrySettingsOf(config),
                                 tyd::fuzz::ScratchPath("area"), f);
  tyd::filesbbs::EntryItem item;
  while (tyd::filesbbs::NextEntryItem(reader, item)) {
  }
  tyd::platform::Close(f);
  return 0;
}
