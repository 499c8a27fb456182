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
  enum Kind { poll, structureEvent, busConnection } kind = poll;
  PointerSighting at{};
  std::chrono::milliseconds after{};
  std::optional<ScreenRect> extents;  // what the extents read answers (nullopt: it fails)
  std::uint64_t connection = 0;       // busConnection: the accessibility bus connection now
};

struct CacheCase {
  const char* label;
  std::vector<Step> steps;
  CacheVerdict expected;  // the verdict of the last poll
};

constexpr PointerSighting kAt{50, 40, 7};
constexpr ScreenRect kButton{20, 30, 100, 24};

CacheVerdict run(const CacheCase& c) {
  PointerCache cache;
  const Clock::time_point found{};
  cache.keep(kAt, std::make_shared<Handle>(), kButton, found);
  CacheVerdict verdict = CacheVerdict::empty;
  for (const Step& s : c.steps) {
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
    cache.keep(kAt, c.element, c.extents, Clock::time_point{});
    CacheVerdict verdict = cache.precheck(kAt, Clock::time_point{});
    if (verdict == CacheVerdict::reuse) verdict = cache.confirm(c.extents);
    EXPECT_EQ(verdict, c.expected) << c.label;
  }
  // A cleared cache (a lost bus or display) keeps nothing, whatever comes after.
  PointerCache cache;
  cache.keep(kAt, std::make_shared<Handle>(), kButton, Clock::time_point{});
  cache.clear();
  EXPECT_EQ(cache.precheck(kAt, Clock::time_point{}), CacheVerdict::empty);
  EXPECT_EQ(cache.confirm(kButton), CacheVerdict::empty);
}

TEST(FrameCache, ReusedOnlyForTheSameUnchangedWindowWithOneFrameUnderThePointer) {
  const WindowPlace window{7, 100, 100, 400, 360, false};
  const KeptFrame kept{window, ScreenRect{100, 100, 400, 360}, 1, 5, Clock::time_point{}};
  const struct {
    const char* label;
    WindowPlace now;
    int x, y;
    std::uint64_t windowsSeen;
    std::chrono::milliseconds after;
    std::size_t candidates;
    bool expected;
    std::uint64_t connection = 0;
  } cases[] = {
      {"the same window, the pointer elsewhere in the frame", window, 300, 200, 5, 200ms, 1, true},
      {"a structure event since", window, 300, 200, 6, 200ms, 1, false},
      {"another window", WindowPlace{8, 100, 100, 400, 360, false}, 300, 200, 5, 200ms, 1, false},
      {"the window moved", WindowPlace{7, 130, 100, 400, 360, false}, 300, 200, 5, 200ms, 1, false},
      {"the window was resized", WindowPlace{7, 100, 100, 420, 360, false}, 300, 200, 5, 200ms, 1, false},
      {"a popup window", WindowPlace{7, 100, 100, 400, 360, true}, 300, 200, 5, 200ms, 1, false},
      {"the pointer outside the frame (its shadow)", window, 99, 200, 5, 200ms, 1, false},
      {"two frames held the point", window, 300, 200, 5, 200ms, 2, false},
      {"older than the bound", window, 300, 200, 5, PointerCache::kMaxAge + 1ms, 1, false},
      {"a clock that went back", window, 300, 200, 5, -1ms, 1, false},
      {"the accessibility bus connected again since", window, 300, 200, 5, 200ms, 1, false, 1},
  };
  for (const auto& c : cases) {
    KeptFrame k = kept;
    k.candidates = c.candidates;
    EXPECT_EQ(frameReusable(k, c.now, c.x, c.y, c.windowsSeen, Clock::time_point{} + c.after, c.connection),
              c.expected)
        << c.label;
  }
}

}  // namespace
}  // namespace rec
