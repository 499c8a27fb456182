#include "image/decode/png_decode.h"

#include <zlib.h>
#if defined(RECORDER_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <tmmintrin.h>
#endif

#include "image/png_common.h"

namespace rec {
namespace {

std::uint32_t bigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct Chunk {
  std::string_view type;
  std::string_view data;
};

// Walks the chunks; `next` fails on a truncated file.
class Chunks {
 public:
  explicit Chunks(std::string_view bytes) : bytes_(bytes), at_(8) {}
  bool next(Chunk& chunk) {
    if (at_ + 12 > bytes_.size()) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
    const std::uint32_t length = bigEndian(p);
    if (length > bytes_.size() - at_ - 12) throw std::runtime_error("cannot decode image: truncated chunk");
    chunk.type = bytes_.substr(at_ + 4, 4);
    chunk.data = bytes_.substr(at_ + 8, length);
    at_ += 12 + std::size_t{length};
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_;
};

// Undoes one row's filter in place; `prior` is the previous row, unfiltered.
template <int Bpp>
void unfilterPlain(int type, unsigned char* row, const unsigned char* prior, std::size_t size) {
  // Left of the first pixel, the filters see zeros.
  const auto left = [&](std::size_t i) { return i < Bpp ? 0 : row[i - Bpp]; };
  const auto upLeft = [&](std::size_t i) { return i < Bpp ? 0 : prior[i - Bpp]; };
  switch (type) {
    case 1:
      for (std::size_t i = 0; i < size; ++i) row[i] = static_cast<unsigned char>(row[i] + left(i));
      return;
    case 3:
      for (std::size_t i = 0; i < size; ++i) row[i] = static_cast<unsigned char>(row[i] + ((left(i) + prior[i]) >> 1));
      return;
    case 4:
      for (std::size_t i = 0; i < size; ++i)
        row[i] = static_cast<unsigned char>(row[i] + png::paeth(left(i), prior[i], upLeft(i)));
      return;
  }
}

#if defined(__SSE2__)
// One pixel at a time in the low lanes of a register: the left neighbour is the result of
// the step before, so pixels cannot run in parallel, but their channels can.
// Pixels load as four bytes (rows have a spare byte at their end). A three-byte pixel is
// stored as two bytes and one, never as four: the next load overlaps a four-byte store,
// and a load that overlaps a store in flight waits for it.
template <int Bpp>
inline __m128i loadPixel(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(static_cast<int>(v));
}
template <int Bpp>
inline void storePixel(unsigned char* p, __m128i v) {
  const auto bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  if constexpr (Bpp == 3) {
    const auto low = static_cast<std::uint16_t>(bits);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<unsigned char>(bits >> 16);
  } else {
    std::memcpy(p, &bits, 4);
  }
}

template <int Bpp>
void unfilterFast(int type, unsigned char* row, const unsigned char* prior, std::size_t size) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;
  switch (type) {
    case 1:
      for (std::size_t i = 0; i < size; i += Bpp) {
        a = _mm_add_epi8(a, loadPixel<Bpp>(row + i));
        storePixel<Bpp>(row + i, a);
      }
      return;
    case 3:
      for (std::size_t i = 0; i < size; i += Bpp) {
        const __m128i b = loadPixel<Bpp>(prior + i);
        // avg_epu8 rounds up; the floor of the mean is one less where a + b is odd.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
        a = _mm_add_epi8(mean, loadPixel<Bpp>(row + i));
        storePixel<Bpp>(row + i, a);
      }
      return;
    case 4: {
      __m128i c = zero;  // 16-bit lanes from here on
      for (std::size_t i = 0; i < size; i += Bpp) {
        const __m128i b = _mm_unpacklo_epi8(loadPixel<Bpp>(prior + i), zero);
        const __m128i x = _mm_unpacklo_epi8(loadPixel<Bpp>(row + i), zero);
        a = _mm_and_si128(_mm_add_epi16(png::paeth8(a, b, c), x), _mm_set1_epi16(0xff));
        storePixel<Bpp>(row + i, _mm_packus_epi16(a, zero));
        c = b;
      }
      return;
    }
  }
}
#endif

template <int Bpp>
void unfilter(int type, unsigned char* row, const unsigned char* prior, std::size_t size) {
  switch (type) {
    case 0:
      return;
    case 2: {
      std::size_t i = 0;
#if defined(__SSE2__)
      for (; i + 16 <= size; i += 16) {
        const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
      }
#endif
      for (; i < size; ++i) row[i] = static_cast<unsigned char>(row[i] + prior[i]);
      return;
    }
    case 1:
    case 3:
    case 4:
#if defined(__SSE2__)
      unfilterFast<Bpp>(type, row, prior, size);
#else
      unfilterPlain<Bpp>(type, row, prior, size);
#endif
      return;
    default:
      throw std::runtime_error("cannot decode image: bad row filter");
  }
}

#if defined(RECORDER_PNG_SSSE3)

// Four pixels a step with one byte shuffle; returns how many pixels it wrote. Each step
// reads 16 bytes for its 12, so the last one reads 4 past the row: rows keep 4 spare.
__attribute__((target("ssse3"))) int expandRgbFast(const unsigned char* in, unsigned char* out, int width) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  int x = 0;
  for (; x + 4 <= width; x += 4, in += 12, out += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
  }
  return x;
}
#endif

// Unfilters the rows as they arrive and hands them to the target as RGBA.
class RowSink {
 public:
  RowSink(RowTarget& target, int width, std::size_t bpp)
      : target_(target), width_(width), bpp_(bpp), stride_(std::size_t(width) * bpp), rows_(2 * (stride_ + bpp + 1) + 4, 0) {
    // Two rows, each after its filter byte and followed by spare bytes for four-byte moves.
    current_ = rows_.data() + bpp;
    previous_ = rows_.data() + (stride_ + bpp + 1) + bpp;
  }
  // Where the next row goes: its filter byte, then its samples.
  unsigned char* next() { return current_ - 1; }
  std::size_t rowSize() const { return stride_ + 1; }
  bool complete() const { return y_ == height_; }
  void setHeight(int height) { height_ = height; }

