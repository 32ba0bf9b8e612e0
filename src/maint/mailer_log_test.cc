/*
 * Checks the download counters bottom up: first the pure steps (request path to local path, packed
 * stamp, one file line), then whole runs over real logs and lists in a temporary directory, last
 * the text forms of state and journal. A run goes through LoadMailerLogs, then
 * UpdateCountersFromLogs for each list, then FinishMailerLogs. Leaving out the last call plays a
 * killed run, whose journal the next run must pick up. The runs of one test share the directory,
 * so each expected counter builds on the runs before it.
 */
#include "maint/mailer_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/path.h"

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

// A file that cannot be opened gives an empty string, so a missing list shows up as a failed
// comparison and not as an error of its own.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RequestPath, MappedThroughTheUrlTable) {
  // Each record pairs a local prefix with a web prefix, which may be a full URL or a bare path,
  // with or without a closing slash. The host plays no part in the match and letter case is
  // ignored.
  const std::vector<config::TableRecord> table = {
      {"C:\\FILES\\GAMES", "http://bbs.example.org/games/"},
      {"/srv/bbs/files/", "/files"},
  };
  struct Map {
    const char* path;
    const char* local;  // nullptr: none
  } maps[] = {
      {"/games/doom.zip", "C:\\FILES\\GAMES\\doom.zip"},
      {"/GAMES/sub/doom.zip", "C:\\FILES\\GAMES\\sub/doom.zip"},
      {"/files/tools/x.arj", "/srv/bbs/files/tools/x.arj"},
      {"/filesx/tools/x.arj", nullptr},
      {"/files", nullptr},
      {"/other/x.zip", nullptr},
  };
  // The prefix must end at a whole path component, so "/filesx/..." does not fall under "/files",
  // and "/files" alone names no file below it. What follows the prefix is taken as requested:
  // "sub/doom.zip" keeps its forward slash even behind a backslash prefix.
  for (const Map& m : maps) {
    std::string local;
    EXPECT_EQ(LocalPathOfRequest(table, m.path, &local), m.local != nullptr) << m.path;
    if (m.local != nullptr) {
      EXPECT_EQ(local, m.local) << m.path;
    }
  }
}

TEST(StateFile, BytesTimeWordFirstLittleEndian) {
  // Missing high bytes count as zero and bytes after the fourth are ignored: 1B 68 96 alone gives
  // 0x0096681B, and 96 more characters behind the four change nothing.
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
  const logs::Stamp s = UnpackStamp(packed);
  EXPECT_EQ(s.year, 2026);
  EXPECT_EQ(s.month, 12);
  EXPECT_EQ(s.day, 22);
  EXPECT_EQ(s.hour, 13);
  EXPECT_EQ(s.minute, 0);
  // Seconds are stored halved, 54 / 2 = 27 = 0x1B in the low five bits, so only an even second
  // comes back exactly. Keep the seconds of such test stamps even.
  EXPECT_EQ(s.second, 54);

  // Month 0 and day 0 are the mark of "no stamp"; no real date unpacks to them.
  const logs::Stamp zero = UnpackStamp(0);
  EXPECT_EQ(zero.month, 0);
  EXPECT_EQ(zero.day, 0);
  // Years count from 1980 in the packed form, so an earlier date has no value of its own and packs
  // to the same 0 as no stamp.
  EXPECT_EQ(PackStamp(At(1979, 12, 31)), 0u);
}

