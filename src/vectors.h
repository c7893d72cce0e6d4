// The byte vectors the fast searches are written over, one struct of the
// same few operations for each instruction set: SSE2 (every x86-64), AVX2
// (only in a translation unit built for it) and NEON (every arm64). A mask
// has one bit for each lane, kMaskStride bits apart, so a lane is its bit's
// index over kMaskStride and a count of bits is a count of lanes.
// Everything here has internal linkage, so that copies built for AVX2
// never stand in for the others.
#ifndef TALVEN_VECTORS_H_
#define TALVEN_VECTORS_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

#if defined(__SSE2__)
struct Sse2 {
  using Vector = __m128i;
  using Mask = std::uint32_t;
  static constexpr std::size_t kWidth = 16;
  static constexpr int kMaskStride = 1;
  static Vector Zero() { return _mm_setzero_si128(); }
  static Vector Load(const char* At) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
  }
  static Vector Splat(char C) { return _mm_set1_epi8(C); }
  static Vector Equal(Vector A, Vector B) { return _mm_cmpeq_epi8(A, B); }
  // Unsigned: the lanes where A is no greater than B.
  static Vector AtMost(Vector A, Vector B) { return _mm_cmpeq_epi8(_mm_min_epu8(A, B), A); }
  static Vector And(Vector A, Vector B) { return _mm_and_si128(A, B); }
  static Vector Or(Vector A, Vector B) { return _mm_or_si128(A, B); }
  static Mask MaskOf(Vector A) { return static_cast<Mask>(_mm_movemask_epi8(A)); }
  static Vector Subtract(Vector A, Vector B) { return _mm_sub_epi8(A, B); }
  static long long SumLanes(Vector Lanes) {
    __m128i Sums = _mm_sad_epu8(Lanes, _mm_setzero_si128());
    return _mm_cvtsi128_si32(Sums) + _mm_extract_epi16(Sums, 4);
  }
};
#endif

#if defined(__AVX2__)
struct Avx2 {
  using Vector = __m256i;
  using Mask = std::uint32_t;
  static constexpr std::size_t kWidth = 32;
  static constexpr int kMaskStride = 1;
  static Vector Zero() { return _mm256_setzero_si256(); }
  static Vector Load(const char* At) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
  }
  static Vector Splat(char C) { return _mm256_set1_epi8(C); }
  static Vector Equal(Vector A, Vector B) { return _mm256_cmpeq_epi8(A, B); }
  static Vector AtMost(Vector A, Vector B) { return _mm256_cmpeq_epi8(_mm256_min_epu8(A, B), A); }
  static Vector And(Vector A, Vector B) { return _mm256_and_si256(A, B); }
  static Vector Or(Vector A, Vector B) { return _mm256_or_si256(A, B); }
  static Mask MaskOf(Vector A) { return static_cast<Mask>(_mm256_movemask_epi8(A)); }
  static Vector Subtract(Vector A, Vector B) { return _mm256_sub_epi8(A, B); }
  static long long SumLanes(Vector Lanes) {
    __m256i Sums = _mm256_sad_epu8(Lanes, _mm256_setzero_si256());
    return _mm256_extract_epi64(Sums, 0) + _mm256_extract_epi64(Sums, 1) +
           _mm256_extract_epi64(Sums, 2) + _mm256_extract_epi64(Sums, 3);
  }
};
#endif

#if defined(__ARM_NEON)
struct Neon {
  using Vector = uint8x16_t;
  using Mask = std::uint64_t;
  static constexpr std::size_t kWidth = 16;
  // NEON has no move-mask: narrowing each 16-bit pair of lanes by 4 bits
  // leaves a nibble a lane, of which the top bit is kept.
  static constexpr int kMaskStride = 4;
  static Vector Zero() { return vdupq_n_u8(0); }
  static Vector Load(const char* At) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(At)); }
  static Vector Splat(char C) { return vdupq_n_u8(static_cast<std::uint8_t>(C)); }
  static Vector Equal(Vector A, Vector B) { return vceqq_u8(A, B); }
  static Vector AtMost(Vector A, Vector B) { return vcleq_u8(A, B); }
  static Vector And(Vector A, Vector B) { return vandq_u8(A, B); }
  static Vector Or(Vector A, Vector B) { return vorrq_u8(A, B); }
  static Mask MaskOf(Vector A) {
    uint8x8_t Nibbles = vshrn_n_u16(vreinterpretq_u16_u8(A), 4);
    return vget_lane_u64(vreinterpret_u64_u8(Nibbles), 0) & 0x8888888888888888u;
  }
  static Vector Subtract(Vector A, Vector B) { return vsubq_u8(A, B); }
  static long long SumLanes(Vector Lanes) { return vaddlvq_u8(Lanes); }
};
#endif

}  // namespace

#endif  // TALVEN_VECTORS_H_
