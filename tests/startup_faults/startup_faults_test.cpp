// Start-up when record.ini or the web folder is not what it should be. The start-up
// program is copied into a scratch directory, so that its base directory (and with it
// the web folder) is the test's; a stand-in xdg-open records the browser address.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "tests/support/probe_run.h"

namespace rec {
namespace {

using namespace std::chrono_literals;
using namespace rec::test;

class StartupFaults : public ProbeRunTest {
 protected:
  void SetUp() override {
    ProbeRunTest::SetUp();
    fs::create_directories(root / "app");
    fs::copy_file(STARTUP_PROBE, program());
  }

  void TearDown() override {
    stop();
    std::error_code ignored;
    fs::permissions(ini(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    ProbeRunTest::TearDown();
  }

  fs::path program() const { return root / "app" / "startup_probe"; }

  void start() {
    fs::remove(root / "browser.log");
    launch(program(), "/dev/null", root / "stderr.txt");
  }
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
