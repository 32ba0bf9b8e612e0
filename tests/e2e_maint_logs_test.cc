// tyd -L: download counters raised from the mailer logs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <regex>

#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// The current local year and month, as the program sees them.
void Today(int* year, int* month) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  *year = tm.tm_year + 1900;
  *month = tm.tm_mon + 1;
}

// The 4 bytes of the state file for a moment (FAT time word, then date word,
// each little-endian).
std::string StateBytes(int year, int month, int day, int hour, int minute, int second) {
  unsigned date = ((year - 1980) << 9) | (month << 5) | day;
  unsigned time = (hour << 11) | (minute << 5) | (second / 2);
  std::string b(4, '\0');
  b[0] = static_cast<char>(time & 0xFF);
  b[1] = static_cast<char>(time >> 8);
  b[2] = static_cast<char>(date & 0xFF);
  b[3] = static_cast<char>(date >> 8);
  return b;
}

std::string Sent(const char* stamp, const char* name) {
  return std::string(stamp) + " +S-Sent " + name + " 12345 bytes, 1200 CPS OK: 0:10\r\n";
}

// Time stamps of the run log replaced by "#T ".
std::string WithoutStamps(const std::string& log) {
  return std::regex_replace(log, std::regex("#    [0-9]{2}:[0-9]{2}:[0-9]{2}   "), "#T ");
}

// A board in a scratch directory: the program is linked into it (so TYD.INI,
// TYD.LOG, TYD.DIR and TYD.TML live there) and drive C: is the directory.
struct Board {
  ScratchDir dir;
  std::string program;

  explicit Board(const std::string& build, const std::string& extraIni = "") {
    program = dir / "tyd";
    EXPECT_EQ(symlink(build.c_str(), program.c_str()), 0);
    WriteFile(dir / "TYD.INI",
              "OUTFILE C:\\OUT.TXT\r\n"
              "DLCOUNTER [00]\r\n"
              "T-MAIL-LOG C:\\LOGS\\T1.LOG\r\n"
              "T-MAIL-LOG C:\\LOGS\\T2.LOG\r\n" +
                  extraIni);
    WriteFile(dir / "TYD.DIR",
              "NAME Games\r\nPATH C:\\FILES\\GAMES\r\nDLCOUNTERINCREASE YES\r\n\r\n"
              "NAME Tools\r\nPATH C:\\FILES\\TOOLS\r\n\r\n");
  }
  RunResult Run(const std::vector<std::string>& args) {
    return RunProgram(program, args, dir.path, {{"TYD_DRIVE_C", dir.path}, {"TEMP", dir.path}});
  }
  std::string Games() { return ReadFile(dir / "FILES/GAMES/FILES.BBS"); }
};

