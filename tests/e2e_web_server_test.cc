// The download links of the pages as a web server sees them: nginx serves a
// built board on a free port of 127.0.0.1 and every file link of the area
// pages must fetch its file. The lists spell names as DOS boards do, the
// disk holds them in other cases, and some names hold bytes a link cannot
// carry as they are.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "e2e_html_board.h"
#include "e2e_net.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

// Lays out a board whose lists and disk disagree on letter case, builds it, collects the download
// links from its pages and fetches each one through a private nginx. Two lists run in parallel:
// the links in page order and the disk paths expected behind them, so the order in which files are
// added to the test matters. The server starts only after the build and stops when its object is
// destroyed.
const char* const kNginx = "/usr/sbin/nginx";
const char* const kCurl = "/usr/bin/curl";

// nginx in the foreground, one process, serving `root`; stopped when the
// object goes away.
struct WebServer {
  pid_t pid = -1;
  int port = 0;

  bool Start(const std::string& root, const std::string& dir) {
    port = FreePort();
    if (port == 0) return false;
    // Creates dir itself too, which the configuration needs. nginx makes the body, proxy and other
    // leaf directories at startup, but not their parent temp.
    std::filesystem::create_directories(dir + "/temp");
    // With no daemon and no master process, the forked pid is the serving process itself, so the
    // destructor's signal and wait reach it. The temp paths keep nginx out of its system-wide
    // directories, which an ordinary user may not write.
    WriteFile(dir + "/nginx.conf",
              "daemon off;\nmaster_process off;\nworker_processes 1;\n"
              "pid " +
                  dir + "/nginx.pid;\nerror_log " + dir +
                  "/error.log;\n"
                  "events { worker_connections 16; }\n"
                  "http {\n  access_log off;\n"
                  "  client_body_temp_path " +
                  dir +
                  "/temp/body;\n"
                  "  proxy_temp_path " +
                  dir +
                  "/temp/proxy;\n"
                  "  fastcgi_temp_path " +
                  dir +
                  "/temp/fastcgi;\n"
                  "  uwsgi_temp_path " +
                  dir +
                  "/temp/uwsgi;\n"
                  "  scgi_temp_path " +
                  dir +
                  "/temp/scgi;\n"
                  "  server {\n    listen 127.0.0.1:" +
                  std::to_string(port) +
                  ";\n"
                  "    root " +
                  root + ";\n  }\n}\n");
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::string conf = dir + "/nginx.conf";
      std::string errors = dir + "/error.log";
      // The -e option sends errors raised before the configuration is read to the same log that
      // the test prints when the start fails.
      execl(kNginx, kNginx, "-p", dir.c_str(), "-e", errors.c_str(), "-c", conf.c_str(),
            static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit leaves without running the exit handlers copied from the
      // test process.
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (PortAccepts(port)) return true;
      int status = 0;
      // An early exit, for example over a bad configuration, ends the wait at once. The child is
      // reaped here, so pid is cleared to keep the destructor from signalling a number that may be
      // reused. After a timeout pid stays set and the destructor stops the process.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  ~WebServer() {
    // Also guards against kill(-1), which would signal every process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

// The HREF values of a page, with the entities of the attribute resolved.
std::vector<std::string> FileLinks(const std::string& page) {
  std::vector<std::string> out;
  // Matches only uppercase HREF with a target under /files/, so relative links such as those
  // between pages are passed over.
  std::regex href("HREF=\"(/files/[^\"]*)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator();
       ++it) {
    std::string link = (*it)[1];
    // &amp; comes last so that text is decoded once: &amp;lt; ends as &lt;, not as <.
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
      for (std::size_t at = link.find(entity); at != std::string::npos;
           at = link.find(entity, at + 1)) {
        link.replace(at, entity.size(), c);
      }
    }
    out.push_back(link);
  }
  return out;
}

// Raises ASCII letters only; the two UTF-8 bytes of é stay as they are, so the listed name differs
// from the disk only in a to z.
std::string UpperAz(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

TEST(WebServer, EveryDownloadLinkFetchesItsFile) {
  if (access(kNginx, X_OK) != 0 || access(kCurl, X_OK) != 0) {
    GTEST_SKIP() << "nginx or curl is not installed";
  }
  HtmlBoard board;
  // Each area's page in its own directory, so the index links follow the
  // disk as well.
  board.Lay("MAKEINDEXESTOGETHER NO\r\n");
  // Maps files/ to /files/, which nginx resolves below its root, the board directory.
  board.Put("TYD.URL", "files/ /files/\r\n");
  board.Put("TYD.DIR",
            "NAME Pictures\r\nPATH FILES/PICTURES/GAMES/\r\n\r\n"
            "NAME Music\r\nPATH files/Free Music/\r\n");
  // The lists as a DOS board writes them; the disk as a Linux sysop keeps it.
  board.Put("files/Pictures/Games/FILES.BBS",
            "BUBBLE-1.GIF Bubble sprites\r\nLEVEL.MAP    Map\r\n");
  board.AreaFile("files/Pictures/Games/bubble-1.gif", 11);
  board.AreaFile("files/Pictures/Games/Level.Map", 12);
  // In a URL, % starts an escape, # a fragment and ? a query, while the quote and & are special
  // inside an HTML attribute.
  const std::vector<std::string> music = {"caf\xC3\xA9.zip", "100%.txt", "a#b?.txt",
                                          "say\"hi\".txt", "Tom&Jerry's.mod"};
  std::string list;
  for (const std::string& name : music) list += UpperAz(name) + " A tune\r\n";
  board.Put("files/Free Music/FILES.BBS", list);
  // Must keep the order of the links: pictures, music, then the two area pages linked from
  // html/index0.htm.
  std::vector<std::string> files = {"files/Pictures/Games/bubble-1.gif",
                                    "files/Pictures/Games/Level.Map"};
  for (std::size_t i = 0; i < music.size(); ++i) {
    files.push_back("files/Free Music/" + music[i]);
    board.AreaFile(files.back(), 20 + i);
  }
  RunResult r = board.Build();
  ASSERT_EQ(r.exitCode, 0) << r.output;

  std::vector<std::string> links = FileLinks(board.Read("files/Pictures/Games/index.htm"));
  for (const char* page : {"files/Free Music/index.htm", "html/index0.htm"}) {
    std::vector<std::string> more = FileLinks(board.Read(page));
    links.insert(links.end(), more.begin(), more.end());
  }
  files.push_back("files/Pictures/Games/index.htm");
  files.push_back("files/Free Music/index.htm");
  // 2 pictures, 5 tunes and 2 area pages make 9. This has to be an ASSERT, since the loop below
  // uses one index for both lists.
  ASSERT_EQ(links.size(), files.size());
  EXPECT_EQ(links[0], "/files/Pictures/Games/bubble-1.gif");
  EXPECT_EQ(links[2], "/files/Free%20Music/caf%C3%A9.zip");
  EXPECT_EQ(links.back(), "/files/Free%20Music/index.htm");

  WebServer server;
  ASSERT_TRUE(server.Start(board.root, board.Path("nginx")))
      << ReadFile(board.Path("nginx/error.log"));
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string& link = links[i];
    const std::string got = board.Path("fetched");
    // -g stops curl from expanding brackets and braces in the link. The body goes to the file and
    // -w prints the status, so the output is exactly the code.
    RunResult fetch = RunProgram(kCurl,
                                 {"-s", "-g", "--max-time", "10", "-o", got, "-w", "%{http_code}",
                                  "http://127.0.0.1:" + std::to_string(server.port) + link},
                                 board.root);
    EXPECT_EQ(fetch.output, "200") << link;
    EXPECT_EQ(ReadFile(got), board.Read(files[i])) << link;
  }
}

}  // namespace
}  // namespace tyd::e2e
