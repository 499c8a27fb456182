#include "botgen/command_strings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/json_text.h"

namespace rec {
namespace {

std::size_t escapedSize(std::string_view text) {
  return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
}

// head + selector + middle + quote-escaped value + end, in one allocation.
std::string join(std::string_view head, std::string_view selector, std::string_view middle,
                 std::string_view value, bool escapeValue, std::string_view end) {
  std::string out;
  out.reserve(head.size() + selector.size() + middle.size() +
              (escapeValue ? escapedSize(value) : value.size()) + end.size());
  out.append(head);
  out.append(selector);
  out.append(middle);
  if (escapeValue) {
    appendQuoteEscaped(out, value);
  } else {
    out.append(value);
  }
  out.append(end);
  return out;
}

// What a double quote and a backslash of a record's text become in the selector and in
// its JSON content, taken from the writer itself. Every other printable ASCII character
// must stand for itself in both, or the one-pass writer below is not used at all.
struct SelectorEscapes {
  struct Escape {
    char selector[2];
    std::uint8_t selectorSize;
    char content[8];
    std::uint8_t contentSize;
  };
  Escape quote{}, backslash{};
  bool usable = true;

  SelectorEscapes() {
    const auto escapeOf = [this](char c) {
      Escape e;
      const std::string selector = quoteEscaped(std::string_view(&c, 1));
      std::string content;
      appendJsonStringContent(content, selector);
      if (selector.size() > sizeof e.selector || content.size() > sizeof e.content) usable = false;
      if (!usable) return e;
      std::memcpy(e.selector, selector.data(), selector.size());
      e.selectorSize = static_cast<std::uint8_t>(selector.size());
      std::memcpy(e.content, content.data(), content.size());
      e.contentSize = static_cast<std::uint8_t>(content.size());
      return e;
    };
    quote = escapeOf('"');
    backslash = escapeOf('\\');
    for (char c = 0x20; c <= 0x7E; ++c) {
      if (c == '"' || c == '\\') continue;
      std::string content;
      appendJsonStringContent(content, quoteEscaped(std::string_view(&c, 1)));
      if (content != std::string_view(&c, 1)) usable = false;
    }
  }
};

const SelectorEscapes& selectorEscapes() {
  static const SelectorEscapes escapes;
  return escapes;
}

inline bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Both escapings of a text of printable ASCII, a slice at a time into buffers with room
// for the widest escape of each byte and for the 16 bytes that a run's store may write
// past its end. False, with something appended, at the first byte outside that range.
bool appendPrintableSelectorTexts(std::string_view json, std::string& selector, std::string& content,
                                  const SelectorEscapes& e) {
  constexpr std::size_t kSlice = 512;
  char sel[kSlice * 2 + 32];
  char con[kSlice * 8 + 32];
  const char* s = json.data();
  const char* const end = s + json.size();
  while (s < end) {
    const std::size_t n = std::min(static_cast<std::size_t>(end - s), kSlice);
    char* so = sel;
    char* co = con;
    const auto escape = [&](char c) {
      const SelectorEscapes::Escape& x = c == '"' ? e.quote : e.backslash;
      std::memcpy(so, x.selector, sizeof x.selector);
      so += x.selectorSize;
      std::memcpy(co, x.content, sizeof x.content);
      co += x.contentSize;
    };
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes tested at once; each run up to a quote or backslash is stored with
    // one load, which reaches up to 15 bytes past the chunk but never past the text.
    while (i + 16 <= n && s + i + 32 <= end) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      // As signed bytes, "below 0x20" also holds for every byte from 0x80 up.
      const __m128i outside = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
      if (_mm_movemask_epi8(outside) != 0) return false;
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
      if (mask == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(so), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(co), v);
        so += 16;
        co += 16;
        i += 16;
        continue;
      }
      const char* chunk = s + i;
      std::size_t done = 0;
      while (mask) {
        const std::size_t at = static_cast<std::size_t>(__builtin_ctz(mask));
        const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(so), run);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(co), run);
        so += at - done;
        co += at - done;
        escape(chunk[at]);
        done = at + 1;
        mask &= mask - 1;
      }
      const __m128i rest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + done));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(so), rest);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(co), rest);
      so += 16 - done;
      co += 16 - done;
      i += 16;
    }
#endif
    for (; i < n; ++i) {
      const char c = s[i];
      if (!printable(static_cast<unsigned char>(c))) return false;
      if (c == '"' || c == '\\') {
        escape(c);
      } else {
        *so++ = c;
        *co++ = c;
      }
    }
    selector.append(sel, static_cast<std::size_t>(so - sel));
    content.append(con, static_cast<std::size_t>(co - con));
    s += n;
  }
  return true;
}

}  // namespace

void appendSelectorTexts(std::string_view json, std::string& selector, std::string& content) {
  const SelectorEscapes& e = selectorEscapes();
  const std::size_t selectorStart = selector.size(), contentStart = content.size();
  if (e.usable && appendPrintableSelectorTexts(json, selector, content, e)) return;
  // The JSON writer leaves nothing outside printable ASCII; any other text goes the long way.
  selector.resize(selectorStart);
  content.resize(contentStart);
  appendQuoteEscaped(selector, json);
  appendJsonStringContent(content, std::string_view(selector).substr(selectorStart));
}

void appendQuoteEscaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t quote = text.find('"', start);
    if (quote == std::string_view::npos) {
      out.append(text.substr(start));
      return;
    }
    out.append(text.substr(start, quote - start));
    out.append("\\\"");
    start = quote + 1;
  }
}

std::string quoteEscaped(std::string_view text) {
  std::string out;
  out.reserve(escapedSize(text));
  appendQuoteEscaped(out, text);
  return out;
}

std::string windowScopeCommand(std::string_view selector) {
  return join(piece::kWindowScopeHead, selector, piece::kWindowScopeTail, {}, false, {});
}

std::string clickCommand(std::string_view selector) {
  return join(piece::kClickHead, selector, piece::kEnd, {}, false, {});
}

std::string setValueCommand(std::string_view selector, std::string_view text) {
  return join(piece::kSetValueHead, selector, piece::kTextMiddle, text, true, piece::kEnd);
}

std::string getValueCommand(std::string_view selector, std::string_view variable) {
  return join(piece::kGetValueHead, selector, piece::kResultMiddle, variable, false, piece::kEnd);
}

std::string selectItemCommand(std::string_view selector, std::string_view text) {
  return join(piece::kSelectItemHead, selector, piece::kItemMiddle, text, true, piece::kEnd);
}

}  // namespace rec
