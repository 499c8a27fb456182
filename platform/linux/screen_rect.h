#pragma once
#include <algorithm>
#include <climits>
#include <string>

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

// "(left, top, right, bottom)", the text form every backend gives a rectangle.
// GCC 12 warns -Wrestrict inside libstdc++'s operator+(const char*, string&&) once it is
// inlined here: a false positive (GCC bug 105329) that breaks the warnings-as-errors build.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
[[nodiscard]] inline std::string rectangleText(const ScreenRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
         std::to_string(static_cast<long long>(r.x) + r.width) + ", " +
         std::to_string(static_cast<long long>(r.y) + r.height) + ")";
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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

// AT-SPI reports INT_MIN for an element that has no place on the screen.
[[nodiscard]] inline bool hasPlace(const ScreenRect& r) {
  return r.x != INT_MIN && r.y != INT_MIN && r.width != INT_MIN && r.height != INT_MIN &&
         r.width >= 0 && r.height >= 0;
}

}  // namespace rec
