// The floor's line feed counts: the plain one, and the widest steps each
// processor family has, so that the floor reads as fast as the machine can.
#pragma once

#include <cstddef>
#include <string_view>

using LineFeedCount = long long (*)(const char* Data, std::size_t Size);

long long CountLineFeedsPlain(const char* Data, std::size_t Size);
#if defined(__x86_64__)
// 16 bytes a step, the floor's count before AVX2 was used.
long long CountLineFeedsSse2(const char* Data, std::size_t Size);
// 128 bytes a step; only where the processor has AVX2.
long long CountLineFeedsAvx2(const char* Data, std::size_t Size);
#endif
#if defined(__aarch64__)
long long CountLineFeedsNeon(const char* Data, std::size_t Size);
#endif

// The count called Name ("plain", "sse2", "avx2", "neon"), or "best", the
// fastest this processor runs; null where this build or processor lacks it.
LineFeedCount FindLineFeedCount(std::string_view Name);

// The counts this processor runs, the best first, for the floor's --counts.
std::string_view LineFeedCountNames();
