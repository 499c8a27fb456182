#include "image/image.h"

#include "base/file_bytes.h"
#include "image/lanczos_rows.h"
#include "image/png_decode.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace rec {
namespace {

struct StbFree {
  void operator()(unsigned char* p) const noexcept { stbi_image_free(p); }
};

bool opaque(const Image& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) return false;
  return true;
}

void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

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

std::string encodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    throw std::runtime_error("cannot encode an empty or malformed image");
  // Screen pixels are opaque: dropping the alpha channel makes a quarter less to filter and
  // compress, and a smaller file.
  const Image* source = &image;
  Image rgb;
  int channels = 4;
  if (opaque(image)) {
    channels = 3;
    rgb.width = image.width;
    rgb.height = image.height;
    rgb.rgba.resize(image.rgba.size() / 4 * 3);
    auto* out = rgb.rgba.data();
    const auto* in = image.rgba.data();
    for (std::size_t i = 0, n = image.rgba.size() / 4; i < n; ++i, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
    source = &rgb;
  }
  std::string png;
  if (!stbi_write_png_to_func(appendBytes, &png, source->width, source->height, channels,
                              source->rgba.data(), source->width * channels))
    throw std::runtime_error("cannot encode image");
  return png;
}

void writePngFile(const std::string& path, const Image& image) {
  const std::string png = encodePng(image);
  replaceFileBytes(path, png, ReplaceMode::scratch);
}

}  // namespace rec
