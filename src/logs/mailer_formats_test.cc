/*
 * Runs the log line readers, the request path decoder and the agent pattern matcher over tables of
 * sample texts. The TMAIL reader is called directly, while the other formats go through
 * FindMailerFormat, so their table rows are tested along with the readers. Accepted lines are
 * compared field by field and then offered to the readers of the other formats, which must refuse
 * them. A new format needs its sample lines in the table and its name in the list of that second
 * loop.
 */
#include "logs/mailer_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace tyd::logs {
namespace {

TEST(SentLine, TmailShape) {
  // Most of the refused rows differ from the first row in one place: the direction, a separator,
  // the dash after S, or the blank behind "OK:". "ab/cd" has every separator right and fails only
  // on its digits. "11/06 08:15:02 +S-" is exactly 18 characters, just long enough for the shape
  // test, and fails for want of the OK mark.
  struct Case {
    const char* line;
    bool sent;
    const char* name;
  } cases[] = {
      {"11/06 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", true, "FILE.ZIP"},
      {"11/06 08:15:02 +s-sent file.zip 1234 bytes ok: 1200 cps", true, "file.zip"},
      {"11/06 08:15:02 +R-Recv FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK:1200 cps", false, ""},
      {"11/06 08:15:02 +S-Sent FILE.ZIP 1234 bytes failed", false, ""},
      {"11-06 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08.15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15.02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15:02 +S+Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15:02 +S-Sent C:\\FILES\\FILE.ZIP 1 OK: ", true, "C:\\FILES\\FILE.ZIP"},
      {"ab/cd 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {" 1/07 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", true, "FILE.ZIP"},
      {"11/06 08:15:02 +S-", false, ""},
      {"11/06", false, ""},
      {"", false, ""},
      // The second word from column 16; no blank after it gives no name.
      {"20/06 12:00:00 xS- OK: B.ZIP", true, "OK:"},
      {"20/06 12:00:00 xS-Sent  OK: B.ZIP", true, ""},
  };
  for (const Case& c : cases) {
    SentLine sl;
    EXPECT_EQ(ReadTmailLine(c.line, &sl), c.sent) << c.line;
    // The target is compared only for accepted lines, since a refused one leaves it unset.
    if (c.sent) {
      EXPECT_EQ(sl.target, c.name) << c.line;
      EXPECT_EQ(sl.stamp.year, 0) << c.line;
    }
  }
  SentLine sl;
  // The day comes before the month, so 01/07 is the first of July. Both parts are below 13, so a
  // swap of the two would show here.
  ASSERT_TRUE(ReadTmailLine("01/07 08:15:02 +S-Sent A.ZIP 1 OK: x", &sl));
  EXPECT_EQ(sl.stamp.day, 1);
  EXPECT_EQ(sl.stamp.month, 7);
  EXPECT_EQ(sl.stamp.hour, 8);
  EXPECT_EQ(sl.stamp.minute, 15);
  EXPECT_EQ(sl.stamp.second, 2);
}

// Lines of each format: the sends with their stamp and target, and the
// lines around a send that are none.
TEST(SentLine, EveryFormat) {
  // The defaults let a refused row stop after nullptr. Year 0 is expected where the format writes
  // none, and QICO's 26 becomes 2026. The HTTP row with +0300 still expects 11:03:24, since the
  // offset is not applied, and its missing referer and agent give an empty agent. The refused HTTP
  // rows cover partial content, an error status, HEAD, a status that merely begins with 200, and a
  // line cut off after GET.
  struct Case {
    const char* format;
    const char* line;
    const char* target;  // nullptr: no send
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const char* agent = "";
  } cases[] = {
      {"BINKD",
       "+ 25 Dec 14:03:24 [12586] sent: /srv/bbs/files/GAMES/DOOM.ZIP (20000, 20000.00 CPS, "
       "2:5020/200@fidonet)",
       "/srv/bbs/files/GAMES/DOOM.ZIP", 0, 12, 25, 14, 3, 24, ""},
      {"BINKD", "+ 05 Jan 01:02:03 [1] sent: /a b/C D.ZIP (1, 1.00 CPS, 1:2/3@fidonet)",
       "/a b/C D.ZIP", 0, 1, 5, 1, 2, 3, ""},
      {"BINKD", "+ 25 Dec 14:03:24 [12586] sending /srv/DOOM.ZIP as DOOM.ZIP (20000)", nullptr},
      {"BINKD", "+ 25 Dec 14:03:24 [12586] remote already has DOOM.ZIP", nullptr},
      {"BINKD", "+ 25 Dec 14:03:23 [12586] rcvd: 87c9f951.req (10, 10.00 CPS, 2:5020/200@fidonet)",
       nullptr},
      {"BINKD", "+ 25 Dec 14:03:24 [12586] sent: /srv/DOOM.ZIP", nullptr},
      {"BINKD", "+ 25 Xyz 14:03:24 [12586] sent: /srv/DOOM.ZIP (1, 1.00 CPS, 1:2/3)", nullptr},
      {"QICO", "25 Dec 26 14:03:24 tcpip[4242]: sent: DOOM.ZIP, 20000 bytes, 20000 cps [ok]",
       "DOOM.ZIP", 2026, 12, 25, 14, 3, 24, ""},
      {"QICO",
       "25 Dec 26 14:03:24 tcpip[4242]: sent: A, B.ZIP, 20000 bytes (from 10000), 10000 cps [ok]",
       "A, B.ZIP", 2026, 12, 25, 14, 3, 24, ""},
      {"QICO", "25 Dec 26 14:03:24 tcpip[4242]: sent: DOOM.ZIP, 20000 bytes, 0 cps skipped",
       nullptr},
      {"BFORCE",
       "Dec 25 14:03:24 bforce.tcpip[4242] sent: \"DOOM.ZIP\" 20000 [ok]: 1 seconds, 20000 CPS",
       "DOOM.ZIP", 0, 12, 25, 14, 3, 24, ""},
      {"BFORCE", "Dec 25 14:03:24 bforce.tcpip[4242] sent: \"DOOM.ZIP\" 20000 [skipped]", nullptr},
      {"ARGUS", "  25-Dec-2026 14:03:24 20000 CPS, Sent 'DOOM.ZIP'", "DOOM.ZIP", 2026, 12, 25, 14,
       3, 24, ""},
      {"ARGUS", "  25-Dec-2026 14:03:24 Sent 'DOOM.ZIP' deleted", "DOOM.ZIP", 2026, 12, 25, 14, 3,
       24, ""},
      {"ARGUS", "  25-Dec-2026 14:03:24 20000 CPS, Rcvd 'DOOM.ZIP'", nullptr},
      {"BTXE", "+ 25 Dec 14:03:24.17 BINK Sent-Z/32 C:\\FILES\\GAMES\\DOOM.ZIP",
       "C:\\FILES\\GAMES\\DOOM.ZIP", 0, 12, 25, 14, 3, 24, ""},
      {"BTXE", "+ 25 Dec 14:03:24.17 BINK Sent-H C:\\FILES\\X.ARJ  ", "C:\\FILES\\X.ARJ", 0, 12, 25,
       14, 3, 24, ""},
      {"BTXE", "+ 25 Dec 14:03:24.17 BINK CPS: 20000 (20000 bytes)  Efficiency: 98%", nullptr},
      {"HTTP",
       "192.0.2.7 - - [25/Dec/2026:14:03:24 +0100] \"GET /files/games/doom.zip HTTP/1.1\" 200 "
       "20000 \"https://bbs/index3.htm\" \"Mozilla/5.0 (X11)\"",
       "/files/games/doom.zip", 2026, 12, 25, 14, 3, 24, "Mozilla/5.0 (X11)"},
      {"HTTP",
       "::1 - - [01/Jan/2027:00:00:01 +0000] \"GET /f/a%20b.zip?x=1 HTTP/1.1\" 200 5 \"-\" "
       "\"say \\\"hi\\\"\"",
       "/f/a%20b.zip?x=1", 2027, 1, 1, 0, 0, 1, "say \\\"hi\\\""},
      {"HTTP", "2:5020/200 - - [25/Dec/2026:11:03:24 +0300] \"GET /c/fido/doom.zip\" 200 20000",
       "/c/fido/doom.zip", 2026, 12, 25, 11, 3, 24, ""},
      {"HTTP",
       "h - - [25/Dec/2026:14:03:25 +0100] \"GET /f/doom.zip HTTP/1.1\" 206 1000 \"-\" \"W\"",
       nullptr},
      {"HTTP", "h - - [25/Dec/2026:14:03:26 +0100] \"GET /f/no.zip HTTP/1.1\" 404 153 \"-\" \"W\"",
       nullptr},
      {"HTTP", "h - - [25/Dec/2026:14:03:26 +0100] \"HEAD /f/doom.zip HTTP/1.1\" 200 0 \"-\" \"W\"",
       nullptr},
      {"HTTP", "h - - [25/Dec/2026:14:03:26 +0100] \"GET /f/doom.zip HTTP/1.1\" 2000 0", nullptr},
      {"HTTP", "h - - [25/Dec/2026:14:03:26 +0100] \"GET ", nullptr},
  };
  for (const Case& c : cases) {
    const MailerFormat* f = FindMailerFormat(c.format);
    // Has to stop the test here, as the next step calls through the pointer.
    ASSERT_NE(f, nullptr) << c.format;
    SentLine sl;
    // sl.target and sl.agent point into c.line, a string literal, so they stay valid for the
    // comparisons below.
    const bool sent = f->read(c.line, &sl);
    EXPECT_EQ(sent, c.target != nullptr) << c.line;
    if (!sent || c.target == nullptr) continue;
    EXPECT_EQ(sl.target, c.target) << c.line;
    EXPECT_EQ(sl.agent, c.agent) << c.line;
    EXPECT_EQ(sl.stamp.year, c.year) << c.line;
    EXPECT_EQ(sl.stamp.month, c.month) << c.line;
    EXPECT_EQ(sl.stamp.day, c.day) << c.line;
    // Compares the whole time as seconds of the day: 14:03:24 is 50400 + 180 + 24 = 50604.
    EXPECT_EQ(sl.stamp.hour * 3600 + sl.stamp.minute * 60 + sl.stamp.second,
              c.hour * 3600 + c.minute * 60 + c.second)
        << c.line;
  }
  // No reader takes another format's send.
  for (const Case& c : cases) {
    if (c.target == nullptr) continue;
    // TMAIL has no accepted line in this table, so it takes part only as a reader that must refuse
    // the others.
    for (const char* other : {"TMAIL", "BINKD", "QICO", "BFORCE", "ARGUS", "BTXE", "HTTP"}) {
      if (std::string(other) == c.format) continue;
      SentLine sl;
      EXPECT_FALSE(FindMailerFormat(other)->read(c.line, &sl)) << other << ": " << c.line;
    }
  }
  // The lookup ignores case but wants the whole name, so a mere beginning of BINKD finds nothing.
  EXPECT_NE(FindMailerFormat("binkd"), nullptr);
  EXPECT_EQ(FindMailerFormat("BINK"), nullptr);
}

TEST(RequestPath, Decoded) {
  // The /files/%2e%2e/%2e%2e/etc row shows that dots count after decoding: the first pair removes
  // /files and the second would climb above the root. %00 and %5C are refused for the byte they
  // decode to, while the broken escapes %zz and %2 are kept as text. The last row is refused
  // because it does not begin with a slash.
  struct Case {
    const char* raw;
    const char* decoded;  // nullptr: refused
  } cases[] = {
      {"/files/a%20b.zip", "/files/a b.zip"},
      {"/files/x.zip?from=index#top", "/files/x.zip"},
      {"/files/./games//../doom.zip", "/files/doom.zip"},
      {"http://bbs.example.org/files/x.zip", "/files/x.zip"},
      {"/files/%zz%2", "/files/%zz%2"},
      {"/../etc/passwd", nullptr},
      {"/files/%2e%2e/%2e%2e/etc", nullptr},
      {"/files/a%00b", nullptr},
      {"/files/a%5Cb", nullptr},
      {"files/x.zip", nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(DecodeRequestPath(c.raw, &out), c.decoded != nullptr) << c.raw;
    // A refused path has no expected text, and comparing with the null pointer would not be valid.
    if (c.decoded != nullptr) {
      EXPECT_EQ(out, c.decoded) << c.raw;
    }
  }
}

TEST(AgentPattern, ShellStyleWithoutCase) {
  // The curl and Wget rows show that the pattern has to cover the whole agent: "xcurl/7" has a
  // character too many in front, "wget/1.2" one too few at the end. "*" accepts an empty text and
  // "?" does not. "[abc" has no closing bracket, so its "[" stands for itself.
  struct Case {
    const char* pattern;
    const char* agent;
    bool match;
  } cases[] = {
      {"*bot*", "Mozilla/5.0 (compatible; Googlebot/2.1)", true},
      {"*bot*", "Mozilla/5.0 (X11; Linux)", false},
      {"*crawl*", "SomeCRAWLER/1", true},
      {"curl/*", "curl/7.88.1", true},
      {"curl/*", "xcurl/7", false},
      {"Wget/1.2?", "wget/1.21", true},
      {"Wget/1.2?", "wget/1.2", false},
      {"[a-c]*", "Bing", true},
      {"[!a-c]*", "Bing", false},
      {"*", "", true},
      {"?", "", false},
      {"[abc", "[abc", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchAgentPattern(c.pattern, c.agent), c.match) << c.pattern << " " << c.agent;
  }
}

}  // namespace
}  // namespace tyd::logs
