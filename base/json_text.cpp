#include "base/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/utf8_decode.h"

namespace rec {
namespace {

constexpr char kHex[] = "0123456789abcdef";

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

// The escape of one character that does not stand for itself, written at `o`; returns how
// many input bytes it took (UTF-8 sequences take several) and advances `o`.
inline std::size_t writeEscaped(char*& o, const unsigned char* s, std::size_t n, std::size_t i) {
  const unsigned c = s[i];
  const auto unit = [&o](unsigned u) {
    const char e[6] = {'\\', 'u', kHex[(u >> 12) & 15], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
    std::memcpy(o, e, 6);
    o += 6;
  };
  const auto pair = [&o](char a, char b) {
    o[0] = a;
    o[1] = b;
    o += 2;
  };
  switch (c) {
    case '"': pair('\\', '"'); return 1;
    case '\\': pair('\\', '\\'); return 1;
    case '\b': pair('\\', 'b'); return 1;
    case '\f': pair('\\', 'f'); return 1;
    case '\n': pair('\\', 'n'); return 1;
    case '\r': pair('\\', 'r'); return 1;
    case '\t': pair('\\', 't'); return 1;
    default: break;
  }
  if (c < 0x80) {  // other control characters and DEL
    unit(c);
    return 1;
  }
  char32_t cp;
  const std::size_t len = decodeUtf8At(s, n, i, cp);
  if (len == 0) {
    unit(0xFFFD);
    return 1;
  }
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  } else {
    unit(cp);
  }
  return len;
}

inline bool plainByte(unsigned c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; }

// A string's escaped characters, in its quotes or without them (a string within one).
template <bool kQuoted>
void appendEscaped(std::string& out, std::string_view str) {
  const auto* s = reinterpret_cast<const unsigned char*>(str.data());
  const std::size_t n = str.size();
  if constexpr (kQuoted) out.push_back('"');
  std::size_t i = 0;
  while (i < n) {
    // Runs of characters that stand for themselves go in one piece (thumbnails are long).
    std::size_t run = i;
#ifdef __SSE2__
    while (run + 16 <= n && !needsEscape16(s + run)) run += 16;
#endif
    while (run + 8 <= n && !needsEscape8(s + run)) run += 8;
    while (run < n && plainByte(s[run])) ++run;
    if (run > i) {
      out.append(str.data() + i, run - i);
      i = run;
      if (i == n) break;
    }
    // Text thick with escapes (a selector inside a command string) is written a slice at
    // a time into a buffer, so that each escape costs a few stores, not a call; a clean
    // stretch ahead sends it back to the run above. No byte grows beyond six.
    constexpr std::size_t kSlice = 256;
    char buffer[kSlice * 6 + 32];
    char* o = buffer;
    const std::size_t limit = std::min(n, i + kSlice);
    while (i < limit) {
      if (plainByte(s[i])) {
        *o++ = static_cast<char>(s[i++]);
        continue;
      }
      i += writeEscaped(o, s, n, i);
#ifdef __SSE2__
      if (i + 16 <= n && !needsEscape16(s + i)) break;
#endif
    }
    out.append(buffer, static_cast<std::size_t>(o - buffer));
  }
  if constexpr (kQuoted) out.push_back('"');
}

void appendString(std::string& out, const std::string& str) { appendEscaped<true>(out, str); }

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
      // The stored pairs directly: items() builds a proxy per member.
      for (const auto& [key, member] : v.get_ref<const Json::object_t&>()) {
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
      for (const auto& element : v.get_ref<const Json::array_t&>()) {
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

void appendJsonStringContent(std::string& out, std::string_view text) { appendEscaped<false>(out, text); }

std::string jsonText(const Json& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

}  // namespace rec
