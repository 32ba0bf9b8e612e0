/*
 * Compares each conversion with the exact expected bytes, so a changed escape, a lost character or
 * a wrong field width fails.
 */
#include "filesbbs/web_text.h"

#include <gtest/gtest.h>

namespace tyd::filesbbs {
namespace {

// The COMNT literal is split after \x1A because the C would otherwise be read as one more hex
// digit of the escape.
TEST(WebText, TerminalArtIsStripped) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"plain", "plain"},
      {"\x1B[1;33mBRIGHT\x1B[0m text", "BRIGHT text"},
      {"a\x1B[2Jb\x1B[K", "ab"},
      {"cut \x1B[12", "cut "},
      {"lone \x1B escape", "lone  escape"},
      {"text\r\n\x1ASAUCE00title of the art", "text\r\n"},
      {"text\x1A"
       "COMNTsome comment\x1ASAUCE00",
       "text"},
      {"end mark only\x1A", "end mark only\x1A"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripTerminalArt(c.in), c.out) << c.in;
}

TEST(WebText, JsonAndXmlEscaping) {
  std::string json;
  AppendJsonString(json, "say \"hi\" \\ \x01\t\r\nend ╔");
  EXPECT_EQ(json, "\"say \\\"hi\\\" \\\\ \\u0001\\t\\r\\nend ╔\"");
  std::string xml;
  AppendXmlText(xml, "a<b & \"c\"\x07\x1B>\tok");
  EXPECT_EQ(xml, "a&lt;b &amp; &quot;c&quot;&gt;\tok");
}

// The offset -330 is no whole number of hours, which shows that one sign covers both hours and
// minutes.
TEST(WebText, Rfc3339Times) {
  platform::DateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 25;
  t.hour = 14;
  t.minute = 3;
  t.second = 24;
  EXPECT_EQ(Rfc3339(t, 60), "2026-12-25T14:03:24+01:00");
  EXPECT_EQ(Rfc3339(t, 0), "2026-12-25T14:03:24Z");
  EXPECT_EQ(Rfc3339(t, -330), "2026-12-25T14:03:24-05:30");
}

}  // namespace
}  // namespace tyd::filesbbs
