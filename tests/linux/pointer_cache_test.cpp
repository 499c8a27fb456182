#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/pointer_cache.h"

namespace rec {
namespace {

struct Handle final : ElementHandle {};

using namespace std::chrono_literals;
using Clock = PointerCache::Clock;

// One poll's worth of what the desktop did since the answer was kept, then the two checks
// a poll makes: before any call to the application, and after the one extents read.
struct Step {
  enum Kind { poll, structureEvent, busConnection, accessibilityEvents } kind = poll;
  PointerSighting at{};
  std::chrono::milliseconds after{};
  std::optional<ScreenRect> extents;  // what the extents read answers (nullopt: it fails)
  std::uint64_t connection = 0;       // busConnection: the accessibility bus connection now
  std::vector<std::string> senders{};  // accessibilityEvents: the bus names that sent them
};

struct CacheCase {
  const char* label;
  std::vector<Step> steps;
  CacheVerdict expected;  // the verdict of the last poll
};

constexpr PointerSighting kAt{50, 40, 7};
constexpr ScreenRect kButton{20, 30, 100, 24};
constexpr const char* kApp = ":1.12";  // the kept element's application

CacheVerdict run(const CacheCase& c) {
  PointerCache cache;
  const Clock::time_point found{};
  cache.keep(kAt, std::make_shared<Handle>(), kApp, kButton, found);
  CacheVerdict verdict = CacheVerdict::empty;
  for (const Step& s : c.steps) {
    if (s.kind == Step::accessibilityEvents) {
      ChangedApps changed;
      for (const std::string& sender : s.senders) changed.add(sender);
      cache.applicationsChanged(changed);
      continue;
    }
    if (s.kind == Step::structureEvent) {
      cache.windowsChanged();
      continue;
    }
    if (s.kind == Step::busConnection) {
      cache.busConnection(s.connection);
      continue;
    }
    verdict = cache.precheck(s.at, found + s.after);
    if (verdict == CacheVerdict::reuse) verdict = cache.confirm(s.extents);
  }
  return verdict;
}

TEST(PointerCache, EachScriptedChangeUnderAStillPointerDropsTheKeptAnswer) {
  const Step still{Step::poll, kAt, 250ms, kButton};
  const Step event{Step::structureEvent, {}, {}, {}};
  const CacheCase cases[] = {
      {"nothing changed", {still}, CacheVerdict::reuse},
      {"nothing changed for three polls", {still, still, still}, CacheVerdict::reuse},
      {"the pointer moved a pixel", {{Step::poll, {51, 40, 7}, 250ms, kButton}}, CacheVerdict::pointerMoved},
      {"another top-level window under the pointer (a popup opened)",
       {{Step::poll, {50, 40, 9}, 250ms, kButton}}, CacheVerdict::pointerMoved},
      {"a window was mapped, moved or closed", {event, still}, CacheVerdict::windowsChanged},
      {"an event between two still polls", {still, event, still}, CacheVerdict::windowsChanged},
      {"the application closed (the extents read fails)",
       {{Step::poll, kAt, 250ms, std::nullopt}}, CacheVerdict::extentsFailed},
      {"the page scrolled (the element's extents moved)",
       {{Step::poll, kAt, 250ms, ScreenRect{20, 10, 100, 24}}}, CacheVerdict::extentsChanged},
      {"the element shrank away from the pointer",
       {{Step::poll, kAt, 250ms, ScreenRect{20, 30, 20, 24}}}, CacheVerdict::extentsChanged},
      {"the element moved by a pixel",
       {{Step::poll, kAt, 250ms, ScreenRect{21, 30, 100, 24}}}, CacheVerdict::extentsChanged},
      {"older than the bound", {{Step::poll, kAt, PointerCache::kMaxAge + 1ms, kButton}}, CacheVerdict::tooOld},
      {"at the bound", {{Step::poll, kAt, PointerCache::kMaxAge, kButton}}, CacheVerdict::reuse},
      // A reconnect of the accessibility bus drops everything; the same connection keeps it.
      {"the bus connected again", {still, {Step::busConnection, {}, {}, {}, 1}, still}, CacheVerdict::empty},
      {"the same bus connection", {still, {Step::busConnection, {}, {}, {}, 0}, still}, CacheVerdict::reuse},
      {"a clock that went back", {{Step::poll, kAt, -1ms, kButton}}, CacheVerdict::tooOld},
  };
  for (const CacheCase& c : cases) EXPECT_EQ(run(c), c.expected) << c.label;
}

// Content replaced in place (a label's text, a button put where another was) shows only
// in the application's accessibility events: the extents stay as they were.
TEST(PointerCache, AnAccessibilityEventOfTheKeptElementsApplicationDropsIt) {
  const Step still{Step::poll, kAt, 250ms, kButton};
  auto events = [](std::vector<std::string> senders) {
    return Step{Step::accessibilityEvents, {}, {}, {}, 0, std::move(senders)};
  };
  std::vector<std::string> many;
  for (std::size_t i = 0; i <= ChangedApps::kCapacity; ++i) many.push_back(":1." + std::to_string(100 + i));
  const CacheCase cases[] = {
      {"an event of its application", {still, events({kApp}), still}, CacheVerdict::appChanged},
      {"events of its application among others", {events({":1.5", kApp, ":1.7"}), still}, CacheVerdict::appChanged},
      {"events of other applications only", {still, events({":1.5", ":1.120", ":1.1"}), still}, CacheVerdict::reuse},
      {"a name that only starts like its application's", {events({":1.1", ":1.123"}), still}, CacheVerdict::reuse},
      {"no events", {events({}), still}, CacheVerdict::reuse},
      {"more senders than are told apart", {events(many), still}, CacheVerdict::appChanged},
      {"a sender's name longer than is kept", {events({std::string(ChangedApps::kMaxName + 1, 'x')}), still},
       CacheVerdict::appChanged},
      // The first reason found stands: a structure event before the accessibility event.
      {"a structure event, then an event of its application",
       {{Step::structureEvent, {}, {}, {}}, events({kApp}), still}, CacheVerdict::windowsChanged},
  };
  for (const CacheCase& c : cases) EXPECT_EQ(run(c), c.expected) << c.label;
}

TEST(PointerCache, KeepsOnlyAnswersItCanConfirm) {
  const struct {
    const char* label;
    AutomationElement element;
    ScreenRect extents;
    CacheVerdict expected;
  } cases[] = {
      {"an element holding the pointer", std::make_shared<Handle>(), kButton, CacheVerdict::reuse},
      {"no element", nullptr, kButton, CacheVerdict::empty},
      {"extents without area", std::make_shared<Handle>(), ScreenRect{20, 30, 0, 24}, CacheVerdict::empty},
      {"extents beside the pointer (an interactive ancestor elsewhere)", std::make_shared<Handle>(),
       ScreenRect{200, 30, 100, 24}, CacheVerdict::empty},
  };
  for (const auto& c : cases) {
    PointerCache cache;
    cache.keep(kAt, c.element, kApp, c.extents, Clock::time_point{});
    CacheVerdict verdict = cache.precheck(kAt, Clock::time_point{});
    if (verdict == CacheVerdict::reuse) verdict = cache.confirm(c.extents);
    EXPECT_EQ(verdict, c.expected) << c.label;
  }
  // A cleared cache (a lost bus or display) keeps nothing, whatever comes after.
  PointerCache cache;
  cache.keep(kAt, std::make_shared<Handle>(), kApp, kButton, Clock::time_point{});
  cache.clear();
  EXPECT_EQ(cache.precheck(kAt, Clock::time_point{}), CacheVerdict::empty);
  EXPECT_EQ(cache.confirm(kButton), CacheVerdict::empty);
}

TEST(FrameCache, ReusedOnlyForTheSameUnchangedWindowWithOneFrameUnderThePointer) {
  const WindowPlace window{7, 100, 100, 400, 360, false};
  const KeptFrame kept{window, 7, ScreenRect{100, 100, 400, 360}, 1, Clock::time_point{}, 0, kApp};
  const struct {
    const char* label;
    WindowPlace now;
    int x, y;
    std::chrono::milliseconds after;
    std::size_t candidates;
    bool expected;
    std::uint64_t connection = 0;
  } cases[] = {
      {"the same window, the pointer elsewhere in the frame", window, 300, 200, 200ms, 1, true},
      {"another window", WindowPlace{8, 100, 100, 400, 360, false}, 300, 200, 200ms, 1, false},
      {"the window moved", WindowPlace{7, 130, 100, 400, 360, false}, 300, 200, 200ms, 1, false},
      {"the window was resized", WindowPlace{7, 100, 100, 420, 360, false}, 300, 200, 200ms, 1, false},
      {"a popup window", WindowPlace{7, 100, 100, 400, 360, true}, 300, 200, 200ms, 1, false},
      {"the pointer outside the frame (its shadow)", window, 99, 200, 200ms, 1, false},
      {"two frames held the point", window, 300, 200, 200ms, 2, false},
      {"older than the bound", window, 300, 200, PointerCache::kMaxAge + 1ms, 1, false},
      {"a clock that went back", window, 300, 200, -1ms, 1, false},
      {"the accessibility bus connected again since", window, 300, 200, 200ms, 1, false, 1},
  };
  for (const auto& c : cases) {
    KeptFrame k = kept;
    k.candidates = c.candidates;
    EXPECT_EQ(frameReusable(k, c.now, c.x, c.y, Clock::time_point{} + c.after, c.connection), c.expected)
        << c.label;
  }
}

struct Memo {
  KeptFrame key;
};

// Two applications' windows and a third window of the first, each under a window
// manager's frame (the root's child) of its own.
FrameMemos<Memo> threeWindows() {
  FrameMemos<Memo> memos;
  const std::pair<unsigned long, const char*> windows[] = {{101, ":1.5"}, {102, ":1.6"}, {103, ":1.5"}};
  for (const auto& [window, app] : windows) {
    auto m = std::make_unique<Memo>();
    m->key.place.window = window;
    m->key.rootChild = window + 100;
    m->key.busName = app;
    memos.keep(std::move(m));
  }
  return memos;
}

TEST(FrameCache, EachWindowsFrameIsDroppedByWhatConcernsItOnly) {
  const struct {
    const char* label;
    std::vector<unsigned long> xEvents;  // the windows X structure or property events name
    std::vector<std::string> senders;    // applications that sent accessibility events
    bool clear;                          // a lost or renewed connection
    std::vector<unsigned long> kept;
  } cases[] = {
      {"nothing happened", {}, {}, false, {101, 102, 103}},
      {"a property of one window changed (its title)", {102}, {}, false, {101, 103}},
      {"one window's manager frame moved", {201}, {}, false, {102, 103}},
      {"a window that is not kept mapped (a popup)", {555}, {}, false, {101, 102, 103}},
      {"an accessibility event of the application with two windows", {}, {":1.5"}, false, {102}},
      {"an accessibility event of another application", {}, {":1.9"}, false, {101, 102, 103}},
      {"accessibility events of more applications than are told apart", {}, {":1.1", ":1.2", ":1.3", ":1.4",
       ":1.7", ":1.8", ":1.9", ":1.10", ":1.11"}, false, {}},
      {"the accessibility bus or the display went", {}, {}, true, {}},
  };
  for (const auto& c : cases) {
    FrameMemos<Memo> memos = threeWindows();
    for (unsigned long w : c.xEvents) memos.windowChanged(w);
    ChangedApps changed;
    for (const std::string& s : c.senders) changed.add(s);
    memos.applicationsChanged(changed);
    if (c.clear) memos.clear();
    std::vector<unsigned long> kept;
    for (unsigned long w : {101ul, 102ul, 103ul})
      if (memos.find(w)) kept.push_back(w);
    EXPECT_EQ(kept, c.kept) << c.label;
    EXPECT_EQ(memos.size(), c.kept.size()) << c.label;
  }
}

TEST(FrameCache, KeepsOneFramePerWindowAndDropsTheOldestBeyondItsBound) {
  FrameMemos<Memo> memos;
  auto memo = [](unsigned long window, std::size_t candidates) {
    auto m = std::make_unique<Memo>();
    m->key.place.window = window;
    m->key.candidates = candidates;
    return m;
  };
  memos.keep(memo(1, 1));
  memos.keep(memo(1, 2));  // found again: replaces the first
  ASSERT_EQ(memos.size(), 1u);
  EXPECT_EQ(memos.find(1)->key.candidates, 2u);
  for (unsigned long w = 2; w <= FrameMemos<Memo>::kMaxWindows + 1; ++w) memos.keep(memo(w, 1));
  EXPECT_EQ(memos.size(), FrameMemos<Memo>::kMaxWindows);
  EXPECT_EQ(memos.find(1), nullptr);  // the oldest went
  EXPECT_NE(memos.find(2), nullptr);
  EXPECT_NE(memos.find(FrameMemos<Memo>::kMaxWindows + 1), nullptr);
}

}  // namespace
}  // namespace rec