TEST(CounterLine, RaisedByTheSends) {
  SentFileList sent;
  AddSentFile(sent, "FILE.ZIP");
  AddSentFile(sent, "FILE.ZIP");
  AddSentFile(sent, "ONCE.ZIP");
  AddSentFile(sent, "VERYLONGNAME1.ZIP");
  // Enough sends to carry a counter past 16 bits: 32767 + 40000 must come out as 72767, neither
  // wrapped nor cut to the template's width.
  for (int i = 0; i < 40000; ++i) AddSentFile(sent, "HOT.ZIP");
  EXPECT_EQ(SentCount(sent, "FILE.ZIP"), 2);
  EXPECT_EQ(SentCount(sent, "NONE.ZIP"), 0);

  // The name is padded to 12 characters plus a space, and a longer one stays whole with a single
  // space. The template sets the least number of digits: "[000]" turns 7 + 1 into 008, while 99 +
  // 2 widens "[00]" to [101]. A field that is no number counts as 0, so [ab] with two sends gives
  // [02], and [-1] with one send gives [00]. The counter must be closed and directly follow the
  // name, or the line stays as it is.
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
    // dirKey stays empty because these sends were added by bare name, which needs no directory.
    // The layers are plain pointers, so the send list must outlive the lookup.
    SendLookup lookup;
    lookup.layers = {&sent};
    bool changed = RaiseCounterInLine(c.line, c.tmpl, lookup, &newLine, &name);
    EXPECT_EQ(changed, c.expected != nullptr) << c.line;
    // The null test is needed even after the check above: EXPECT_EQ does not end the test, and
    // comparing a string with a null pointer is undefined.
    if (changed && c.expected != nullptr) {
      EXPECT_EQ(newLine, c.expected) << c.line;
    }
  }
}

// Loading real files in a temporary directory.
class MailerLogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into its argument, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tyd-maillog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The closing slash matters: the state and journal names are put straight behind programDir,
    // and the tests look for them as TYD.TML and TYD.TMJ in this directory.
    config_.programDir = dir_ + "/";
    // A directory of an earlier test may have had the inode of this one.
    platform::DropAllDirectoryIndexes();
    ASSERT_EQ(platform::Create(dir_ + "/TYD.LOG", log_), 0);
  }
  void TearDown() override {
    platform::Close(log_);
    std::filesystem::remove_all(dir_);
  }
  // Rewriting an existing file truncates it in place, so it keeps its inode. Tests rely on this to
  // show a log that has grown or was started afresh under the same identity; replacing the file by
  // a rename would make it a new log.
  void Write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // The run log is still open while tests read it, so it is flushed first; otherwise its latest
  // lines might not be on disk yet.
  std::string Read(const std::string& name) {
    platform::Flush(log_);
    return ReadFile(dir_ + "/" + name);
  }
  std::string dir_;
  config::Config config_;
  // Owned by the fixture and shared by all runs of a test; a MailerRun only points to it, so it is
  // closed after the last run, in TearDown.
  platform::File log_;  // the run log
};

// A run of LoadMailerLogs and, for every list given, the counter update;
// `finish` false leaves the run as a killed one would.
int RunOnce(const config::Config& config, platform::File& log,
            const std::vector<std::string>& lists, bool finish = true,
            std::size_t stopAfter = 1000) {
  // Each run is a process of its own: the tree changed outside the layer.
  platform::DropAllDirectoryIndexes();
  MailerRun run;
  run.log = &log;
  LoadMailerLogs(config, run);
  int raised = 0;
  // Lists from stopAfter on are not touched. Together with `finish` false they are the ones still
  // owed their sends.
  for (std::size_t i = 0; i < lists.size() && i < stopAfter; ++i) {
    // The directory keeps its closing slash: "/t/a/FILES.BBS" gives "/t/a/".
    std::string dir = lists[i].substr(0, lists[i].rfind('/') + 1);
    raised += UpdateCountersFromLogs(config, run, dir, lists[i]);
  }
  if (finish) {
    FinishMailerLogs(config, run);
  } else {
    // Only the handle is released. The journal stays on disk and the new state is not stored,
    // which is what the next run has to find.
    platform::Close(run.journal);
  }
  return raised;
}

