#include "image/image.h"
#include "image/lanczos_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#endif

namespace rec {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3.0;

// The weights of one axis, computed once: output i reads `count[i]` source samples from
// `first[i]` on, with weights at `weights[i * stride]`. Taps beyond an edge are folded onto
// the edge sample (clamping), so every window is contiguous.
struct Axis {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> count8;  // count rounded up to a multiple of 8, at most stride
  std::vector<float> weights;
  // The same weights in fixed point (kFixedOne is 1.0), summing to exactly kFixedOne.
  std::vector<std::int16_t> fixed;
  int stride = 0;
};

constexpr int kFixedBits = 14;
constexpr int kFixedOne = 1 << kFixedBits;

Axis makeAxis(int sourceSize, int targetSize) {
  const double scale = static_cast<double>(sourceSize) / targetSize;
  const double filterScale = std::max(scale, 1.0);
  const double support = kLobes * filterScale;
  Axis axis;
  // A multiple of eight taps, so the inner loops run whole SIMD steps with zero weights at
  // their ends.
  axis.stride = (std::min(static_cast<int>(std::ceil(support)) * 2 + 1, sourceSize) + 7) / 8 * 8;
  axis.first.resize(targetSize);
  axis.count.resize(targetSize);
  axis.weights.assign(static_cast<std::size_t>(targetSize) * axis.stride, 0.0f);
  std::vector<double> folded(sourceSize);
  struct Turn {
    double sin, cos;
  };
  const Turn step1{std::sin(kPi / filterScale), std::cos(kPi / filterScale)};
  const Turn step3{std::sin(kPi / filterScale / kLobes), std::cos(kPi / filterScale / kLobes)};
  for (int i = 0; i < targetSize; ++i) {
    const double center = (i + 0.5) * scale;
    const int lo = static_cast<int>(std::floor(center - support));
    const int hi = static_cast<int>(std::ceil(center + support));
    const int first = std::clamp(lo, 0, sourceSize - 1);
    const int last = std::clamp(hi, 0, sourceSize - 1);
    std::fill(folded.begin() + first, folded.begin() + last + 1, 0.0);
    double sum = 0;
    // sin(pi x) and sin(pi x / 3) along the window by rotation: four sines per window
    // instead of two per tap.
    const double x0 = (lo + 0.5 - center) / filterScale;
    double s1 = std::sin(kPi * x0), c1 = std::cos(kPi * x0);
    double s3 = std::sin(kPi * x0 / kLobes), c3 = std::cos(kPi * x0 / kLobes);
    for (int j = lo; j <= hi; ++j) {
      const double x = (j + 0.5 - center) / filterScale;
      double w = 0;
      if (std::fabs(x) < 1e-12) w = 1;
      else if (std::fabs(x) < kLobes) w = kLobes * s1 * s3 / (kPi * kPi * x * x);
      const double n1 = s1 * step1.cos + c1 * step1.sin, n3 = s3 * step3.cos + c3 * step3.sin;
      c1 = c1 * step1.cos - s1 * step1.sin;
      c3 = c3 * step3.cos - s3 * step3.sin;
      s1 = n1;
      s3 = n3;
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
  axis.count8.resize(targetSize);
  for (int i = 0; i < targetSize; ++i) axis.count8[i] = (axis.count[i] + 7) / 8 * 8;
  axis.fixed.resize(axis.weights.size());
  for (int i = 0; i < targetSize; ++i) {
    const float* w = &axis.weights[static_cast<std::size_t>(i) * axis.stride];
    std::int16_t* f = &axis.fixed[static_cast<std::size_t>(i) * axis.stride];
    int total = 0, largest = 0;
    for (int k = 0; k < axis.count[i]; ++k) {
      f[k] = static_cast<std::int16_t>(std::lround(w[k] * kFixedOne));
      total += f[k];
      if (f[k] > f[largest]) largest = k;
    }
    f[largest] = static_cast<std::int16_t>(f[largest] + kFixedOne - total);  // flat stays flat
  }
  return axis;
}

// One RGBA pixel in floats: GCC and Clang turn arithmetic on it into one SIMD operation.
typedef float Pixel __attribute__((vector_size(16)));

inline std::uint8_t toByte(float v) {
  v = std::clamp(v, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(v + 0.5f);
}

// One pixel's four samples rounded as toByte rounds them, in one go.
inline void storePixel(const Pixel& p, std::uint8_t* out) {
#if defined(__SSE2__)
  const __m128 v = _mm_min_ps(_mm_max_ps(__m128(p), _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i words = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), _mm_setzero_si128());
  const auto bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
  std::memcpy(out, &bits, 4);
#else
  for (int c = 0; c < 4; ++c) out[c] = toByte(p[c]);
#endif
}


#if defined(__SSE2__)
// Per window, each group of four taps as two registers of weights, (w0 w2) and (w1 w3)
// repeated, in the order the pixel lanes take them below.
std::vector<std::int16_t> interleave(const Axis& axis) {
  std::vector<std::int16_t> out(axis.fixed.size() * 4);
  std::int16_t* o = out.data();
  for (std::size_t g = 0; g < axis.fixed.size(); g += 4, o += 16) {
    const std::int16_t* w = &axis.fixed[g];
    for (int lane = 0; lane < 4; ++lane) {
      o[lane * 2] = w[0];
      o[lane * 2 + 1] = w[2];
      o[8 + lane * 2] = w[1];
      o[8 + lane * 2 + 1] = w[3];
    }
  }
  return out;
}

// One row across, four taps a step: 16-bit samples times 16-bit weights summed in pairs.
void horizontalRow(const Axis& ax, const std::vector<std::int16_t>& pairs, const std::uint8_t* in, int width,
                   Pixel* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128 scale = _mm_set1_ps(1.0f / kFixedOne);
  for (int x = 0; x < width; ++x) {
    const auto* w = reinterpret_cast<const __m128i*>(&pairs[static_cast<std::size_t>(x) * ax.stride * 4]);
    const std::uint8_t* p = in + static_cast<std::size_t>(ax.first[x]) * 4;
    __m128i even = zero, odd = zero;
    for (int k = 0; k < ax.count8[x]; k += 4, p += 16, w += 2) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i p01 = _mm_unpacklo_epi8(four, zero), p23 = _mm_unpackhi_epi8(four, zero);
      even = _mm_add_epi32(even, _mm_madd_epi16(_mm_unpacklo_epi16(p01, p23), _mm_loadu_si128(w)));
      odd = _mm_add_epi32(odd, _mm_madd_epi16(_mm_unpackhi_epi16(p01, p23), _mm_loadu_si128(w + 1)));
    }
    out[x] = Pixel(_mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(even, odd)), scale));
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define RECORDER_LANCZOS_AVX2 1
// The same weights for eight taps a step: the low half of each register takes taps 0-3 of
// the step, the high half taps 4-7.
std::vector<std::int16_t> interleaveWide(const std::vector<std::int16_t>& pairs) {
  std::vector<std::int16_t> out(pairs.size());
  for (std::size_t g = 0; g + 32 <= pairs.size(); g += 32) {
    std::copy_n(&pairs[g], 8, &out[g]);            // (w0 w2) of taps 0-3
    std::copy_n(&pairs[g + 16], 8, &out[g + 8]);   // (w0 w2) of taps 4-7
    std::copy_n(&pairs[g + 8], 8, &out[g + 16]);   // (w1 w3) of taps 0-3
    std::copy_n(&pairs[g + 24], 8, &out[g + 24]);  // (w1 w3) of taps 4-7
  }
  return out;
}

__attribute__((target("avx2"))) inline Pixel sumOf(__m256i even, __m256i odd) {
  const __m256i both = _mm256_add_epi32(even, odd);
  const __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
  return Pixel(_mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(1.0f / kFixedOne)));
}

__attribute__((target("avx2"))) void horizontalRowWide(const Axis& ax, const std::vector<std::int16_t>& pairs,
                                                          const std::uint8_t* in, int width, Pixel* out) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  // Two outputs a pass, so that their independent sums overlap; past its own window
  // each runs on over zero weights.
  for (; x + 1 < width; x += 2) {
    const auto* w = reinterpret_cast<const __m256i*>(&pairs[static_cast<std::size_t>(x) * ax.stride * 4]);
    const auto* v = w + ax.stride / 4;
    const std::uint8_t* p = in + static_cast<std::size_t>(ax.first[x]) * 4;
    const std::uint8_t* q = in + static_cast<std::size_t>(ax.first[x + 1]) * 4;
    __m256i even = zero, odd = zero, even2 = zero, odd2 = zero;
    const int steps = std::max(ax.count8[x], ax.count8[x + 1]);
    for (int k = 0; k < steps; k += 8, p += 32, q += 32, w += 2, v += 2) {
      const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i lo = _mm256_unpacklo_epi8(eight, zero), hi = _mm256_unpackhi_epi8(eight, zero);
      even = _mm256_add_epi32(even, _mm256_madd_epi16(_mm256_unpacklo_epi16(lo, hi), _mm256_loadu_si256(w)));
      odd = _mm256_add_epi32(odd, _mm256_madd_epi16(_mm256_unpackhi_epi16(lo, hi), _mm256_loadu_si256(w + 1)));
      const __m256i eight2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      const __m256i lo2 = _mm256_unpacklo_epi8(eight2, zero), hi2 = _mm256_unpackhi_epi8(eight2, zero);
      even2 = _mm256_add_epi32(even2, _mm256_madd_epi16(_mm256_unpacklo_epi16(lo2, hi2), _mm256_loadu_si256(v)));
      odd2 = _mm256_add_epi32(odd2, _mm256_madd_epi16(_mm256_unpackhi_epi16(lo2, hi2), _mm256_loadu_si256(v + 1)));
    }
    out[x] = sumOf(even, odd);
    out[x + 1] = sumOf(even2, odd2);
  }
  for (; x < width; ++x) {
    const auto* w = reinterpret_cast<const __m256i*>(&pairs[static_cast<std::size_t>(x) * ax.stride * 4]);
    const std::uint8_t* p = in + static_cast<std::size_t>(ax.first[x]) * 4;
    __m256i even = zero, odd = zero;
    for (int k = 0; k < ax.count8[x]; k += 8, p += 32, w += 2) {
      const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i lo = _mm256_unpacklo_epi8(eight, zero), hi = _mm256_unpackhi_epi8(eight, zero);
      even = _mm256_add_epi32(even, _mm256_madd_epi16(_mm256_unpacklo_epi16(lo, hi), _mm256_loadu_si256(w)));
      odd = _mm256_add_epi32(odd, _mm256_madd_epi16(_mm256_unpackhi_epi16(lo, hi), _mm256_loadu_si256(w + 1)));
    }
    out[x] = sumOf(even, odd);
  }
}

bool& wideAllowed() {
  static bool allowed = true;
  return allowed;
}

bool wideSimd() {
  static const bool present = __builtin_cpu_supports("avx2");
  return present && wideAllowed();
}
#endif
#else
std::vector<std::int16_t> interleave(const Axis&) { return {}; }

void horizontalRow(const Axis& ax, const std::vector<std::int16_t>&, const std::uint8_t* in, int width,
                   Pixel* out) {
  for (int x = 0; x < width; ++x) {
    const std::int16_t* w = &ax.fixed[static_cast<std::size_t>(x) * ax.stride];
    const std::uint8_t* p = in + static_cast<std::size_t>(ax.first[x]) * 4;
    std::int32_t sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < ax.count[x]; ++k, p += 4)
      for (int c = 0; c < 4; ++c) sum[c] += w[k] * p[c];
    for (int c = 0; c < 4; ++c) out[x][c] = static_cast<float>(sum[c]) * (1.0f / kFixedOne);
  }
}
#endif

