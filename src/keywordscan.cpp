#include "keywordscan.h"

#include "keywordscan_wide.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

struct Sse2 {
  using Vector = __m128i;
  static constexpr std::size_t kWidth = 16;
  static Vector Zero() { return _mm_setzero_si128(); }
  static Vector Load(const char* At) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
  }
  static Vector Splat(char C) { return _mm_set1_epi8(C); }
  static Vector Equal(Vector A, Vector B) { return _mm_cmpeq_epi8(A, B); }
  static Vector And(Vector A, Vector B) { return _mm_and_si128(A, B); }
  static Vector Or(Vector A, Vector B) { return _mm_or_si128(A, B); }
  static std::uint32_t Mask(Vector A) { return static_cast<std::uint32_t>(_mm_movemask_epi8(A)); }
  static Vector Subtract(Vector A, Vector B) { return _mm_sub_epi8(A, B); }
  static long long SumLanes(Vector Lanes) {
    __m128i Sums = _mm_sad_epu8(Lanes, _mm_setzero_si128());
    return _mm_cvtsi128_si32(Sums) + _mm_extract_epi16(Sums, 4);
  }
};

}  // namespace

std::size_t FindKeywordPortable(std::string_view Window, long long& LineFeeds) {
  return FindKeywordWide<Sse2>(Window, LineFeeds);
}

#else

std::size_t FindKeywordPortable(std::string_view Window, long long& LineFeeds) {
  LineFeeds = 0;
  return FindKeywordFrom(Window, 0, LineFeeds);
}

#endif

bool HasAvx2Search() {
#if defined(__x86_64__)
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
#else
  return false;
#endif
}

std::size_t FindKeyword(std::string_view Window, long long& LineFeeds) {
#if defined(__x86_64__)
  if (HasAvx2Search()) return FindKeywordAvx2(Window, LineFeeds);
#endif
  return FindKeywordPortable(Window, LineFeeds);
}
