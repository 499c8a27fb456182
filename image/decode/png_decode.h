#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/image.h"

namespace rec {

// Decoding lives outside the program, which only writes PNGs: the tests and the benchmark
// read them back.

// Throws std::runtime_error when the file cannot be read or decoded.
Image readPngFile(const std::string& path);
Image decodePng(std::string_view bytes);

// Decodes the PNG and resamples it with Lanczos-3 to width x heightFor(W, H) as its rows
// arrive, never holding the full-size picture; the same pixels as resizeLanczos3 of
// decodePng. Throws std::runtime_error like both, and what heightFor throws.
Image decodePngResized(std::string_view bytes, int width, int (*heightFor)(int width, int height));

// Reads the PNG at `path`, resamples it to 300 wide, encodes PNG, returns Base64.
// Throws std::runtime_error on any failure (unreadable file, zero width or height).
std::string makeThumbnail(const std::string& path);

// Decodes the PNGs that screen captures produce (8-bit RGB or RGBA, not interlaced) with
// zlib, a row at a time. Returns nothing for any other kind, which the general decoder
// then takes; throws std::runtime_error for a damaged file of this kind.
// Where decoded rows go, as RGBA.
class RowTarget {
 public:
  virtual ~RowTarget() = default;
  // Once, with the picture's size, before any row; may throw to stop the decoding.
  virtual void start(int width, int height) = 0;
  // Where row y goes (width * 4 bytes), and the call once it is there.
  virtual std::uint8_t* row(int y) = 0;
  virtual void rowDone(int y) = 0;
};

// `zlib` picks the streaming zlib path even where a faster inflater is built in (tests).
enum class Inflate { best, zlib };
std::optional<Image> decodeCommonPng(std::string_view bytes, Inflate inflate = Inflate::best);
// The same into `target`; false, before any row, for the kinds it leaves to the general
// decoder.
bool decodeCommonPng(std::string_view bytes, RowTarget& target, Inflate inflate = Inflate::best);

}  // namespace rec
