// The three threads on one state for a bounded time: a mouse thread moves the pointer
// at about 1 kHz and presses in whatever mode is armed, a key thread presses Escape
// and other keys, and the main thread runs every route as fast as it can. Throughout,
// both lists keep one length, every reply parses and shows whole entries, and no entry
// disappears unless a route removed it. Each thread's longest wait for the lock is
// printed, not asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "recording/capture_modes.h"
#include "base/json_text.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunFor = std::chrono::seconds(3);

const std::vector<std::string> kRecordKeys = {"control", "app",    "parent",  "status", "position",
                                              "module",  "id",     "element", "text"};
const std::set<std::string> kActions = {"Click", "SetValue", "GetValue", "SelectItem"};

// An entry is known by the pointer move before its press: every press follows a move
// of its own, so (x, action) names one press.
using Identity = std::pair<long long, std::string>;

struct LongestWait {
  Clock::duration longest{};
  long long samples = 0;
  void add(Clock::duration d) {
    longest = std::max(longest, d);
    ++samples;
  }
  double ms() const { return std::chrono::duration<double, std::milli>(longest).count(); }
};

// Problems seen on the hook threads, reported by the main thread.
struct Faults {
  std::atomic<int> unequalLengths{0};
  std::atomic<int> exceptions{0};
};

bool wholeEntry(const Json& e, std::string* why) {
  std::vector<std::string> keys;
  for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
  if (keys != kRecordKeys) {
    *why = "keys of " + jsonText(e).substr(0, 200);
    return false;
  }
  const Json& tag = e["module"];
  if (!tag.is_object() || !kActions.count(tag.value("module", "")) ||
      tag.value("module_name", "") != "WindowsControl") {
    *why = "module of " + jsonText(tag);
    return false;
  }
  if (!e["position"].contains("x") || e["status"] != "ready") {
    *why = "position or status of an entry";
    return false;
  }
  return true;
}

class Stress : public ::testing::Test {
 protected:
  RecorderFixture f;
  SampleScene scene = addSampleScene(f.desktop);
  Faults faults;
  std::vector<Identity> seen;  // the list as the last reply showed it
  std::vector<std::string> seenIds;
  std::set<std::string> actionsSeen;
  long long observations = 0;

  // A reply of the whole list: it parses, its entries are whole, and it still holds
  // every entry of the last reply (less `removedId`), in order, before any new ones.
  void observeList(const HttpReply& reply, const char* route, const std::string* removedId = nullptr,
                   bool trashed = false) {
    ASSERT_EQ(reply.status, 200) << route << ": " << reply.body;
    const Json list = Json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(list.is_array()) << route << " replied " << reply.body.substr(0, 200);
    std::vector<Identity> now;
    std::vector<std::string> ids;
    for (const Json& e : list) {
      std::string why;
      ASSERT_TRUE(wholeEntry(e, &why)) << route << ": " << why;
      now.emplace_back(e["position"]["x"].get<long long>(), e["module"]["module"].get<std::string>());
      ids.push_back(e["id"].get<std::string>());
      actionsSeen.insert(now.back().second);
    }
    std::vector<Identity> kept;
    for (std::size_t i = 0; i < seen.size() && !trashed; ++i) {
      if (!removedId || seenIds[i] != *removedId) kept.push_back(seen[i]);
    }
    ASSERT_GE(now.size(), kept.size()) << route << ": entries were lost";
    ASSERT_TRUE(std::equal(kept.begin(), kept.end(), now.begin()))
        << route << ": an entry that no route removed is gone or moved";
    seen = std::move(now);
    seenIds = std::move(ids);
    ++observations;
  }
};

// Stops and joins the hook threads however the test body ends.
struct Joiner {
  std::atomic<bool>& stop;
  std::vector<std::thread*> threads;
  ~Joiner() {
    stop = true;
    for (auto* t : threads) {
      if (t->joinable()) t->join();
    }
  }
};