TEST(MailerLogs, TwoLogsRepeatedSendsAfterTheStoredStamp) {
  int year, month;
  Today(&year, &month);
  for (const auto& build : BothBuilds()) {
    Board b(build);
    // Stored: 1 January of this year, 00:00:10.
    WriteFile(b.dir / "TYD.TML", StateBytes(year, 1, 1, 0, 0, 10));
    WriteFile(b.dir / "LOGS/T1.LOG",
              "01/01 00:00:05 +S-Sent FILE.ZIP 1 OK: before\r\n" +
                  Sent("01/01 00:00:10", "FILE.ZIP") +  // the stored second itself
                  Sent("01/01 00:00:11", "FILE.ZIP") + "01/01 00:00:12 +R-Recv FILE.ZIP OK: \r\n" +
                  Sent("01/01 00:00:12", "nocount.zip"));
    WriteFile(b.dir / "LOGS/T2.LOG", Sent("01/01 00:01:00", "file.zip") +
                                         Sent("01/01 00:01:00", "LONGNAMEDFILE.ZIP") +
                                         Sent("01/01 00:01:00", "C:\\FILES\\GAMES\\DIRED.ZIP") +
                                         Sent("01/01 00:02:00", "TOOL.ZIP"));
    WriteFile(b.dir / "FILES/GAMES/FILES.BBS",
              "file.zip [05] A game\r\n"
              "                                 continued\r\n"
              "NOCOUNT.ZIP  No counter field\r\n"
              " header line\n"
              "LONGNAMEDFILE.ZIP   [ab]   Long name\r\n"
              "DIRED.ZIP    [01] Not sent under this name\r\n");
    WriteFile(b.dir / "FILES/TOOLS/FILES.BBS", "TOOL.ZIP     [01] Tool\r\n");

    RunResult r = b.Run({"-L"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(b.Games(),
              "FILE.ZIP     [07] A game\r\n"
              "                                 continued\r\n"
              "NOCOUNT.ZIP  No counter field\r\n"
              " header line\r\n"
              "LONGNAMEDFILE.ZIP [01]   Long name\r\n"
              "DIRED.ZIP    [01] Not sent under this name\r\n");
    // The area without DLCOUNTERINCREASE is not touched.
    EXPECT_EQ(ReadFile(b.dir / "FILES/TOOLS/FILES.BBS"), "TOOL.ZIP     [01] Tool\r\n");
    EXPECT_FALSE(Exists(b.dir / "FILES/GAMES/FILES.$$$"));
    const std::string log = WithoutStamps(ReadFile(b.dir / "TYD.LOG"));
    EXPECT_NE(log.find("#T Updating DLCounter for file: FILE.ZIP\r\n"
                       "#T Updating DLCounter for file: LONGNAMEDFILE.ZIP\r\n#T "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" DL updated :     2\r\n"), std::string::npos) << log;
    EXPECT_NE(r.output.find("\rProcessed strings:0\r\rProcessed strings:1\r"
                            "\rProcessed strings:2\r\rProcessed strings:3\r"
                            "\rProcessed strings:4\r\rProcessed strings:5\r"
                            "\rProcessed strings:0\r\rProcessed strings:1\r"
                            "\rProcessed strings:2\r\rProcessed strings:3\r"
                            "\rProcessed strings:4\r\n"),
              std::string::npos)
        << r.output;

    // Each log read is named with what it gave.
    EXPECT_NE(log.find("#T Mailer log C:\\LOGS\\T1.LOG: 5 lines read, 2 sends counted\r\n"
                       "#T Mailer log C:\\LOGS\\T2.LOG: 4 lines read, 4 sends counted\r\n"),
              std::string::npos)
        << log;

    // The state file now holds where each log was read up to, in the new
    // form; a second run counts nothing again.
    const std::string state = ReadFile(b.dir / "TYD.TML");
    EXPECT_TRUE(state.starts_with("TYD mailer log state 1\r\nRUN ")) << state;
    EXPECT_NE(
        state.find("STREAM " + std::to_string(year) + "0101000200 TMAIL C:\\LOGS\\T2.LOG\r\n"),
        std::string::npos)
        << state;
    EXPECT_FALSE(Exists(b.dir / "TYD.TMJ"));
    r = b.Run({"-L"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(b.Games().find("FILE.ZIP     [07] A game\r\n"), std::string::npos);
    EXPECT_NE(WithoutStamps(ReadFile(b.dir / "TYD.LOG")).rfind(" DL updated :     0\r\n"),
              std::string::npos);
  }
}

TEST(MailerLogs, MissingLogAndNoStateFile) {
  Board b(kTyd, "T-MAIL-LOG C:\\LOGS\\T3.LOG\r\n");
  WriteFile(b.dir / "LOGS/T2.LOG",
            Sent("31/12 23:59:59", "FILE.ZIP") + Sent("01/01 00:00:00", "FILE.ZIP"));
  WriteFile(b.dir / "LOGS/T3.LOG", Sent("15/01 10:00:00", "FILE.ZIP"));
  WriteFile(b.dir / "FILES/GAMES/FILES.BBS", "FILE.ZIP [99] A game\r\n");
  RunResult r = b.Run({"-L"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // No state file: every send counts; the counter grows past its width.
  EXPECT_EQ(b.Games(), "FILE.ZIP     [102] A game\r\n");
  const std::string text =
      "Can''t open file C:\\LOGS\\T1.LOG  Error:2 (" + b.dir.path + "/LOGS/T1.LOG)";
  EXPECT_NE(r.output.find(text + "\n"), std::string::npos) << r.output;
  // Logged once, by the mailer log reader itself.
  const std::string log = WithoutStamps(ReadFile(b.dir / "TYD.LOG"));
  const std::size_t at = log.find("#T " + text + "\r\n");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(text, at + text.size()), std::string::npos) << log;
  EXPECT_TRUE(ReadFile(b.dir / "TYD.TML").starts_with("TYD mailer log state 1\r\n"));
}

TEST(MailerLogs, TurnOfTheYear) {
  int year, month;
  Today(&year, &month);
  Board b(kTyd);
  // Stored: the last seconds of last year.
  WriteFile(b.dir / "TYD.TML", StateBytes(year - 1, 12, 31, 23, 59, 58));
  WriteFile(b.dir / "LOGS/T1.LOG", Sent("31/12 23:59:50", "OLD.ZIP") +
                                       Sent("31/12 23:59:59", "FILE.ZIP") +
                                       Sent("01/01 00:00:05", "FILE.ZIP"));
  WriteFile(b.dir / "LOGS/T2.LOG", "");
  WriteFile(b.dir / "FILES/GAMES/FILES.BBS", "FILE.ZIP [99] A game\r\nOLD.ZIP [10] Old\r\n");
  RunResult r = b.Run({"-L"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The log was written today, so its December lines are of last year: the
  // one before the stamp was counted then, in any month of this year; the
  // January line after them is of this year.
  EXPECT_EQ(b.Games(), "FILE.ZIP     [101] A game\r\nOLD.ZIP [10] Old\r\n");
}

TEST(MailerLogs, BadLogsAndStateFiles) {
  int year, month;
  Today(&year, &month);
  Board b(kTyd);
  // A state file of 100 bytes: its first four count.
  WriteFile(b.dir / "TYD.TML", StateBytes(year, 1, 1, 0, 0, 10) + std::string(96, '\xff'));
  std::string garbage;
  for (int i = 0; i < 70000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  std::string log = garbage + "\n" + std::string(100000, 'x') + "\r\n";
  // A send line that runs across the reader's 64 KB blocks.
  log += std::string(65536 - log.size() % 65536 - 20, 'y') + "\n";
  log += Sent("01/01 00:00:11", "FILE.ZIP");
  // A send line longer than 255 characters: " OK: " beyond column 255 is not seen.
  log += "01/01 00:00:11 +S-Sent FILE.ZIP " + std::string(300, 'z') + " OK: \r\n";
  log += Sent("01/01 00:00:11", "FILE.ZIP").substr(0, 40);  // no line end, no " OK: "
  WriteFile(b.dir / "LOGS/T1.LOG", log);
  WriteFile(b.dir / "LOGS/T2.LOG",
            std::string(1000, '\0') + "\n" + Sent("01/01 00:00:12", "FILE.ZIP"));
  WriteFile(b.dir / "FILES/GAMES/FILES.BBS", "FILE.ZIP [00] A game\r\n");
  RunResult r = b.Run({"-L"});
  EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
  EXPECT_EQ(b.Games(), "FILE.ZIP     [02] A game\r\n");
}

}  // namespace
}  // namespace tyd::e2e
