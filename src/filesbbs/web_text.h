// Texts of the machine-readable outputs (the JSON file list and the Atom
// feed): descriptions without terminal art codes, JSON strings, XML text and
// RFC 3339 times.
#ifndef TYD_FILESBBS_WEB_TEXT_H_
#define TYD_FILESBBS_WEB_TEXT_H_

#include <string>
#include <string_view>

#include "platform/system.h"

namespace tyd::filesbbs {

// The text without ANSI escape sequences (ESC "[", parameter and
// intermediate bytes, a final byte "@".."~"; a lone ESC is dropped) and
// without a SAUCE record: from a Ctrl-Z followed by "SAUCE00" or by its
// comment block "COMNT" to the end. The lists keep these bytes; only the
// outputs for browsers and programs lose them.
std::string StripTerminalArt(std::string_view text);

// Appends utf8 as a JSON string with its quotes: " and \ escaped, control
// characters as \uXXXX.
void AppendJsonString(std::string& out, std::string_view utf8);

// Appends utf8 as XML character data: & < > " as entities; characters XML
// 1.0 cannot hold (controls other than TAB, LF and CR) are dropped.
void AppendXmlText(std::string& out, std::string_view utf8);

// "2026-12-25T14:03:24+01:00" for a local time whose distance from UTC is
// offsetMinutes ("Z" when it is 0).
std::string Rfc3339(const platform::DateTime& local, int offsetMinutes);
// The same, appended to out.
void AppendRfc3339(std::string& out, const platform::DateTime& local, int offsetMinutes);

}  // namespace tyd::filesbbs

#endif  // TYD_FILESBBS_WEB_TEXT_H_
