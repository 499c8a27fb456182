// Start-up when record.ini or the web folder is not what it should be. The start-up
// program is copied into a scratch directory, so that its base directory (and with it
// the web folder) is the test's; a stand-in xdg-open records the browser address.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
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

std::uint16_t freePort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

class StartupFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("startup_faults_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "app");
    fs::copy_file(STARTUP_PROBE, program());
    writeText(root / "bin" / "xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root / "browser.log").string() + "'\n");
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
  }

  void TearDown() override {
    stop();
    std::error_code ignored;
    fs::permissions(ini(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    fs::remove_all(root, ignored);
  }

  fs::path program() const { return root / "app" / "startup_probe"; }
  fs::path ini() const { return root / "work" / "record.ini"; }

  void start() {
    fs::remove(root / "browser.log");
    const char* oldPath = std::getenv("PATH");
    const std::string path = (root / "bin").string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin");
    const std::string work = (root / "work").string();
    const std::string err = (root / "stderr.txt").string();
    const std::string exe = program().string();
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("PATH", path.c_str(), 1);
      if (::chdir(work.c_str()) != 0) ::_exit(127);
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(127);
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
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

  std::string browserAddress(std::chrono::milliseconds wait = 10s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const std::string log = readText(root / "browser.log");
      if (log.find('\n') != std::string::npos) return log.substr(0, log.find('\n'));
      if (std::chrono::steady_clock::now() > until) return {};
      std::this_thread::sleep_for(5ms);
    }
  }

  // Retries while the program starts listening.
  test::TestReply get(std::uint16_t port, const std::string& target) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      try {
        test::HttpClient client(port);
        return client.get(target);
      } catch (const std::exception&) {
        if (std::chrono::steady_clock::now() > until || pid < 0) throw;
        std::this_thread::sleep_for(5ms);
      }
    }
  }

  fs::path root;
  pid_t pid = -1;
};

// Permissions do not stop root, so those rows only run for other users.
bool runningAsRoot() { return ::geteuid() == 0; }

TEST_F(StartupFaults, RecordIniThatCannotBeReadOrWritten) {
  const std::string port = std::to_string(freePort());
  const std::string other = "[other]\nkey = value\n";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool needsNonRoot;
    // The outcome: the program ends with this line, or (nullptr) it serves on `serves`.
    const char* message;
    std::string serves;
    std::string fileAfter;  // "" when record.ini is no readable file afterwards
  };
  const Case cases[] = {
      {"a link to itself", [&] { fs::create_symlink("record.ini", ini()); }, false, "cannot write", "", ""},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(ini().c_str(), 0600), 0); }, false, "cannot write", "", ""},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", ini()); }, false, "cannot write", "", ""},
      {"a link into a missing folder", [&] { fs::create_symlink("missing/record.ini", ini()); }, false,
       "cannot write", "", ""},
      {"read-only, needs writing",
       [&] {
         writeText(ini(), other);
         fs::permissions(ini(), fs::perms::owner_read);
       },
       true, "cannot write", "", other},
      {"read-only, needs no writing",
       [&] {
         writeText(ini(), "[RECORDER]\nport = " + port + "\n");
         fs::permissions(ini(), fs::perms::owner_read);
       },
       false, nullptr, port, "[RECORDER]\nport = " + port + "\n"},
      // An unreadable file counts as one without sections, so it is written anew.
      {"write-only",
       [&] {
         writeText(ini(), "[RECORDER]\nport = " + port + "\n");
         fs::permissions(ini(), fs::perms::owner_write);
       },
       true, nullptr, "5002", "[RECORDER]\nport = 5002\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsNonRoot && runningAsRoot()) continue;
    std::error_code ignored;
    fs::remove(ini(), ignored);
    c.make();
    start();
    if (c.message) {
      EXPECT_EQ(exitStatus(), 1);
      const std::string err = readText(root / "stderr.txt");
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_TRUE(browserAddress(0ms).empty());
    } else {
      // The browser is sent before the service listens; 5002 may be taken on this
      // machine, so only a port of our own is asked for a reply.
      EXPECT_EQ(browserAddress().rfind("http://127.0.0.1:" + c.serves + "?_=", 0), 0u);
      if (c.serves == port) {
        EXPECT_EQ(get(static_cast<std::uint16_t>(std::stoi(port)), "/getClicks").body, "[]");
      }
    }
    stop();
    fs::permissions(ini(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    if (!c.fileAfter.empty()) {
      EXPECT_EQ(readText(ini()), c.fileAfter);
    }
  }
}

TEST_F(StartupFaults, MissingOrBrokenWebFolderStillServes) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const fs::path web = root / "app" / "web";
  const Case cases[] = {
      {"no web folder", [] {}},
      {"web is a file", [&] { writeText(web, "not a folder"); }},
      {"web is a dangling link", [&] { fs::create_symlink("gone", web); }},
      {"web is an empty folder", [&] { fs::create_directory(web); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(web, ignored);
    c.make();
    const std::uint16_t port = freePort();
    writeText(ini(), "[RECORDER]\nport = " + std::to_string(port) + "\n");
    start();
    EXPECT_EQ(get(port, "/main.html").status, 404);
    EXPECT_EQ(get(port, "/").status, 404);  // no web/main.html in the working directory either
    EXPECT_EQ(get(port, "/getClicks").body, "[]");
    EXPECT_FALSE(exitStatus(0ms).has_value()) << "the service ended";
    stop();
  }
}

}  // namespace
}  // namespace rec
