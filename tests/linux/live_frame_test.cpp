#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/x11_live_frame.h"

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

}  // namespace
}  // namespace rec
