#pragma once
#include <algorithm>
#include <climits>
#include <string>

#include "platform/screen_rect.h"

namespace rec {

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

// AT-SPI reports INT_MIN for an element that has no place on the screen.
[[nodiscard]] inline bool hasPlace(const ScreenRect& r) {
  return r.x != INT_MIN && r.y != INT_MIN && r.width != INT_MIN && r.height != INT_MIN &&
         r.width >= 0 && r.height >= 0;
}

}  // namespace rec
