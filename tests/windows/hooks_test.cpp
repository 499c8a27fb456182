// The low-level hooks against synthesised input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/low_level_hooks.h"
#include "tests/support/capturing_console.h"
#include "tests/windows/test_window.h"

namespace rec {
namespace {

using test::sendKey;
using test::sendMouseButton;
using test::sendMouseMove;
using test::waitFor;

// Events as text, in arrival order, from any thread.
class EventLog {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool contains(const std::string& event) const {
    const auto all = events();
    return std::find(all.begin(), all.end(), event) != all.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

const char* buttonName(MouseButton b) {
  switch (b) {
    case MouseButton::left: return "left";
    case MouseButton::right: return "right";
    case MouseButton::middle: return "middle";
    default: return "other";
  }
}

MouseCallbacks logInto(EventLog& log) {
  MouseCallbacks callbacks;
  callbacks.on_move = [&log](int x, int y) { log.add("move " + std::to_string(x) + "," + std::to_string(y)); };
  callbacks.on_click = [&log](int x, int y, MouseButton button, bool pressed) {
    log.add(std::string(buttonName(button)) + (pressed ? " down " : " up ") + std::to_string(x) + "," +
            std::to_string(y));
  };
  return callbacks;
}

// The events that are not moves: Wine may add moves of its own between ours.
std::vector<std::string> buttonsOnly(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.rfind("move", 0) != 0) out.push_back(e);
  return out;
}

TEST(MouseHook, DeliversMovesAndButtonsInOrderWhileTheTargetStillGetsItsClick) {
  test::TestWindow window(RECT{100, 100, 300, 250});
  ASSERT_TRUE(window.handle());
  EventLog log;  // outlives the hooks, whose threads write to it until they stop
  HookThread hooks;
  WindowsMouseHook hook(hooks);
  hook.start(logInto(log));

  sendMouseMove(150, 160);
  sendMouseMove(170, 180);
  sendMouseButton(MOUSEEVENTF_LEFTDOWN);
  sendMouseButton(MOUSEEVENTF_LEFTUP);
  sendMouseButton(MOUSEEVENTF_RIGHTDOWN);
  sendMouseButton(MOUSEEVENTF_RIGHTUP);
  sendMouseButton(MOUSEEVENTF_MIDDLEDOWN);
  sendMouseButton(MOUSEEVENTF_MIDDLEUP);

  ASSERT_TRUE(waitFor([&] { return buttonsOnly(log.events()).size() >= 6; }));
  const auto events = log.events();
  const std::vector<std::string> expected = {"left down 170,180",  "left up 170,180",
                                             "right down 170,180", "right up 170,180",
                                             "middle down 170,180", "middle up 170,180"};
  EXPECT_EQ(buttonsOnly(events), expected);
  const auto first = std::find(events.begin(), events.end(), "move 150,160");
  const auto second = std::find(events.begin(), events.end(), "move 170,180");
  const auto press = std::find(events.begin(), events.end(), "left down 170,180");
  EXPECT_TRUE(first < second && second < press) << "moves out of order or missing";
  EXPECT_TRUE(waitFor([&] { return window.clicks() == 1; })) << "the hook swallowed the click";
}

TEST(MouseHook, StopsAndStartsAgain) {
  EventLog before;
  EventLog after;
  HookThread hooks;
  WindowsMouseHook hook(hooks);
  hook.start(logInto(before));
  hook.stop();
  hook.start(logInto(after));
  sendMouseMove(40, 50);
  EXPECT_TRUE(waitFor([&] { return after.contains("move 40,50"); }));
  EXPECT_FALSE(before.contains("move 40,50"));
  EXPECT_THROW(hook.start(logInto(after)), PlatformError);
}

TEST(KeyHook, NamesEveryKeyDownAndEscapeAsEsc) {
  EventLog log;
  HookThread hooks;
  WindowsKeyHook keys(hooks);
  WindowsMouseHook mouse(hooks);  // both hooks on one hook thread
  keys.registerKeyDown([&log](const std::string& key) { log.add(key); });
  mouse.start(MouseCallbacks{});
  mouse.stop();

  sendKey('A');
  sendKey(VK_ESCAPE);
  sendKey(VK_F5);
  ASSERT_TRUE(waitFor([&] { return log.events().size() >= 3; }));
  const std::vector<std::string> expected = {"a", "esc", "f5"};
  EXPECT_EQ(log.events(), expected);  // key-ups are not reported
}

TEST(HookWatch, PutsBackAHookThatTheSystemRemovedAndSaysSoOnce) {
  CapturingConsole console;
  // The system's last input as the test tells it.
  std::atomic<DWORD> lastInput{0};
  // Late events (an earlier attempt's, Wine's own moves) still reach it while the hooks stop.
  EventLog log;
  HookThread hooks(console, HookWatch{[&] { return lastInput.load(); }, std::chrono::milliseconds(20),
                                      std::chrono::milliseconds(3000)});
  WindowsMouseHook hook(hooks, console);
  WindowsKeyHook keys(hooks, console);
  hook.start(logInto(log));
  keys.registerKeyDown([&log](const std::string& key) { log.add(key); });
  const std::string line = "the mouse hook was removed by the system and has been put back";

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::string click = "left down " + std::to_string(10 * round) + ",10";
    hooks.dropSilently(WH_MOUSE_LL);
    // Input that went on past the last event any hook saw for longer than the limit,
    // then none, so that the watch puts the hooks back once.
    const unsigned long before = hooks.putBacks();
    lastInput = GetTickCount() + 10000;
    ASSERT_TRUE(waitFor([&] { return hooks.putBacks() > before; }));
    lastInput = 0;
    sendMouseMove(10 * round, 10);
    // Sent until seen: under load the system may pass an event by a hook that did not
    // answer in time.
    bool seen = false;
    for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
      sendMouseButton(MOUSEEVENTF_LEFTDOWN);
      sendMouseButton(MOUSEEVENTF_LEFTUP);
      seen = waitFor([&] { return log.contains(click); }, 500);
    }
    EXPECT_TRUE(seen) << "the mouse hook is still gone";
    const std::size_t keysBefore = log.events().size();
    seen = false;
    for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
      sendKey('A');
      seen = waitFor([&] { return log.events().size() > keysBefore && log.events().back() == "a"; }, 500);
    }
    EXPECT_TRUE(seen) << "the key hook is gone";
  }
  EXPECT_EQ(console.lines(), std::vector<std::string>{line});
}

