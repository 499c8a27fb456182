#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rec {

// Records kept one after another in a file that only grows at its end, each framed so
// that a record cut short (a crash in the middle of a write) or damaged is recognised:
// "RJ", the payload's length and a CRC-32 of length and payload, four bytes each, little
// endian, then the payload. The file begins with a line that names its kind.
inline constexpr std::string_view kFramedFileHead = "recorder journal 1\n";
inline constexpr std::size_t kFrameHeaderSize = 10;

// The header of a record whose payload is the concatenation of `pieces`.
std::string frameHeader(const std::vector<std::string_view>& pieces);

struct FramedRecords {
  std::vector<std::string_view> payloads;  // into the bytes read
  // The length of the part that reads whole: the file head and every record in
  // `payloads`. Less than the bytes' size when a damaged or torn tail follows.
  std::size_t goodLength = 0;
};

// The records of a file's bytes, up to the first that is cut short or damaged. Throws
// std::runtime_error when the bytes do not begin with the file head (or a part of it, as
// a file cut short while it was made).
FramedRecords readFramedRecords(std::string_view bytes);

}  // namespace rec
