#include "lists/file_line.h"

#include "filesbbs/line_io.h"
#include "filesbbs/text.h"

namespace tyd::lists {

namespace {

constexpr int kDefaultNameWidth = 12;
constexpr int kDefaultDescWidth = 43;
constexpr int kDefaultSizeWidth = 9;
constexpr int kMaxFieldWidth = 80;
// Safety stop for the continuation lines of one field: a description holds
// at most 5119 characters, so it can never need more lines than that.
constexpr int kMaxContinuationLines = 5120;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The options of a field: "(", a width in decimal digits, for ~N a comma
// and ">" (`allowMore`), and a closing ")". Each part is optional after the
// "("; the options end at the first character that is not part of them, so
// the text after them stays text of the pattern.
struct FieldOptions {
  bool present = false;  // the field has a "("
  int width = -1;        // -1: no digits, or too many to be a width
  bool more = false;     // ",>" followed the width
};

FieldOptions TakeOptions(std::string_view pattern, std::size_t& pos, bool allowMore) {
  FieldOptions o;
  if (pos >= pattern.size() || pattern[pos] != '(') return o;
  o.present = true;
  ++pos;
  std::size_t digits = 0;
  int value = 0;
  while (pos < pattern.size() && pattern[pos] >= '0' && pattern[pos] <= '9') {
    if (digits < 6) value = value * 10 + (pattern[pos] - '0');
    ++digits;
    ++pos;
  }
  if (digits > 0 && digits <= 6) o.width = value;
  if (allowMore && pos + 1 < pattern.size() && pattern[pos] == ',' && pattern[pos + 1] == '>') {
    o.more = true;
    pos += 2;
  }
  if (pos < pattern.size() && pattern[pos] == ')') ++pos;
  return o;
}

int LimitedWidth(int width, int fallback) {
  return (width < 0 || width > kMaxFieldWidth) ? fallback : width;
}

std::string JoinDescriptionLines(const std::string& description) {
  std::string joined;
  joined.reserve(description.size());
  for (std::size_t i = 0; i < description.size(); ++i) {
    if (description[i] == '\r' && i + 1 < description.size() && description[i + 1] == '\n') {
      ++i;
      continue;
    }
    joined.push_back(description[i]);
  }
  return joined;
}

void AppendCut(std::string& line, std::string_view text) {
  if (line.size() >= kRenderedLineMax) return;
  line.append(text.substr(0, kRenderedLineMax - line.size()));
}

}  // namespace

void RenderEntryText(const config::Config& config, std::string_view pattern,
                     const filesbbs::FileEntry& entry, std::string& out) {
  std::string line;
  bool continuation = false;
  int descWidth = kDefaultDescWidth;
  std::size_t descColumn = 0;

  std::size_t pos = 0;
  while (pos < pattern.size()) {
    std::size_t tilde = pattern.find('~', pos);
    if (tilde == std::string_view::npos) break;
    AppendCut(line, pattern.substr(pos, tilde - pos));
    if (tilde + 1 >= pattern.size()) {
      AppendCut(line, "~");
      pos = pattern.size();
      break;
    }
    char letter = Upper(pattern[tilde + 1]);
    std::size_t next = tilde + 2;
    switch (letter) {
      case 'D':
        AppendCut(line, entry.dateText);
        break;
      case 'L':
        AppendCut(line, entry.counterText);
        break;
      case 'M':
        AppendCut(line, std::string(1, entry.isNew ? config.newFilesSign : ' '));
        break;
      case 'F': {
        int width = LimitedWidth(TakeOptions(pattern, next, false).width, kDefaultNameWidth);
        AppendCut(line, entry.name);
        if (static_cast<int>(entry.name.size()) < width) {
          AppendCut(line, std::string(width - entry.name.size(), ' '));
        }
        break;
      }
      case 'S': {
        char unit = 'F';
        if (next < pattern.size()) {
          char u = Upper(pattern[next]);
          if (u == 'B' || u == 'K' || u == 'M' || u == 'F') {
            unit = u;
            ++next;
          }
        }
        int width = LimitedWidth(TakeOptions(pattern, next, false).width, kDefaultSizeWidth);
        if (entry.offline) {
          AppendCut(line, std::string(width, ' '));
        } else {
          AppendCut(line, filesbbs::FormatSize(entry.size, unit, width));
        }
        break;
      }
      case 'N': {
        FieldOptions o = TakeOptions(pattern, next, true);
        int width = o.width >= 0 ? o.width : kDefaultDescWidth;
        bool more = o.more;
        // The continuation lines start in the column of the last ~N field.
        descColumn = line.size();
        if (more) {
          continuation = true;
          descWidth = width;
          AppendCut(line, filesbbs::WrapLine(entry.description, width, 1));
        } else {
          AppendCut(line, filesbbs::WrapLine(JoinDescriptionLines(entry.description), width, 1));
        }
        break;
      }
      default:
        // Not a field: the "~" stays and the scan goes on with the
        // character after it.
        AppendCut(line, "~");
        next = tilde + 1;
        break;
    }
    pos = next;
  }
  if (pos < pattern.size()) AppendCut(line, pattern.substr(pos));

  out.append(line);
  out.append("\r\n");
  if (!continuation) return;
  std::size_t column = descColumn < kRenderedLineMax ? descColumn : kRenderedLineMax;
  for (int k = 2; k <= kMaxContinuationLines; ++k) {
    std::string text = filesbbs::WrapLine(entry.description, descWidth, k);
    if (text.empty()) break;
    std::string more(column, ' ');
    AppendCut(more, text);
    out.append(more);
    out.append("\r\n");
  }
}

void RenderEntry(const config::Config& config, platform::File& out, std::string_view pattern,
                 const filesbbs::FileEntry& entry) {
  std::string text;
  RenderEntryText(config, pattern, entry, text);
  filesbbs::WriteText(out, text);
}

}  // namespace tyd::lists
