// libFuzzer target for the line readers of mailer and web server logs: every
// line of the input goes to every reader. A reader that finds a send must
// give a name and an agent that lie inside the line; a request path decodes
// to an absolute path without "." or ".." components, control bytes or
// backslashes; the agent patterns match in bounded time whatever they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logs/mailer_formats.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Inside(std::string_view part, std::string_view line) {
  return part.empty() ||
         (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tyd::logs;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr LineReader kReaders[] = {ReadTmailLine, ReadBinkdLine, ReadQicoLine, ReadBforceLine,
                                     ReadArgusLine, ReadBtxeLine,  ReadHttpLine};
  std::string_view first;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    if (start == 0) first = line;
    for (LineReader read : kReaders) {
      SentLine sl;
      if (!read(line, &sl)) continue;
      Check(Inside(sl.target, line));
      Check(Inside(sl.agent, line));
      // Month names give 1 to 12; T-Mail's numbers are taken as written.
      if (read != ReadTmailLine) Check(sl.stamp.month >= 1 && sl.stamp.month <= 12);
      std::string path;
      if (DecodeRequestPath(sl.target, &path)) {
        Check(!path.empty() && path[0] == '/');
        Check(path.find("/../") == std::string::npos && path.find("/./") == std::string::npos);
        Check(!path.ends_with("/..") && !path.ends_with("/."));
        for (char c : path) {
          const unsigned char u = static_cast<unsigned char>(c);
          Check(u >= 32 && u != 127 && c != '\\');
        }
      }
    }
    // The first line as a pattern against every other line as an agent.
    if (start != 0) MatchAgentPattern(first.substr(0, 64), line.substr(0, 512));
    start = end + 1;
  }
  return 0;
}
