#include "linescan.h"

#include <algorithm>
#include <bit>

#include "vectors.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

void Note(std::size_t& First, std::size_t At) {
  if (First == kNone) First = At;
}

// The first of each of the four at or after i, byte by byte: all of a line
// where there are no vectors, the tail they leave elsewhere.
void ScanFrom(std::string_view Text, std::size_t i, std::size_t& Length, std::size_t& Nul,
              std::size_t& Slash, std::size_t& FormFeed) {
  for (; i < Text.size(); ++i) {
    char C = Text[i];
    if (C == '\n') {
      Length = i;
      return;
    }
    if (C == '\0') Note(Nul, i);
    if (C == '/') Note(Slash, i);
    if (C == '\f') Note(FormFeed, i);
  }
}

// V::kWidth bytes a step, one branch for a step that holds none of the
// four: the lanes that may hold one are a slash or a byte no greater than a
// form feed, which takes in the NUL and the line feed (and a tab, which then
// costs a closer look).
template <typename V>
void ScanWide(std::string_view Text, std::size_t& Length, std::size_t& Nul, std::size_t& Slash,
              std::size_t& FormFeed) {
  using Mask = typename V::Mask;
  std::size_t i = 0;
  for (; i + V::kWidth <= Text.size(); i += V::kWidth) {
    typename V::Vector Bytes = V::Load(Text.data() + i);
    if (V::MaskOf(V::Or(V::AtMost(Bytes, V::Splat('\f')), V::Equal(Bytes, V::Splat('/')))) == 0) {
      continue;
    }
    Mask Lf = V::MaskOf(V::Equal(Bytes, V::Splat('\n')));
    // Only what stands before the line feed counts.
    Mask Before = Lf != 0 ? (Lf & (0 - Lf)) - 1 : ~Mask{0};
    auto NoteFirst = [&](std::size_t& First, char C) {
      Mask Found = V::MaskOf(V::Equal(Bytes, V::Splat(C))) & Before;
      if (Found != 0)
        Note(First, i + static_cast<std::size_t>(std::countr_zero(Found) / V::kMaskStride));
    };
    NoteFirst(Nul, '\0');
    NoteFirst(Slash, '/');
    NoteFirst(FormFeed, '\f');
    if (Lf != 0) {
      Length = i + static_cast<std::size_t>(std::countr_zero(Lf) / V::kMaskStride);
      return;
    }
  }
  ScanFrom(Text, i, Length, Nul, Slash, FormFeed);
}

}  // namespace

LineFacts ScanLine(std::string_view Text) {
  std::size_t Nul = kNone, Slash = kNone, FormFeed = kNone;
  std::size_t Length = Text.size();
#if defined(__SSE2__)
  ScanWide<Sse2>(Text, Length, Nul, Slash, FormFeed);
#elif defined(__ARM_NEON)
  ScanWide<Neon>(Text, Length, Nul, Slash, FormFeed);
#else
  ScanFrom(Text, 0, Length, Nul, Slash, FormFeed);
#endif
  LineFacts Facts;
  Facts.Length = Length;
  Facts.FirstNul = std::min(Nul, Length);
  Facts.FirstSlash = std::min(Slash, Length);
  Facts.FirstFormFeed = std::min(FormFeed, Length);
  return Facts;
}
