// The keyword search's fast path, written once for any vector width: the
// SSE2 build (every x86-64) and the AVX2 build (chosen at run time) are two
// instantiations of it. Everything here has internal linkage, so the AVX2
// translation unit's copies never stand in for the others.
#ifndef TALVEN_KEYWORDSCAN_WIDE_H_
#define TALVEN_KEYWORDSCAN_WIDE_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "keywordscan.h"

namespace {

// Whether a keyword begins at Window[At], or may, where the end of Window
// cuts off what could be one. The letter after "/*" names the only keyword
// that can begin there.
[[gnu::always_inline]] inline bool KeywordAt(std::string_view Window, std::size_t At) {
  std::string_view Rest = Window.substr(At);
  if (Rest.size() <= kKeywordLetter) return kMarkerStart.starts_with(Rest);
  // Unrolled, with each Text a constant, every compare is a few loads.
  for (const Keyword& K : kKeywords) {
    if (Rest[kKeywordLetter] != K.Text[kKeywordLetter]) continue;
    return Rest.size() < K.Text.size()
               ? K.Text.starts_with(Rest)
               : std::memcmp(Rest.data(), K.Text.data(), K.Text.size()) == 0;
  }
  return false;
}

// Byte by byte from From: the tail that the wide loop leaves.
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

// V::kWidth bytes a step: line feeds are added up in byte lanes, and "/*"
// followed by the first letter of a keyword marks the few places worth a
// closer look, so ordinary comments cost nothing extra.
template <typename V>
std::size_t FindKeywordWide(std::string_view Window, long long& LineFeeds) {
  LineFeeds = 0;
  const char* Data = Window.data();
  const typename V::Vector Lf = V::Splat('\n'), Slash = V::Splat(kMarkerStart[0]),
                           Star = V::Splat(kMarkerStart[1]);
  const typename V::Vector M = V::Splat(kKeywords[0].Text[kKeywordLetter]),
                           F = V::Splat(kKeywords[1].Text[kKeywordLetter]),
                           D = V::Splat(kKeywords[2].Text[kKeywordLetter]);
  // Per-lane line feed counts, emptied into LineFeeds before a lane can wrap.
  typename V::Vector Lanes = V::Zero();
  int Steps = 0;
  std::size_t i = 0;
  // Each step reads 2 bytes past its kWidth.
  for (; i + V::kWidth + 2 <= Window.size(); i += V::kWidth) {
    typename V::Vector A = V::Load(Data + i);
    typename V::Vector C = V::Load(Data + i + 2);
    typename V::Vector Letter = V::Or(V::Or(V::Equal(C, M), V::Equal(C, F)), V::Equal(C, D));
    typename V::Vector Start = V::And(V::Equal(A, Slash), V::Equal(V::Load(Data + i + 1), Star));
    for (std::uint32_t Starts = V::Mask(V::And(Start, Letter)); Starts != 0; Starts &= Starts - 1) {
      int Bit = std::countr_zero(Starts);
      if (KeywordAt(Window, i + static_cast<std::size_t>(Bit))) {
        LineFeeds += V::SumLanes(Lanes);
        std::uint32_t Before = V::Mask(V::Equal(A, Lf)) & ((std::uint32_t{1} << Bit) - 1);
        LineFeeds += std::popcount(Before);
        return i + static_cast<std::size_t>(Bit);
      }
    }
    Lanes = V::Subtract(Lanes, V::Equal(A, Lf));  // a match is -1
    if (++Steps == 255) {
      LineFeeds += V::SumLanes(Lanes);
      Lanes = V::Zero();
      Steps = 0;
    }
  }
  LineFeeds += V::SumLanes(Lanes);
  return FindKeywordFrom(Window, i, LineFeeds);
}

}  // namespace

#endif  // TALVEN_KEYWORDSCAN_WIDE_H_
