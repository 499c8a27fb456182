#include "capture/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rec {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3.0;

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = kPi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The weights of one axis, computed once: output i reads `count[i]` source samples from
// `first[i]` on, with weights at `weights[i * stride]`. Taps beyond an edge are folded onto
// the edge sample (clamping), so every window is contiguous.
struct Axis {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;
  int stride = 0;
};

Axis makeAxis(int sourceSize, int targetSize) {
  const double scale = static_cast<double>(sourceSize) / targetSize;
  const double filterScale = std::max(scale, 1.0);
  const double support = kLobes * filterScale;
  Axis axis;
  // A multiple of four taps, so the inner loops run a fixed count with zero weights at
  // their ends.
  axis.stride = (std::min(static_cast<int>(std::ceil(support)) * 2 + 1, sourceSize) + 3) / 4 * 4;
  axis.first.resize(targetSize);
  axis.count.resize(targetSize);
  axis.weights.assign(static_cast<std::size_t>(targetSize) * axis.stride, 0.0f);
  std::vector<double> folded(sourceSize);
  for (int i = 0; i < targetSize; ++i) {
    const double center = (i + 0.5) * scale;
    const int lo = static_cast<int>(std::floor(center - support));
    const int hi = static_cast<int>(std::ceil(center + support));
    const int first = std::clamp(lo, 0, sourceSize - 1);
    const int last = std::clamp(hi, 0, sourceSize - 1);
    std::fill(folded.begin() + first, folded.begin() + last + 1, 0.0);
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double w = lanczos3((j + 0.5 - center) / filterScale);
      if (w == 0.0) continue;
      folded[std::clamp(j, 0, sourceSize - 1)] += w;
      sum += w;
    }
    // Trim zero weights at both ends so the inner loops stay short.
    int a = first, b = last;
    while (a < b && folded[a] == 0.0) ++a;
    while (b > a && folded[b] == 0.0) --b;
    if (b - a + 1 > axis.stride) throw std::logic_error("lanczos window wider than its stride");
    axis.first[i] = a;
    axis.count[i] = b - a + 1;
    float* w = &axis.weights[static_cast<std::size_t>(i) * axis.stride];
    for (int j = a; j <= b; ++j) w[j - a] = static_cast<float>(folded[j] / sum);
  }
  return axis;
}

// One RGBA pixel in floats: GCC and Clang turn arithmetic on it into one SIMD operation.
typedef float Pixel __attribute__((vector_size(16)));

inline Pixel toPixel(const std::uint8_t* p) {
#if defined(__SSE2__)
  std::int32_t bits;
  std::memcpy(&bits, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
  return Pixel(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
#else
  return Pixel{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}

inline std::uint8_t toByte(float v) {
  v = std::clamp(v, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(v + 0.5f);
}

}  // namespace

Image resizeLanczos3(const Image& source, int width, int height) {
  if (width <= 0 || height <= 0) throw std::runtime_error("resize target must not be empty");
  if (source.width <= 0 || source.height <= 0 ||
      source.rgba.size() != static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 4)
    throw std::runtime_error("cannot resize an empty or malformed image");

  const Axis ax = makeAxis(source.width, width);
  const Axis ay = makeAxis(source.height, height);
  const auto outWidth = static_cast<std::size_t>(width);

  // Horizontal pass into floats, one source row at a time, then the vertical pass: the
  // intermediate keeps full precision, and only the final samples are rounded.
  std::vector<Pixel> across(static_cast<std::size_t>(source.height) * outWidth);
  // Zero pixels past the row's end, for the windows near it that run the full stride.
  std::vector<Pixel> row(static_cast<std::size_t>(source.width + ax.stride));
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* in = &source.rgba[static_cast<std::size_t>(y) * source.width * 4];
    for (int x = 0; x < source.width; ++x, in += 4) row[x] = toPixel(in);
    Pixel* out = &across[static_cast<std::size_t>(y) * outWidth];
    for (int x = 0; x < width; ++x) {
      const float* w = &ax.weights[static_cast<std::size_t>(x) * ax.stride];
      const Pixel* p = &row[static_cast<std::size_t>(ax.first[x])];
      // Four sums, so that consecutive multiply-adds do not wait on each other.
      Pixel s0{}, s1{}, s2{}, s3{};
      for (int k = 0; k < ax.stride; k += 4) {
        s0 += w[k] * p[k];
        s1 += w[k + 1] * p[k + 1];
        s2 += w[k + 2] * p[k + 2];
        s3 += w[k + 3] * p[k + 3];
      }
      out[x] = (s0 + s1) + (s2 + s3);
    }
  }

  Image result;
  result.width = width;
  result.height = height;
  result.rgba.resize(static_cast<std::size_t>(height) * outWidth * 4);
  std::vector<Pixel> sum(outWidth);
  for (int y = 0; y < height; ++y) {
    const float* w = &ay.weights[static_cast<std::size_t>(y) * ay.stride];
    const Pixel* first = &across[static_cast<std::size_t>(ay.first[y]) * outWidth];
    for (std::size_t i = 0; i < outWidth; ++i) sum[i] = w[0] * first[i];
    for (int k = 1, n = ay.count[y]; k < n; ++k) {
      const Pixel* in = first + static_cast<std::size_t>(k) * outWidth;
      const float wk = w[k];
      for (std::size_t i = 0; i < outWidth; ++i) sum[i] += wk * in[i];
    }
    std::uint8_t* out = &result.rgba[static_cast<std::size_t>(y) * outWidth * 4];
    for (std::size_t i = 0; i < outWidth; ++i)
      for (int c = 0; c < 4; ++c) out[i * 4 + c] = toByte(sum[i][c]);
  }
  return result;
}

}  // namespace rec
