// The PNG encoder: 8-bit RGB for opaque pictures, RGBA otherwise, one IDAT.
#include <zlib.h>
#if defined(RECORDER_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <tmmintrin.h>
#endif

#include "image/image.h"
#include "image/png_common.h"
#include "image/png_level.h"

namespace rec {
namespace {

// One level's compressor. Made once and lent to one picture at a time: allocating one per
// picture cost a quarter of a small thumbnail's time (its state is a quarter megabyte or
// more that the heap gave back to the system and faulted in again).
class Compressor {
 public:
#if defined(RECORDER_HAVE_LIBDEFLATE)
  // libdeflate compresses a whole buffer in two thirds of zlib's time at the same level.
  explicit Compressor(int level) : c_(libdeflate_alloc_compressor(level), libdeflate_free_compressor) {
    if (!c_) throw std::bad_alloc();
  }
  std::size_t bound(std::size_t size) { return libdeflate_zlib_compress_bound(c_.get(), size); }
  // The zlib stream's size, or 0 when it does not fit.
  std::size_t compress(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t capacity) {
    return libdeflate_zlib_compress(c_.get(), in, size, out, capacity);
  }
  static std::uint32_t crc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    return libdeflate_crc32(crc, data, size);
  }

 private:
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c_;
#else
  // A stream per level: deflateParams on a reset stream may write to its last output.
  explicit Compressor(int level) {
    if (deflateInit(&z_, level) != Z_OK) throw std::bad_alloc();
  }
  ~Compressor() { deflateEnd(&z_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  std::size_t bound(std::size_t size) { return deflateBound(&z_, static_cast<uLong>(size)); }
  std::size_t compress(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t capacity) {
    if (deflateReset(&z_) != Z_OK) return 0;
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = static_cast<uInt>(size);
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(capacity);
    return deflate(&z_, Z_FINISH) == Z_STREAM_END ? static_cast<std::size_t>(z_.total_out) : 0;
  }
  static std::uint32_t crc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
  }

 private:
  z_stream z_{};
#endif
};

// The compressors of both levels, shared by every thread that encodes: kept by each thread,
// every thread that ever wrote a picture held both levels' for good, though pictures are
// encoded two at a time at most (a capture's file and thumbnail), mostly one of each level.
class CompressorPool {
 public:
  class Lease {
   public:
    Lease(CompressorPool& pool, int level, std::unique_ptr<Compressor> c) : pool_(pool), level_(level), c_(std::move(c)) {}
    ~Lease() { pool_.giveBack(level_, std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Compressor* operator->() const { return c_.get(); }

   private:
    CompressorPool& pool_;
    int level_;
    std::unique_ptr<Compressor> c_;
  };

  Lease take(int level) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto& kept = keptFor(level);
      if (!kept.empty()) {
        std::unique_ptr<Compressor> c = std::move(kept.back());
        kept.pop_back();
        return Lease(*this, level, std::move(c));
      }
    }
    return Lease(*this, level, std::make_unique<Compressor>(level));
  }

 private:
  // More than two at once of one level is a burst: what it made beyond them is freed.
  static constexpr std::size_t kKept = 2;
  std::vector<std::unique_ptr<Compressor>>& keptFor(int level) { return level == kPngFastLevel ? fast_ : sharp_; }
  void giveBack(int level, std::unique_ptr<Compressor> c) {
    std::lock_guard<std::mutex> guard(lock_);
    auto& kept = keptFor(level);
    if (kept.size() < kKept) kept.push_back(std::move(c));
  }
  std::mutex lock_;
  std::vector<std::unique_ptr<Compressor>> fast_, sharp_;
};

CompressorPool& compressors() {
  static CompressorPool pool;
  return pool;
}

// A thread's buffer for the filtered rows, kept between pictures up to thumbnail sizes.
class Scratch {
 public:
  unsigned char* get(std::size_t size) {
    if (size > capacity_) {
      data_.reset(new unsigned char[size]);
      capacity_ = size;
    }
    return data_.get();
  }
  void release() {
    if (capacity_ > kKept) {
      data_.reset();
      capacity_ = 0;
    }
  }

 private:
  static constexpr std::size_t kKept = std::size_t{4} << 20;
  std::unique_ptr<unsigned char[]> data_;
  std::size_t capacity_ = 0;
};

bool opaque(const Image& image) {
  const unsigned char* p = image.rgba.data();
  const std::size_t pixels = image.rgba.size() / 4;
  // In blocks, so that the loop without an early exit vectorises.
  constexpr std::size_t kBlock = 1024;
  for (std::size_t at = 0; at < pixels; at += kBlock) {
    const std::size_t end = std::min(pixels, at + kBlock);
    unsigned all = 255;
    for (std::size_t i = at; i < end; ++i) all &= p[4 * i + 3];
    if (all != 255) return false;
  }
  return true;
}

#if defined(RECORDER_PNG_SSSE3)
// Four pixels a step; each store writes 16 bytes for its 12, so `out` keeps 4 spare.
__attribute__((target("ssse3"))) int dropAlphaFast(const unsigned char* in, unsigned char* out, int width) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 4 <= width; x += 4, in += 16, out += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), pack));
  return x;
}
#endif

