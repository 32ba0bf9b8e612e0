// tyd -L over the real logs of the programs a board runs today: two binkd
// nodes on the loopback address sending area files to each other, and an
// nginx serving the board's pages and files to curl. Every server listens on
// 127.0.0.1 on a port chosen free, is bounded in time and is stopped by the
// test that started it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_html_board.h"
#include "e2e_list_board.h"
#include "e2e_net.h"
#include "e2e_util.h"

namespace tyd::e2e {
namespace {

using std::chrono::milliseconds;

constexpr const char* kBinkd = "/usr/sbin/binkd";
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kCurl = "/usr/bin/curl";
constexpr milliseconds kLimit(30000);

// A program started in the background; stopped (TERM, then KILL) when the
// object goes away.
struct Server {
  pid_t pid = -1;
  Server(const std::vector<std::string>& args, const std::string& cwd, const std::string& out) {
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (chdir(cwd.c_str()) != 0) _exit(127);
      int nullFd = open("/dev/null", O_RDONLY);
      int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(nullFd, 0);
      dup2(outFd, 1);
      dup2(outFd, 2);
      std::vector<std::string> a = args;
      std::vector<char*> argv;
      for (auto& s : a) argv.push_back(s.data());
      argv.push_back(nullptr);
      char path[] = "PATH=/usr/bin:/bin:/usr/sbin";
      char* envp[] = {path, nullptr};
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
  }
  ~Server() { Stop(); }
  void Stop() {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    if (WaitWithLimit(pid, milliseconds(5000)) == -1) kill(-pid, SIGKILL);
    kill(-pid, SIGKILL);
    pid = -1;
  }
  bool WaitForPort(int port) const {
    for (int i = 0; i < 500; ++i) {
      if (PortAccepts(port)) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
};

// Runs a program to its end within the time limit; its exit code.
int RunTool(const std::vector<std::string>& args, const std::string& cwd, const std::string& out) {
  Server s(args, cwd, out);
  int rc = WaitWithLimit(s.pid, kLimit);
  s.pid = -1;
  return rc;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One binkd node: its configuration, outbound, inbound and log.
struct BinkdNode {
  std::string dir;
  std::string address;
  int port = 0;
  BinkdNode(const std::string& d, const std::string& addr) : dir(d), address(addr) {
    std::filesystem::create_directories(dir + "/out");
    std::filesystem::create_directories(dir + "/in");
    port = FreePort();
  }
  void Configure(const BinkdNode* peer) const {
    std::string cfg = "domain fidonet " + dir + "/out 2\n" + "address " + address +
                      "@fidonet\n"
                      "sysname \"TYD test node\"\nlocation \"Loopback\"\nsysop \"Sysop\"\n"
                      "nodeinfo 115200,TCP,BINKP\n"
                      "iport " +
                      std::to_string(port) + "\n" + "log " + dir +
                      "/binkd.log\nloglevel 4\nconlog 0\n" + "inbound " + dir + "/in\n" +
                      "inbound-nonsecure " + dir + "/in\n";
    if (peer != nullptr) {
      cfg += "oport " + std::to_string(peer->port) + "\n" + "node " + peer->address +
             "@fidonet 127.0.0.1:" + std::to_string(peer->port) + " -\n";
    }
    WriteFile(dir + "/binkd.cfg", cfg);
  }
  // Sends the files to node 2:5020/200 in one session and waits for its end.
  int Send(const std::vector<std::string>& files) const {
    std::string flo;
    for (const std::string& f : files) flo += f + "\n";
    WriteFile(dir + "/out/139c00c8.flo", flo);
    return RunTool({kBinkd, "-p", "-P", "2:5020/200@fidonet", dir + "/binkd.cfg"}, dir,
                   dir + "/client.out");
  }
};

TEST(RealPrograms, BinkdSendsRaiseTheCountersOfThoseFilesOnce) {
  if (access(kBinkd, X_OK) != 0) GTEST_SKIP() << "binkd is not installed";
  ListBoard board(kTyd);
  const std::string games = board.Area("files/games");
  const std::string other = board.Area("files/other");
  WriteFile(games + "DOOM.ZIP", std::string(20000, 'd'));
  WriteFile(games + "quake.zip", std::string(3000, 'q'));
  WriteFile(other + "DOOM.ZIP", "another file of the same name");
  WriteFile(games + "FILES.BBS", "DOOM.ZIP     [00] Doom\r\nQUAKE.ZIP    [00] Quake\r\n");
  WriteFile(other + "FILES.BBS", "DOOM.ZIP     [00] Not the one sent\r\n");
  board.AreaList(AreaBlock("Games", games, "DLCOUNTERINCREASE YES\r\n") +
                 AreaBlock("Other", other, "DLCOUNTERINCREASE YES\r\n"));

  BinkdNode sender(board.dir / "nodeA", "2:5020/100");
  BinkdNode receiver(board.dir / "nodeB", "2:5020/200");
  sender.Configure(&receiver);
  receiver.Configure(nullptr);
  // The sender's log and its rotated copies are one stream.
  WriteFile(board.bin + "/TYD.INI", ReadFile(board.bin + "/TYD.INI") +
                                        "DLCOUNTER [00]\r\nMAILERLOG BINKD " + sender.dir +
                                        "/binkd.log*\r\n");
  Server server({kBinkd, "-s", receiver.dir + "/binkd.cfg"}, receiver.dir,
                receiver.dir + "/server.out");
  ASSERT_TRUE(server.WaitForPort(receiver.port)) << ReadFile(receiver.dir + "/server.out");

  // One session sends both games and a mail packet of the node's own
  // outbound; a second one sends DOOM.ZIP again.
  WriteFile(sender.dir + "/out/0000.pkt", std::string(60, 'p'));
  ASSERT_EQ(sender.Send({games + "DOOM.ZIP", games + "quake.zip", sender.dir + "/out/0000.pkt"}),
            0);
  std::filesystem::remove_all(receiver.dir + "/in");
  std::filesystem::create_directories(receiver.dir + "/in");
  ASSERT_EQ(sender.Send({games + "DOOM.ZIP"}), 0);
  const std::string log = ReadFile(sender.dir + "/binkd.log");
  ASSERT_EQ(CountOf(log, "] sent: "), 4) << log;
  ASSERT_EQ(CountOf(log, "] sending "), 4) << log;

  RunResult r = board.Run({"-L"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(games + "FILES.BBS"), "DOOM.ZIP     [02] Doom\r\nQUAKE.ZIP    [01] Quake\r\n")
      << log;
  EXPECT_EQ(ReadFile(other + "FILES.BBS"), "DOOM.ZIP     [00] Not the one sent\r\n");
  const std::string runLog = ReadFile(board.bin + "/TYD.LOG");
  EXPECT_NE(runLog.find("Mailer log " + sender.dir + "/binkd.log: "), std::string::npos) << runLog;
  EXPECT_NE(runLog.find(" 4 sends counted\r\n"), std::string::npos) << runLog;

  // Unchanged logs raise nothing.
  ASSERT_EQ(board.Run({"-L"}).exitCode, 0);
  EXPECT_EQ(ReadFile(games + "FILES.BBS"), "DOOM.ZIP     [02] Doom\r\nQUAKE.ZIP    [01] Quake\r\n");

  // Rotation as Debian's logrotate does it (compress, delaycompress): the
  // log becomes binkd.log.1 and binkd starts a new one; at the next
  // rotation binkd.log.1 is compressed into binkd.log.2.gz.
  std::filesystem::rename(sender.dir + "/binkd.log", sender.dir + "/binkd.log.1");
  std::filesystem::remove_all(receiver.dir + "/in");
  std::filesystem::create_directories(receiver.dir + "/in");
  // A new log counts only what is later than the last send counted, to the
  // second: the next send comes in a later second, as after a real rotation.
  std::this_thread::sleep_for(milliseconds(1100));
  ASSERT_EQ(sender.Send({games + "quake.zip"}), 0);
  ASSERT_EQ(board.Run({"-L"}).exitCode, 0);
  EXPECT_EQ(ReadFile(games + "FILES.BBS"), "DOOM.ZIP     [02] Doom\r\nQUAKE.ZIP    [02] Quake\r\n");
  ASSERT_EQ(RunTool({"/bin/gzip", "-9", sender.dir + "/binkd.log.1"}, sender.dir,
                    sender.dir + "/gzip.out"),
            0);
  std::filesystem::rename(sender.dir + "/binkd.log.1.gz", sender.dir + "/binkd.log.2.gz");
  std::filesystem::rename(sender.dir + "/binkd.log", sender.dir + "/binkd.log.1");
  r = board.Run({"-L"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadFile(games + "FILES.BBS"), "DOOM.ZIP     [02] Doom\r\nQUAKE.ZIP    [02] Quake\r\n");
  server.Stop();
}

TEST(RealPrograms, NginxDownloadsRaiseTheCountersOfTheListedFiles) {
  if (access(kNginx, X_OK) != 0 || access(kCurl, X_OK) != 0) {
    GTEST_SKIP() << "nginx or curl is not installed";
  }
  HtmlBoard board;
  board.Lay("DLCOUNTER [00]\r\nDLCOUNTERINCREASE YES\r\nMAILERLOG HTTP logs/access.log\r\n");
  board.Put("files/games/FILES.BBS",
            "CHESS.ZIP    [00] Opening book\r\nGONE.ZIP     [00] Gone\r\n");
  board.Put("files/games/arcade/FILES.BBS", "PACMAN.ZIP   [00] Maze game\r\n");
  board.Put("files/text/FILES.BBS", "README.TXT   [00] Read me first\r\n");
  RunResult built = board.Build();
  ASSERT_EQ(built.exitCode, 0) << built.output;

  const int port = FreePort();
  const std::string root = board.root;
  std::filesystem::create_directories(root + "/logs");
  std::filesystem::create_directories(root + "/nginx");
  // The configuration reads as nginx.conf does, one directive a line.
  // clang-format off
  board.Put("nginx/nginx.conf",
            "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            "pid " + root + "/nginx/nginx.pid;\nerror_log " + root + "/nginx/error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log " + root + "/logs/access.log combined;\n"
            "  client_body_temp_path " + root + "/nginx/body;\n"
            "  proxy_temp_path " + root + "/nginx/proxy;\n"
            "  server {\n"
            "    listen 127.0.0.1:" + std::to_string(port) + ";\n"
            "    root " + root + "/html;\n"
            "    location /pub/ { alias " + root + "/files/; }\n"
            "  }\n"
            "}\n");
  // clang-format on
  Server nginx({kNginx, "-p", root + "/nginx/", "-e", root + "/nginx/error.log", "-c",
                root + "/nginx/nginx.conf"},
               root, root + "/nginx/stdout");
  ASSERT_TRUE(nginx.WaitForPort(port))
      << ReadFile(root + "/nginx/stdout") << ReadFile(root + "/nginx/error.log");

  // The links of the board's own page.
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::string page;
  for (const auto& e : std::filesystem::directory_iterator(root + "/html")) {
    std::string text = ReadFile(e.path());
    if (text.find("CHESS.ZIP") != std::string::npos) page = text;
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page, m, std::regex("HREF=\"([^\"]*CHESS\\.ZIP)\""))) << page;
  const std::string chess = m[1];
  ASSERT_EQ(chess, "/pub/games/CHESS.ZIP");
  auto get = [&](const std::string& path, const std::string& agent) {
    return RunTool({kCurl, "-s", "-o", "/dev/null", "-w", "%{http_code}", "-A", agent, "--max-time",
                    "10", base + path},
                   root, root + "/curl.out") == 0
               ? ReadFile(root + "/curl.out")
               : std::string("curl failed");
  };
  EXPECT_EQ(get(chess, "curl/8"), "200");
  EXPECT_EQ(get(chess + "?from=index", "Mozilla/5.0 (X11; Linux x86_64)"), "200");
  EXPECT_EQ(get("/pub/games/arcade/PACMAN.ZIP", "Mozilla/5.0 (compatible; Googlebot/2.1)"), "200");
  EXPECT_EQ(get("/pub/games/GONE.ZIP", "curl/8"), "404");
  EXPECT_EQ(get("/pub/text/READ%4DE.TXT", "curl/8"), "200");
  EXPECT_EQ(get("/index0.htm", "curl/8"), "200");
  nginx.Stop();  // the log is complete

  RunResult r = RunProgram(board.Path("tyd"), {"-L"}, root, {{"TEMP", board.Path("tmp")}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string access = board.Read("logs/access.log");
  EXPECT_EQ(board.Read("files/games/FILES.BBS"),
            "CHESS.ZIP    [02] Opening book\r\nGONE.ZIP     [00] Gone\r\n")
      << access;
  EXPECT_EQ(board.Read("files/games/arcade/FILES.BBS"), "PACMAN.ZIP   [00] Maze game\r\n");
  EXPECT_EQ(board.Read("files/text/FILES.BBS"), "README.TXT   [01] Read me first\r\n");
  EXPECT_NE(board.Read("TYD.LOG").find("Mailer log logs/access.log: 6 lines read, 4 sends counted"),
            std::string::npos)
      << board.Read("TYD.LOG");

  r = RunProgram(board.Path("tyd"), {"-L"}, root, {{"TEMP", board.Path("tmp")}});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(board.Read("files/games/FILES.BBS"),
            "CHESS.ZIP    [02] Opening book\r\nGONE.ZIP     [00] Gone\r\n");
}

}  // namespace
}  // namespace tyd::e2e