TEST_F(MailerLogFiles, StreamsAnyBytesAndKeepsTheLogsState) {
  // Three bytes of state: time word 0x0005 (00:00:10), date low byte 0x21
  // (day 1, month 1 of 1980 when the high byte is missing).
  Write("TYD.TML", std::string("\x05\x00\x21", 3));
  std::string log;
  // 7919 is odd, so each stretch of 256 steps yields every byte value once, line feeds, carriage
  // returns and zero bytes included.
  for (int i = 0; i < 70000; ++i) log += static_cast<char>((i * 7919) % 256);
  log += "\n" + std::string(3000000, 'x') + "\r\n";  // longer than the read block
  // The filler ends the text 19 bytes short of a multiple of 1 MiB: 3070003 + 75705 + 1 = 3145728
  // - 19. The edge thus falls inside "+S-Sent" of the next line. Text added before this point
  // shifts nothing, as the length is worked out from the current size.
  log += std::string((1 << 20) - log.size() % (1 << 20) - 20, 'y') +
         "\n";  // next line crosses a block
  log += "01/01 00:00:11 +S-Sent CROSS.ZIP 1 OK: x\r\n";
  log += "01/01 00:00:11 +S-Sent CUT.ZIP " + std::string(300, 'z') + " OK: \r\n";
  log += "01/01 00:00:11 +S-Sent CROSS.ZIP 1 OK: x";  // still being written: no line end yet
  Write("T1.LOG", log);
  // The zero bytes make up one line of their own, hence "2 lines read" below. The lower-case send
  // must count under the same upper-case name as the one in T1.LOG.
  Write("T2.LOG", std::string(5000, '\0') + "\n02/01 10:00:00 +s-sent cross.zip 1 ok: x\r\n");
  std::filesystem::create_directory(dir_ + "/DIR.LOG");  // a directory is no log
  config_.mailerLogs = {{"TMAIL", dir_ + "/T1.LOG"},
                        {"TMAIL", dir_ + "/DIR.LOG"},
                        {"TMAIL", dir_ + "/T2.LOG"},
                        {"TMAIL", dir_ + "/T*.LOG"}};
  MailerRun run;
  run.log = &log_;
  LoadMailerLogs(config_, run);
  // T*.LOG names the two logs already read: they count once.
  EXPECT_EQ(SentCount(run.sent, "CROSS.ZIP"), 2);
  EXPECT_EQ(SentCount(run.sent, "CUT.ZIP"), 0);
  FinishMailerLogs(config_, run);
  const std::string state = Read("TYD.TML");
  // The three binary bytes written at the start have been replaced by the text form, so an old
  // state is converted by the first finished run.
  EXPECT_TRUE(state.starts_with("TYD mailer log state 1\r\n")) << state;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/TYD.TM$"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/TYD.TMJ"));
  const std::string runLog = Read("TYD.LOG");
  EXPECT_NE(runLog.find("Mailer log " + dir_ + "/T2.LOG: 2 lines read, 1 sends counted\r\n"),
            std::string::npos)
      << runLog;
  EXPECT_NE(runLog.find("Can''t open file " + dir_ + "/DIR.LOG  Error:5"), std::string::npos);

  // The unfinished line gets its end: only it is new.
  Write("T1.LOG", log + "\r\n");
  MailerRun second;
  second.log = &log_;
  LoadMailerLogs(config_, second);
  // The offset stored by the first run must lie at the start of the unfinished line, not at the
  // end of the file, or this send would be lost. Its stamp equals that of a send already counted,
  // so it also shows that a log read on from its offset is not held to lines later than the last
  // send.
  EXPECT_EQ(SentCount(second.sent, "CROSS.ZIP"), 1);
  EXPECT_EQ(second.sent.counts.size(), 1u);
  FinishMailerLogs(config_, second);
}

std::string Binkd(const char* stamp, const std::string& path) {
  return std::string("+ ") + stamp + " [77] sent: " + path + " (10, 10.00 CPS, 2:5020/1@fidonet)\n";
}

// Makes a new file with an inode of its own and leaves the source in place, so the compressed copy
// cannot be recognised as a log read before.
void Gzip(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gzFile gz = gzopen(to.c_str(), "wb");
  gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(gz);
}

