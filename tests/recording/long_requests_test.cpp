// Long requests beside a polling client, through the real service: /getBot of a list
// made on the worker, /markObject's wait, many /checkSelector at once. What still holds:
// a reply shows the list as it was when its request came, the desktop is asked in the
// order the requests came, and the other requests are answered meanwhile. Figures of how
// long a poll waits are the benchmark's, not these tests'.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/routes.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

using namespace std::chrono_literals;

// Holds back the lines of bot generation (selector texts, which begin with "{") until
// released, so that a test knows the bot is being made while it asks for other things.
class GatedConsole : public Console {
 public:
  void line(std::string_view text) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!text.empty() && text.front() == '{') {
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      lines_.emplace_back(text.substr(at, end - at));
      at = end + 1;
    }
  }
  void waitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return held_ > 0; })) << "no bot line came";
  }
  void open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int held_ = 0;
  std::vector<std::string> lines_;
};

class LongRequests : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);

  void SetUp() override {
    f.startDesktop();
    for (NodeId node : {scene.button, scene.edit, scene.window}) {
      f.desktop.pointAt(node);
      f.call("/getAppByMouse");
      f.call("/setClick");
      f.mouse.press();
      ASSERT_TRUE(f.mouse.drain());
    }
    f.desktop.clearCalls();
  }
};

TEST_F(LongRequests, BotIsMadeFromTheListAsItWasWhileOtherRequestsAreAnswered) {
  GatedConsole console;
  AppContext app{f.state, f.desktop, f.prompt, console, f.app.waitEnd};
  RouteTable routes;
  registerRoutes(routes, app);
  test::TestServer server(routes);

  test::TestReply bot;
  std::thread asking([&] {
    test::HttpClient client(server.port());
    bot = client.post("/getBot", "");
  });
  console.waitHeld();
  // The bot is being made: the page's requests are answered, and the list is emptied.
  EXPECT_EQ(server.post("/getMouse", "").status, 200);
  const test::TestReply emptied = server.post("/trash", "");
  EXPECT_EQ(emptied.status, 200);
  EXPECT_EQ(emptied.body, "[]");
  EXPECT_EQ(server.post("/getClicks", "").body, "[]");
  console.open();
  asking.join();

  ASSERT_EQ(bot.status, 200) << bot.body;
  const Json doc = Json::parse(bot.body);
  // All three entries, in their order, as when the request came.
  std::size_t clicks = 0;
  for (const char* at = bot.body.c_str(); (at = std::strstr(at, "\\\"module\\\":\\\"Click\\\"")); ++at) ++clicks;
  EXPECT_EQ(clicks, 3u) << bot.body.substr(0, 400);
  EXPECT_TRUE(doc.contains("project"));
  const auto lines = console.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("\\\"OK\\\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\\\"Field\\\""), std::string::npos) << lines[1];
}

TEST_F(LongRequests, MarksWaitWithoutHoldingUpOthersAndOutlineInTheOrderTheyCame) {
  // A wait long enough for the other requests to come during it.
  f.app.waitEnd = [](std::chrono::milliseconds) { return std::chrono::steady_clock::now() + 1500ms; };
  test::TestServer& server = f.serve();
  auto focused = [&] { return f.desktop.count(DesktopOp::focusElement); };
  auto outlined = [&] { return f.desktop.count(DesktopOp::drawOutline); };

  test::TestReply first, second;
  std::thread a([&] {
    test::HttpClient client(server.port());
    first = client.post("/markObject", "position=0");
  });
  for (int i = 0; focused() < 1 && i < 10000; ++i) std::this_thread::sleep_for(1ms);
  std::thread b([&] {
    test::HttpClient client(server.port());
    second = client.post("/markObject", "position=1");
  });
  for (int i = 0; focused() < 2 && i < 10000; ++i) std::this_thread::sleep_for(1ms);
  // Both are waiting; the page is answered meanwhile and nothing is outlined yet.
  EXPECT_EQ(server.post("/getMouse", "").status, 200);
  EXPECT_EQ(server.post("/getClicks", "").status, 200);
  EXPECT_EQ(outlined(), 0u) << "an outline came before its wait was over";
  a.join();
  b.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.status, 200);
  std::vector<DesktopCall> screen;
  for (const DesktopCall& c : f.desktop.calls()) {
    if (c.op == DesktopOp::focusElement || c.op == DesktopOp::drawOutline) screen.push_back(c);
  }
  // Focus, focus, then each outline after its own wait, in the order the requests came.
  EXPECT_EQ(screen, (std::vector<DesktopCall>{{DesktopOp::focusElement, "Editor"},
                                              {DesktopOp::focusElement, "Editor"},
                                              {DesktopOp::drawOutline, "OK"},
                                              {DesktopOp::drawOutline, "Field"}}));
  EXPECT_EQ(f.console.linesStartingWith("True").size(), 2u);
}

TEST_F(LongRequests, ManyChecksAtOnceLetThePollsThroughAndEachAnswersWhole) {
  for (int i = 0; i < 300; ++i) f.desktop.add(scene.pane, selectorSpec("Row " + std::to_string(i), "Row", "DataItem"));
  test::TestServer& server = f.serve();
  // Every compare takes a moment until the polls are done, so the checks last long.
  std::atomic<bool> pollsDone{false};
  f.desktop.setCallObserver([&](DesktopOp op, const std::string&) {
    if (op == DesktopOp::name && !pollsDone) std::this_thread::sleep_for(1ms);
  });
  constexpr int kChecks = 32;
  std::atomic<int> finished{0};
  std::vector<test::TestReply> checks(kChecks);
  std::vector<std::thread> checkers;
  for (int i = 0; i < kChecks; ++i) {
    checkers.emplace_back([&, i] {
      test::HttpClient client(server.port());
      checks[static_cast<std::size_t>(i)] = client.post("/checkSelector", "position=" + std::to_string(i % 2));
      ++finished;
    });
  }
  for (int i = 0; f.desktop.count(DesktopOp::name) < kChecks && i < 10000; ++i) std::this_thread::sleep_for(1ms);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(server.post(i % 2 ? "/getMouse" : "/getAppByMouse", "").status, 200);
  const int finishedBeforeThePolls = finished;
  pollsDone = true;
  for (auto& t : checkers) t.join();
  f.desktop.setCallObserver(nullptr);
  EXPECT_EQ(finishedBeforeThePolls, 0) << "the polls waited for checks to end";
  for (int i = 0; i < kChecks; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(checks[static_cast<std::size_t>(i)].status, 200) << checks[static_cast<std::size_t>(i)].body;
    const Json health = Json::parse(checks[static_cast<std::size_t>(i)].body);
    EXPECT_EQ(health["matches"], 1);
    EXPECT_EQ(health["recorded"], true);
    EXPECT_EQ(health["complete"], true);
  }
}

}  // namespace
}  // namespace rec
