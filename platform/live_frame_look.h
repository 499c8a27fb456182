#pragma once
// How the live frame looks on every desktop, and how a grab tells that the screen still
// shows it where it lay (the application below has not painted there yet).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/image.h"

namespace rec {

inline constexpr int kLiveFrameThickness = 2;
// Rare in applications, so that a grab can tell it has not been painted over yet.
inline constexpr std::array<std::uint8_t, 3> kLiveFrameColour{232, 0, 138};

// Whether a pixel of `image`, whose first pixel is the screen's (left, top), within the
// screen's [x0, x1) x [y0, y1) has the frame's colour (give or take a 16-bit screen's
// rounding).
[[nodiscard]] inline bool showsFrameColour(const Image& image, int left, int top, int x0, int y0, int x1, int y1) {
  constexpr int kRounding = 8;
  x0 = std::max(x0, left), y0 = std::max(y0, top);
  x1 = std::min(x1, left + image.width), y1 = std::min(y1, top + image.height);
  const auto& c = kLiveFrameColour;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y - top) * static_cast<std::size_t>(image.width) +
                                           static_cast<std::size_t>(x - left)) * 4];
      if (std::abs(p[0] - c[0]) <= kRounding && std::abs(p[1] - c[1]) <= kRounding &&
          std::abs(p[2] - c[2]) <= kRounding)
        return true;
    }
  return false;
}

}  // namespace rec
