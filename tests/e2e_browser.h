// Headless Chromium for the end-to-end tests: each run gets a fresh
// profile and home, is bounded in time and returns what the browser printed
// (the DOM with --dump-dom).
#ifndef TYD_TESTS_E2E_BROWSER_H_
#define TYD_TESTS_E2E_BROWSER_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"

namespace tyd::e2e {

inline const char* const kChromium = "/usr/bin/chromium";

struct Browser {
  std::string profile;  // a fresh --user-data-dir
  std::string home;

  // Runs Chromium headless with `args` and the URL; returns its standard
  // output (empty when it failed or did not end within 60 seconds).
  std::string Run(const std::vector<std::string>& args, const std::string& url) const {
    std::string outName = home + "/chromium.out";
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(out, 1);
      dup2(null, 2);
      std::vector<std::string> argStrings = {
          kChromium,
          "--headless",
          "--disable-gpu",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--disable-quic",
          "--disable-dev-shm-usage",
          "--user-data-dir=" + profile,
      };
      if (geteuid() == 0) argStrings.push_back("--no-sandbox");
      argStrings.insert(argStrings.end(), args.begin(), args.end());
      argStrings.push_back(url);
      std::vector<char*> argv;
      for (auto& s : argStrings) argv.push_back(s.data());
      argv.push_back(nullptr);
      std::string homeVar = "HOME=" + home;
      std::vector<char*> envp = {homeVar.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      execve(kChromium, argv.data(), envp.data());
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return "";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ReadFile(outName);
  }

  std::string DumpDom(const std::string& file) const {
    return Run({"--dump-dom"}, "file://" + file);
  }
};

}  // namespace tyd::e2e

#endif  // TYD_TESTS_E2E_BROWSER_H_