  void rowDone() {
    rowDone(current_, previous_);
    std::swap(current_, previous_);
  }

  // Unfilters the row at `row` (its filter byte just before it) against `prior`, in place,
  // and hands it on. Both must stay readable one byte past their end.
  void rowDone(unsigned char* row, const unsigned char* prior) {
    const int filter = row[-1];
    if (bpp_ == 4) unfilter<4>(filter, row, prior, stride_);
    else unfilter<3>(filter, row, prior, stride_);
    unsigned char* out = target_.row(y_);
    if (bpp_ == 4) {
      std::memcpy(out, row, stride_);
    } else {
      expandRgb(row, out, width_);
    }
    target_.rowDone(y_++);
  }

 private:
  // RGB to RGBA with opaque alpha; `in` stays readable past its end (spare bytes).
  static void expandRgb(const unsigned char* in, unsigned char* out, int width) {
    int x = 0;
#if defined(RECORDER_PNG_SSSE3)
    if (png::haveSsse3()) x = expandRgbFast(in, out, width);
    in += 3 * x;
    out += 4 * x;
#endif
    for (; x < width; ++x, in += 3, out += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, in, 4);
      if constexpr (std::endian::native == std::endian::little) pixel |= 0xff000000u;
      else pixel |= 0xffu;
      std::memcpy(out, &pixel, 4);
    }
  }

  RowTarget& target_;
  int width_;
  int y_ = 0, height_ = 0;
  std::size_t bpp_, stride_;
  std::vector<unsigned char> rows_;
  unsigned char* current_;
  unsigned char* previous_;
};

#if defined(RECORDER_HAVE_LIBDEFLATE)
// libdeflate inflates these pictures four times as fast as zlib, but only a whole buffer
// at a time. A failure goes to the general decoder, which names it.
bool inflateWhole(const std::vector<std::string_view>& parts, RowSink& sink, std::size_t height) {
  std::string joined;
  std::string_view data = parts.empty() ? std::string_view() : parts.front();
  if (parts.size() > 1) {
    for (auto part : parts) joined += part;
    data = joined;
  }
  const std::size_t size = sink.rowSize() * height;
  std::unique_ptr<unsigned char[]> raw(new unsigned char[size + 4]);
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) throw std::bad_alloc();
  std::size_t produced = 0;
  if (libdeflate_zlib_decompress(inflater.get(), data.data(), data.size(), raw.get(), size, &produced) !=
          LIBDEFLATE_SUCCESS ||
      produced != size)
    return false;
  // Rows are unfiltered where they were inflated; the first one's prior row is zeros.
  const std::vector<unsigned char> zeros(sink.rowSize() + 4, 0);
  const unsigned char* prior = zeros.data();
  for (unsigned char* row = raw.get() + 1; !sink.complete(); prior = row, row += sink.rowSize())
    sink.rowDone(row, prior);
  return true;
}
#endif