// ThreadSanitizer instruments the resolvers of function clones, which run before its
// runtime is up and crash the program at load; those builds keep the plain functions.
#if defined(__SANITIZE_THREAD__)
#define RECORDER_NO_CLONES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RECORDER_NO_CLONES 1
#endif
#endif

// The vertical pass's row operations, in AVX2 where the processor has it.
#if defined(RECORDER_LANCZOS_AVX2) && !defined(RECORDER_NO_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void scaleRow(float* out, const float* in, float w, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = w * in[i];
}

#if defined(RECORDER_LANCZOS_AVX2) && !defined(RECORDER_NO_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void addScaledRow(float* out, const float* in, float w, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] += w * in[i];
}

}  // namespace

struct Lanczos3Rows::State {
  int sourceWidth, sourceHeight, width, height;
  Axis ax, ay;
  std::vector<std::int16_t> pairs;
  bool wide = false;
  // Horizontal results of the last ay.stride source rows, row r at r % ay.stride.
  std::vector<Pixel> ring;
  std::vector<Pixel> sum;
  std::vector<std::uint8_t> buffer;
  int pushed = 0;
  int emitted = 0;
  Image result;

  const Pixel* across(int row) const {
    return &ring[static_cast<std::size_t>(row % ay.stride) * static_cast<std::size_t>(width)];
  }

