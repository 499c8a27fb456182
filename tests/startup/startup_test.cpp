// Start-up against the real program in a fresh working directory, with a stand-in
// xdg-open first on PATH that records the address it was given.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include <boost/asio.hpp>

#include "tests/support/test_http.h"

namespace rec {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A port that was free a moment ago.
std::uint16_t freePort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

bool portIsFree(std::uint16_t port) {
  try {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), port});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("startup_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "work");
    writeText(root / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root / "browser.log").string() + "'\n");
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
  }

  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root);
  }

  void start() {
    const std::string path = (root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string work = (root / "work").string();
    const std::string out = (root / "stdout.txt").string();
    const std::string err = (root / "stderr.txt").string();
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("PATH", path.c_str(), 1);
      if (::chdir(work.c_str()) != 0) ::_exit(127);
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(127);
      ::execl(STARTUP_PROBE, STARTUP_PROBE, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  // The exit status, or nullopt while the program still runs after `wait`.
  std::optional<int> exitStatus(std::chrono::milliseconds wait = 10s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

  // The address the stand-in browser was sent to ("" when none within the wait).
  std::string browserAddress(std::chrono::milliseconds wait = 10s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const std::string log = readText(root / "browser.log");
      if (log.find('\n') != std::string::npos) return log.substr(0, log.find('\n'));
      if (std::chrono::steady_clock::now() > until) return {};
      std::this_thread::sleep_for(5ms);
    }
  }

  // Retries until the program listens (it is sent to the browser first).
  test::TestReply get(std::uint16_t port, const std::string& target) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      try {
        test::HttpClient client(port);
        return client.get(target);
      } catch (const std::exception&) {
        if (std::chrono::steady_clock::now() > until || exitStatus(0ms)) throw;
        std::this_thread::sleep_for(5ms);
      }
    }
  }

  void stopAndExpectCleanExit() {
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGINT);
    EXPECT_EQ(exitStatus(), 0);
  }

  fs::path ini() const { return root / "work" / "record.ini"; }

  fs::path root;
  pid_t pid = -1;
};

TEST_F(StartupTest, FreshDirectoryGetsTheDefaultFile) {
  if (!portIsFree(5002)) GTEST_SKIP() << "port 5002 is taken on this machine";
  start();
  EXPECT_EQ(get(5002, "/").status, 404);  // listening; this directory has no web/main.html
  EXPECT_EQ(readText(ini()), "[RECORDER]\nport = 5002\n\n");
  EXPECT_TRUE(std::regex_match(browserAddress(), std::regex(R"(http://127\.0\.0\.1:5002\?_=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?)")))
      << browserAddress();
  stopAndExpectCleanExit();
}

TEST_F(StartupTest, LowerCaseSectionIsKeptAndRecorderAddedAfterIt) {
  if (!portIsFree(5002)) GTEST_SKIP() << "port 5002 is taken on this machine";
  writeText(ini(), "# dropped\n[recorder]\nPORT = 1234\n");
  start();
  EXPECT_EQ(get(5002, "/").status, 404);
  EXPECT_EQ(readText(ini()), "[recorder]\nport = 1234\n\n[RECORDER]\nport = 5002\n\n");
  stopAndExpectCleanExit();
}

TEST_F(StartupTest, ConfiguredPortIsUsedAndTheFileLeftAlone) {
  const std::uint16_t port = freePort();
  const std::string p = std::to_string(port);
  const std::string texts[] = {
      "[RECORDER]\nport = " + p + "\n",
      "; note\r\n[other]\nx=1\r\n[RECORDER]\r\nPort :  " + p + "  \r\n",
      "\xEF\xBB\xBF[RECORDER]\nPORT=" + p + "\n",
  };
  for (const auto& text : texts) {
    writeText(ini(), text);
    fs::remove(root / "browser.log");
    start();
    EXPECT_EQ(get(port, "/").status, 404) << text;
    EXPECT_EQ(browserAddress().rfind("http://127.0.0.1:" + p + "?_=", 0), 0u) << text;
    EXPECT_EQ(readText(ini()), text);
    stopAndExpectCleanExit();
  }
}

TEST_F(StartupTest, WorkingDirectoryOtherThanTheProgramsAndAllowedOrigin) {
  const fs::path programWeb = fs::path(STARTUP_PROBE).parent_path() / "web";
  writeText(programWeb / "startup_probe_page.html", "from the program's folder");
  writeText(root / "work" / "web" / "main.html", "from the working directory");
  const std::uint16_t port = freePort();
  writeText(ini(), "[RECORDER]\nport = " + std::to_string(port) + "\nallowed_origin = http://designer:7\n");
  start();
  const test::TestReply index = get(port, "/?_=2024-01-01%2000:00:00");
  EXPECT_EQ(index.body, "from the working directory");
  EXPECT_EQ(index.header("access-control-allow-origin"), "http://designer:7");
  EXPECT_EQ(get(port, "/startup_probe_page.html").body, "from the program's folder");
  EXPECT_EQ(get(port, "/main.html").status, 404);
  stopAndExpectCleanExit();
  fs::remove(programWeb / "startup_probe_page.html");
}

TEST_F(StartupTest, FailuresEndWithOneLineAndStatusOne) {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor taken(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string takenPort = std::to_string(taken.local_endpoint().port());
  struct Case {
    std::string ini;  // "<dir>": record.ini is a directory, so it cannot be written
    const char* message;
    bool browserSent;
  };
  const Case cases[] = {
      {"[RECORDER]\nallowed_origin = http://x:1\n", "no key port", false},
      {"[RECORDER]\nport = 1\nport = 2\n", "not valid INI", false},
      {"port = 5002\n", "not valid INI", false},
      {"<dir>", "cannot write record.ini", false},
      {"[RECORDER]\nport = " + takenPort + "\n", "Address already in use", true},
      {"[RECORDER]\nport = abc\n", "not a whole number", true},
      {"[RECORDER]\nport = 70000\n", "not a whole number", true},
      {"[RECORDER]\nport = -1\n", "not a whole number", true},
      {"[RECORDER]\nport = 0\n", "not a whole number", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(ini());
    fs::remove(root / "browser.log");
    if (c.ini == "<dir>") {
      fs::create_directory(ini());
    } else {
      writeText(ini(), c.ini);
    }
    start();
    EXPECT_EQ(exitStatus(), 1) << c.ini;
    const std::string err = readText(root / "stderr.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.ini << " gave: " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (c.browserSent) {
      EXPECT_FALSE(browserAddress().empty()) << c.ini;
    } else {
      EXPECT_TRUE(browserAddress(0ms).empty()) << c.ini;
      if (c.ini != "<dir>") {
        EXPECT_EQ(readText(ini()), c.ini);
      }
    }
  }
}

}  // namespace
}  // namespace rec
