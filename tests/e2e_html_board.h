// A small board with HTML output for the end-to-end tests of the pages: two
// areas (one with a sub-area), a template with every section, a URL file and
// an icon file. The program is copied beside TYD.INI, as an operator installs
// it, and runs "-B" there.
#ifndef TYD_TESTS_E2E_HTML_BOARD_H_
#define TYD_TESTS_E2E_HTML_BOARD_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "e2e_util.h"

namespace tyd::e2e {

inline constexpr const char* kBoardTemplate =
    "%HEADER\r\n"
    "<HTML><TITLE>~N</TITLE><BODY>\r\n"
    "%TABLEHEADER\r\n"
    "<H2>~N</H2>\r\n"
    "%ROWHEADER\r\n"
    "<TR>\r\n"
    "%COLUMNS\r\n"
    "<TD>~I</TD><TD><A HREF=\"~U\">~F</A></TD><TD>~D</TD><TD>~S</TD><TD>~L</TD><TD>~N</TD>\r\n"
    "%ROWFOOTER\r\n"
    "</TR>\r\n"
    "%TABLEFOOTER\r\n"
    "<P>~C files, ~S</P>\r\n"
    "%FOOTER\r\n"
    "</BODY></HTML>\r\n"
    "%INDEXHEADER\r\n"
    "<UL>\r\n"
    "%INDEX\r\n"
    "<LI><A HREF=\"~U\">~N</A>\r\n"
    "%INDEXFOOTER\r\n"
    "</UL>\r\n";

// Sets the modification time of a host file to noon of a day (local time).
inline void SetFileDate(const std::string& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = mktime(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Today as DATEFORMAT "DD-MM-YY" writes it.
inline std::string TodayDdMmYy() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d-%m-%y", &tm);
  return buf;
}

struct HtmlBoard {
  ScratchDir dir;
  std::string root = dir.path + "/board";

  std::string Path(const std::string& name) const { return root + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
  }
  // An area file of `size` bytes dated 5 June 1998 (year 0: now).
  void AreaFile(const std::string& name, std::size_t size, int year = 1998) const {
    Put(name, std::string(size, 'x'));
    if (year != 0) SetFileDate(Path(name), year, 6, 5);
  }

  // The standard board; `ini` is appended to its TYD.INI.
  void Lay(const std::string& ini = "") const {
    Put("TYD.INI",
        "OUTFILE FILES.TXT\r\n"
        "DIRECTORYLIST TYD.DIR\r\n"
        "ADDNEWFILES NO\r\n"
        "MAKESTATISTIC NO\r\n"
        "MAKEHTML YES\r\n"
        "MAKENEWHTML YES\r\n"
        "HTMLPATH html/\r\n"
        "HTMLTEMPLATE TYD.HTM\r\n"
        "PARSEFILE TYD.URL\r\n"
        "ICONFILE TYD.ICO\r\n" +
            ini);
    Put("TYD.ARE", "~F ~N\r\n");
    Put("TYD.HTM", kBoardTemplate);
    Put("TYD.URL", "files/ /pub/\r\n");
    Put("TYD.ICO", "[Z] .ZIP .ARJ\r\n[T] .TXT\r\n");
    Put("TYD.DIR",
        "NAME Games\r\n"
        "PATH files/games/\r\n"
        "ADD files/games/arcade/,,Arcade\r\n"
        "\r\n"
        "NAME Texts\r\n"
        "PATH files/text/\r\n");
    Put("files/games/FILES.BBS", "CHESS.ZIP    Opening book <for> chess\r\n" +
                                     std::string(32, ' ') + "and more\r\n" +
                                     "GONE.ZIP     A file that is not here\r\n");
    AreaFile("files/games/CHESS.ZIP", 12005);
    Put("files/games/arcade/FILES.BBS", "PACMAN.ZIP   Maze game & ghosts\r\n");
    AreaFile("files/games/arcade/PACMAN.ZIP", 500, 0);
    Put("files/text/FILES.BBS", " Texts of the board\r\nREADME.TXT   Read me first\r\n");
    AreaFile("files/text/README.TXT", 2048);
    std::filesystem::create_directories(Path("html"));
    std::filesystem::create_directories(Path("tmp"));
  }

  RunResult Build(const std::string& bin = kTyd) const {
    // A copy renamed over the program of the last run: the kernel may hold
    // that image a moment after a run of several threads has ended, and a
    // program in use cannot be written (ETXTBSY), only replaced.
    std::filesystem::copy_file(bin, Path("tyd.new"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(Path("tyd.new"), Path("tyd"));
    return RunProgram(Path("tyd"), {"-B"}, root, {{"TEMP", Path("tmp")}});
  }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
};

// An area page with its credit block (written by the list builder after the
// totals; its wording is not this test's business) replaced by "{CREDITS}".
// The block must carry the version and the platform tag.
inline std::string WithoutCredits(const std::string& page, const std::string& platformTag) {
  const std::string open = "\r\n<HR><CENTER><H4>";
  const std::string close = "</H4><HR><BR>\r\n";
  std::size_t a = page.find(open);
  std::size_t b = a == std::string::npos ? a : page.find(close, a);
  if (b == std::string::npos) return page;
  std::string block = page.substr(a, b + close.size() - a);
  if (block.find(" 2.3 04-06-98" + platformTag + "<BR>\r\n") == std::string::npos) return page;
  return page.substr(0, a) + "{CREDITS}" + page.substr(b + close.size());
}

}  // namespace tyd::e2e

#endif  // TYD_TESTS_E2E_HTML_BOARD_H_
