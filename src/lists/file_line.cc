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

// Reads a width written as decimal digits; -1 when the text is not a number.
int ParseWidth(std::string_view digits) {
  if (digits.empty() || digits.size() > 6) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// When pattern[pos] is "(", takes the option text up to the next ")" (which
// is consumed) or the end of the pattern. Returns true when there were
// options; pos moves past them.
bool TakeOptions(std::string_view pattern, std::size_t& pos, std::string_view& options) {
  if (pos >= pattern.size() || pattern[pos] != '(') return false;
  std::size_t close = pattern.find(')', pos + 1);
  if (close == std::string_view::npos) {
    options = pattern.substr(pos + 1);
    pos = pattern.size();
  } else {
    options = pattern.substr(pos + 1, close - pos - 1);
    pos = close + 1;
  }
  return true;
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
    std::string_view options;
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
        int width = kDefaultNameWidth;
        if (TakeOptions(pattern, next, options)) {
          width = LimitedWidth(ParseWidth(options), kDefaultNameWidth);
        }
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
        int width = kDefaultSizeWidth;
        if (TakeOptions(pattern, next, options)) {
          width = LimitedWidth(ParseWidth(options), kDefaultSizeWidth);
        }
        if (entry.offline) {
          AppendCut(line, std::string(width, ' '));
        } else {
          AppendCut(line, filesbbs::FormatSize(entry.size, unit, width));
        }
        break;
      }
      case 'N': {
        int width = kDefaultDescWidth;
        bool more = false;
        if (TakeOptions(pattern, next, options)) {
          std::size_t comma = options.find(',');
          int parsed = ParseWidth(options.substr(0, comma));
          if (parsed >= 0) width = parsed;
          if (comma != std::string_view::npos && comma + 1 < options.size() &&
              options[comma + 1] == '>') {
            more = true;
          }
        }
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
