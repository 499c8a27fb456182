// The one translation unit that compiles the stb PNG decoder and encoder.
#include <zlib.h>
#if defined(RECORDER_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <cstdlib>

#include "image/png_level.h"

namespace {

// One deflate stream per thread, reset for each image: compress2 would allocate and free
// zlib's quarter megabyte of state every time, and the heap gave those pages back to the
// system and faulted them in again, a quarter of a small thumbnail's time. The output is
// compress2's at the same level.
struct Deflater {
  z_stream stream{};
  bool ready = false;
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
};

// stb frees the result with free(), so it must come from malloc. stb's own quality
// setting is a process-wide global; the level here is fixed instead.
unsigned char* zlibCompress(unsigned char* data, int length, int* outLength, int /*quality*/) {
#if defined(RECORDER_HAVE_LIBDEFLATE)
  // libdeflate compresses a whole buffer in two thirds of zlib's time at the same level,
  // within 1% of its size.
  struct Compressor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(rec::kPngZlibLevel);
    ~Compressor() {
      if (c != nullptr) libdeflate_free_compressor(c);
    }
  };
  thread_local Compressor compressor;
  if (compressor.c != nullptr) {
    const std::size_t capacity = libdeflate_zlib_compress_bound(compressor.c, static_cast<std::size_t>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(capacity));
    if (out == nullptr) return nullptr;
    const std::size_t size = libdeflate_zlib_compress(compressor.c, data, static_cast<std::size_t>(length), out, capacity);
    if (size == 0) {
      std::free(out);
      return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
  }
#endif
  thread_local Deflater deflater;
  z_stream& z = deflater.stream;
  if (!deflater.ready) {
    if (deflateInit(&z, rec::kPngZlibLevel) != Z_OK) return nullptr;
    deflater.ready = true;
  } else if (deflateReset(&z) != Z_OK) {
    return nullptr;
  }
  const uLong capacity = deflateBound(&z, static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(capacity));
  if (out == nullptr) return nullptr;
  z.next_in = data;
  z.avail_in = static_cast<uInt>(length);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(capacity);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
    std::free(out);
    return nullptr;
  }
  *outLength = static_cast<int>(z.total_out);
  return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS zlibCompress
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_WRITE_NO_STDIO
#define STBI_FAILURE_USERMSG

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#endif
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Resampled screen pictures compress best without PNG row filters: the filters' trial of
// five predictors per row doubled the encoding time and grew the files by a tenth. Set
// once while the program loads, before any thread can encode.
const bool kFilterChosen = (stbi_write_force_png_filter = 0, true);

}  // namespace