// Rotation as Debian's logrotate does it for binkd (compress, delaycompress):
// every send is counted once, in whichever file it is read.
TEST_F(MailerLogFiles, RotatedLogsCountEverySendOnce) {
  config_.dlCounter = "[00]";
  std::filesystem::create_directories(dir_ + "/files/games");
  std::filesystem::create_directories(dir_ + "/other");
  const std::string doom = dir_ + "/files/games/doom.zip";
  Write("files/games/FILES.BBS", "DOOM.ZIP     [00] Game\r\nQUAKE.ZIP    [00] Game\r\n");
  Write("other/FILES.BBS", "DOOM.ZIP     [00] Same name, another file\r\n");
  const std::vector<std::string> lists = {dir_ + "/files/games/FILES.BBS",
                                          dir_ + "/other/FILES.BBS"};
  config_.mailerLogs = {{"BINKD", dir_ + "/binkd.log*"}};
  const std::string outbound = dir_ + "/outbound/0001.pkt";
  // Of these lines one raises a counter: the packet lies in a directory without a list, and
  // "sending" reports a start, not a finished send. The full path keeps the DOOM.ZIP of the other
  // list at 00.
  Write("binkd.log", "\n" + Binkd("25 Dec 10:00:00", doom) + Binkd("25 Dec 10:00:01", outbound) +
                         "+ 25 Dec 10:00:02 [77] sending " + doom + " as DOOM.ZIP (10)\n");
  EXPECT_EQ(RunOnce(config_, log_, lists), 1);
  EXPECT_EQ(Read("files/games/FILES.BBS"), "DOOM.ZIP     [01] Game\r\nQUAKE.ZIP    [00] Game\r\n");
  EXPECT_EQ(Read("other/FILES.BBS"), "DOOM.ZIP     [00] Same name, another file\r\n");

  // Unchanged logs raise nothing.
  EXPECT_EQ(RunOnce(config_, log_, lists), 0);

  // A send more, then binkd.log becomes binkd.log.1 and a new log starts.
  std::ofstream(dir_ + "/binkd.log", std::ios::app)
      << Binkd("25 Dec 11:00:00", dir_ + "/FILES/GAMES/QUAKE.ZIP");
  std::filesystem::rename(dir_ + "/binkd.log", dir_ + "/binkd.log.1");
  // The renamed log keeps its inode and is read on from its offset, giving QUAKE.ZIP; this new log
  // gives DOOM.ZIP. QUAKE.ZIP was logged with its directories in upper case and must still find
  // files/games.
  Write("binkd.log", Binkd("25 Dec 12:00:00", doom));
  EXPECT_EQ(RunOnce(config_, log_, lists), 2);
  EXPECT_EQ(Read("files/games/FILES.BBS"), "DOOM.ZIP     [02] Game\r\nQUAKE.ZIP    [01] Game\r\n");

  // The next rotation compresses binkd.log.1 into a new file: nothing new.
  Gzip(dir_ + "/binkd.log.1", dir_ + "/binkd.log.2.gz");
  // This rename overwrites the old binkd.log.1, whose lines now live on in the compressed copy
  // alone. They end at 11:00 and the stream was counted up to 12:00, so the copy adds nothing and
  // only the send of 13:00 is new.
  std::filesystem::rename(dir_ + "/binkd.log", dir_ + "/binkd.log.1");
  Write("binkd.log", Binkd("25 Dec 13:00:00", doom));
  EXPECT_EQ(RunOnce(config_, log_, lists), 1);
  EXPECT_EQ(Read("files/games/FILES.BBS"), "DOOM.ZIP     [03] Game\r\nQUAKE.ZIP    [01] Game\r\n");

  // A truncated log is read from its start again.
  Write("binkd.log", Binkd("25 Dec 14:00:00", doom));
  // The rewritten log has the same inode and the same length as before, so only its changed first
  // bytes show that it must be read from the start. Its send of 14:00 is later than the last one
  // counted and goes in.
  EXPECT_EQ(RunOnce(config_, log_, lists), 1);
  EXPECT_EQ(Read("files/games/FILES.BBS"), "DOOM.ZIP     [04] Game\r\nQUAKE.ZIP    [01] Game\r\n");

  // A compressed log of new lines (the state was lost) counts all of them.
  std::filesystem::remove(dir_ + "/TYD.TML");
  std::filesystem::remove(dir_ + "/binkd.log");
  std::filesystem::remove(dir_ + "/binkd.log.1");
  // Only the compressed log is left to match the pattern. Without a stored state no line is too
  // old, so its sends of 10:00 and 11:00 count again, one for each file.
  EXPECT_EQ(RunOnce(config_, log_, lists), 2);
  EXPECT_EQ(Read("files/games/FILES.BBS"), "DOOM.ZIP     [05] Game\r\nQUAKE.ZIP    [02] Game\r\n");
}

