#pragma once

namespace rec {

// zlib level of the PNG encoder: thumbnails are made at every new element under the
// pointer, so time matters as much as size (see the thumbnail benchmarks).
inline constexpr int kPngZlibLevel = 6;

}  // namespace rec
