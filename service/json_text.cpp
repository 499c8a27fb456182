#include "service/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "service/utf8_decode.h"

namespace rec {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, unsigned unit) {
  char buf[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                 kHex[unit & 15]};
  out.append(buf, 6);
}

// Whether any of the 8 bytes at p is outside U+0020..U+007E or is '"' or '\\' (the
// usual zero-byte tests, exact for "any byte"), so plain runs are scanned a word at a time.
inline bool needsEscape8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  auto hasZero = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
  const std::uint64_t below20 = (w - ones * 0x20) & ~w & highs;
  return (below20 | (w & highs) | hasZero(w ^ (ones * 0x7F)) | hasZero(w ^ (ones * '"')) |
          hasZero(w ^ (ones * '\\'))) != 0;
}

#ifdef __SSE2__
// The same test for 16 bytes (every x86-64 has SSE2). As signed bytes, "below 0x20"
// also holds for every byte from 0x80 up.
inline bool needsEscape16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i bad = _mm_or_si128(
      _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  return _mm_movemask_epi8(bad) != 0;
}
#endif

void appendString(std::string& out, const std::string& str) {
  const auto* s = reinterpret_cast<const unsigned char*>(str.data());
  const std::size_t n = str.size();
  out.push_back('"');
  std::size_t i = 0;
  while (i < n) {
    // Runs of characters that stand for themselves go in one piece (thumbnails are long).
    std::size_t run = i;
#ifdef __SSE2__
    while (run + 16 <= n && !needsEscape16(s + run)) run += 16;
#endif
    while (run + 8 <= n && !needsEscape8(s + run)) run += 8;
    while (run < n && s[run] >= 0x20 && s[run] <= 0x7E && s[run] != '"' && s[run] != '\\') ++run;
    if (run > i) {
      out.append(str, i, run - i);
      i = run;
      if (i == n) break;
    }
    const unsigned c = s[i];
    switch (c) {
      case '"': out.append("\\\""); ++i; continue;
      case '\\': out.append("\\\\"); ++i; continue;
      case '\b': out.append("\\b"); ++i; continue;
      case '\f': out.append("\\f"); ++i; continue;
      case '\n': out.append("\\n"); ++i; continue;
      case '\r': out.append("\\r"); ++i; continue;
      case '\t': out.append("\\t"); ++i; continue;
      default: break;
    }
    if (c < 0x80) {  // other control characters and DEL
      appendEscape(out, c);
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t len = decodeUtf8At(s, n, i, cp);
    if (len == 0) {
      appendEscape(out, 0xFFFD);
      ++i;
      continue;
    }
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      appendEscape(out, 0xD800 + (cp >> 10));
      appendEscape(out, 0xDC00 + (cp & 0x3FF));
    } else {
      appendEscape(out, cp);
    }
    i += len;
  }
  out.push_back('"');
}

template <typename T>
void appendNumber(std::string& out, T value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void appendValue(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : v.items()) {
        if (!first) out.append(", ");
        first = false;
        appendString(out, key);
        out.append(": ");
        appendValue(out, member);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : v) {
        if (!first) out.append(", ");
        first = false;
        appendValue(out, element);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::string:
      appendString(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out.append(v.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::number_integer:
      appendNumber(out, v.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      appendNumber(out, v.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      // Only whole numbers belong in our documents; anything else is written as
      // the shortest text that reads back the same, never NaN or infinity.
      const double d = v.get<double>();
      if (!std::isfinite(d)) {
        out.append("null");
      } else if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
        appendNumber(out, static_cast<std::int64_t>(d));
      } else {
        appendNumber(out, d);
      }
      return;
    }
    default:  // null, discarded, binary
      out.append("null");
      return;
  }
}

}  // namespace

void appendJsonText(std::string& out, const Json& value) { appendValue(out, value); }

std::string jsonText(const Json& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

}  // namespace rec
