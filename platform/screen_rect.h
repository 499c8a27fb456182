#pragma once
#include <algorithm>

namespace rec {

// A rectangle in screen pixels: left, top, width, height.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;

  [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
  [[nodiscard]] bool contains(int px, int py) const {
    return px >= x && py >= y && px - x < width && py - y < height;
  }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The part of `r` inside `bounds`; empty when they do not overlap.
[[nodiscard]] inline ScreenRect intersect(const ScreenRect& r, const ScreenRect& bounds) {
  const long long left = std::max<long long>(r.x, bounds.x);
  const long long top = std::max<long long>(r.y, bounds.y);
  const long long right = std::min<long long>(static_cast<long long>(r.x) + r.width,
                                              static_cast<long long>(bounds.x) + bounds.width);
  const long long bottom = std::min<long long>(static_cast<long long>(r.y) + r.height,
                                               static_cast<long long>(bounds.y) + bounds.height);
  if (right <= left || bottom <= top) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

}  // namespace rec
