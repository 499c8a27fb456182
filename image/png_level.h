#pragma once
#include <cstddef>
#include <cstdint>

namespace rec {

// How the PNG encoder chooses a picture's row filter (none or Paeth) and zlib level
// (png_encode.cpp), measured on thumbnails and element images of real controls.
// Unfiltered screen pixels: level 2 is within 2% of level 6's size in half its time.
inline constexpr int kPngSharpLevel = 2;
// Paeth-filtered smooth pictures: level 1 takes 70% of level 2's time for 4% more bytes,
// still a sixth fewer than unfiltered at level 2. Small unfiltered pictures whose Paeth
// residues are mostly zero (flat) come out as small at level 1 as at level 2; larger ones
// 2 to 5% larger.
inline constexpr int kPngFastLevel = 1;

struct Share {
  std::uint64_t numerator, denominator;
};
// Smooth: the residues' mean magnitude below 4, and 35% of the non-zero ones 1 or 2.
inline constexpr std::uint64_t kPngSmoothMagnitude = 4;
inline constexpr Share kPngSmoothShare{7, 20};
// Flat: nine residues in ten zero. Small: up to 32 KB of samples (300 x 36 pixels).
inline constexpr Share kPngFlatShare{9, 10};
inline constexpr std::size_t kPngFlatMaxBytes = std::size_t{32} << 10;

}  // namespace rec
