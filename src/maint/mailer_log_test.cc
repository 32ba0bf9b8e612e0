#include "maint/mailer_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tyd::maint {
namespace {

platform::DateTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  platform::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

Stamp StampOf(const platform::DateTime& t) { return UnpackStamp(PackStamp(t)); }

TEST(SentLine, ShapeAndStamp) {
  const Stamp lastRun = StampOf(At(2026, 6, 10, 12, 0, 0));
  const platform::DateTime now = At(2026, 6, 20);
  struct Case {
    const char* line;
    bool sent;
    const char* name;
  } cases[] = {
      {"11/06 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", true, "FILE.ZIP"},
      {"11/06 08:15:02 +s-sent file.zip 1234 bytes ok: 1200 cps", true, "FILE.ZIP"},
      {"11/06 08:15:02 +R-Recv FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK:1200 cps", false, ""},
      {"11/06 08:15:02 +S-Sent FILE.ZIP 1234 bytes failed", false, ""},
      {"11-06 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08.15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15.02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15:02 +S+Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {"11/06 08:15:02 +S-Sent C:\\FILES\\FILE.ZIP 1 OK: ", true, "C:\\FILES\\FILE.ZIP"},
      {"ab/cd 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},
      {" 1/07 08:15:02 +S-Sent FILE.ZIP 1234 bytes OK: 1200 cps", false, ""},  // July: last year
      {"11/06 08:15:02 +S-", false, ""},
      {"11/06", false, ""},
      {"", false, ""},
      // Stamps around the stored time: equal is not later, one second is.
      {"10/06 12:00:00 +S-Sent A.ZIP 1 OK: x", false, ""},
      {"10/06 12:00:01 +S-Sent A.ZIP 1 OK: x", true, "A.ZIP"},
      {"10/06 11:59:59 +S-Sent A.ZIP 1 OK: x", false, ""},
      {"09/06 23:59:59 +S-Sent A.ZIP 1 OK: x", false, ""},
      {"01/06 23:59:59 +S-Sent A.ZIP 1 OK: x", false, ""},
      {"11/05 10:00:00 +S-Sent A.ZIP 1 OK: x", false, ""},
      {"01/06 12:00:00 xS-Sent B.ZIP OK: x", false, ""},
      {"20/06 12:00:00 xS-Sent B.ZIP OK: x", true, "B.ZIP"},
      // The second word from column 16; no blank after it gives no name.
      {"20/06 12:00:00 xS- OK: B.ZIP", true, "OK:"},
      {"20/06 12:00:00 xS-Sent  OK: B.ZIP", true, ""},
  };
  for (const Case& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(ParseSentLine(c.line, lastRun, now, &name), c.sent) << c.line;
    if (c.sent) {
      EXPECT_EQ(name, c.name) << c.line;
    }
  }
}

TEST(SentLine, TurnOfTheYear) {
  // Stored at the end of December; the run is in January of the next year.
  const Stamp lastRun = StampOf(At(2026, 12, 31, 23, 0, 0));
  const platform::DateTime january = At(2027, 1, 5);
  std::string name;
  EXPECT_TRUE(ParseSentLine("31/12 23:30:00 +S-Sent A.ZIP 1 OK: x", lastRun, january, &name));
  EXPECT_FALSE(ParseSentLine("31/12 22:00:00 +S-Sent A.ZIP 1 OK: x", lastRun, january, &name));
  EXPECT_FALSE(ParseSentLine("31/12 23:00:00 +S-Sent A.ZIP 1 OK: x", lastRun, january, &name));
  EXPECT_TRUE(ParseSentLine("01/01 00:00:10 +S-Sent A.ZIP 1 OK: x", lastRun, january, &name));
  EXPECT_TRUE(ParseSentLine("05/01 11:00:00 +S-Sent A.ZIP 1 OK: x", lastRun, january, &name));

  // Within one year a later month of the log is no line of last year.
  const platform::DateTime december = At(2026, 12, 31);
  const Stamp november = StampOf(At(2026, 11, 30, 0, 0, 0));
  EXPECT_TRUE(ParseSentLine("01/12 00:00:00 +S-Sent A.ZIP 1 OK: x", november, december, &name));
  EXPECT_FALSE(ParseSentLine("29/11 00:00:00 +S-Sent A.ZIP 1 OK: x", november, december, &name));

  // No state file: every line counts.
  EXPECT_TRUE(
      ParseSentLine("01/01 00:00:00 +S-Sent A.ZIP 1 OK: x", UnpackStamp(0), january, &name));
  EXPECT_TRUE(
      ParseSentLine("31/12 23:59:59 +S-Sent A.ZIP 1 OK: x", UnpackStamp(0), january, &name));
}

TEST(StateFile, BytesTimeWordFirstLittleEndian) {
  struct Case {
    std::string bytes;
    std::uint32_t packed;
  } cases[] = {
      {"", 0},
      {std::string("\x1B", 1), 0x0000001B},
      {std::string("\x1B\x68\x96", 3), 0x0096681B},
      {std::string("\x1B\x68\x96\x5D", 4), 0x5D96681B},
      {std::string("\x1B\x68\x96\x5D") + std::string(96, 'x'), 0x5D96681B},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeStateBytes(c.bytes), c.packed) << c.bytes.size();

  // 22 Dec 2026 13:00:54: time word 0x681B, date word 0x5D96.
  const std::uint32_t packed = PackStamp(At(2026, 12, 22, 13, 0, 54));
  EXPECT_EQ(EncodeStateBytes(packed), std::string("\x1B\x68\x96\x5D", 4));
  const Stamp s = UnpackStamp(packed);
  EXPECT_EQ(s.year, 2026);
  EXPECT_EQ(s.month, 12);
  EXPECT_EQ(s.day, 22);
  EXPECT_EQ(s.hour, 13);
  EXPECT_EQ(s.minute, 0);
  EXPECT_EQ(s.second, 54);

  const Stamp zero = UnpackStamp(0);
  EXPECT_EQ(zero.month, 0);
  EXPECT_EQ(zero.day, 0);
  EXPECT_EQ(PackStamp(At(1979, 12, 31)), 0u);
}

TEST(CounterLine, RaisedByTheSends) {
  SentFileList sent;
  AddSentFile(sent, "FILE.ZIP");
  AddSentFile(sent, "FILE.ZIP");
  AddSentFile(sent, "ONCE.ZIP");
  AddSentFile(sent, "VERYLONGNAME1.ZIP");
  for (int i = 0; i < 40000; ++i) AddSentFile(sent, "HOT.ZIP");
  EXPECT_EQ(SentCount(sent, "FILE.ZIP"), 2);
  EXPECT_EQ(SentCount(sent, "NONE.ZIP"), 0);

  struct Case {
    const char* tmpl;
    const char* line;
    const char* expected;  // nullptr: not changed
  } cases[] = {
      {"[00]", "file.zip   [05] Text here  ", "FILE.ZIP     [07] Text here"},
      {"[00]", "FILE.ZIP [99] Text", "FILE.ZIP     [101] Text"},
      {"[00]", "FILE.ZIP [ab] Text", "FILE.ZIP     [02] Text"},
      {"[00]", "FILE.ZIP [ 5] Text", "FILE.ZIP     [07] Text"},
      {"[00]", "ONCE.ZIP [-1] Text", "ONCE.ZIP     [00] Text"},
      {"[00]", "FILE.ZIP [5]Text", "FILE.ZIP     [07]Text"},
      {"[00]", "FILE.ZIP [05]", "FILE.ZIP     [07]"},
      {"[000]", "ONCE.ZIP [7] Text", "ONCE.ZIP     [008] Text"},
      {"[00]", "ONCE.ZIP [32767] Text", "ONCE.ZIP     [32768] Text"},
      {"[00]", "HOT.ZIP [32767] Text", "HOT.ZIP      [72767] Text"},
      {"[00]", "VERYLONGNAME1.ZIP [05] x", "VERYLONGNAME1.ZIP [06] x"},
      {"|00|", "ONCE.ZIP |05| x", "ONCE.ZIP     |06| x"},
      {"[00]", "FILE.ZIP Text [05]", nullptr},
      {"[00]", "FILE.ZIP [05 Text", nullptr},
      {"[00]", "FILE.ZIP", nullptr},
      {"[00]", "NONE.ZIP [05] Text", nullptr},
      {"[00]", "DIR\\FILE.ZIP [05] Text", nullptr},
      {"", "FILE.ZIP [05] Text", nullptr},
  };
  for (const Case& c : cases) {
    std::string newLine, name;
    bool changed = RaiseCounterInLine(c.line, c.tmpl, sent, &newLine, &name);
    EXPECT_EQ(changed, c.expected != nullptr) << c.line;
    if (changed && c.expected != nullptr) {
      EXPECT_EQ(newLine, c.expected) << c.line;
    }
  }
}

// Loading real files in a temporary directory.
class MailerLogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tyd-maillog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    config_.programDir = dir_ + "/";
    ASSERT_EQ(platform::Create(dir_ + "/TYD.LOG", config_.runLog), 0);
  }
  void TearDown() override {
    platform::Close(config_.runLog);
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir_;
  config::Config config_;
};

TEST_F(MailerLogFiles, StreamsAnyBytesAndStoresTheRunTime) {
  // Three bytes of state: time word 0x0005 (00:00:10), date low byte 0x21
  // (day 1, month 1 of 1980 when the high byte is missing).
  Write("TYD.TML", std::string("\x05\x00\x21", 3));
  std::string log;
  for (int i = 0; i < 70000; ++i) log += static_cast<char>((i * 7919) % 256);
  log += "\n" + std::string(100000, 'x') + "\r\n";
  log += std::string(65536 - log.size() % 65536 - 20, 'y') + "\n";  // next line crosses a block
  log += "01/01 00:00:11 +S-Sent CROSS.ZIP 1 OK: x\r\n";
  log += "01/01 00:00:11 +S-Sent CUT.ZIP " + std::string(300, 'z') + " OK: \r\n";
  log += "01/01 00:00:11 +S-Sent CROSS.ZIP 1 OK: x";  // last line without a line end
  Write("T1.LOG", log);
  Write("T2.LOG", std::string(5000, '\0') + "\n02/01 10:00:00 +s-sent cross.zip 1 ok: x\r\n");
  std::filesystem::create_directory(dir_ + "/DIR.LOG");  // a directory is no log
  config_.mailerLogs = {dir_ + "/T1.LOG", dir_ + "/DIR.LOG", dir_ + "/T2.LOG", "",
                        dir_ + "/AFTER_EMPTY.LOG"};
  SentFileList sent;
  LoadMailerLogs(config_, sent);
  EXPECT_EQ(SentCount(sent, "CROSS.ZIP"), 3);
  EXPECT_EQ(SentCount(sent, "CUT.ZIP"), 0);
  const std::string state = Read("TYD.TML");
  ASSERT_EQ(state.size(), 4u);
  const platform::DateTime now = platform::Now();
  const Stamp stored = UnpackStamp(DecodeStateBytes(state));
  EXPECT_EQ(stored.year, now.year);
  EXPECT_EQ(stored.month, now.month);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/TYD.TM$"));
}

TEST_F(MailerLogFiles, RewritesTheListInPlace) {
  config_.dlCounter = "[00]";
  SentFileList sent;
  AddSentFile(sent, "FILE.ZIP");
  Write("FILES.BBS",
        "file.zip  [05] Text\n                                 more\r\nOTHER.ZIP [01] x\r\n");
  EXPECT_EQ(UpdateCountersFromLogs(config_, sent, dir_, dir_ + "/FILES.BBS"), 1);
  EXPECT_EQ(
      Read("FILES.BBS"),
      "FILE.ZIP     [06] Text\r\n                                 more\r\nOTHER.ZIP [01] x\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/FILES.$$$"));
  EXPECT_EQ(UpdateCountersFromLogs(config_, sent, dir_, dir_ + "/MISSING.BBS"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/MISSING.BBS"));
}

}  // namespace
}  // namespace tyd::maint
