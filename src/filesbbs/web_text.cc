/*
 * Turns description text and times into pieces of JSON, XML and RFC 3339 output. The Append
 * functions add to the caller's string, so a whole document can grow in one buffer; the others
 * return a new string. No state is kept between calls. UTF-8 is not checked: bytes from 0x80 up
 * pass through unchanged.
 */
#include "filesbbs/web_text.h"

#include <cstdio>
#include <cstdlib>

namespace tyd::filesbbs {

std::string StripTerminalArt(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1A') {
      // A Ctrl-Z as the last byte leaves rest empty, which substr allows, so it is kept.
      const std::string_view rest = text.substr(i + 1);
      if (rest.substr(0, 7) == "SAUCE00" || rest.substr(0, 5) == "COMNT") break;
      out += c;
      continue;
    }
    if (c != '\x1B') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
             static_cast<unsigned char>(text[j]) <= 0x3F) {
        ++j;  // parameter and intermediate bytes
      }
      if (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x40 &&
          static_cast<unsigned char>(text[j]) <= 0x7E) {
        i = j;  // the final byte ends the sequence
        continue;
      }
      // The loop's ++i resumes at j, so the byte that broke the sequence is read afresh: in ESC
      // "[12" ESC "[0m" the second ESC starts a sequence of its own.
      i = j - 1;  // an unfinished sequence: drop what it had
    }
  }
  return out;
}

namespace {

// A byte that a JSON string holds as it is.
bool JsonPlain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

void AppendTwoDigits(std::string& out, int n) {
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Runs of plain bytes are copied at once.
    std::size_t run = i;
    while (run < utf8.size() && JsonPlain(static_cast<unsigned char>(utf8[run]))) ++run;
    out.append(utf8.data() + i, run - i);
    if (run == utf8.size()) break;
    i = run + 1;
    const char ch = utf8[run];
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      // The escape takes six characters and a NUL, 7 of the 8 bytes.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

void AppendXmlText(std::string& out, std::string_view utf8) {
  for (char ch : utf8) {
    // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would compare as
    // negative and be dropped.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (c >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r') out += ch;
    }
  }
}

void AppendRfc3339(std::string& out, const platform::DateTime& t, int offsetMinutes) {
  // Two digit pairs hold only 0 to 9999 (2026 as 20 and 26); snprintf writes the sign or extra
  // digits of other years.
  if (t.year < 0 || t.year > 9999) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", t.year);
    out += buf;
  } else {
    AppendTwoDigits(out, t.year / 100);
    AppendTwoDigits(out, t.year % 100);
  }
  // The rest has a fixed width: "-MM-DDTHH:MM:SS" and "Z" or "+HH:MM".
  char rest[22];
  // At most 21 bytes are written, 15 for date and time and 6 for the offset, with no NUL: p - rest
  // is the length.
  char* p = rest;
  const auto two = [&p](int n) {
    *p++ = static_cast<char>('0' + n / 10 % 10);
    *p++ = static_cast<char>('0' + n % 10);
  };
  *p++ = '-';
  two(t.month);
  *p++ = '-';
  two(t.day);
  *p++ = 'T';
  two(t.hour);
  *p++ = ':';
  two(t.minute);
  *p++ = ':';
  two(t.second);
  if (offsetMinutes == 0) {
    *p++ = 'Z';
  } else {
    // The sign is written apart, so the digits need the absolute value: -330 becomes 330, then 05
    // and 30.
    const int a = std::abs(offsetMinutes);
    *p++ = offsetMinutes < 0 ? '-' : '+';
    two(a / 60);
    *p++ = ':';
    two(a % 60);
  }
  out.append(rest, static_cast<std::size_t>(p - rest));
}

std::string Rfc3339(const platform::DateTime& t, int offsetMinutes) {
  std::string out;
  out.reserve(25);
  AppendRfc3339(out, t, offsetMinutes);
  return out;
}

}  // namespace tyd::filesbbs
