#include "capture/png_decode.h"

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rec {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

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

[[maybe_unused]] int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes one row's filter in place; `prior` is the previous row, unfiltered, and both have
// `Bpp` zero bytes before them, so the left neighbour of the first pixel needs no test.
template <int Bpp>
void unfilterPlain(int type, unsigned char* row, const unsigned char* prior, std::size_t size) {
  switch (type) {
    case 1:
      for (std::size_t i = 0; i < size; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - Bpp]);
      return;
    case 3:
      for (std::size_t i = 0; i < size; ++i)
        row[i] = static_cast<unsigned char>(row[i] + ((row[i - Bpp] + prior[i]) >> 1));
      return;
    case 4:
      for (std::size_t i = 0; i < size; ++i)
        row[i] = static_cast<unsigned char>(row[i] + paeth(row[i - Bpp], prior[i], prior[i - Bpp]));
      return;
  }
}

#if defined(__SSE2__)
// One pixel at a time in the low lanes of a register: the left neighbour is the result of
// the step before, so pixels cannot run in parallel, but their channels can.
// Pixels move as four bytes (rows have a spare byte at their end); a three-byte store keeps
// the fourth byte, which belongs to the next pixel.
template <int Bpp>
inline __m128i loadPixel(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(static_cast<int>(v));
}
template <int Bpp>
inline void storePixel(unsigned char* p, __m128i v) {
  auto bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  if constexpr (Bpp == 3) {
    std::uint32_t old;
    std::memcpy(&old, p, 4);
    bits = (bits & 0x00ffffffu) | (old & 0xff000000u);
  }
  std::memcpy(p, &bits, 4);
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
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
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest =
            select(_mm_cmpeq_epi16(least, pa), a, select(_mm_cmpeq_epi16(least, pb), b, c));
        a = _mm_and_si128(_mm_add_epi16(nearest, x), _mm_set1_epi16(0xff));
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

}  // namespace

std::optional<Image> decodeCommonPng(std::string_view bytes) {
  if (bytes.size() < 8 + 25 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::nullopt;
  Chunks chunks(bytes);
  Chunk chunk;
  if (!chunks.next(chunk) || chunk.type != "IHDR" || chunk.data.size() != 13) return std::nullopt;
  const auto* h = reinterpret_cast<const unsigned char*>(chunk.data.data());
  const std::uint32_t width = bigEndian(h), height = bigEndian(h + 4);
  const int depth = h[8], colour = h[9], interlace = h[12];
  if (depth != 8 || (colour != 2 && colour != 6) || h[10] != 0 || h[11] != 0 || interlace != 0) return std::nullopt;
  // The general decoder's limits apply, so both paths accept the same sizes.
  if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24)) return std::nullopt;
  const std::size_t bpp = colour == 6 ? 4 : 3;
  if (std::size_t{width} * height > std::numeric_limits<int>::max() / 4) return std::nullopt;

  Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.resize(std::size_t{width} * height * 4);

  const std::size_t stride = std::size_t{width} * bpp;
  // Two rows, each behind `bpp` zeros so that the filters need no edge tests, and each
  // followed by at least one spare byte for four-byte pixel moves.
  std::vector<unsigned char> rows(2 * (stride + bpp + 1) + 4, 0);
  unsigned char* current = rows.data() + bpp;
  unsigned char* previous = rows.data() + (stride + bpp + 1) + bpp;

  Inflater inflater;
  z_stream& z = inflater.z;
  std::uint32_t y = 0;
  bool ended = false;
  int header = 0;
  unsigned method = 0;
  // current[-1] receives the filter byte, current[0..stride) the samples.
  z.next_out = current - 1;
  z.avail_out = static_cast<uInt>(stride + 1);
  while (chunks.next(chunk)) {
    if (chunk.type == "tRNS" || chunk.type == "PLTE") return std::nullopt;  // colour keys: the general path
    if (chunk.type == "IEND") break;
    if (chunk.type != "IDAT") continue;
    std::string_view data = chunk.data;
    for (; header < 2 && !data.empty(); ++header, data.remove_prefix(1)) {
      const auto byte = static_cast<unsigned char>(data[0]);
      if (header == 0) method = byte;
      else if ((method & 0x0f) != 8 || (method >> 4) > 7 || ((method << 8) | byte) % 31 != 0 || (byte & 0x20))
        throw std::runtime_error("cannot decode image: bad zlib header");
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    while (z.avail_in > 0 && !ended) {
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) ended = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error("cannot decode image: corrupt data");
      if (z.avail_out != 0) {
        if (ended) break;
        continue;
      }
      const int filter = current[-1];
      if (bpp == 4) unfilter<4>(filter, current, previous, stride);
      else unfilter<3>(filter, current, previous, stride);
      unsigned char* out = &image.rgba[std::size_t{y} * width * 4];
      if (bpp == 4) {
        std::memcpy(out, current, stride);
      } else {
        const unsigned char* in = current;
        for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
          std::uint32_t pixel;
          std::memcpy(&pixel, in, 4);
          if constexpr (std::endian::native == std::endian::little) pixel |= 0xff000000u;
          else pixel |= 0xffu;
          std::memcpy(out, &pixel, 4);
        }
      }
      std::swap(current, previous);
      if (++y == height) {
        ended = true;  // trailing bytes past the last row are ignored
        break;
      }
      z.next_out = current - 1;
      z.avail_out = static_cast<uInt>(stride + 1);
    }
    if (ended) break;
  }
  if (y != height) throw std::runtime_error("cannot decode image: missing rows");
  return image;
}

}  // namespace rec
