#include "platform/console.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/internal.h"

namespace tyd::platform {

namespace {

struct ConsoleState {
  bool ready = false;
  bool tty = false;
  bool colour = false;
  bool utf8 = false;
  bool coloured = false;  // a colour sequence was written
};

ConsoleState g_console;
thread_local ConsoleCapture* tCapture = nullptr;

void Record(ConsoleEvent::Kind kind, int value, std::string_view text) {
  ConsoleEvent& e = tCapture->events.emplace_back();
  e.kind = kind;
  e.value = value;
  e.text = text;
}

bool NamesUtf8(const char* v) {
  std::string s;
  for (const char* p = v; *p; ++p) {
    char c = *p;
    s += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
}

const ConsoleState& State() {
  if (!g_console.ready) {
    g_console.ready = true;
    g_console.tty = isatty(STDOUT_FILENO) == 1;
    g_console.colour = g_console.tty && getenv("NO_COLOR") == nullptr;
    // The locale variables in the order the C library honours them: the
    // first one that is set and not empty decides.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = getenv(var);
      if (v != nullptr && *v != '\0') {
        g_console.utf8 = NamesUtf8(v);
        break;
      }
    }
  }
  return g_console;
}

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

}  // namespace

void SetColor(int color) {
  if (tCapture != nullptr) return Record(ConsoleEvent::kColor, color, {});
  if (!State().colour) return;
  // Text palette order (black, blue, green, cyan, red, magenta, brown, grey)
  // against the ANSI order (black, red, green, yellow, blue, magenta, cyan,
  // white); 8-15 are the bright variants.
  static const char kAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  color &= 15;
  char seq[] = "\x1b[0;30m";
  seq[4] = color >= 8 ? '9' : '3';
  seq[5] = kAnsi[color & 7];
  std::fputs(seq, stdout);
  g_console.coloured = true;
}

std::string ConsoleSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (IsControl(c)) c = '?';
  }
  return out;
}

namespace {

// Writes text with every control byte but CR, LF (and TAB when `tabs`)
// shown as "?".
void WriteShown(std::string_view text, bool tabs) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsControl(c) || c == '\r' || c == '\n' || (tabs && c == '\t')) continue;
    std::fwrite(text.data() + from, 1, i - from, stdout);
    std::fputc('?', stdout);
    from = i + 1;
  }
  std::fwrite(text.data() + from, 1, text.size() - from, stdout);
  // On a terminal progress lines end in a carriage return: show them now.
  if (State().tty) std::fflush(stdout);
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  if (tCapture != nullptr) return Record(ConsoleEvent::kText, 0, text);
  WriteShown(text, false);
}

void ConsoleWriteListText(std::string_view text) {
  if (tCapture != nullptr) return Record(ConsoleEvent::kListText, 0, text);
  WriteShown(text, true);
}

void ConsoleWriteBlocks(int n) {
  if (tCapture != nullptr) return Record(ConsoleEvent::kBlocks, n, {});
  const char* block = State().utf8 ? "\xE2\x96\x88" : "\xDB";
  for (int i = 0; i < n; ++i) std::fputs(block, stdout);
  if (State().tty) std::fflush(stdout);
}

void ConsoleReinit() { g_console = ConsoleState{}; }

void ConsoleFlush() {
  if (tCapture != nullptr) return Record(ConsoleEvent::kFlush, 0, {});
  std::fflush(stdout);
}

void SetConsoleCapture(ConsoleCapture* capture) { tCapture = capture; }

ConsoleCapture* CurrentConsoleCapture() { return tCapture; }

void RunInConsoleOrder(std::function<void()> action) {
  if (tCapture == nullptr) return action();
  ConsoleEvent& e = tCapture->events.emplace_back();
  e.kind = ConsoleEvent::kAction;
  e.action = std::move(action);
}

void ReplayConsoleCapture(ConsoleCapture& capture) {
  // Replayed events may record again when the caller captures itself.
  std::vector<ConsoleEvent> events = std::move(capture.events);
  capture.events.clear();
  for (ConsoleEvent& e : events) {
    switch (e.kind) {
      case ConsoleEvent::kText:
        ConsoleWrite(e.text);
        break;
      case ConsoleEvent::kListText:
        ConsoleWriteListText(e.text);
        break;
      case ConsoleEvent::kColor:
        SetColor(e.value);
        break;
      case ConsoleEvent::kBlocks:
        ConsoleWriteBlocks(e.value);
        break;
      case ConsoleEvent::kFlush:
        ConsoleFlush();
        break;
      case ConsoleEvent::kAction:
        e.action();
        break;
    }
  }
}

void ConsoleRestore() {
  if (g_console.coloured) std::fputs("\x1b[0m", stdout);
  g_console.coloured = false;
  std::fflush(stdout);
}

}  // namespace tyd::platform
