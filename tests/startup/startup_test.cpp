// Start-up against the real program in a fresh working directory, with a stand-in
// xdg-open first on PATH that records the address it was given.
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>

#include "tests/support/probe_run.h"

namespace rec {
namespace {
using namespace std::chrono_literals;
using namespace rec::test;

bool portIsFree(std::uint16_t port) {
  try {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), port});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

class StartupTest : public ProbeRunTest {
 protected:
  void start() { launch(STARTUP_PROBE, root / "stdout.txt", root / "stderr.txt"); }

  void stopAndExpectCleanExit() {
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGINT);
    EXPECT_EQ(exitStatus(), 0);
  }
};

TEST_F(StartupTest, FreshDirectoryGetsTheDefaultFile) {
  ASSERT_TRUE(portIsFree(5002)) << "run in a network namespace of its own (tests/startup/own_network.sh)";
  start();
  EXPECT_EQ(get(5002, "/").status, 404);  // listening; this directory has no web/main.html
  EXPECT_EQ(readText(ini()), "[RECORDER]\nport = 5002\n\n");
  EXPECT_TRUE(std::regex_match(browserAddress(), std::regex(R"(http://127\.0\.0\.1:5002\?_=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?)")))
      << browserAddress();
  // Named once, for when no browser opens.
  const std::string said = readText(root / "stdout.txt");
  const std::string line = "the recorder page: http://127.0.0.1:5002/\n";
  EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find(line), said.rfind(line)) << said;
  stopAndExpectCleanExit();
}

TEST_F(StartupTest, LowerCaseSectionIsKeptAndRecorderAddedAfterIt) {
  ASSERT_TRUE(portIsFree(5002)) << "run in a network namespace of its own (tests/startup/own_network.sh)";
  writeFile(ini(), "# dropped\n[recorder]\nPORT = 1234\n");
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
    writeFile(ini(), text);
    fs::remove(root / "browser.log");
    start();
    EXPECT_EQ(get(port, "/").status, 404) << text;
    EXPECT_EQ(browserAddress().rfind("http://127.0.0.1:" + p + "?_=", 0), 0u) << text;
    EXPECT_EQ(readText(ini()), text);
    stopAndExpectCleanExit();
  }
}

// A port text that is not the plain decimal form listens on the number it denotes; the
// browser is sent to, and our own origin is, that number in plain decimal.
TEST_F(StartupTest, PortTextWithLeadingZerosOrAPlusSign) {
  const std::uint16_t port = freePort();
  const std::string p = std::to_string(port);
  for (const std::string& text : {"00" + p, "+" + p, "+0" + p}) {
    const std::string file = "[RECORDER]\nport = " + text + "\n";
    writeFile(ini(), file);
    fs::remove(root / "browser.log");
    start();
    const test::TestReply reply = get(port, "/getClicks");
    EXPECT_EQ(reply.status, 200) << text;
    EXPECT_EQ(reply.header("access-control-allow-origin"), "http://127.0.0.1:" + p) << text;
    EXPECT_EQ(browserAddress().rfind("http://127.0.0.1:" + p + "?_=", 0), 0u) << text << ": " << browserAddress();
    EXPECT_EQ(readText(ini()), file);
    stopAndExpectCleanExit();
  }
}

TEST_F(StartupTest, WorkingDirectoryOtherThanTheProgramsAndAllowedOrigin) {
  const fs::path programWeb = fs::path(STARTUP_PROBE).parent_path() / "web";
  writeFile(programWeb / "startup_probe_page.html", "from the program's folder");
  writeFile(root / "work" / "web" / "main.html", "from the working directory");
  const std::uint16_t port = freePort();
  writeFile(ini(), "[RECORDER]\nport = " + std::to_string(port) + "\nallowed_origin = http://designer:7\n");
  start();
  const test::TestReply index = get(port, "/?_=2024-01-01%2000:00:00");
  EXPECT_EQ(index.body, "from the working directory");
  EXPECT_EQ(index.header("access-control-allow-origin"), "http://designer:7");
  EXPECT_EQ(get(port, "/startup_probe_page.html").body, "from the program's folder");
  EXPECT_EQ(get(port, "/main.html").status, 404);
  stopAndExpectCleanExit();
  fs::remove(programWeb / "startup_probe_page.html");
}

// The program copied into each layout: the page's other files beside it, installed under
// share/ beside it, or neither, when one console line says so and only / is served.
TEST_F(StartupTest, PageFilesFoundBesideTheProgramThenInstalled) {
  struct Case {
    const char* layout;
    const char* pageFolder;  // under root/layout, "" for none
  };
  const Case cases[] = {
      {"beside", "bin/web"},
      {"installed", "share/" RECORDER_SHARE_NAME "/web"},
      {"neither", ""},
  };
  writeFile(root / "work" / "web" / "main.html", "index");
  for (const auto& c : cases) {
    const fs::path bin = root / c.layout / "bin";
    fs::create_directories(bin);
    fs::copy_file(STARTUP_PROBE, bin / "startup_probe");
    if (*c.pageFolder) writeFile(root / c.layout / c.pageFolder / "page.js", c.layout);
    const std::uint16_t port = freePort();
    writeFile(ini(), "[RECORDER]\nport = " + std::to_string(port) + "\n");
    launch(bin / "startup_probe", root / "stdout.txt", root / "stderr.txt");
    EXPECT_EQ(get(port, "/").body, "index") << c.layout;
    const test::TestReply page = get(port, "/page.js");
    stopAndExpectCleanExit();
    const bool saysNone = readText(root / "stdout.txt").find("no page folder: ") != std::string::npos;
    if (*c.pageFolder) {
      EXPECT_EQ(page.status, 200) << c.layout;
      EXPECT_EQ(page.body, c.layout);
      EXPECT_FALSE(saysNone) << c.layout;
    } else {
      EXPECT_EQ(page.status, 404);
      EXPECT_TRUE(saysNone);
    }
  }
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
      writeFile(ini(), c.ini);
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
