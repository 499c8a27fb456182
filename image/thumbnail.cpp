#include "image/thumbnail.h"

#include <cmath>
#include <stdexcept>

#include "base/base64.h"
#include "image/image.h"

namespace rec {
int thumbnailHeight(int width, int height) {
  if (width <= 0 || height <= 0) throw std::runtime_error("image has no pixels");
  const double factor = static_cast<double>(kThumbnailWidth) / width;
  const double scaled = std::trunc(height * factor);
  if (scaled < 1) throw std::runtime_error("thumbnail height would be 0");
  if (scaled > kThumbnailMaxHeight) return kThumbnailMaxHeight;
  return static_cast<int>(scaled);
}

std::string makeThumbnail(const Image& image) {
  const int height = thumbnailHeight(image.width, image.height);
  return base64Encode(encodePng(resizeLanczos3(image, kThumbnailWidth, height)));
}

}  // namespace rec
