#include "keywordscan.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether a keyword begins at Window[At], or may, where the end of Window
// cuts off what could be one.
bool KeywordAt(std::string_view Window, std::size_t At) {
  std::string_view Rest = Window.substr(At);
  for (std::string_view Keyword : {kModuleKeyword, kFunctionKeyword, kDataKeyword}) {
    if (Rest.size() < Keyword.size() ? Keyword.starts_with(Rest) : Rest.starts_with(Keyword)) {
      return true;
    }
  }
  return false;
}

// Byte by byte from From: the tail that the wide loop leaves, and the whole
// search where there is no wide loop.
std::size_t FindKeywordFrom(std::string_view Window, std::size_t From, long long& LineFeeds) {
  for (std::size_t i = From; i < Window.size(); ++i) {
    char c = Window[i];
    if (c == '\n') {
      ++LineFeeds;
    } else if (c == '/' && KeywordAt(Window, i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

#if defined(__SSE2__)
// The number of set bits of a 16-bit mask; rare enough here, at a keyword,
// that no popcount instruction is needed.
long long BitsSet(std::uint32_t Mask) {
  long long Count = 0;
  for (; Mask != 0; Mask &= Mask - 1) ++Count;
  return Count;
}
#endif

}  // namespace

#if defined(__SSE2__)

// Sixteen bytes at a time: line feeds are added up in byte lanes, and "/*"
// followed by the first letter of a keyword marks the few places worth a
// closer look, so ordinary comments cost nothing extra.
std::size_t FindKeyword(std::string_view Window, long long& LineFeeds) {
  LineFeeds = 0;
  const char* Data = Window.data();
  const __m128i Lf = _mm_set1_epi8('\n');
  const __m128i Slash = _mm_set1_epi8('/');
  const __m128i Star = _mm_set1_epi8('*');
  const __m128i M = _mm_set1_epi8('M');
  const __m128i F = _mm_set1_epi8('F');
  const __m128i D = _mm_set1_epi8('D');
  const __m128i Zero = _mm_setzero_si128();
  // Per-lane line feed counts, emptied into LineFeeds before a lane can wrap.
  __m128i Lanes = Zero;
  int Steps = 0;
  auto EmptyLanes = [&] {
    __m128i Sums = _mm_sad_epu8(Lanes, Zero);
    LineFeeds += _mm_cvtsi128_si32(Sums) + _mm_extract_epi16(Sums, 4);
    Lanes = Zero;
    Steps = 0;
  };
  std::size_t i = 0;
  // Each step reads 2 bytes past its 16.
  for (; i + 18 <= Window.size(); i += 16) {
    __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
    __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + 1));
    __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + 2));
    __m128i Letter = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(C, M), _mm_cmpeq_epi8(C, F)),
                                  _mm_cmpeq_epi8(C, D));
    __m128i Start =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(A, Slash), _mm_cmpeq_epi8(B, Star)), Letter);
    __m128i IsLf = _mm_cmpeq_epi8(A, Lf);
    auto Candidates = static_cast<std::uint32_t>(_mm_movemask_epi8(Start));
    while (Candidates != 0) {
      int Bit = __builtin_ctz(Candidates);
      if (KeywordAt(Window, i + static_cast<std::size_t>(Bit))) {
        EmptyLanes();
        auto Lines = static_cast<std::uint32_t>(_mm_movemask_epi8(IsLf));
        LineFeeds += BitsSet(Lines & ((1u << Bit) - 1));
        return i + static_cast<std::size_t>(Bit);
      }
      Candidates &= Candidates - 1;
    }
    Lanes = _mm_sub_epi8(Lanes, IsLf);  // a match is -1
    if (++Steps == 255) EmptyLanes();
  }
  EmptyLanes();
  return FindKeywordFrom(Window, i, LineFeeds);
}

#else

std::size_t FindKeyword(std::string_view Window, long long& LineFeeds) {
  LineFeeds = 0;
  return FindKeywordFrom(Window, 0, LineFeeds);
}

#endif