// Stamps without a year across the turn of the year: the file's own order
// places them, not the month of today.
TEST_F(MailerLogFiles, YearlessStampsAcrossTheTurnOfTheYear) {
  Write("T.LOG",
        "30/12 10:00:00 +S-Sent OLD.ZIP 1 OK: x\r\n31/12 23:59:00 +S-Sent OLD.ZIP 1 OK: x\r\n"
        "01/01 00:01:00 +S-Sent NEW.ZIP 1 OK: x\r\n");
  // The log was last written on 1 January 2027; the stored run was at the
  // end of 30 December 2026.
  struct tm jan = {};
  // tm_year counts from 1900, and tm_mon stays 0, which is January. The modification time set from
  // this is what dates the stamps of a log not read before.
  jan.tm_year = 2027 - 1900;
  jan.tm_mday = 1;
  jan.tm_hour = 12;
  jan.tm_isdst = -1;
  const struct timeval times[2] = {{mktime(&jan), 0}, {mktime(&jan), 0}};
  ASSERT_EQ(utimes((dir_ + "/T.LOG").c_str(), times), 0);
  platform::DateTime stored;
  stored.year = 2026;
  stored.month = 12;
  stored.day = 30;
  stored.hour = 23;
  Write("TYD.TML", EncodeStateBytes(PackStamp(stored)));
  config_.mailerLogs = {{"TMAIL", dir_ + "/T.LOG"}};
  MailerRun run;
  run.log = &log_;
  LoadMailerLogs(config_, run);
  // 30/12 lies after 1 January, so the file starts in 2026; the jump back from 31/12 to 01/01
  // moves it on to 2027. The send of 30/12 10:00 is before the stored 23:00 and is dropped, which
  // leaves one OLD.ZIP and one NEW.ZIP.
  EXPECT_EQ(SentCount(run.sent, "OLD.ZIP"), 1);
  EXPECT_EQ(SentCount(run.sent, "NEW.ZIP"), 1);
}

