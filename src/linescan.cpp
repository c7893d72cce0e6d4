#include "linescan.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// Stores the line of Text from Start to the line feed at End, and its NUL.
// Where Text holds 16 bytes past the line, it goes 16 bytes at a time,
// inline, which costs a short line less than a call to memcpy. What that
// copies past the line lies within the room Out has past Text.size(), since
// no line is stored further on than it was read.
[[gnu::always_inline]] inline void StoreLine(std::string_view Text, std::size_t Start,
                                             std::size_t End, char* Out, PlainLines& Done) {
  constexpr std::size_t kChunk = kPlainLinesSlack;
  std::size_t Length = End - Start;
  if (Length > 0 && Text[End - 1] == '\r') --Length;
  char* To = Out + Done.Stored;
  const char* From = Text.data() + Start;
  if (Text.size() - Start >= Length + kChunk) {
    for (std::size_t k = 0; k < Length; k += kChunk) std::memcpy(To + k, From + k, kChunk);
  } else {
    std::memcpy(To, From, Length);
  }
  To[Length] = '\0';
  Done.Stored += Length + 1;
  ++Done.Count;
}

// Byte by byte from i, LineStart the start of the line i is in: all of
// the text where there are no vectors, the tail they leave elsewhere.
PlainLines CopyFrom(std::string_view Text, std::size_t i, std::size_t LineStart, char* Out,
                    PlainLines Done) {
  for (; i < Text.size(); ++i) {
    char C = Text[i];
    if (C == '\0' || C == '\f' || (C == '/' && i + 1 < Text.size() && Text[i + 1] == '*')) break;
    if (C == '\n') {
      StoreLine(Text, LineStart, i, Out, Done);
      LineStart = i + 1;
    }
  }
  Done.Taken = LineStart;
  return Done;
}

// V::kWidth bytes a step, and the byte after them, so that a "/*" across
// two steps is seen: each step's line feeds before the first byte that
// stops the copy end lines.
template <typename V>
PlainLines CopyWide(std::string_view Text, char* Out) {
  using Mask = typename V::Mask;
  PlainLines Done;
  const char* Data = Text.data();
  std::size_t LineStart = 0;
  std::size_t i = 0;
  for (; i + V::kWidth < Text.size(); i += V::kWidth) {
    typename V::Vector Bytes = V::Load(Data + i);
    // Most steps of a line hold none of the bytes looked for; a tab, no
    // greater than a form feed, costs the closer look.
    if (V::MaskOf(V::Or(V::AtMost(Bytes, V::Splat('\f')), V::Equal(Bytes, V::Splat('/')))) == 0) {
      continue;
    }
    typename V::Vector Next = V::Load(Data + i + 1);
    Mask Stop =
        V::MaskOf(V::Or(V::Or(V::Equal(Bytes, V::Zero()), V::Equal(Bytes, V::Splat('\f'))),
                        V::And(V::Equal(Bytes, V::Splat('/')), V::Equal(Next, V::Splat('*')))));
    Mask Lf = V::MaskOf(V::Equal(Bytes, V::Splat('\n')));
    if (Stop != 0) Lf &= (Stop & (0 - Stop)) - 1;
    for (; Lf != 0; Lf &= Lf - 1) {
      std::size_t End = i + static_cast<std::size_t>(std::countr_zero(Lf) / V::kMaskStride);
      StoreLine(Text, LineStart, End, Out, Done);
      LineStart = End + 1;
    }
    if (Stop != 0) {
      Done.Taken = LineStart;
      return Done;
    }
  }
  return CopyFrom(Text, i, LineStart, Out, Done);
}

}  // namespace

PlainLines CopyPlainLines(std::string_view Text, char* Out) {
#if defined(__SSE2__)
  return CopyWide<Sse2>(Text, Out);
#elif defined(__ARM_NEON)
  return CopyWide<Neon>(Text, Out);
#else
  return CopyFrom(Text, 0, 0, Out, {});
#endif
}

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