TEST(LostEvents, AreReportedOnceWithTheirCount) {
  CapturingConsole console;
  LostEvents lost;
  lost.reportOnce(console, "the mouse hook");
  EXPECT_TRUE(console.lines().empty()) << "a report before any loss";
  lost.lose();
  lost.lose();
  lost.reportOnce(console, "the mouse hook");
  lost.lose();
  lost.reportOnce(console, "the mouse hook");
  const std::vector<std::string> expected = {"the mouse hook lost 2 events: its message queue was full"};
  EXPECT_EQ(console.lines(), expected);
}

TEST(MouseHook, StopsWhileItsQueueIsFullAndSaysThatEventsWereLost) {
  HookThread hooks;
  CapturingConsole console;
  std::atomic<int> moves{0};
  WindowsMouseHook hook(hooks, console);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  MouseCallbacks callbacks;
  // The first move holds the delivering thread until the queue is full.
  callbacks.on_move = [&](int, int) {
    if (moves++ == 0) WaitForSingleObject(release, 20000);
  };
  hook.start(callbacks);
  HWND target = FindWindowExW(HWND_MESSAGE, nullptr, L"RecorderMouseEvents", nullptr);
  ASSERT_TRUE(target);
  sendMouseMove(10, 10);
  ASSERT_TRUE(waitFor([&] { return moves == 1; }));
  int posted = 0;
  while (posted < 20000 && PostMessageW(target, WM_APP + 10, 0, 0)) ++posted;
  const bool full = posted < 20000;
  sendMouseMove(20, 20);  // its post fails when the queue is full
  sendMouseMove(30, 30);
  SetEvent(release);
  hook.stop();  // no post needed: returns with the queue still full
  CloseHandle(release);
  if (!full) GTEST_SKIP() << "this system's message queue took " << posted << " posts";
  const auto lines = console.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("the mouse hook lost ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace rec