TEST_F(Stress, HookThreadsAndRoutesOnOneState) {
  f.prompt.autoAnswer("typed");
  // Flat images keep captures cheap, so that the routes take the lock often.
  for (NodeId node : {scene.window, scene.pane, scene.button, scene.edit}) {
    f.desktop.change(node, [](ElementSpec& e) { e.imageWidth = 300, e.imageHeight = 3; });
  }
  f.desktop.pointAt(scene.button);
  ASSERT_EQ(f.call("/getAppByMouse").status, 200);

  std::atomic<bool> stop{false};
  LongestWait moveWait, clickWait, keyWait, keyProbeWait, routeProbeWait;
  std::atomic<long long> moves{0}, presses{0};

  // The mouse hook thread: a move every millisecond, a press and release after every
  // seventh, with each of the buttons.
  std::thread mouse([&] {
    try {
      auto next = Clock::now();
      for (int n = 1; !stop; ++n) {
        auto t0 = Clock::now();
        on_move(f.app, n, n % 1080);
        moveWait.add(Clock::now() - t0);
        ++moves;
        if (n % 7 == 0) {
          const auto button = static_cast<MouseButton>(n / 7 % 3);
          t0 = Clock::now();
          on_click(f.app, n, 0, button, true);
          clickWait.add(Clock::now() - t0);
          // The release opens the prompt after a set-text press; it answers at once.
          on_click(f.app, n, 0, button, false);
          ++presses;
        }
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
      }
    } catch (...) {
      ++faults.exceptions;
    }
  });

  // The key hook thread: Escape now and then among other keys, and a look at the lists.
  std::thread keys([&] {
    try {
      for (int n = 0; !stop; ++n) {
        auto t0 = Clock::now();
        key_press(f.app, n % 4 == 0 ? "esc" : "a");
        keyWait.add(Clock::now() - t0);
        t0 = Clock::now();
        {
          StateGuard guard(f.state.lock);
          keyProbeWait.add(Clock::now() - t0);
          if (f.state.clicks.size() != f.state.elements.size()) ++faults.unequalLengths;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(700));
      }
    } catch (...) {
      ++faults.exceptions;
    }
  });

  Joiner joiner{stop, {&mouse, &keys}};

  // The main thread: every route, in turn, as fast as it can.
  static const char* const kArming[] = {"/setClick", "/setText", "/getText", "/selectItem", "/setRecord"};
  const auto end = Clock::now() + kRunFor;
  long long rounds = 0;
  bool oneShotArmed = false;
  std::size_t nextMode = 0;
  for (int i = 0; Clock::now() < end && !HasFatalFailure(); ++i, ++rounds) {
    // Another element each round, so most polls make a new capture.
    if (i % 11 == 10) {
      f.desktop.pointAtNothing();  // the failure path now and then
    } else {
      f.desktop.pointAt(i % 2 ? scene.button : scene.edit);
    }
    const HttpReply current = f.call("/getAppByMouse");
    ASSERT_EQ(current.status, 200);
    const Json record = Json::parse(current.body, nullptr, false);
    ASSERT_TRUE(record.is_object() && record.contains("id")) << current.body.substr(0, 200);

    // The next mode once a press has taken the last one, so that each mode's presses
    // happen whatever the speed of the two threads; Escape ends continuous recording.
    if (!oneShotArmed) {
      ASSERT_EQ(f.call(kArming[nextMode++ % 5]).status, 200);
    }

    observeList(f.call("/getClicks"), "/getClicks");
    const HttpReply changed = f.call("/changeText", {{"position", "-1"}, {"text", "typed"}, {"newText", "edited"}});
    EXPECT_TRUE(changed.status == 200 || (changed.status == 500 && seen.empty())) << changed.body;
    const HttpReply named = f.call("/itemName", {{"position", "0"}, {"name", "item"}});
    EXPECT_TRUE(named.status == 200 || named.status == 500) << named.body;
    observeList(f.call("/setAvailable", {{"id", "x"}, {"status", "true"}}), "/setAvailable");

    if (i % 4 == 3 && !seenIds.empty()) {
      const std::string id = seenIds[static_cast<std::size_t>(i) % seenIds.size()];
      observeList(f.call("/removeEvent", {{"id", id}}), "/removeEvent", &id);
    }
    if (i % 10 == 9) {
      const HttpReply emptied = f.call("/trash");
      ASSERT_EQ(emptied.body, "[]");
      observeList(emptied, "/trash", nullptr, true);
    }

    const HttpReply mouseReply = f.call("/getMouse");
    const Json pos = Json::parse(mouseReply.body, nullptr, false);
    // Empty only until the mouse thread's first move.
    ASSERT_TRUE(pos.is_object() && (pos.empty() || (pos.contains("x") && pos.contains("y")))) << mouseReply.body;
    const HttpReply mark = f.call("/markObject", {{"position", "-1"}});
    const HttpReply check = f.call("/checkObject", {{"position", "-1"}});
    EXPECT_TRUE(mark.status == 200 || mark.status == 500) << mark.body;
    EXPECT_TRUE(check.body == "true" || check.status == 500) << check.body;
    const HttpReply bot = f.call("/getBot");
    if (bot.status == 200) {
      ASSERT_FALSE(Json::parse(bot.body, nullptr, false).is_discarded()) << bot.body.substr(0, 200);
    }

    const auto t0 = Clock::now();
    StateGuard guard(f.state.lock);
    routeProbeWait.add(Clock::now() - t0);
    ASSERT_EQ(f.state.clicks.size(), f.state.elements.size());
    oneShotArmed = f.state.is_get_data || f.state.is_set_text || f.state.is_get_text || f.state.is_select_item;
  }
  stop = true;
  mouse.join();
  keys.join();
  ASSERT_FALSE(HasFatalFailure());

  // Once more in each mode with the threads gone, then the last look: Escape and three
  // presses use up whatever is still armed.
  key_press(f.app, "esc");
  for (int k = 0; k < 3; ++k) {
    on_click(f.app, 0, 0, MouseButton::left, true);
    on_click(f.app, 0, 0, MouseButton::left, false);
  }
  for (const char* route : {"/setClick", "/setText", "/getText", "/selectItem"}) {
    ASSERT_EQ(f.call(route).status, 200);
    on_click(f.app, 0, 0, MouseButton::left, true);
    on_click(f.app, 0, 0, MouseButton::left, false);
  }
  observeList(f.call("/getClicks"), "/getClicks");
  {
    StateGuard guard(f.state.lock);
    EXPECT_EQ(f.state.clicks.size(), f.state.elements.size());
  }
  EXPECT_EQ(faults.unequalLengths.load(), 0);
  EXPECT_EQ(faults.exceptions.load(), 0);
  EXPECT_EQ(actionsSeen, kActions);
  EXPECT_GT(presses.load(), 0);

  std::printf("[ stress   ] %lld route rounds, %lld list replies, %lld moves, %lld presses\n", rounds,
              observations, moves.load(), presses.load());
  std::printf("[ stress   ] longest lock wait, ms: on_move %.3f, on_click %.3f, key_press %.3f, "
              "key thread probe %.3f, main thread probe %.3f\n",
              moveWait.ms(), clickWait.ms(), keyWait.ms(), keyProbeWait.ms(), routeProbeWait.ms());
}

}  // namespace
}  // namespace rec
