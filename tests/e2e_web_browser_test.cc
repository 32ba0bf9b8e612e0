// The web outputs in a browser: headless Chromium reads the UTF-8 pages of a
// board built with the demo board's template from a web server on the
// loopback interface, shows the CP437 frame of a real FILE_ID.DIZ as box
// characters, follows the link of a file named in UTF-8 on disk, and uses
// the search page, which loads the JSON file list and filters as one types.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <regex>

#include "e2e_browser.h"
#include "e2e_html_board.h"
#include "e2e_net.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// Python's static web server over a directory, on 127.0.0.1 only, stopped
// when the object goes away (and after two minutes in any case).
struct WebServer {
  pid_t pid = -1;
  int port = -1;

  bool Start(const std::string& dir) {
    port = FreePort();
    if (port == 0) return false;
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string p = std::to_string(port);
      execl("/usr/bin/timeout", "timeout", "120", "/usr/bin/python3", "-m", "http.server",
            p.c_str(), "--bind", "127.0.0.1", "--directory", dir.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (PortAccepts(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + path;
  }
  ~WebServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The href of the link whose text is `text`.
std::string HrefOf(const std::string& dom, const std::string& text) {
  std::regex link("<a href=\"([^\"]*)\">([^<]*)</a>", std::regex::icase);
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), link); it != std::sregex_iterator();
       ++it) {
    if ((*it)[2].str() == text) return (*it)[1];
  }
  return "";
}

// Types `word` into the search page in a frame, one letter after the other
// as a visitor does (each letter fires the input event), and shows the file
// names of the rows that remain.
constexpr const char* kTypist = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>typist</title></head><body>
<iframe id="page" src="search.htm"></iframe><pre id="out">waiting</pre>
<script>
var frame = document.getElementById("page");
function rows(d) {
  return [].map.call(d.querySelectorAll("#results tbody tr td:first-child"),
                     function (td) { return td.textContent; }).join(",");
}
function start() {
  var d = frame.contentDocument, status = d && d.getElementById("status");
  if (!status || status.textContent.indexOf(" of ") < 0) { setTimeout(start, 50); return; }
  var before = rows(d) + "|" + status.textContent;
  var box = d.getElementById("query"), word = location.hash.substring(1), i = 0;
  (function type() {
    if (i < word.length) {
      box.value += word.charAt(i++);
      box.dispatchEvent(new Event("input", {bubbles: true}));
      setTimeout(type, 30);
      return;
    }
    document.getElementById("out").textContent =
        "before:" + before + "\nafter:" + rows(d) + "|" + status.textContent;
  })();
}
frame.addEventListener("load", start);
</script></body></html>
)";

TEST(BrowserWeb, Utf8PagesDownloadsAndTheSearchPage) {
  if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
  HtmlBoard board;
  board.Lay(
      "HTMLCODE UTF8\r\n"
      "JSONFILE html/files.json\r\n"
      "EXCLUDEFILES FILES.*\r\n"
      "DOS.UNPACKZIP BUILTIN\r\n"
      "OS/2.UNPACKZIP BUILTIN\r\n");
  for (const char* name : {"TYD.HTM", "TYD.ICO"}) {
    board.Put(name, ReadFile(kSourceDir + "/examples/board/" + name));
  }
  for (const char* name : {"search.htm", "search.js"}) {
    board.Put(std::string("html/") + name, ReadFile(kSourceDir + "/examples/board/" + name));
  }
  board.Put("html/typist.htm", kTypist);
  board.Put("TYD.URL", "files/ ../files/\r\n");
  board.Put("TYD.DIR",
            "NAME Games\r\nPATH files/games/\r\nADD files/games/arcade/,,Arcade\r\n\r\n"
            "NAME Texts\r\nPATH files/text/\r\nADDNEWFILES YES\r\n");
  std::filesystem::copy_file(kCorpusDir + "/archives/RECOM105.ZIP",
                             board.Path("files/text/RECOM105.ZIP"));
  board.Put("files/text/caf\xC3\xA9.txt", "A recipe for caf\xC3\xA9 au lait\n");
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;

  WebServer server;
  ASSERT_TRUE(server.Start(board.root));
  Browser browser{board.Path("profile"), board.Path("home")};
  std::filesystem::create_directories(browser.home);

  // The frame of RECOM105.ZIP's FILE_ID.DIZ: CP437 blocks as Unicode.
  const std::string texts = browser.Run({"--dump-dom"}, server.Url("html/index2.htm"));
  ASSERT_NE(texts.find("<title>Texts</title>"), std::string::npos) << texts;
  EXPECT_NE(texts.find("\xE2\x96\x84\xE2\x96\x84\xE2\x96\x84\xE2\x96\x84"), std::string::npos)
      << texts;
  EXPECT_NE(texts.find("\xE2\x96\x88 RECOMMENT v1.05 - a utility which allows  \xE2\x96\x88"),
            std::string::npos)
      << texts;
  EXPECT_NE(texts.find("\xE2\x96\x80\xE2\x96\x80\xE2\x96\x80\xE2\x96\x80"), std::string::npos)
      << texts;
  EXPECT_EQ(texts.find("\xC3\x9C\xC3\x9C"), std::string::npos) << texts;  // no "ÜÜ"

  // The file named in UTF-8 on disk downloads through its link.
  const std::string href = HrefOf(texts, "caf\xC3\xA9.txt");
  EXPECT_EQ(href, "../files/text/caf%C3%A9.txt") << texts;
  const std::string file = browser.Run({"--dump-dom"}, server.Url("html/" + href));
  EXPECT_NE(file.find("A recipe for caf"), std::string::npos) << file;

  // The search page: every file before typing, the matching ones after.
  const std::string typed = browser.Run({"--dump-dom", "--virtual-time-budget=15000"},
                                        server.Url("html/typist.htm#chess"));
  EXPECT_NE(typed.find("before:CHESS.ZIP,GONE.ZIP (offline),PACMAN.ZIP,caf\xC3\xA9.txt,"
                       "README.TXT,RECOM105.ZIP|6 of 6 files"),
            std::string::npos)
      << typed;
  EXPECT_NE(typed.find("after:CHESS.ZIP|1 of 6 files"), std::string::npos) << typed;
  const std::string described = browser.Run({"--dump-dom", "--virtual-time-budget=15000"},
                                            server.Url("html/typist.htm#timestamp"));
  EXPECT_NE(described.find("after:RECOM105.ZIP|1 of 6 files"), std::string::npos) << described;
}

}  // namespace
}  // namespace tyd::e2e
