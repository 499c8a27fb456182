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

// Throws std::runtime_error when the file cannot be read or decoded.
Image readPngFile(const std::string& path);
Image decodePng(std::string_view bytes);
// PNG bytes of the image (zlib compression).
std::string encodePng(const Image& image);
// Written as a scratch file (ReplaceMode::scratch of replaceFileBytes): the only image
// this program writes is the capture's, rewritten by every new element. Throws
// std::runtime_error when the file cannot be written.
void writePngFile(const std::string& path, const Image& image);

// Separable Lanczos-3 resampling to width x height (both > 0).
Image resizeLanczos3(const Image& source, int width, int height);

// Decodes the PNG and resamples it with Lanczos-3 to width x heightFor(W, H) as its rows
// arrive, never holding the full-size picture; the same pixels as resizeLanczos3 of
// decodePng. Throws std::runtime_error like both, and what heightFor throws.
Image decodePngResized(std::string_view bytes, int width, int (*heightFor)(int width, int height));
}  // namespace rec
