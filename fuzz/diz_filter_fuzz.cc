// libFuzzer target for the description of a new file: the input is the
// FILE_ID.DIZ that an unpacker leaves (here /bin/cp copies the "archive" to
// that name, through the same start of a program as a real unpacker), or a
// crack file and its crack list, and the entry is written as the new file
// scan writes it: through the character filter table, with the continuation
// prefix, the counter template and the line options from the first bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "intake/new_file_scan.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tyd::config::Config config;
  static const std::string workDir = [] {
    std::string dir;
    tyd::platform::CreateWorkDir(tyd::fuzz::ScratchPath(""), &dir);
    return dir;
  }();
  tyd::fuzz::ResetConfig(config);
  tyd::intake::IntakeRun run;
  run.workDir = workDir;
  run.log = &tyd::fuzz::NullLog();
  config.unpackers.push_back({"ZIP", "/bin/cp", "/bin/cp"});

  FuzzedDataProvider in(data, size);
  const int remaps = in.ConsumeIntegralInRange(0, 16);
  for (int i = 0; i < remaps; ++i) {
    const unsigned char from = in.ConsumeIntegral<unsigned char>();
    config.filterTable[from] = in.ConsumeIntegral<unsigned char>();
  }
  config.addLongDesc = in.ConsumeRandomLengthString(40);
  config.dlCounter = in.ConsumeRandomLengthString(8);
  config.noDescription = in.ConsumeRandomLengthString(40);
  config.longNameSkipLine = in.ConsumeBool();
  config.dlCounterSkipLine = in.ConsumeBool();
  const bool oneLine = in.ConsumeBool();
  const bool crack = in.ConsumeBool();
  std::string name = crack ? "PROGRAM.CRK" : "ARCHIVE.ZIP";
  if (in.ConsumeBool()) name = "A-LONGER-NAME-" + name;
  if (crack) {
    config.crackList = tyd::fuzz::PutScratchFile("TYD.CRK", in.ConsumeRandomLengthString(1024));
  }
  tyd::fuzz::PutScratchFile("area/" + name, in.ConsumeRemainingBytesAsString());

  tyd::platform::File out;
  tyd::platform::Create("nul", out);
  tyd::intake::WriteNewEntry(config, run, tyd::fuzz::ScratchPath("area/"), name, out, oneLine);
  tyd::platform::Close(out);
  tyd::fuzz::PutScratchFile("area/" + name, "");
  return 0;
}
