#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/live_frame_look.h"

namespace rec {
namespace {

TEST(LiveFrameBars, LieJustOutsideTheElementAndRingIt) {
  const ScreenRect element{10, 20, 30, 40};
  const auto bars = frameBars(element, 2);
  for (const ScreenRect& bar : bars) EXPECT_TRUE(intersect(bar, element).empty());  // never over the element
  // Every pixel of the ring two pixels wide is covered exactly once.
  for (int y = 18; y < 62; ++y)
    for (int x = 8; x < 42; ++x) {
      int covered = 0;
      for (const ScreenRect& bar : bars) covered += bar.contains(x, y) ? 1 : 0;
      EXPECT_EQ(covered, element.contains(x, y) ? 0 : 1) << x << "," << y;
    }
}

TEST(LiveFrameBars, ColourLeftOnTheScreenIsSeenOnlyUnderABar) {
  // A grab at (100, 200), 8 x 4 pixels, grey but for one pixel at (105, 201).
  const ScreenRect at{100, 200, 8, 4};
  auto grab = [&](std::array<std::uint8_t, 3> pixel) {
    Image image{8, 4, std::vector<std::uint8_t>(8 * 4 * 4, 128)};
    std::uint8_t* p = &image.rgba[(1 * 8 + 5) * 4];
    p[0] = pixel[0], p[1] = pixel[1], p[2] = pixel[2];
    return image;
  };
  const auto frame = kLiveFrameColour;
  struct Case {
    const char* what;
    std::array<std::uint8_t, 3> pixel;
    std::vector<ScreenRect> bars;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"under a bar", frame, {{105, 195, 1, 10}}, true},
      {"under the second bar", frame, {{0, 0, 5, 5}, {104, 201, 2, 1}}, true},
      {"beside the bars", frame, {{106, 195, 2, 10}, {100, 200, 5, 1}}, false},
      {"bars outside the grab", frame, {{90, 190, 10, 10}, {108, 201, 5, 5}}, false},
      {"no bars", frame, {}, false},
      {"a 16-bit screen's rounding", {static_cast<std::uint8_t>(frame[0] - 6), 4, static_cast<std::uint8_t>(frame[2] + 5)},
       {{105, 201, 1, 1}}, true},
      {"another colour", {static_cast<std::uint8_t>(frame[0] - 20), frame[1], frame[2]}, {{105, 201, 1, 1}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(showsFrame(grab(c.pixel), at, c.bars), c.seen) << c.what;
}

TEST(LiveFrameBars, OnlyThePartsInsideTheGrab) {
  const ScreenRect element{10, 20, 30, 40};  // ring from (8, 18) to (42, 62)
  const auto all = frameBars(element);
  struct Case {
    const char* what;
    ScreenRect grab;
    std::vector<ScreenRect> parts;
  };
  const std::vector<Case> cases = {
      {"inside the element", {12, 22, 20, 20}, {}},
      {"its container", {0, 0, 100, 100}, {all.begin(), all.end()}},
      {"across the right bar", {35, 30, 20, 5}, {{40, 30, 2, 5}}},
      {"over the top-left corner", {0, 0, 9, 19}, {{8, 18, 1, 1}}},
      {"beside it", {50, 0, 10, 10}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(frameBarsIn(element, c.grab), c.parts) << c.what;
}

// A screen whose bars show the frame for a number of grabs each, on a clock that moves
// only when the wait sleeps.
struct PaintingScreen {
  ScreenRect whole;
  std::map<int, int> framedGrabsByBarTop;  // by each bar's top
  std::vector<ScreenRect> grabs;
  std::chrono::steady_clock::time_point time{};

  Image grab(const ScreenRect& r) {
    grabs.push_back(r);
    Image image{r.width, r.height, std::vector<std::uint8_t>(static_cast<std::size_t>(r.width * r.height) * 4, 128)};
    if (auto it = framedGrabsByBarTop.find(r.y); r != whole && it != framedGrabsByBarTop.end() && it->second > 0) {
      --it->second;
      for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        image.rgba[i] = kLiveFrameColour[0], image.rgba[i + 1] = kLiveFrameColour[1], image.rgba[i + 2] = kLiveFrameColour[2];
    }
    return image;
  }
  PaintWaitClock clock() {
    return {[this] { return time; }, [this](std::chrono::milliseconds d) { time += d; }};
  }
};

TEST(LiveFrameGrab, PollsOnlyTheBarsUntilPaintedThenGrabsTheWholeOnce) {
  const ScreenRect whole{0, 0, 800, 600};
  const ScreenRect top{98, 98, 54, 2}, right{150, 100, 2, 20};
  struct Case {
    const char* what;
    std::vector<ScreenRect> bars;
    std::map<int, int> framedGrabs;
    std::size_t barGrabs;
  };
  const std::vector<Case> cases = {
      {"no frame there", {}, {}, 0},
      {"painted at once", {top, right}, {}, 2},
      {"one bar painted after three grabs", {top, right}, {{98, 3}}, 2 + 3},
      {"never painted: gives up", {top}, {{98, 1000}}, 1 + 150 / 2},
  };
  for (const Case& c : cases) {
    PaintingScreen screen{whole, c.framedGrabs, {}, {}};
    const Image image = grabWithoutFrame(whole, c.bars, [&](const ScreenRect& r) { return screen.grab(r); }, screen.clock());
    EXPECT_EQ(image.width, whole.width) << c.what;
    ASSERT_EQ(screen.grabs.size(), c.barGrabs + 1) << c.what;
    EXPECT_EQ(screen.grabs.back(), whole) << c.what;
    for (std::size_t i = 0; i + 1 < screen.grabs.size(); ++i) EXPECT_NE(screen.grabs[i], whole) << c.what;
    EXPECT_LE(screen.time - std::chrono::steady_clock::time_point{}, kLiveFramePaintWait) << c.what;
  }
}

TEST(LiveFrameWish, GoesByItselfTwoSecondsAfterTheLastAsk) {
  using std::chrono::milliseconds;
  const std::chrono::steady_clock::time_point t0{};
  const ScreenRect a{10, 10, 5, 5}, b{50, 50, 5, 5};
  LiveFrameWish wish;
  EXPECT_FALSE(wish.showAgain(t0));  // never framed: nowhere to show again
  EXPECT_EQ(wish.at(t0), std::nullopt);
  wish.frame(a, t0);
  EXPECT_EQ(wish.at(t0 + milliseconds(1999)), a);
  EXPECT_EQ(wish.at(t0 + milliseconds(2000)), std::nullopt);
  EXPECT_TRUE(wish.showAgain(t0 + milliseconds(1500)));  // kept from the last ask on
  EXPECT_EQ(wish.at(t0 + milliseconds(3499)), a);
  EXPECT_EQ(wish.at(t0 + milliseconds(3500)), std::nullopt);
  wish.hide();
  EXPECT_EQ(wish.at(t0 + milliseconds(1600)), std::nullopt);
  EXPECT_TRUE(wish.showAgain(t0 + milliseconds(4000)));  // where it was
  EXPECT_EQ(wish.at(t0 + milliseconds(4000)), a);
  wish.frame(b, t0 + milliseconds(4100));
  EXPECT_EQ(wish.at(t0 + milliseconds(6099)), b);
}

TEST(LiveFrameWish, BarsOverAGrabAreThoseOnTheScreenAndOfAMoveUnderWay) {
  const std::chrono::steady_clock::time_point t0{};
  const ScreenRect shown{10, 20, 30, 40}, next{100, 20, 30, 40};
  const ScreenRect grab{0, 0, 200, 30};  // across both top bars
  LiveFrameWish wish;
  wish.frame(next, t0);
  EXPECT_EQ(wish.barsIn(shown, grab, t0).size(), 6u);  // each frame's top, left and right bars
  EXPECT_EQ(wish.barsIn(next, grab, t0).size(), 3u);  // moved already
  wish.hide();
  EXPECT_EQ(wish.barsIn(std::nullopt, grab, t0).size(), 0u);
  EXPECT_EQ(wish.barsIn(shown, ScreenRect{12, 22, 5, 5}, t0).size(), 0u);  // inside the element
}

TEST(LiveFrameWish, LeavesWithThePointerAndShowsAgainWhereItWas) {
  const std::chrono::steady_clock::time_point t0{};
  const ScreenRect element{10, 20, 30, 40};  // bars from (8, 18) to (42, 62)
  enum class Before { never, framed, hidden };
  struct Case {
    const char* what;
    Before before;
    int x, y;
    bool left;
  };
  const std::vector<Case> cases = {
      {"inside", Before::framed, 25, 40, false},
      {"its first pixel", Before::framed, 10, 20, false},
      {"its last pixel", Before::framed, 39, 59, false},
      {"on its right bar", Before::framed, 40, 30, true},
      {"on its top bar", Before::framed, 20, 18, true},
      {"far off", Before::framed, 500, 500, true},
      {"hidden already", Before::hidden, 500, 500, false},
      {"never shown", Before::never, 500, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveFrameWish wish;
    if (c.before != Before::never) wish.frame(element, t0);
    if (c.before == Before::hidden) wish.hide();
    EXPECT_EQ(wish.pointerLeft(c.x, c.y), c.left);
    const bool shown = c.before == Before::framed && !c.left;
    EXPECT_EQ(wish.at(t0), shown ? std::optional(element) : std::nullopt);
    EXPECT_FALSE(wish.pointerLeft(c.x, c.y));  // told once, not at every move after
    EXPECT_EQ(wish.showAgain(t0), c.before != Before::never);
    EXPECT_EQ(wish.at(t0), c.before != Before::never ? std::optional(element) : std::nullopt);
  }
}

TEST(LiveFrameTrail, KeepsWhereTheFrameLayForAMoment) {
  using std::chrono::milliseconds;
  const std::chrono::steady_clock::time_point t0{};
  const ScreenRect a{10, 20, 30, 40}, b{100, 20, 30, 40};
  const ScreenRect all{0, 0, 300, 300}, aside{0, 200, 300, 50};
  FrameTrail trail;
  EXPECT_TRUE(trail.barsIn(all, t0).empty());
  trail.left(a, t0);
  trail.left(b, t0 + milliseconds(300));
  EXPECT_EQ(trail.barsIn(all, t0 + kLiveFrameTrailFor - milliseconds(1)).size(), 8u);
  const auto bars = frameBars(b);
  EXPECT_EQ(trail.barsIn(all, t0 + kLiveFrameTrailFor), std::vector(bars.begin(), bars.end()));
  EXPECT_TRUE(trail.barsIn(aside, t0 + milliseconds(400)).empty());
  EXPECT_TRUE(trail.barsIn(all, t0 + milliseconds(300) + kLiveFrameTrailFor).empty());
}

TEST(LiveFrameGrab, WhereTheFrameLayEarlierIsLookedAtInTheGrabItself) {
  const ScreenRect whole{0, 0, 100, 100}, bar{20, 18, 30, 2};
  struct Case {
    const char* what;
    FrameInGrab parts;
    int framedGrabs;  // grabs over the bar that still show the frame there
    std::vector<ScreenRect> grabs;
  };
  const std::vector<Case> cases = {
      {"no frame there", {}, 0, {whole}},
      {"painted before the grab", {{}, {bar}}, 0, {whole}},
      {"still there in the grab", {{}, {bar}}, 2, {whole, bar, bar, whole}},
      {"taken off for the grab", {{bar}, {}}, 1, {bar, bar, whole}},
      {"taken off and there earlier: looked at once", {{bar}, {bar}}, 0, {bar, whole}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ScreenRect> grabs;
    int framed = c.framedGrabs;
    auto grab = [&](const ScreenRect& r) {
      grabs.push_back(r);
      Image image{r.width, r.height, std::vector<std::uint8_t>(static_cast<std::size_t>(r.width * r.height) * 4, 128)};
      if (const ScreenRect part = intersect(bar, r); !part.empty() && framed > 0) {
        --framed;
        for (int y = part.y; y < part.y + part.height; ++y)
          for (int x = part.x; x < part.x + part.width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y - r.y) * static_cast<std::size_t>(r.width) +
                                           static_cast<std::size_t>(x - r.x)) * 4];
            p[0] = kLiveFrameColour[0], p[1] = kLiveFrameColour[1], p[2] = kLiveFrameColour[2];
          }
      }
      return image;
    };
    std::chrono::steady_clock::time_point time{};
    const PaintWaitClock clock{[&] { return time; }, [&](std::chrono::milliseconds d) { time += d; }};
    const Image image = grabPastFrame(whole, c.parts, grab, clock);
    EXPECT_EQ(grabs, c.grabs);
    EXPECT_FALSE(showsFrame(image, whole, bar));
  }
}

}  // namespace
}  // namespace rec
