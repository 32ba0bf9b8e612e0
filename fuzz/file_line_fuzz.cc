// libFuzzer target for the templates of the text lists: the file line
// template (AREATEMPLATE) renders an entry whose fields come from the input,
// and the area and sub-area header templates fill their tilde fields, each
// line of the input standing as a template line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "filesbbs/entry.h"
#include "fuzz_support.h"
#include "lists/area_writer.h"
#include "lists/file_line.h"
#include "lists/tilde_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tyd::config::Config config;
  tyd::fuzz::ResetConfig(config);
  FuzzedDataProvider in(data, size);

  tyd::filesbbs::FileEntry entry;
  entry.name = in.ConsumeRandomLengthString(300);
  entry.description = in.ConsumeRandomLengthString(tyd::filesbbs::kMaxDescription);
  entry.counterText = in.ConsumeRandomLengthString(10);
  entry.downloads = in.ConsumeIntegral<int>();
  entry.offline = in.ConsumeBool();
  entry.dateText = in.ConsumeRandomLengthString(20);
  entry.size = tyd::filesbbs::TallyFromBytes(in.ConsumeIntegral<std::int64_t>() & 0x7FFFFFFFFFFF);
  entry.isNew = in.ConsumeBool();
  config.addLongDesc = in.ConsumeRandomLengthString(40);
  config.keepCase = in.ConsumeIntegralInRange(0, 2);
  const int level = in.ConsumeIntegral<std::int16_t>();
  const std::string pattern = in.ConsumeRandomLengthString(400);
  const std::string headers = in.ConsumeRemainingBytesAsString();

  std::string out;
  tyd::lists::RenderEntryText(config, pattern, entry, out);

  const tyd::filesbbs::SizeTally total = entry.size;
  std::size_t pos = 0;
  while (pos <= headers.size()) {
    std::size_t end = headers.find('\n', pos);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(pos, end - pos);
    tyd::lists::FillAreaHeaderLine(line, config, entry.name, level, level, 12345, total);
    tyd::lists::FillSubAreaHeaderLine(line, entry.description);
    pos = end + 1;
  }
  return 0;
}
