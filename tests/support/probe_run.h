#pragma once
// Tests that start a real program: a temporary folder per test with a working directory
// (root/work), and the stand-in browser (tests/support/browser/xdg-open) first on PATH,
// noting the addresses it is sent to in root/browser.log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio.hpp>

#include "tests/support/temp_folder.h"
#include "tests/support/test_http.h"

namespace rec::test {

namespace fs = std::filesystem;

// A port that was free a moment ago.
inline std::uint16_t freePort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

class ProbeRunTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root / "work"); }

  void TearDown() override { stop(); }

  // Starts `exe` in root/work with its standard output and error in those files.
  void launch(const fs::path& exe, const fs::path& out, const fs::path& err) {
    const char* oldPath = std::getenv("PATH");
    const std::string path = std::string(TEST_SUPPORT_DIR "/browser:") + (oldPath ? oldPath : "/usr/bin:/bin");
    const std::string browserLog = (root / "browser.log").string();
    const std::string work = (root / "work").string();
    const std::string program = exe.string(), outFile = out.string(), errFile = err.string();
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("PATH", path.c_str(), 1);
      ::setenv("RECORDER_BROWSER_LOG", browserLog.c_str(), 1);
      if (::chdir(work.c_str()) != 0) ::_exit(127);
      if (!std::freopen(outFile.c_str(), "w", stdout) || !std::freopen(errFile.c_str(), "w", stderr))
        ::_exit(127);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }

  // The exit status, or nullopt while the program still runs after `wait`.
  std::optional<int> exitStatus(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (pid <= 0 || std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The address the stand-in browser was sent to ("" when none within the wait).
  std::string browserAddress(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const std::string log = readText(root / "browser.log");
      if (log.find('\n') != std::string::npos) return log.substr(0, log.find('\n'));
      if (std::chrono::steady_clock::now() > until) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Retries until the program listens (it is sent to the browser first).
  TestReply get(std::uint16_t port, const std::string& target) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      try {
        HttpClient client(port);
        return client.get(target);
      } catch (const std::exception&) {
        if (std::chrono::steady_clock::now() > until || pid <= 0 || exitStatus(std::chrono::milliseconds(0)))
          throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }

  fs::path ini() const { return root / "work" / "record.ini"; }

  TempFolder folder;
  const fs::path root = folder.path();
  pid_t pid = -1;
};

}  // namespace rec::test
