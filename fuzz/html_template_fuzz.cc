// libFuzzer target for the HTML template (HTMLTEMPLATE): the first part of
// the input is the template, the rest a FILES.BBS list. Every section of the
// template is written: page head, area heading, the rows of the list (each
// file looked up in an area that holds two of them), totals, page end and
// the index, in each character set of the pages.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "html/html_template.h"
#include "html/html_writer.h"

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
  config.htmlCode = in.ConsumeIntegralInRange(0, 2);
  config.putHtmlOffline = in.ConsumeBool();
  config.dlCounter = in.ConsumeRandomLengthString(8);
  const std::string name = in.ConsumeRandomLengthString(80);
  // Facts of the first file lines as the entry reading of the build found
  // them; a line whose name differs from its facts is looked up instead.
  std::vector<tyd::html::FileFacts> facts(in.ConsumeIntegralInRange(0, 4));
  for (tyd::html::FileFacts& f : facts) {
    f.name = in.ConsumeRandomLengthString(16);
    f.present = in.ConsumeBool();
    f.dateText = in.ConsumeRandomLengthString(10);
    f.size = tyd::filesbbs::TallyFromBytes(in.ConsumeIntegral<std::uint32_t>());
    f.isNew = in.ConsumeBool();
    f.diskName = in.ConsumeBool() ? f.name : in.ConsumeRandomLengthString(16);
  }
  config.htmlTemplate = tyd::fuzz::PutScratchFile("TYD.HTM", in.ConsumeRandomLengthString(8192));
  const std::string listName =
      tyd::fuzz::PutScratchFile("area/FILES.BBS", in.ConsumeRemainingBytesAsString());
  tyd::html::ForgetTemplates();

  tyd::platform::File page, newPage, index, list;
  tyd::platform::Create("nul", page);
  tyd::platform::Create("nul", newPage);
  tyd::platform::Create("nul", index);
  tyd::html::WritePageHead(page, config, name);
  tyd::html::WriteAreaHeading(page, config, name);
  if (tyd::platform::OpenRead(listName, list) == 0) {
    tyd::html::WriteRows(config, list, page, newPage, tyd::fuzz::ScratchPath("area/"), facts);
    tyd::platform::Close(list);
  }
  tyd::html::WriteTotals(page, 3, tyd::filesbbs::TallyFromBytes(123456789), config);
  tyd::html::WritePageEnd(page, config);
  tyd::html::WriteIndexHead(index, config);
  tyd::html::WriteIndexEntry(index, config, name, "/files/", 1);
  tyd::html::WriteIndexEntry(index, config, name, "", 0);
  tyd::html::WriteIndexFoot(index, config);
  tyd::platform::Close(page);
  tyd::platform::Close(newPage);
  tyd::platform::Close(index);
  return 0;
}