// A run that stops after raising some lists: the next run raises the
// others by those sends too, and the finished ones only by the new sends.
TEST_F(MailerLogFiles, AnUnfinishedRunIsCompletedByTheNext) {
  config_.dlCounter = "[00]";
  std::vector<std::string> lists;
  for (const char* area : {"a", "b", "c"}) {
    Write(std::string(area) + "/FILES.BBS", "X.ZIP [00] x\r\n");
    lists.push_back(dir_ + "/" + area + "/FILES.BBS");
  }
  config_.mailerLogs = {{"TMAIL", dir_ + "/T.LOG"}};
  Write("T.LOG", "01/01 00:00:01 +S-Sent X.ZIP 1 OK: x\r\n");
  // RunOnce returns entries raised, not sends. List a now has the first send. The next run gives a
  // only the second send but b both, so it returns 2, and the last run gives c both at once and
  // returns 1. Every counter ends at 02.
  EXPECT_EQ(RunOnce(config_, log_, lists, false, 1), 1);  // stops after list a
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/TYD.TMJ"));
  std::ofstream(dir_ + "/T.LOG", std::ios::app) << "01/01 00:00:02 +S-Sent X.ZIP 1 OK: x\r\n";
  EXPECT_EQ(RunOnce(config_, log_, lists, false, 2), 2);  // stops after list b
  EXPECT_EQ(RunOnce(config_, log_, lists), 1);            // only list c was still owed sends
  for (const std::string& list : lists) {
    EXPECT_EQ(ReadFile(list), "X.ZIP        [02] x\r\n") << list;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/TYD.TMJ"));
  EXPECT_EQ(RunOnce(config_, log_, lists), 0);

  // Stopped between the record of a replacement and its end: the list's
  // identity tells whether it happened.
  std::ofstream(dir_ + "/T.LOG", std::ios::app) << "01/01 00:00:03 +S-Sent X.ZIP 1 OK: x\r\n";
  EXPECT_EQ(RunOnce(config_, log_, lists, false, 2), 2);
  std::string journal = Read("TYD.TMJ");
  const std::size_t done = journal.rfind("DONE ");
  ASSERT_NE(done, std::string::npos);
  Write("TYD.TMJ", journal.substr(0, done));  // list b's DONE never written
  // List b was already replaced, and its DOING record still names the file now in place, so it
  // must count as done. Were it raised again it would show 04 instead of 03.
  EXPECT_EQ(RunOnce(config_, log_, lists), 1);
  for (const std::string& list : lists) {
    EXPECT_EQ(ReadFile(list), "X.ZIP        [03] x\r\n") << list;
  }
}

// Large logs are read on several threads in windows: whatever lies across
// a window's edge (a send, a line longer than a window, CR LF split in two,
// an unfinished last line), the sends, the state and the run log are those
// of reading line by line.
TEST_F(MailerLogFiles, WindowedReadingGivesTheResultOfLineByLine) {
  // The fixed seed gives the same logs on every run of the test, so a failure can be repeated.
  std::mt19937 rng(11);
  std::filesystem::create_directories(dir_ + "/files/Games");
  config_.urlTable = {{dir_ + "/files/", "http://bbs.example.org/pub/"}};
  std::string tmail, binkd, http;
  for (int i = 0; i < 3000; ++i) {
    // The stamps step through months 1 to 12 at 250 lines each and days 1 to 3 at 1000 lines each:
    // i = 260 gives "01/02 04:20:20".
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d %02d:%02d:%02d", 1 + i / 1000, 1 + i / 250 % 12,
                  i / 60 % 24, i % 60, i % 60);
    const std::string name = "F" + std::to_string(rng() % 40) + ".ZIP";
    const std::string end = rng() % 2 ? "\r\n" : "\n";
    switch (rng() % 8) {
      case 0:
        tmail += std::string(stamp) + " +S-Sent " + name + " 1 OK: x" + end;
        break;
      case 1:
        tmail += std::string(stamp) + " +R-Recv " + name + " 1 OK: x" + end;
        break;
      case 2:
        // Up to 699 characters without a send, so some of these lines are longer than the smallest
        // window of 251 bytes.
        tmail += std::string(rng() % 700, 'x') + end;
        break;
      case 3:
        // The random byte may itself be a line feed or carriage return, which puts a line end
        // where the generator did not plan one.
        tmail += std::string(1, static_cast<char>(rng() % 256)) + std::string(2, '\0') + end;
        break;
      default:
        tmail += std::string(stamp) + " +S-Sent " + name +
                 " 2 OK: " + std::string(rng() % 300, 'z') + end;
    }
    char b[64];
    std::snprintf(b, sizeof b, "%02d Dec %02d:%02d:%02d", 1 + i / 1000, i / 60 % 24, i % 60,
                  i % 60);
    binkd += std::string("+ ") + b + " [77] " + (rng() % 3 ? "sent: " : "sending ") + dir_ +
             "/files/" + (rng() % 2 ? "games/" : "Games/") + name +
             " (10, 10.00 CPS, 2:5020/1@fidonet)" + end;
    char h[64];
    std::snprintf(h, sizeof h, "%02d/Dec/2026:%02d:%02d:%02d +0000", 1 + i / 1000, i / 60 % 24,
                  i % 60, i % 60);
    http += std::string("192.0.2.1 - - [") + h + "] \"GET /pub/games/" + name + " HTTP/1.1\" " +
            (rng() % 4 ? "200" : "404") + " 10 \"-\" \"" +
            (rng() % 5 ? "curl/8" : "Googlebot/2.1") + "\"" + end;
  }
  // The run of 9000 characters is longer than two windows of 4099 bytes, so at least one window
  // holds no line end at all. The last send has no line end and must be left for a later run by
  // every way of reading.
  tmail += std::string(9000, 'L') + "\r\n" + "01/01 00:00:01 +S-Sent LAST.ZIP 1 OK: x";
  Write("T.LOG", tmail);
  Write("binkd.log", binkd);
  Write("access.log", http);
  config_.mailerLogs = {
      {"TMAIL", dir_ + "/T.LOG"}, {"BINKD", dir_ + "/binkd.log"}, {"HTTP", dir_ + "/access.log"}};
  struct Result {
    SentFileList sent;
    std::string state, runLog;
  };
  auto runWith = [&](const LogReading& reading) {
    // Without a state or journal each reading starts from nothing; otherwise the second one would
    // read on from the offsets of the first and find no sends.
    std::filesystem::remove(dir_ + "/TYD.TML");
    std::filesystem::remove(dir_ + "/TYD.TMJ");
    platform::DropAllDirectoryIndexes();
    const std::size_t logFrom = Read("TYD.LOG").size();
    MailerRun run;
    run.log = &log_;
    run.reading = reading;
    LoadMailerLogs(config_, run);
    platform::Close(run.journal);
    // The run's stamp and token belong to the single run and not to what was read, so they are
    // cleared before the states are compared as text.
    run.pending.run = {};
    run.pending.token.clear();
    Result r{run.sent, FormatMailerState(run.pending), Read("TYD.LOG").substr(logFrom)};
    // The run log's time stamps differ from run to run.
    std::string lines;
    // Takes each line from "Mailer log" to its end, which leaves out the time stamp in front.
    for (std::size_t at = r.runLog.find("Mailer log"); at != std::string::npos;
         at = r.runLog.find("Mailer log", at + 1)) {
      lines += r.runLog.substr(at, r.runLog.find('\n', at) - at) + "\n";
    }
    r.runLog = lines;
    return r;
  };
  // One thread gives the line-by-line result that the others are held against. The next two checks
  // make sure it is not nearly empty, since equal empty results would prove nothing; 40 different
  // names can occur.
  const Result one = runWith(LogReading{1, 0, 0});
  EXPECT_GT(one.sent.counts.size(), 30u);
  EXPECT_GT(one.sent.byPath.size(), 30u);
  EXPECT_EQ(std::count(one.runLog.begin(), one.runLog.end(), '\n'), 3) << one.runLog;
  // parallelFrom is 0 so that logs far below the default of 4 MiB are read in windows too. The
  // sizes go from a few lines per window to a window larger than a whole log.
  for (const LogReading& r :
       {LogReading{3, 251, 0}, LogReading{4, 4099, 0}, LogReading{2, 1 << 20, 0}}) {
    const Result w = runWith(r);
    EXPECT_EQ(w.sent.counts, one.sent.counts) << r.threads << " " << r.window;
    EXPECT_EQ(w.sent.byPath, one.sent.byPath) << r.threads << " " << r.window;
    EXPECT_EQ(w.state, one.state) << r.threads << " " << r.window;
    EXPECT_EQ(w.runLog, one.runLog) << r.threads << " " << r.window;
  }
}

