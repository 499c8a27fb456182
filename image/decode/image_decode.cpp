#include "image/decode/png_decode.h"

#include "base/base64.h"
#include "base/file_bytes.h"
#include "image/image.h"
#include "image/lanczos_rows.h"
#include "image/thumbnail.h"

#include <stb_image.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace rec {
namespace {

struct StbFree {
  void operator()(unsigned char* p) const noexcept { stbi_image_free(p); }
};

}  // namespace

Image decodePng(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("image too large");
  if (auto common = decodeCommonPng(bytes)) return std::move(*common);
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<unsigned char, StbFree> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                            &width, &height, &channels, 4));
  if (!pixels) throw std::runtime_error(std::string("cannot decode image: ") + stbi_failure_reason());
  Image image;
  image.width = width;
  image.height = height;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  image.rgba.assign(pixels.get(), pixels.get() + size);
  return image;
}

Image readPngFile(const std::string& path) { return decodePng(readFileBytes(path)); }

Image decodePngResized(std::string_view bytes, int width, int (*heightFor)(int width, int height)) {
  struct Resized : RowTarget {
    int width;
    int (*heightFor)(int, int);
    std::optional<Lanczos3Rows> rows;
    void start(int sourceWidth, int sourceHeight) override {
      rows.emplace(sourceWidth, sourceHeight, width, heightFor(sourceWidth, sourceHeight));
    }
    std::uint8_t* row(int) override { return rows->rowBuffer(); }
    void rowDone(int) override { rows->push(rows->rowBuffer()); }
  } resized;
  resized.width = width;
  resized.heightFor = heightFor;
  if (decodeCommonPng(bytes, resized)) return resized.rows->finish();
  const Image image = decodePng(bytes);
  return resizeLanczos3(image, width, heightFor(image.width, image.height));
}

std::string makeThumbnail(const std::string& path) {
  return base64Encode(encodePng(decodePngResized(readFileBytes(path), kThumbnailWidth, thumbnailHeight)));
}

}  // namespace rec
