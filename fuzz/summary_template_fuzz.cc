// libFuzzer target for the block templates: the BDL template over a table of
// top downloads, the statistics template over a statistics work file, the
// dupe template over a report of look-alike names with their descriptions
// from a FILES.BBS, and a line of the export template. Every part of each
// comes from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lists/summary_blocks.h"
#include "maint/area_discovery.h"
#include "maint/dupes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tyd::config::Config config;
  tyd::fuzz::ResetConfig(config);
  FuzzedDataProvider in(data, size);

  // BDL list.
  config.bdlQuantity = in.ConsumeIntegralInRange(-5, 25);
  static tyd::lists::BuildOutputs outputs;
  outputs.topDownloads = {};
  if (!tyd::platform::IsOpen(outputs.list)) tyd::platform::Create("nul", outputs.list);
  for (tyd::lists::TopDownload& top : outputs.topDownloads) {
    if (!in.ConsumeBool()) break;
    top.fileName = in.ConsumeRandomLengthString(20);
    top.partName = in.ConsumeRandomLengthString(20);
    top.downloads = in.ConsumeIntegral<int>();
  }
  config.bdlTemplate = tyd::fuzz::PutScratchFile("TYD.BDL", in.ConsumeRandomLengthString(2048));
  tyd::lists::WriteBdlList(config, outputs);

  // Statistics list.
  config.statTemplate = tyd::fuzz::PutScratchFile("TYD.STA", in.ConsumeRandomLengthString(2048));
  const std::string stats =
      tyd::fuzz::PutScratchFile("work/TYD.STS", in.ConsumeRandomLengthString(4096));
  if (tyd::platform::OpenRead(stats, outputs.stats) == 0) {
    tyd::config::RunStats runStats;
    tyd::lists::WriteStatistics(config, outputs, runStats);
    tyd::platform::Close(outputs.stats);
  }

  // Dupe report: up to 40 names in one area whose list gives descriptions.
  config.dupeFile = "nul";
  config.dupeTemplate = tyd::fuzz::PutScratchFile("TYD.DUP", in.ConsumeRandomLengthString(2048));
  tyd::fuzz::PutScratchFile("area/FILES.BBS", in.ConsumeRandomLengthString(4096));
  const std::string areaList = tyd::fuzz::PutScratchFile(
      "DUPES.DIR", "NAME Dupes\r\nPATH " + tyd::fuzz::ScratchPath("area/") + "\r\n");
  tyd::maint::DupeList dupes;
  const int count = in.ConsumeIntegralInRange(0, 40);
  for (int i = 0; i < count; ++i) {
    tyd::maint::DupeCandidate c;
    c.name = in.ConsumeRandomLengthString(16);
    c.areaIndex = in.ConsumeIntegralInRange(0, 2);
    c.subIndex = in.ConsumeIntegralInRange(0, 1);
    dupes.entries.push_back(c);
  }
  tyd::platform::File areaListFile;
  if (tyd::platform::OpenRead(areaList, areaListFile) == 0) {
    // The rules by name; the rule by content hashes real files and is left out.
    const auto rule =
        in.ConsumeBool() ? tyd::maint::DupeRule::kFullName : tyd::maint::DupeRule::kLookAlike;
    tyd::maint::WriteDupeReport(config, areaListFile, tyd::fuzz::NullLog(),
                                tyd::fuzz::ScratchPath("work/"), dupes, count, rule);
    tyd::platform::Close(areaListFile);
  }

  // A body line of the export template.
  const std::string path = in.ConsumeRandomLengthString(64);
  const std::string name = in.ConsumeRandomLengthString(64);
  tyd::maint::FillExportLine(in.ConsumeRemainingBytesAsString(), path, name);
  return 0;
}