// RGBA to RGB; `out` keeps 4 spare bytes.
void dropAlpha(const unsigned char* in, unsigned char* out, int width) {
  int x = 0;
#if defined(RECORDER_PNG_SSSE3)
  if (png::haveSsse3()) x = dropAlphaFast(in, out, width);
  in += 4 * x;
  out += 3 * x;
#endif
  for (; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 4);  // the fourth byte is overwritten next
}

// The Paeth filter of `row` against `prior` (zeros above the first row). Unlike decoding,
// every prediction reads only original samples, so sixteen go at once.
template <int Bpp>
void paethRow(const unsigned char* row, const unsigned char* prior, unsigned char* out, std::size_t size) {
  std::size_t i = 0;
  // Left of the first pixel the filter sees zeros, and its prediction is the sample above.
  for (; i < Bpp && i < size; ++i) out[i] = static_cast<unsigned char>(row[i] - prior[i]);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; i + 16 <= size; i += 16) {
    const __m128i a = load(row + i - Bpp), b = load(prior + i), c = load(prior + i - Bpp);
    const __m128i low = png::paeth8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = png::paeth8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(load(row + i), _mm_packus_epi16(low, high)));
  }
#endif
  for (; i < size; ++i)
    out[i] = static_cast<unsigned char>(row[i] - png::paeth(row[i - Bpp], prior[i], prior[i - Bpp]));
}

// What the Paeth residues of some rows look like, each read as a signed byte.
struct Residues {
  std::uint64_t samples = 0, magnitude = 0, zero = 0, tiny = 0;  // tiny: -2 to 2

  void add(const unsigned char* p, std::size_t size) {
    samples += size;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i none = _mm_setzero_si128(), one = _mm_set1_epi8(1), two = _mm_set1_epi8(2);
    __m128i sum = none, zeros = none, tinies = none;
    const auto count = [&](__m128i mask) { return _mm_sad_epu8(_mm_and_si128(mask, one), none); };
    for (; i + 16 <= size; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i magnitudes = _mm_min_epu8(v, _mm_sub_epi8(none, v));
      sum = _mm_add_epi64(sum, _mm_sad_epu8(magnitudes, none));
      zeros = _mm_add_epi64(zeros, count(_mm_cmpeq_epi8(magnitudes, none)));
      tinies = _mm_add_epi64(tinies, count(_mm_cmpeq_epi8(_mm_subs_epu8(magnitudes, two), none)));
    }
    const auto total = [](__m128i v) {
      return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    magnitude += total(sum);
    zero += total(zeros);
    tiny += total(tinies);
#endif
    for (; i < size; ++i) {
      const auto m = static_cast<unsigned>(std::abs(static_cast<int>(static_cast<signed char>(p[i]))));
      magnitude += m;
      zero += m == 0;
      tiny += m <= 2;
    }
  }
};

// The picture's rows packed at its sample size, each with the one above it.
class Rows {
 public:
  Rows(const Image& image, int bpp)
      : image_(image), bpp_(bpp), stride_(std::size_t(image.width) * bpp), zeros_(stride_, 0) {
    if (bpp == 3) packed_.resize(2 * (stride_ + 4));
  }
  std::size_t stride() const { return stride_; }
  // Row y and the row above it; valid until the next call.
  void at(int y, const unsigned char*& row, const unsigned char*& prior) {
    if (bpp_ == 4) {
      row = image_.rgba.data() + std::size_t(y) * stride_;
      prior = y == 0 ? zeros_.data() : row - stride_;
      return;
    }
    unsigned char* slots[2] = {packed_.data(), packed_.data() + stride_ + 4};
    if (y == 0) {
      prior = zeros_.data();
    } else if (y - 1 == last_) {
      prior = slots[last_ & 1];
    } else {
      dropAlpha(source(y - 1), slots[(y - 1) & 1], image_.width);
      prior = slots[(y - 1) & 1];
    }
    dropAlpha(source(y), slots[y & 1], image_.width);
    row = slots[y & 1];
    last_ = y;
  }