  void emit(int y) {
    const auto outWidth = static_cast<std::size_t>(width);
    const float* w = &ay.weights[static_cast<std::size_t>(y) * ay.stride];
    const std::size_t floats = outWidth * 4;
    scaleRow(reinterpret_cast<float*>(sum.data()), reinterpret_cast<const float*>(across(ay.first[y])), w[0], floats);
    for (int k = 1, n = ay.count[y]; k < n; ++k)
      addScaledRow(reinterpret_cast<float*>(sum.data()), reinterpret_cast<const float*>(across(ay.first[y] + k)),
                   w[k], floats);
    std::uint8_t* out = &result.rgba[static_cast<std::size_t>(y) * outWidth * 4];
    for (std::size_t i = 0; i < outWidth; ++i)
      storePixel(sum[i], out + i * 4);
  }
};

Lanczos3Rows::Lanczos3Rows(int sourceWidth, int sourceHeight, int width, int height) {
  if (width <= 0 || height <= 0) throw std::runtime_error("resize target must not be empty");
  if (sourceWidth <= 0 || sourceHeight <= 0) throw std::runtime_error("cannot resize an empty image");
  state_ = std::make_unique<State>(State{sourceWidth, sourceHeight, width, height, makeAxis(sourceWidth, width),
                                         makeAxis(sourceHeight, height), {}, false, {}, {}, {}, 0, 0, {}});
  State& s = *state_;
  s.pairs = interleave(s.ax);
#if defined(RECORDER_LANCZOS_AVX2)
  s.wide = wideSimd();
  if (s.wide) s.pairs = interleaveWide(s.pairs);
#endif
  s.ring.resize(static_cast<std::size_t>(s.ay.stride) * width);
  s.sum.resize(static_cast<std::size_t>(width));
  s.buffer.assign(static_cast<std::size_t>(sourceWidth) * 4 + rowSlack(), 0);
  s.result.width = width;
  s.result.height = height;
  s.result.rgba.resize(static_cast<std::size_t>(width) * height * 4);
}

