#include "linefeeds.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

long long CountLineFeedsPlain(const char* Data, std::size_t Size) {
  return std::count(Data, Data + Size, '\n');
}

#if defined(__x86_64__)

// One compare and one subtraction per 16 bytes, added up in byte lanes that
// are emptied before they can wrap (255 steps at most).
long long CountLineFeedsSse2(const char* Data, std::size_t Size) {
  long long Total = 0;
  std::size_t i = 0;
  const __m128i Lf = _mm_set1_epi8('\n');
  while (i + 16 <= Size) {
    __m128i Lanes = _mm_setzero_si128();
    for (int Step = 0; Step < 255 && i + 16 <= Size; ++Step, i += 16) {
      __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
      Lanes = _mm_sub_epi8(Lanes, _mm_cmpeq_epi8(Bytes, Lf));
    }
    __m128i Sums = _mm_sad_epu8(Lanes, _mm_setzero_si128());
    Total += _mm_cvtsi128_si32(Sums) + _mm_extract_epi16(Sums, 4);
  }
  return Total + CountLineFeedsPlain(Data + i, Size - i);
}

// Four 32-byte vectors a step in four sets of byte lanes, so that the
// compares do not wait on one another; each lane holds at most 255.
__attribute__((target("avx2"))) long long CountLineFeedsAvx2(const char* Data, std::size_t Size) {
  long long Total = 0;
  std::size_t i = 0;
  const __m256i Lf = _mm256_set1_epi8('\n');
  const __m256i Zero = _mm256_setzero_si256();
  while (i + 128 <= Size) {
    __m256i A = Zero, B = Zero, C = Zero, D = Zero;
    for (int Step = 0; Step < 255 && i + 128 <= Size; ++Step, i += 128) {
      const auto* At = reinterpret_cast<const __m256i*>(Data + i);
      A = _mm256_sub_epi8(A, _mm256_cmpeq_epi8(_mm256_loadu_si256(At), Lf));
      B = _mm256_sub_epi8(B, _mm256_cmpeq_epi8(_mm256_loadu_si256(At + 1), Lf));
      C = _mm256_sub_epi8(C, _mm256_cmpeq_epi8(_mm256_loadu_si256(At + 2), Lf));
      D = _mm256_sub_epi8(D, _mm256_cmpeq_epi8(_mm256_loadu_si256(At + 3), Lf));
    }
    // Each 64-bit sum holds at most 8 x 255 per set, far from any wrap.
    __m256i Sums =
        _mm256_add_epi64(_mm256_add_epi64(_mm256_sad_epu8(A, Zero), _mm256_sad_epu8(B, Zero)),
                         _mm256_add_epi64(_mm256_sad_epu8(C, Zero), _mm256_sad_epu8(D, Zero)));
    Total += _mm256_extract_epi64(Sums, 0) + _mm256_extract_epi64(Sums, 1) +
             _mm256_extract_epi64(Sums, 2) + _mm256_extract_epi64(Sums, 3);
  }
  return Total + CountLineFeedsSse2(Data + i, Size - i);
}

#endif

#if defined(__aarch64__)

// Four 16-byte vectors a step, in four sets of byte lanes emptied every 255
// steps, as the AVX2 count does.
long long CountLineFeedsNeon(const char* Data, std::size_t Size) {
  long long Total = 0;
  std::size_t i = 0;
  const uint8x16_t Lf = vdupq_n_u8('\n');
  auto Load = [&](std::size_t At) { return vld1q_u8(reinterpret_cast<const uint8_t*>(Data + At)); };
  while (i + 64 <= Size) {
    uint8x16_t A = vdupq_n_u8(0), B = A, C = A, D = A;
    for (int Step = 0; Step < 255 && i + 64 <= Size; ++Step, i += 64) {
      A = vsubq_u8(A, vceqq_u8(Load(i), Lf));
      B = vsubq_u8(B, vceqq_u8(Load(i + 16), Lf));
      C = vsubq_u8(C, vceqq_u8(Load(i + 32), Lf));
      D = vsubq_u8(D, vceqq_u8(Load(i + 48), Lf));
    }
    Total += vaddlvq_u8(A) + vaddlvq_u8(B) + vaddlvq_u8(C) + vaddlvq_u8(D);
  }
  return Total + CountLineFeedsPlain(Data + i, Size - i);
}

#endif

#if defined(__x86_64__)
namespace {

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace
#endif

LineFeedCount FindLineFeedCount(std::string_view Name) {
  if (Name == "best") Name = LineFeedCountNames().substr(0, LineFeedCountNames().find(' '));
  if (Name == "plain") return CountLineFeedsPlain;
#if defined(__x86_64__)
  if (Name == "sse2") return CountLineFeedsSse2;
  if (Name == "avx2") return HasAvx2() ? CountLineFeedsAvx2 : nullptr;
#endif
#if defined(__aarch64__)
  if (Name == "neon") return CountLineFeedsNeon;
#endif
  return nullptr;
}

std::string_view LineFeedCountNames() {
#if defined(__x86_64__)
  return HasAvx2() ? "avx2 sse2 plain" : "sse2 plain";
#elif defined(__aarch64__)
  return "neon plain";
#else
  return "plain";
#endif
}
