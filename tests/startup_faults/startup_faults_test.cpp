// Start-up when record.ini or the web folder is not what it should be. The start-up
// program is copied into a scratch directory, so that its base directory (and with it
// the web folder) is the test's; a stand-in xdg-open records the browser address.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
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
         writeFile(ini(), other);
         fs::permissions(ini(), fs::perms::owner_read);
       },
       true, "cannot write", "", other},
      {"read-only, needs no writing",
       [&] {
         writeFile(ini(), "[RECORDER]\nport = " + port + "\n");
         fs::permissions(ini(), fs::perms::owner_read);
       },
       false, nullptr, port, "[RECORDER]\nport = " + port + "\n"},
      // An unreadable file counts as one without sections, so it is written anew.
      {"write-only",
       [&] {
         writeFile(ini(), "[RECORDER]\nport = " + port + "\n");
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

// A full disk while record.ini is rewritten: the old file stays byte for byte. The
// working directory is a small tmpfs, mounted in a mount namespace of this test's own
// and filled up before the start.
TEST_F(StartupFaults, FullDiskLeavesRecordIniWhole) {
  if (!runningAsRoot()) GTEST_SKIP() << "mounting a tmpfs of the test's own needs root";
  // A lower-case section (so the file is rewritten) whose rewrite differs from the first
  // byte on (the comment goes) and is longer (":" becomes " = ") than the disk has room for.
  std::string original = "; written by hand\n[recorder]\n";
  for (int i = 0; original.size() < 40000; ++i) original += "Key" + std::to_string(i) + ": value\n";
  const fs::path work = root / "work";
  const std::string path = std::string("PATH=") + (root / "bin").string() + ":/usr/bin:/bin";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", work.c_str(), "tmpfs", 0, "size=128k") != 0)
      ::_exit(77);
    writeFile(work / "record.ini", original);
    if (std::FILE* filler = std::fopen((work / "filler").c_str(), "wb")) {
      static const char page[4096] = {};
      while (std::fwrite(page, 1, sizeof page, filler) == sizeof page && std::fflush(filler) == 0) {
      }
      std::fclose(filler);
    }
    const pid_t probe = ::fork();
    if (probe == 0) {
      if (::chdir(work.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
          !std::freopen((root / "stderr.txt").c_str(), "w", stderr) || ::putenv(const_cast<char*>(path.c_str())) != 0)
        ::_exit(126);
      ::execl(program().c_str(), program().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A probe that got through serves for ever: it is ended after a while.
    int status = 0;
    for (int i = 0; i < 2000 && ::waitpid(probe, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(probe, &status, WNOHANG) == 0) {
      ::kill(probe, SIGKILL);
      ::waitpid(probe, &status, 0);
    }
    std::error_code ignored;
    fs::copy_file(work / "record.ini", root / "after.ini", ignored);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string after = readText(root / "after.ini");
  EXPECT_TRUE(after == original) << after.size() << " bytes, not the " << original.size() << " of before";
  const std::string err = readText(root / "stderr.txt");
  EXPECT_EQ(err, "recorder: cannot write record.ini: No space left on device\n");
  EXPECT_TRUE(browserAddress(0ms).empty());
}

TEST_F(StartupFaults, MissingOrBrokenWebFolderStillServes) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const fs::path web = root / "app" / "web";
  const Case cases[] = {
      {"no web folder", [] {}},
      {"web is a file", [&] { writeFile(web, "not a folder"); }},
      {"web is a dangling link", [&] { fs::create_symlink("gone", web); }},
      {"web is an empty folder", [&] { fs::create_directory(web); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(web, ignored);
    c.make();
    const std::uint16_t port = freePort();
    writeFile(ini(), "[RECORDER]\nport = " + std::to_string(port) + "\n");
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