 private:
  const unsigned char* source(int y) const { return image_.rgba.data() + std::size_t(y) * image_.width * 4; }
  const Image& image_;
  int bpp_;
  std::size_t stride_;
  std::vector<unsigned char> zeros_, packed_;
  int last_ = -2;
};

// Filters the rows and returns the zlib level, both judged from the Paeth residues of
// every row (kept as the output where they are chosen), or of every fourth row of a large
// picture (a few rows of a small one misjudge it). Pictures enlarged to the thumbnail's
// width are smooth: Paeth leaves small residues, many of the non-zero ones 1 or 2 (blurred
// edges), and a sixth fewer bytes at the fastest level than no filter at a slower one.
// Screen pixels at their own size or shrunk keep sharp edges and repeats that deflate
// finds unfiltered; where those are small and mostly flat, the fastest level is as small
// as the slower one.
template <int Bpp>
int chooseAndFilter(Rows& rows, int height, unsigned char* out) {
  const std::size_t stride = rows.stride();
  const std::size_t samples = stride * static_cast<std::size_t>(height);
  const bool everyRow = samples <= (std::size_t{128} << 10);
  Residues r;
  for (int y = everyRow ? 0 : 1; y < height; y += everyRow ? 1 : 4) {
    const unsigned char *row, *prior;
    rows.at(y, row, prior);
    unsigned char* filtered = out + std::size_t(y) * (stride + 1);
    filtered[0] = 4;
    paethRow<Bpp>(row, prior, filtered + 1, stride);
    r.add(filtered + 1, stride);
  }
  const auto atLeast = [](std::uint64_t part, std::uint64_t whole, Share share) {
    return part * share.denominator >= whole * share.numerator;
  };
  const bool paeth =
      r.magnitude < kPngSmoothMagnitude * r.samples && atLeast(r.tiny - r.zero, r.samples - r.zero, kPngSmoothShare);
  if (!paeth || !everyRow) {
    for (int y = 0; y < height; ++y, out += stride + 1) {
      if (paeth && y % 4 == 1) continue;  // filtered above
      const unsigned char *row, *prior;
      rows.at(y, row, prior);
      out[0] = paeth ? 4 : 0;
      if (paeth) paethRow<Bpp>(row, prior, out + 1, stride);
      else std::memcpy(out + 1, row, stride);
    }
  }
  const bool smallAndFlat = samples <= kPngFlatMaxBytes && atLeast(r.zero, r.samples, kPngFlatShare);
  return paeth || smallAndFlat ? kPngFastLevel : kPngSharpLevel;
}

void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Length, type, data (already at p + 8) and CRC of one chunk; returns its end.
unsigned char* closeChunk(unsigned char* p, const char (&type)[5], std::size_t size) {
  put32(p, static_cast<std::uint32_t>(size));
  std::memcpy(p + 4, type, 4);
  put32(p + 8 + size, Compressor::crc(0, p + 4, size + 4));
  return p + 12 + size;
}

}  // namespace

std::string encodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    throw std::runtime_error("cannot encode an empty or malformed image");
  // Screen pixels are opaque: dropping the alpha channel makes a quarter less to filter and
  // compress, and a smaller file.
  const int bpp = opaque(image) ? 3 : 4;
  Rows rows(image, bpp);
  const std::size_t filteredSize = (rows.stride() + 1) * static_cast<std::size_t>(image.height);
  // A chunk holds at most 2^31 - 1 bytes, and zlib's sizes are 32 bits.
  if (filteredSize > std::size_t{INT32_MAX}) throw std::runtime_error("image too large to encode");

  thread_local Scratch scratch;
  struct Release {
    ~Release() { scratch.release(); }
  } release;
  unsigned char* filtered = scratch.get(filteredSize);
  const int level = (bpp == 3 ? chooseAndFilter<3>(rows, image.height, filtered)
                              : chooseAndFilter<4>(rows, image.height, filtered));

  constexpr std::size_t kHeader = 12 + 13, kChunk = 12;
  const CompressorPool::Lease compressor = compressors().take(level);
  const std::size_t capacity = compressor->bound(filteredSize);
  std::string png(sizeof png::kSignature + kHeader + kChunk + capacity + kChunk, '\0');
  auto* p = reinterpret_cast<unsigned char*>(png.data());
  std::memcpy(p, png::kSignature, sizeof png::kSignature);
  p += sizeof png::kSignature;
  put32(p + 8, static_cast<std::uint32_t>(image.width));
  put32(p + 12, static_cast<std::uint32_t>(image.height));
  const unsigned char kind[5] = {8, static_cast<unsigned char>(bpp == 3 ? 2 : 6), 0, 0, 0};  // depth, colour, methods
  std::memcpy(p + 16, kind, 5);
  p = closeChunk(p, "IHDR", 13);
  const std::size_t size = compressor->compress(filtered, filteredSize, p + 8, capacity);
  if (size == 0 || size > std::size_t{INT32_MAX}) throw std::runtime_error("cannot encode image");
  p = closeChunk(p, "IDAT", size);
  p = closeChunk(p, "IEND", 0);
  png.resize(static_cast<std::size_t>(p - reinterpret_cast<unsigned char*>(png.data())));
  return png;
}

}  // namespace rec
