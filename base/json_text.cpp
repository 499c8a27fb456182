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

// The text on its way to `out`: gathered in a buffer of the stack and appended a few
// kilobytes at a time. An append for each key, separator and short value cost more than
// the writing itself (a capture's record has hundreds of them).
class Sink {
 public:
  static constexpr std::size_t kRoom = 4096;
  // Runs longer than this go to `out` in one piece, past the buffer.
  static constexpr std::size_t kLongRun = 512;

  explicit Sink(std::string& out) : out_(out) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Where `n` more bytes (at most kRoom) can be written; done(end) once they are.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(buffer_ + kRoom - at_) < n) flush();
    return at_;
  }
  void done(char* end) { at_ = end; }

  void put(char c) {
    *room(1) = c;
    ++at_;
  }
  // Literals: their size is known, so the copy is a few stores.
  template <std::size_t N>
  void put(const char (&text)[N]) {
    char* o = room(N - 1);
    std::memcpy(o, text, N - 1);
    at_ = o + N - 1;
  }
  void putRun(const char* data, std::size_t n) {
    if (n > kLongRun) {
      flush();
      out_.append(data, n);
      return;
    }
    char* o = room(n);
    std::memcpy(o, data, n);
    at_ = o + n;
  }
  void flush() {
    out_.append(buffer_, static_cast<std::size_t>(at_ - buffer_));
    at_ = buffer_;
  }

 private:
  std::string& out_;
  char buffer_[kRoom];
  char* at_ = buffer_;
};

// The end of the run of characters from s[run] on that stand for themselves.
inline std::size_t plainRunEnd(const unsigned char* s, std::size_t n, std::size_t run) {
#ifdef __SSE2__
  // 64 bytes a step, the text further on asked for meanwhile: a long string (a thumbnail)
  // comes from memory rather than the cache, and its loads are what the scan waits on.
  while (run + 64 <= n) {
#if defined(__GNUC__)
    __builtin_prefetch(s + run + 512);
#endif
    if (needsEscape16(s + run) || needsEscape16(s + run + 16) || needsEscape16(s + run + 32) ||
        needsEscape16(s + run + 48))
      break;
    run += 64;
  }
  while (run + 16 <= n && !needsEscape16(s + run)) run += 16;
#endif
  while (run + 8 <= n && !needsEscape8(s + run)) run += 8;
  while (run < n && plainByte(s[run])) ++run;
  return run;
}

// Up to 16 bytes copied by two overlapping loads and stores of a fixed size (a call
// to memcpy costs more than such a copy).
inline void copyShort(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// A string's escaped characters, in its quotes or without them (a string within one).
template <bool kQuoted>
void writeString(Sink& w, std::string_view str) {
  const auto* s = reinterpret_cast<const unsigned char*>(str.data());
  const std::size_t n = str.size();
  // Keys and most names: short and plain.
  if (n <= 16) {
    bool plain = true;
    for (std::size_t i = 0; i < n; ++i) plain &= plainByte(s[i]);
    if (plain) {
      char* o = w.room(n + 2);
      if constexpr (kQuoted) *o++ = '"';
      copyShort(o, str.data(), n);
      o += n;
      if constexpr (kQuoted) *o++ = '"';
      w.done(o);
      return;
    }
  }
  if constexpr (kQuoted) w.put('"');
  std::size_t i = 0;
  while (i < n) {
    // Runs of characters that stand for themselves go in one piece (thumbnails are long).
    const std::size_t run = plainRunEnd(s, n, i);
    if (run > i) {
      w.putRun(str.data() + i, run - i);
      i = run;
      if (i == n) break;
    }
    // Text thick with escapes (a selector inside a command string) is written a slice at
    // a time straight into the buffer, so that each escape costs a few stores, not a call;
    // a clean stretch ahead sends it back to the run above. No byte grows beyond six.
    constexpr std::size_t kSlice = 256;
    static_assert(kSlice * 6 + 6 <= Sink::kRoom);
    char* o = w.room(kSlice * 6 + 6);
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
    w.done(o);
  }
  if constexpr (kQuoted) w.put('"');
}

template <typename T>
void writeNumber(Sink& w, T value) {
  char* o = w.room(32);
  w.done(std::to_chars(o, o + 32, value).ptr);
}

// The heap block that holds a value's own contents (a string's, an object's members),
// asked for ahead of its turn: a list's values lie scattered over the heap, and the walk
// would otherwise wait on each in turn.
inline void prefetchValue(const Json& v) {
#if defined(__GNUC__)
  switch (v.type()) {
    case Json::value_t::string: __builtin_prefetch(v.get_ptr<const std::string*>()); return;
    case Json::value_t::object: __builtin_prefetch(v.get_ptr<const Json::object_t*>()); return;
    case Json::value_t::array: __builtin_prefetch(v.get_ptr<const Json::array_t*>()); return;
    default: return;
  }
#else
  (void)v;
#endif
}

void writeValue(Sink& w, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      w.put('{');
      bool first = true;
      // The stored pairs directly: items() builds a proxy per member.
      const auto& members = v.get_ref<const Json::object_t&>();
      for (auto it = members.begin(); it != members.end(); ++it) {
        const auto& [key, member] = *it;
        if (members.end() - it > 2) prefetchValue(it[2].second);
        if (!first) w.put(", ");
        first = false;
        writeString<true>(w, key);
        w.put(": ");
        writeValue(w, member);
      }
      w.put('}');
      return;
    }
    case Json::value_t::array: {
      w.put('[');
      bool first = true;
      for (const auto& element : v.get_ref<const Json::array_t&>()) {
        if (!first) w.put(", ");
        first = false;
        writeValue(w, element);
      }
      w.put(']');
      return;
    }
    case Json::value_t::string:
      writeString<true>(w, v.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      if (v.get<bool>())
        w.put("true");
      else
        w.put("false");
      return;
    case Json::value_t::number_integer:
      writeNumber(w, v.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      writeNumber(w, v.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      // Only whole numbers belong in our documents; anything else is written as
      // the shortest text that reads back the same, never NaN or infinity.
      const double d = v.get<double>();
      if (!std::isfinite(d)) {
        w.put("null");
      } else if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
        writeNumber(w, static_cast<std::int64_t>(d));
      } else {
        writeNumber(w, d);
      }
      return;
    }
    default:  // null, discarded, binary
      w.put("null");
      return;
  }
}

}  // namespace

void appendJsonText(std::string& out, const Json& value) {
  Sink w(out);
  writeValue(w, value);
  w.flush();
}

void appendJsonStringContent(std::string& out, std::string_view text) {
  Sink w(out);
  writeString<false>(w, text);
  w.flush();
}

std::string jsonText(const Json& value) {
  std::string out;
  appendJsonText(out, value);
  return out;
}

}  // namespace rec