TEST(StateText, BothFormsAndTheJournal) {
  MailerState st;
  ASSERT_TRUE(ParseMailerState(std::string("\x1B\x68\x96\x5D", 4), &st));
  EXPECT_TRUE(st.oldForm);
  EXPECT_EQ(st.run.year, 2026);
  // An empty state file is valid and means that no run is known, while text without the expected
  // head is refused.
  ASSERT_TRUE(ParseMailerState("", &st));
  EXPECT_TRUE(st.oldForm);
  EXPECT_EQ(st.run.month, 0);
  EXPECT_FALSE(ParseMailerState("garbage text", &st));

  MailerState s;
  s.token = "abc";
  s.hasRun = true;
  s.run = logs::Stamp{2026, 12, 25, 14, 3, 24};
  StreamState stream;
  stream.format = "BINKD";
  stream.file = "/var/log/binkd/binkd.log*";
  stream.hasFloor = true;
  stream.floor = logs::Stamp{2026, 12, 25, 14, 0, 0};
  LogFileState log;
  log.device = 2049;
  log.inode = 1234567;
  log.offset = 99;
  log.headLength = 99;
  log.headHash = 42;
  // The blank in the name is deliberate: the name closes the LOG record, so it must be read to the
  // end of the line and not to the next space.
  log.name = "/var/log/binkd/binkd log";
  stream.logs.push_back(log);
  s.streams.push_back(stream);
  const std::string text = FormatMailerState(s);
  ASSERT_TRUE(ParseMailerState(text, &st)) << text;
  EXPECT_EQ(FormatMailerState(st), text);
  EXPECT_EQ(st.streams.at(0).logs.at(0).name, "/var/log/binkd/binkd log");
  // One field that is no number makes the whole state invalid; the streams before it are not kept
  // on their own.
  EXPECT_FALSE(ParseMailerState(text + "LOG 1 2 x 4 5 - n\r\n", &st));

  Journal j;
  j.pending = s;
  j.layers.resize(1);
  j.layers[0].sent.counts["A.ZIP"] = 2;
  // The key is the directory's "dev:ino:" followed by the upper-case name, the form that
  // SendLookup's dirKey is made for.
  j.layers[0].sent.byPath["1:2:B.ZIP"] = 1;
  j.layers[0].done.insert("/x/FILES.BBS");
  // A DOING record counts as done only when the list on disk has the recorded identity: /y is
  // found as 7 8 and matches, /z is recorded as 7 9 but found as 7 1. The last record has no line
  // end, as if the write was broken off, and is ignored.
  std::string bytes =
      FormatJournalHead(j) +
      "DOING 7 8 /y/FILES.BBS\r\nDOING 7 9 /z/FILES.BBS\r\nDONE /w/FILES.BBS\r\nDONE /v/FI";
  auto identity = [](const std::string& list, std::uint64_t* dev, std::uint64_t* ino) {
    *dev = 7;
    *ino = list == "/y/FILES.BBS" ? 8 : 1;
    return true;
  };
  Journal back;
  ASSERT_TRUE(ParseJournal(bytes, identity, &back));
  ASSERT_EQ(back.layers.size(), 1u);
  EXPECT_EQ(back.layers[0].sent.counts.at("A.ZIP"), 2);
  EXPECT_EQ(back.layers[0].sent.byPath.at("1:2:B.ZIP"), 1);
  EXPECT_EQ(back.layers[0].done,
            (std::unordered_set<std::string>{"/x/FILES.BBS", "/y/FILES.BBS", "/w/FILES.BBS"}));
  EXPECT_EQ(back.pending.token, "abc");
  // A broken tail is tolerated but a broken head is not: with part of the sends missing, the lists
  // still owed would be raised by too little.
  EXPECT_FALSE(ParseJournal(FormatJournalHead(j).substr(0, 60), identity, &back));
}

}  // namespace
}  // namespace tyd::maint
