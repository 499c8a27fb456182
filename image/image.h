#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rec {

// 8-bit RGBA pixels, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// PNG bytes of the image (zlib compression).
std::string encodePng(const Image& image);
// Written as a scratch file (ReplaceMode::scratch of replaceFileBytes): the only image
// this program writes is the capture's, rewritten by every new element. Throws
// std::runtime_error when the file cannot be written.
void writePngFile(const std::string& path, const Image& image);

// Separable Lanczos-3 resampling to width x height (both > 0).
Image resizeLanczos3(const Image& source, int width, int height);
}  // namespace rec
