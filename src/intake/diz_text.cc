/*
 * Cleans the raw bytes of a description and lays the result out as list text. DizLines limits,
 * splits and filters the bytes; DescriptionText places the lines it gets while counting the bytes
 * on the open list line. Between the two, a CR LF at the end of a string means that the line end
 * survived the filter table, and its absence that the next line runs on.
 */
#include "intake/diz_text.h"

#include "intake/new_file_scan.h"

namespace tyd::intake {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kEndOfFileMark = '\x1A';

bool EndsWithCrLf(std::string_view text) {
  return text.size() >= 2 && text.substr(text.size() - 2) == kCrLf;
}

}  // namespace

std::string DropControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and be dropped.
    if (static_cast<unsigned char>(c) >= 32 || c == '\t') out.push_back(c);
  }
  return out;
}

std::vector<std::string> DizLines(std::string_view bytes,
                                  const std::array<unsigned char, 256>& filterTable) {
  if (bytes.size() > kDizMaxBytes) bytes = bytes.substr(0, kDizMaxBytes);
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  std::vector<std::string> lines;
  std::string line;
  while (!bytes.empty() && lines.size() < kDizMaxLines) {
    std::size_t lf = bytes.find('\n');
    std::string_view raw = bytes.substr(0, lf);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    if (lf != std::string_view::npos && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    line.assign(raw);
    // Added before filtering because the table may change or drop the line end too.
    line += kCrLf;
    std::string text = FilterLine(line, filterTable);
    bool lineEnd = EndsWithCrLf(text);
    std::string kept =
        DropControlBytes(std::string_view(text).substr(0, text.size() - (lineEnd ? 2 : 0)));
    if (lineEnd) kept += kCrLf;
    if (kept.size() <= 2) continue;
    lines.push_back(std::move(kept));
  }
  return lines;
}

std::string DescriptionText(const std::vector<std::string>& lines, std::string_view prefix,
                            std::size_t nameLineLength, bool nameLineEnded,
                            bool oneLineDescriptions) {
  std::string out;
  std::size_t column = nameLineEnded ? 0 : nameLineLength;  // bytes on the open list line
  bool endsWithLineEnd = nameLineEnded;
  bool first = true;
  for (const std::string& text : lines) {
    std::string_view body = text;
    bool lineEnd = EndsWithCrLf(body);
    if (lineEnd) body.remove_suffix(2);
    bool prefixed = first ? nameLineEnded : !oneLineDescriptions;
    std::size_t used = column + (prefixed ? prefix.size() : 0);
    // The blank after a line without a line end stays on the same list line.
    std::size_t reserve = oneLineDescriptions && !lineEnd ? 1 : 0;
    // Tested before the subtraction below, which would wrap around. A skipped line leaves first as
    // it was, so the next one takes its place.
    if (used + reserve >= kListLineMax) continue;
    body = body.substr(0, kListLineMax - used - reserve);
    if (prefixed) out += prefix;
    out += body;
    column = used + body.size();
    if (lineEnd) {
      out += kCrLf;
      column = 0;
    }
    endsWithLineEnd = lineEnd;
    if (oneLineDescriptions) {
      // After a line end this blank opens the next list line, so column becomes 1.
      out += ' ';
      ++column;
      endsWithLineEnd = false;
    }
    first = false;
  }
  if (!endsWithLineEnd) out += kCrLf;
  return out;
}

}  // namespace tyd::intake
