#include "capture/image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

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
  axis.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
  axis.stride = std::min(axis.stride, sourceSize);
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
  const std::size_t outRow = static_cast<std::size_t>(width) * 4;

  // Horizontal pass into floats, one source row at a time, then the vertical pass: the
  // intermediate keeps full precision, and only the final samples are rounded.
  std::vector<float> across(static_cast<std::size_t>(source.height) * outRow);
  std::vector<float> row(static_cast<std::size_t>(source.width) * 4);
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* in = &source.rgba[static_cast<std::size_t>(y) * source.width * 4];
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = in[i];
    float* out = &across[static_cast<std::size_t>(y) * outRow];
    for (int x = 0; x < width; ++x) {
      const float* w = &ax.weights[static_cast<std::size_t>(x) * ax.stride];
      const float* p = &row[static_cast<std::size_t>(ax.first[x]) * 4];
      float r = 0, g = 0, b = 0, a = 0;
      for (int k = 0, n = ax.count[x]; k < n; ++k, p += 4) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
        a += w[k] * p[3];
      }
      out[x * 4 + 0] = r;
      out[x * 4 + 1] = g;
      out[x * 4 + 2] = b;
      out[x * 4 + 3] = a;
    }
  }

  Image result;
  result.width = width;
  result.height = height;
  result.rgba.resize(static_cast<std::size_t>(height) * outRow);
  std::vector<float> sum(outRow);
  for (int y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = &ay.weights[static_cast<std::size_t>(y) * ay.stride];
    for (int k = 0, n = ay.count[y]; k < n; ++k) {
      const float* in = &across[static_cast<std::size_t>(ay.first[y] + k) * outRow];
      const float wk = w[k];
      for (std::size_t i = 0; i < outRow; ++i) sum[i] += wk * in[i];
    }
    std::uint8_t* out = &result.rgba[static_cast<std::size_t>(y) * outRow];
    for (std::size_t i = 0; i < outRow; ++i) out[i] = toByte(sum[i]);
  }
  return result;
}

}  // namespace rec
