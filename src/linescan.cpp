#include "linescan.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kNone = std::string_view::npos;

void Note(std::size_t& First, std::size_t At) {
  if (First == kNone) First = At;
}

#if defined(__SSE2__)
std::uint32_t MaskOf(__m128i Bytes, char C) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(C))));
}

// Notes the first of C in the lanes of Bytes that Before marks.
void NoteFirst(std::size_t& First, __m128i Bytes, char C, std::uint32_t Before, std::size_t At) {
  std::uint32_t Found = MaskOf(Bytes, C) & Before;
  if (Found != 0) Note(First, At + static_cast<std::size_t>(std::countr_zero(Found)));
}

// The lanes that may hold one of the four: a slash, or a byte no greater
// than a form feed, which takes in the NUL and the line feed (and a tab,
// which then costs a closer look).
std::uint32_t Candidates(__m128i Bytes) {
  __m128i Low = _mm_cmpeq_epi8(_mm_min_epu8(Bytes, _mm_set1_epi8('\f')), Bytes);
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(Low, _mm_cmpeq_epi8(Bytes, _mm_set1_epi8('/')))));
}
#endif

}  // namespace

LineFacts ScanLine(std::string_view Text) {
  std::size_t Nul = kNone, Slash = kNone, FormFeed = kNone;
  std::size_t Length = Text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes a step, one branch for a step that holds none of the four.
  for (; i + 16 <= Text.size(); i += 16) {
    __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data() + i));
    if (Candidates(Bytes) == 0) continue;
    std::uint32_t Lf = MaskOf(Bytes, '\n');
    // Only what stands before the line feed counts.
    std::uint32_t Before = Lf != 0 ? (Lf & (0 - Lf)) - 1 : 0xFFFF;
    NoteFirst(Nul, Bytes, '\0', Before, i);
    NoteFirst(Slash, Bytes, '/', Before, i);
    NoteFirst(FormFeed, Bytes, '\f', Before, i);
    if (Lf != 0) {
      Length = i + static_cast<std::size_t>(std::countr_zero(Lf));
      i = Text.size();
    }
  }
#endif
  for (; i < Text.size(); ++i) {
    char C = Text[i];
    if (C == '\n') {
      Length = i;
      break;
    }
    if (C == '\0') Note(Nul, i);
    if (C == '/') Note(Slash, i);
    if (C == '\f') Note(FormFeed, i);
  }
  LineFacts Facts;
  Facts.Length = Length;
  Facts.FirstNul = std::min(Nul, Length);
  Facts.FirstSlash = std::min(Slash, Length);
  Facts.FirstFormFeed = std::min(FormFeed, Length);
  return Facts;
}