Lanczos3Rows::~Lanczos3Rows() = default;

std::uint8_t* Lanczos3Rows::rowBuffer() { return state_->buffer.data(); }

// Windows near a row's end run the full stride of four-pixel steps past it, with zero
// weights there.
std::size_t Lanczos3Rows::rowSlack() const { return static_cast<std::size_t>(state_->ax.stride) * 4 + 16; }

void Lanczos3Rows::push(const std::uint8_t* rgba) {
  State& s = *state_;
  if (s.pushed >= s.sourceHeight) throw std::logic_error("more rows than the picture has");
  // Horizontal pass in fixed point, whose sums are exact, into floats; the vertical pass
  // in floats as soon as a window's last row is in. Only the final samples are rounded.
  Pixel* out = &s.ring[static_cast<std::size_t>(s.pushed % s.ay.stride) * static_cast<std::size_t>(s.width)];
#if defined(RECORDER_LANCZOS_AVX2)
  if (s.wide) horizontalRowWide(s.ax, s.pairs, rgba, s.width, out);
  else
#endif
    horizontalRow(s.ax, s.pairs, rgba, s.width, out);
  ++s.pushed;
  while (s.emitted < s.height && s.ay.first[s.emitted] + s.ay.count[s.emitted] <= s.pushed) s.emit(s.emitted++);
}

Image Lanczos3Rows::finish() {
  State& s = *state_;
  if (s.emitted != s.height) throw std::logic_error("rows missing from the picture");
  return std::move(s.result);
}

void allowWideSimd(bool allowed) {
#if defined(RECORDER_LANCZOS_AVX2)
  wideAllowed() = allowed;
#else
  (void)allowed;
#endif
}

Image resizeLanczos3(const Image& source, int width, int height) {
  if (source.width <= 0 || source.height <= 0 ||
      source.rgba.size() != static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 4)
    throw std::runtime_error("cannot resize an empty or malformed image");
  Lanczos3Rows rows(source.width, source.height, width, height);
  // Reads past a row's end fall into the rows below; only the last few need a padded copy.
  const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* row = &source.rgba[rowBytes * y];
    if (static_cast<std::size_t>(source.height - 1 - y) * rowBytes >= rows.rowSlack()) {
      rows.push(row);
    } else {
      std::memcpy(rows.rowBuffer(), row, rowBytes);
      rows.push(rows.rowBuffer());
    }
  }
  return rows.finish();
}

}  // namespace rec
