#pragma once
// What the PNG decoder and encoder share: the signature, the Paeth predictor (one sample,
// and eight in 16-bit lanes), and the run-time check for the byte shuffle of RGB rows.
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rec::png {

inline constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

inline int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

#if defined(__SSE2__)
inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The Paeth predictions of eight samples in 16-bit lanes.
inline __m128i paeth8(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
  const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
  const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  return select(_mm_cmpeq_epi16(least, pa), a, select(_mm_cmpeq_epi16(least, pb), b, c));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define RECORDER_PNG_SSSE3 1
inline bool haveSsse3() {
  static const bool present = __builtin_cpu_supports("ssse3");
  return present;
}
#endif

}  // namespace rec::png
