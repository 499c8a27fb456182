#pragma once
#include <string>

namespace rec {

inline constexpr int kThumbnailWidth = 300;

// Height for a W x H image scaled to 300 wide: trunc(H * (300.0 / W)) in double.
// Throws std::runtime_error for a zero side, a height of 0 or one past 65536.
int thumbnailHeight(int width, int height);

// Reads the PNG at `path`, resamples it to 300 wide, encodes PNG, returns Base64.
// Throws std::runtime_error on any failure (unreadable file, zero width or height).
std::string makeThumbnail(const std::string& path);

}  // namespace rec
