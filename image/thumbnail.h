#pragma once
#include <string>

#include "image/image.h"

namespace rec {

inline constexpr int kThumbnailWidth = 300;
// A thin, tall element (a one-pixel separator 300 high would scale to 300 x 90,000) keeps
// its thumbnail, and with it its ControlInfo, at this height: 4.7 MiB of pixels at most.
inline constexpr int kThumbnailMaxHeight = 4096;

// Height for a W x H image scaled to 300 wide: trunc(H * (300.0 / W)) in double, at most
// kThumbnailMaxHeight. Throws std::runtime_error for a zero side or a height of 0.
int thumbnailHeight(int width, int height);

// Resamples the pixels to 300 wide, encodes PNG, returns Base64. Throws
// std::runtime_error for a zero width or height.
std::string makeThumbnail(const Image& image);

}  // namespace rec
