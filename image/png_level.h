#pragma once

namespace rec {

// zlib level of the PNG encoder. Thumbnails are made at every new element under the
// pointer: on screen pictures level 2 is within 2% of level 6's size in half its time.
inline constexpr int kPngZlibLevel = 2;

}  // namespace rec
