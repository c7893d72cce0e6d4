// The keyword search 32 bytes a step, built with AVX2 for processors that
// have it.
#if defined(__x86_64__)
#include <immintrin.h>

#include "keywordscan_wide.h"

namespace {

struct Avx2 {
  using Vector = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Vector Zero() { return _mm256_setzero_si256(); }
  static Vector Load(const char* At) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
  }
  static Vector Splat(char C) { return _mm256_set1_epi8(C); }
  static Vector Equal(Vector A, Vector B) { return _mm256_cmpeq_epi8(A, B); }
  static Vector And(Vector A, Vector B) { return _mm256_and_si256(A, B); }
  static Vector Or(Vector A, Vector B) { return _mm256_or_si256(A, B); }
  static std::uint32_t Mask(Vector A) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(A));
  }
  static Vector Subtract(Vector A, Vector B) { return _mm256_sub_epi8(A, B); }
  static long long SumLanes(Vector Lanes) {
    __m256i Sums = _mm256_sad_epu8(Lanes, _mm256_setzero_si256());
    return _mm256_extract_epi64(Sums, 0) + _mm256_extract_epi64(Sums, 1) +
           _mm256_extract_epi64(Sums, 2) + _mm256_extract_epi64(Sums, 3);
  }
};

}  // namespace

std::size_t FindKeywordAvx2(std::string_view Window, long long& LineFeeds) {
  return FindKeywordWide<Avx2>(Window, LineFeeds);
}

#else
#include "keywordscan.h"

std::size_t FindKeywordAvx2(std::string_view Window, long long& LineFeeds) {
  return FindKeywordPortable(Window, LineFeeds);
}
#endif