struct Inflater {
  z_stream z{};
  Inflater() {
    // Raw deflate: the zlib header is checked by hand, and its checksum, which costs a tenth
    // of the decoding time, is left unchecked like the general decoder does.
    if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("cannot decode image: zlib");
  }
  ~Inflater() { inflateEnd(&z); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

bool inflateStreaming(const std::vector<std::string_view>& parts, RowSink& sink) {
  Inflater inflater;
  z_stream& z = inflater.z;
  int header = 0;
  unsigned method = 0;
  z.next_out = sink.next();
  z.avail_out = static_cast<uInt>(sink.rowSize());
  for (std::string_view data : parts) {
    for (; header < 2 && !data.empty(); ++header, data.remove_prefix(1)) {
      const auto byte = static_cast<unsigned char>(data[0]);
      if (header == 0) method = byte;
      else if ((method & 0x0f) != 8 || (method >> 4) > 7 || ((method << 8) | byte) % 31 != 0 || (byte & 0x20))
        throw std::runtime_error("cannot decode image: bad zlib header");
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    while (z.avail_in > 0) {
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw std::runtime_error("cannot decode image: corrupt data");
      if (z.avail_out == 0) {
        sink.rowDone();
        if (sink.complete()) return true;  // bytes past the last row are ignored
        z.next_out = sink.next();
        z.avail_out = static_cast<uInt>(sink.rowSize());
      }
      if (rc == Z_STREAM_END) break;
    }
  }
  throw std::runtime_error("cannot decode image: missing rows");
}

}  // namespace

bool decodeCommonPng(std::string_view bytes, RowTarget& target, Inflate inflate) {
  if (bytes.size() < 8 + 25 || std::memcmp(bytes.data(), png::kSignature, 8) != 0) return false;
  Chunks chunks(bytes);
  Chunk chunk;
  if (!chunks.next(chunk) || chunk.type != "IHDR" || chunk.data.size() != 13) return false;
  const auto* h = reinterpret_cast<const unsigned char*>(chunk.data.data());
  const std::uint32_t width = bigEndian(h), height = bigEndian(h + 4);
  const int depth = h[8], colour = h[9], interlace = h[12];
  if (depth != 8 || (colour != 2 && colour != 6) || h[10] != 0 || h[11] != 0 || interlace != 0) return false;
  // The general decoder's limits apply, so both paths accept the same sizes.
  if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24)) return false;
  if (std::size_t{width} * height > std::numeric_limits<int>::max() / 4) return false;

  std::vector<std::string_view> parts;
  while (chunks.next(chunk)) {
    if (chunk.type == "tRNS" || chunk.type == "PLTE") return false;  // colour keys: the general path
    if (chunk.type == "IEND") break;
    if (chunk.type == "IDAT") parts.push_back(chunk.data);
  }
  target.start(static_cast<int>(width), static_cast<int>(height));
  RowSink sink(target, static_cast<int>(width), colour == 6 ? 4 : 3);
  sink.setHeight(static_cast<int>(height));
#if defined(RECORDER_HAVE_LIBDEFLATE)
  if (inflate == Inflate::best) return inflateWhole(parts, sink, height);
#endif
  inflateStreaming(parts, sink);
  return true;
}

std::optional<Image> decodeCommonPng(std::string_view bytes, Inflate inflate) {
  struct Whole : RowTarget {
    Image image;
    void start(int width, int height) override {
      image.width = width;
      image.height = height;
      image.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    }
    std::uint8_t* row(int y) override { return &image.rgba[std::size_t(y) * std::size_t(image.width) * 4]; }
    void rowDone(int) override {}
  } whole;
  if (!decodeCommonPng(bytes, whole, inflate)) return std::nullopt;
  return std::move(whole.image);
}

}  // namespace rec
