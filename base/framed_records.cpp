#include "base/framed_records.h"

#include <stdexcept>

#if defined(RECORDER_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace rec {
namespace {

constexpr std::uint32_t kMaxPayload = 0x7FFFFFFF;

void putLittle(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t getLittle(const char* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
  return value;
}

// The same CRC-32 either way; zlib's length type is 32 bits wide, so longer pieces go in
// parts.
std::uint32_t crcOver(std::uint32_t crc, std::string_view bytes) {
#if defined(RECORDER_HAVE_LIBDEFLATE)
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
#else
  uLong value = crc;
  while (!bytes.empty()) {
    const std::size_t part = bytes.size() < (1u << 30) ? bytes.size() : (1u << 30);
    value = ::crc32(value, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(part));
    bytes.remove_prefix(part);
  }
  return static_cast<std::uint32_t>(value);
#endif
}

}  // namespace

std::string frameHeader(const std::vector<std::string_view>& pieces) {
  std::size_t length = 0;
  for (const auto piece : pieces) length += piece.size();
  if (length > kMaxPayload) throw std::length_error("a journal record above 2 GB");
  std::string header(kFrameHeaderSize, '\0');
  header[0] = 'R';
  header[1] = 'J';
  putLittle(&header[2], static_cast<std::uint32_t>(length));
  std::uint32_t crc = crcOver(0, std::string_view(header).substr(2, 4));
  for (const auto piece : pieces) crc = crcOver(crc, piece);
  putLittle(&header[6], crc);
  return header;
}

FramedRecords readFramedRecords(std::string_view bytes) {
  FramedRecords read;
  const std::string_view head = kFramedFileHead;
  if (bytes.size() < head.size()) {
    if (head.substr(0, bytes.size()) != bytes) throw std::runtime_error("not a recorder journal");
    return read;
  }
  if (bytes.substr(0, head.size()) != head) throw std::runtime_error("not a recorder journal");
  std::size_t at = head.size();
  read.goodLength = at;
  while (bytes.size() - at >= kFrameHeaderSize) {
    const char* frame = bytes.data() + at;
    if (frame[0] != 'R' || frame[1] != 'J') break;
    const std::uint32_t length = getLittle(frame + 2);
    if (length > kMaxPayload || bytes.size() - at - kFrameHeaderSize < length) break;
    const std::string_view payload = bytes.substr(at + kFrameHeaderSize, length);
    const std::uint32_t crc = crcOver(crcOver(0, bytes.substr(at + 2, 4)), payload);
    if (crc != getLittle(frame + 6)) break;
    read.payloads.push_back(payload);
    at += kFrameHeaderSize + length;
    read.goodLength = at;
  }
  return read;
}

}  // namespace rec
