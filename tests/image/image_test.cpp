#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>
#include <zlib.h>

#include "image/image.h"
#include "image/lanczos_rows.h"
#include "image/decode/png_decode.h"
#include "image/thumbnail.h"
#include "tests/support/base64_decode.h"
#include "tests/support/temp_folder.h"

namespace rec {
namespace {

Image pattern(int width, int height, bool opaque) {
  Image image{width, height, {}};
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t state = 12345;
  for (auto& v : image.rgba) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(state >> 24);
  }
  if (opaque)
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

double kernel(double x) {
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  const double pi = 3.14159265358979323846;
  return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
}

// Every output sample as one plain 2-D weighted sum over the source, edges clamped.
double reference(const Image& src, int width, int height, int x, int y, int channel) {
  const double sx = double(src.width) / width, sy = double(src.height) / height;
  const double fx = std::max(sx, 1.0), fy = std::max(sy, 1.0);
  const double cx = (x + 0.5) * sx, cy = (y + 0.5) * sy;
  double sum = 0, norm = 0;
  for (int j = int(std::floor(cy - 3 * fy)); j <= int(std::ceil(cy + 3 * fy)); ++j) {
    for (int i = int(std::floor(cx - 3 * fx)); i <= int(std::ceil(cx + 3 * fx)); ++i) {
      const double w = kernel((i + 0.5 - cx) / fx) * kernel((j + 0.5 - cy) / fy);
      const int ci = std::clamp(i, 0, src.width - 1), cj = std::clamp(j, 0, src.height - 1);
      sum += w * src.rgba[(std::size_t(cj) * src.width + ci) * 4 + channel];
      norm += w;
    }
  }
  return std::clamp(sum / norm, 0.0, 255.0);
}

TEST(Lanczos3, MatchesDirectTwoDimensionalSum) {
  struct Case { int sw, sh, dw, dh; };
  const Case cases[] = {
      {13, 9, 31, 20},   // enlarge both ways
      {40, 30, 7, 5},    // shrink both ways
      {11, 25, 30, 6},   // enlarge across, shrink down
      {5, 4, 5, 4},      // same size
      {1, 1, 3, 2},      // a single pixel everywhere
      {4, 3, 60, 20},    // strong enlargement, windows past both edges
      {200, 12, 21, 5},  // windows of many eight-tap steps
      {640, 6, 100, 2},  // a screen's shrink factor, windows at odd and even pixels
  };
  for (bool wide : {true, false})
  for (const auto& c : cases) {
    const Image src = pattern(c.sw, c.sh, false);
    allowWideSimd(wide);
    const Image out = resizeLanczos3(src, c.dw, c.dh);
    allowWideSimd(true);
    // Both passes sum the same fixed-point products exactly, so they agree to the byte.
    if (!wide) {
      EXPECT_EQ(out.rgba, resizeLanczos3(src, c.dw, c.dh).rgba) << c.sw << "x" << c.sh;
    }
    ASSERT_EQ(out.width, c.dw);
    ASSERT_EQ(out.height, c.dh);
    ASSERT_EQ(out.rgba.size(), std::size_t(c.dw) * c.dh * 4);
    int worst = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          const double want = reference(src, c.dw, c.dh, x, y, ch);
          const int got = out.rgba[(std::size_t(y) * c.dw + x) * 4 + ch];
          worst = std::max(worst, int(std::ceil(std::fabs(got - want) - 0.5)));
        }
    EXPECT_LE(worst, 1) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << (wide ? " wide" : "");
  }
}

TEST(Lanczos3, KeepsAFlatColourFlat) {
  Image flat{17, 11, {}};
  for (int i = 0; i < 17 * 11; ++i) flat.rgba.insert(flat.rgba.end(), {200, 10, 0, 255});
  const Image out = resizeLanczos3(flat, 300, 194);
  for (std::size_t i = 0; i < out.rgba.size(); i += 4)
    ASSERT_EQ((std::vector<int>{out.rgba[i], out.rgba[i + 1], out.rgba[i + 2], out.rgba[i + 3]}),
              (std::vector<int>{200, 10, 0, 255}));
}

TEST(Lanczos3, RejectsEmptyImages) {
  EXPECT_THROW(resizeLanczos3(pattern(4, 4, true), 0, 3), std::runtime_error);
  EXPECT_THROW(resizeLanczos3(Image{}, 3, 3), std::runtime_error);
}

TEST(Thumbnail, HeightIsTruncatedAfterTheFactorUpToTheBound) {
  struct Case { int w, h, want; };
  static_assert(kThumbnailMaxHeight == 4096);
  const Case cases[] = {{110, 22, 59},   {7, 21, 899},     {150, 40, 80},     {1920, 1080, 168},
                        {300, 1, 1},     {1, 1, 300},      {600, 1, 0},       {75, 1024, 4096},
                        {75, 1023, 4092}, {3, 41, 4096},   {1, 300, 4096},    {1, 1000000, 4096},
                        {1, 2147483647, 4096}};
  for (const auto& c : cases) {
    if (c.want == 0)
      EXPECT_THROW(thumbnailHeight(c.w, c.h), std::runtime_error) << c.w << "x" << c.h;
    else
      EXPECT_EQ(thumbnailHeight(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
  EXPECT_THROW(thumbnailHeight(0, 10), std::runtime_error);
  EXPECT_THROW(thumbnailHeight(10, 0), std::runtime_error);
}

std::string pngOf(const Image& image, int channels, int filter) {
  std::vector<std::uint8_t> pixels;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    pixels.insert(pixels.end(), image.rgba.begin() + i, image.rgba.begin() + i + channels);
  const int saved = stbi_write_force_png_filter;
  stbi_write_force_png_filter = filter;
  std::string png;
  stbi_write_png_to_func([](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
                         &png, image.width, image.height, channels, pixels.data(), image.width * channels);
  stbi_write_force_png_filter = saved;
  return png;
}

// The same file with its image data cut into IDAT chunks of `size` bytes.
std::string splitData(const std::string& png, std::size_t size) {
  const auto length = [&](std::size_t at) {
    return std::size_t(std::uint8_t(png[at])) << 24 | std::size_t(std::uint8_t(png[at + 1])) << 16 |
           std::size_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
  };
  std::string out = png.substr(0, 8);
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + length(at)) {
    if (png.compare(at + 4, 4, "IDAT") != 0) {
      out += png.substr(at, 12 + length(at));
      continue;
    }
    const std::string data = png.substr(at + 8, length(at));
    for (std::size_t i = 0; i < data.size(); i += size) {
      const std::string part = data.substr(i, size);
      const std::size_t n = part.size();
      out += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
      out += "IDAT" + part + std::string(4, '\0');  // the CRC goes unchecked
    }
  }
  return out;
}

TEST(Png, DecodesEveryRowFilterOfRgbAndRgba) {
  for (int channels : {3, 4}) {
    const Image image = pattern(37, 9, channels == 3);
    for (int filter = -1; filter <= 4; ++filter) {  // -1: a mix chosen per row
      const std::string png = pngOf(image, channels, filter);
      for (const std::string& file : {png, splitData(png, 7)})
        for (Inflate inflate : {Inflate::best, Inflate::zlib}) {
          const auto decoded = decodeCommonPng(file, inflate);
          ASSERT_TRUE(decoded) << channels << " channels, filter " << filter;
          EXPECT_EQ(decoded->width, 37);
          EXPECT_EQ(decoded->height, 9);
          EXPECT_EQ(decoded->rgba, image.rgba) << channels << " channels, filter " << filter;
        }
    }
  }
}

TEST(Png, OtherKindsGoToTheGeneralDecoder) {
  Image grey = pattern(5, 3, true);
  for (std::size_t i = 0; i < grey.rgba.size(); i += 4) grey.rgba[i + 1] = grey.rgba[i + 2] = grey.rgba[i];
  const std::string png = pngOf(grey, 1, -1);
  EXPECT_FALSE(decodeCommonPng(png));
  EXPECT_EQ(decodePng(png).rgba, grey.rgba);
}

TEST(Png, RoundTripsPixels) {
  for (bool opaque : {true, false}) {
    const Image image = pattern(23, 7, opaque);
    const Image back = decodePng(encodePng(image));
    EXPECT_EQ(back.width, 23);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.rgba, image.rgba) << (opaque ? "opaque" : "translucent");
  }
}

// The encoder's chunks, their CRCs checked, and the filter byte of every row of its data.
struct Encoded {
  int colour = -1;
  std::set<int> filters;
};
Encoded inspect(const std::string& png, const Image& image) {
  Encoded e;
  const auto u32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string data, types;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = u32(at);
    const auto* typed = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    EXPECT_EQ(crc32(0, typed, length + 4), u32(at + 8 + length)) << png.substr(at + 4, 4);
    const std::string type = png.substr(at + 4, 4);
    types += type + " ";
    if (type == "IHDR") e.colour = static_cast<unsigned char>(png[at + 8 + 9]);
    if (type == "IDAT") data += png.substr(at + 8, length);
    at += 12 + length;
  }
  EXPECT_EQ(types, "IHDR IDAT IEND ");
  const std::size_t stride = std::size_t(image.width) * (e.colour == 2 ? 3 : 4) + 1;
  std::string raw(stride * image.height, '\0');
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
  EXPECT_EQ(size, raw.size());
  for (std::size_t at = 0; at < raw.size(); at += stride) e.filters.insert(static_cast<unsigned char>(raw[at]));
  return e;
}

// Pixels of the kinds the encoder tells apart: noise, flat areas with sharp edges (screen
// pixels at their own size), and smooth ones (enlarged to a thumbnail).
Image kindOf(int kind, int width, int height, bool opaque) {
  if (kind == 0) return pattern(width, height, opaque);
  if (kind == 1) {
    Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = &image.rgba[(std::size_t(y) * width + x) * 4];
        const bool edge = x % 11 == 0 || y % 7 == 0;  // 255 beside 0: residues wrap
        p[0] = edge ? 0 : 255;
        p[1] = edge ? 255 : 0;
        p[2] = static_cast<std::uint8_t>(y < height / 2 ? 40 : 250);
        p[3] = opaque ? 255 : static_cast<std::uint8_t>(x % 3 == 0 ? 0 : 255);
      }
    return image;
  }
  Image image = resizeLanczos3(pattern(std::max(1, width / 30), std::max(1, height / 30), opaque), width, height);
  if (opaque)
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

TEST(PngEncoder, RoundTripsThroughOurDecoderAndStbs) {
  struct Case { int w, h; };
  // One pixel; narrower than a pixel's step of the filter (16 bytes); odd widths whose rows
  // end between steps; thumbnail sizes; a whole screen.
  const Case cases[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {5, 3}, {6, 17}, {7, 5}, {37, 9},
                        {300, 1}, {300, 31}, {301, 64}, {300, 300}, {1920, 1080}};
  std::set<int> filtersSeen;
  for (const Case& c : cases)
    for (int kind : {0, 1, 2})
      for (bool opaque : {true, false}) {
        const Image image = kindOf(kind, c.w, c.h, opaque);
        const std::string png = encodePng(image);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " kind " +
                                 std::to_string(kind) + (opaque ? " opaque" : " translucent");
        const Encoded e = inspect(png, image);
        EXPECT_EQ(e.colour, opaque ? 2 : 6) << what;
        filtersSeen.insert(e.filters.begin(), e.filters.end());
        for (Inflate inflate : {Inflate::best, Inflate::zlib}) {
          const auto ours = decodeCommonPng(png, inflate);
          ASSERT_TRUE(ours) << what;
          EXPECT_EQ(ours->rgba, image.rgba) << what;
        }
        int w = 0, h = 0, channels = 0;
        const std::unique_ptr<stbi_uc, void (*)(void*)> stb(
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &channels, 4),
            stbi_image_free);
        ASSERT_TRUE(stb) << what;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_TRUE(std::equal(image.rgba.begin(), image.rgba.end(), stb.get())) << what;
      }
  // Both ways of writing rows were taken, so both were checked.
  EXPECT_EQ(filtersSeen, (std::set<int>{0, 4}));
}

// Compressors are shared between threads: more threads than it keeps, each encoding every
// kind at once with the others, get the bytes that one thread alone gets.
TEST(PngEncoder, ThreadsEncodingAtOnceGetTheBytesOfOneThreadAlone) {
  std::vector<Image> images;
  for (int kind : {0, 1, 2}) images.push_back(kindOf(kind, 300, 96, true));
  std::vector<std::string> alone;
  for (const Image& image : images) alone.push_back(encodePng(image));
  constexpr int kThreads = 6, kRounds = 20;
  std::atomic<int> differing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const std::size_t which = static_cast<std::size_t>(t + round) % images.size();
        if (encodePng(images[which]) != alone[which]) ++differing;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
}

TEST(Png, FailuresThrow) {
  EXPECT_THROW(decodePng("not a png"), std::runtime_error);
  const std::string cut = encodePng(pattern(8, 8, true));
  EXPECT_THROW(decodeCommonPng(cut.substr(0, cut.size() - 30), Inflate::zlib), std::runtime_error);
  const std::string png = encodePng(pattern(8, 8, true));
  for (std::size_t keep : {std::size_t(40), png.size() - 30})  // inside the header, inside the data
    EXPECT_THROW(decodePng(png.substr(0, keep)), std::runtime_error) << keep;
  EXPECT_THROW(encodePng(Image{}), std::runtime_error);
  EXPECT_THROW(readPngFile("no/such/file.png"), std::runtime_error);
  EXPECT_THROW(makeThumbnail("no/such/file.png"), std::runtime_error);
}

TEST(Thumbnail, ResamplingWhileDecodingMatchesTheWholePicture) {
  struct Case { int w, h, channels; };
  const Case cases[] = {{110, 22, 3}, {7, 21, 4}, {1, 5, 3}, {640, 3, 4}, {1920, 30, 3}, {9, 4, 1}};
  for (const auto& c : cases) {
    const std::string png = pngOf(pattern(c.w, c.h, c.channels != 4), c.channels, -1);
    const Image whole = decodePng(png);
    const Image expected = resizeLanczos3(whole, 300, thumbnailHeight(c.w, c.h));
    const Image streamed = decodePngResized(png, 300, thumbnailHeight);
    EXPECT_EQ(streamed.height, expected.height) << c.w << "x" << c.h;
    EXPECT_EQ(streamed.rgba, expected.rgba) << c.w << "x" << c.h;
  }
}

TEST(Thumbnail, IsA300WidePngInBase64) {
  const TempFolder dir;
  const auto path = (dir / "element.png").string();
  writePngFile(path, pattern(110, 22, true));
  const Image thumb = decodePng(base64Decode(makeThumbnail(path)));
  EXPECT_EQ(thumb.width, 300);
  EXPECT_EQ(thumb.height, 59);

  writePngFile(path, pattern(700, 1, true));  // scales to a height of 0
  EXPECT_THROW(makeThumbnail(path), std::runtime_error);
}

// The capture makes its thumbnail from the pixels it holds: the same text as from the
// file it writes of them, and the same refusals.
TEST(Thumbnail, FromPixelsEqualsFromTheirFile) {
  const TempFolder dir;
  const auto path = (dir / "element.png").string();
  struct Case { int w, h; bool opaque; };
  for (const Case& c : {Case{110, 22, true}, Case{7, 21, false}, Case{1920, 30, true}, Case{1, 400, true}}) {
    const Image pixels = pattern(c.w, c.h, c.opaque);
    writePngFile(path, pixels);
    EXPECT_EQ(makeThumbnail(pixels), makeThumbnail(path)) << c.w << "x" << c.h;
  }
  for (const Image& refused : {pattern(700, 1, true), Image{}, Image{3, 2, {}}})
    EXPECT_THROW(makeThumbnail(refused), std::runtime_error) << refused.width << "x" << refused.height;
}

}  // namespace
}  // namespace rec
