#include "driver/command_line.h"

#include <cstddef>

#include "driver/run_modes.h"
#include "filesbbs/text.h"

namespace tyd::driver {

namespace {

using filesbbs::Cut255;
using filesbbs::StripQuotes;
using filesbbs::TrimSpaces;
using filesbbs::UpperAscii;

// A signed 16-bit decimal number: an optional sign and at least one digit,
// nothing else. False for anything else or a value out of range.
bool ParseLevel(std::string_view s, int* value) {
  const std::optional<int> n = filesbbs::ParseDecimalIn(s, -32768, 32767);
  if (n) *value = *n;
  return n.has_value();
}

enum class OptionKind { kNone, kConfig, kPreview, kBuild, kFixed };

// What a comparison form names; *mode receives the mode of a fixed option.
OptionKind KindOf(const std::string& option, RunMode* mode) {
  if (option == "-CFG") return OptionKind::kConfig;
  if (option == "-N") return OptionKind::kPreview;
  if (option.size() >= 2 && option[0] == '-' && option[1] == 'B') return OptionKind::kBuild;
  // The other modes' options only choose the mode; matched exactly.
  const RunModeRow* row = FindRunModeOption(option);
  if (row == nullptr) return OptionKind::kNone;
  *mode = row->mode;
  return OptionKind::kFixed;
}

// Written with "/", an option must be one exactly: "/B" may carry only a
// level list (digits, signs and commas), so that a host path such as /backup
// or /srv is never taken for an option.
bool IsSlashOption(OptionKind kind, const std::string& option) {
  if (kind != OptionKind::kBuild) return kind != OptionKind::kNone;
  return option.find_first_not_of("0123456789+-,", 2) == std::string::npos;
}

// A parameter with blanks removed at both ends, at most 255 characters.
std::string Trimmed(const std::string& param) { return Cut255(TrimSpaces(param)); }

}  // namespace

std::string ProgramDirOf(std::string_view argv0) {
  std::size_t pos = argv0.find_last_of("/\\");
  if (pos == std::string_view::npos) return "";
  return std::string(argv0.substr(0, pos + 1));
}

void AddBuildLevels(std::string_view text, BuildLevels& levels) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    int level = 0;
    if (ParseLevel(text.substr(start, comma - start), &level)) {
      for (int& slot : levels) {
        if (slot == -1) {
          slot = level;  // a level of -1 leaves the slot free
          break;
        }
      }
    }
    start = comma + 1;
  }
}

CommandLine ScanParameters(const std::vector<std::string>& params) {
  CommandLine cl;
  const std::size_t count = params.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string typed = Trimmed(params[i]);
    std::string raw = typed;
    if (!raw.empty() && raw[0] == '/') raw[0] = '-';
    std::string option = UpperAscii(StripQuotes(raw));
    RunMode mode = kHelp;
    OptionKind kind = KindOf(option, &mode);
    if (!typed.empty() && typed[0] == '/' && !IsSlashOption(kind, option)) {
      // An absolute host path such as /srv/files is an argument, not an
      // option: it keeps its "/".
      raw = typed;
      option = UpperAscii(StripQuotes(raw));
      kind = OptionKind::kNone;
    }

    if (kind == OptionKind::kConfig) {
      if (i + 1 < count) cl.configPath = UpperAscii(Trimmed(params[++i]));
      continue;
    }
    if (kind == OptionKind::kPreview) {
      cl.preview = true;  // goes with any mode, changes none
      continue;
    }
    if (kind == OptionKind::kBuild) {
      if (option.size() > 2) AddBuildLevels(std::string_view(option).substr(2), cl.buildLevels);
      cl.mode = kBuild;
      if (i + 1 < count) {
        const std::string next = Trimmed(params[i + 1]);
        if (!next.empty() && next[0] != '-' && UpperAscii(StripQuotes(next)) != "/N") {
          cl.outFile = next;  // as typed, case kept
          cl.outFileGiven = true;
          ++i;
        }
      }
      continue;
    }
    if (kind == OptionKind::kFixed) {
      cl.mode = mode;
      continue;
    }

    const RunModeRow* row = FindRunMode(cl.mode);
    switch (row == nullptr ? ModeArgument::kNone : row->argument) {
      case ModeArgument::kText:
        cl.*(row->field) = option;
        break;
      case ModeArgument::kDescription: {
        std::string text = raw;
        if (!text.empty() && text.front() == '"' && text.back() != '"') {
          // A quoted description of several words: the parameters up to the
          // one that carries the closing quote are joined by single blanks.
          text.erase(0, 1);
          while (text.find('"') == std::string::npos && i + 1 < count) {
            text += ' ';
            text += Trimmed(params[++i]);
          }
          if (!text.empty() && text.back() == '"') text.pop_back();
        } else if (!text.empty() && text.front() == '"') {
          // One word in double quotes: the quotes are removed as well (a
          // lone double quote leaves nothing).
          text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        }
        cl.*(row->field) = Cut255(text);
        break;
      }
      case ModeArgument::kNone:
      case ModeArgument::kBuild:
        break;  // no argument for this mode: ignored
    }
  }
  return cl;
}

}  // namespace tyd::driver
