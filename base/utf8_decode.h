#pragma once
#include <cstddef>

namespace rec {

// Length of the valid UTF-8 sequence at s[i] (1..4) with its code point, or 0 when the
// bytes there are no valid sequence (overlong, surrogate, above U+10FFFF, cut short).
// Shared by the JSON writer and the converter so both call the same bytes invalid.
inline std::size_t decodeUtf8At(const unsigned char* s, std::size_t n, std::size_t i,
                                char32_t& cp) {
  const unsigned c = s[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (len > n - i) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned t = s[i + k];
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace rec
