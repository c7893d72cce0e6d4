// The keyword search's fast path, written once for any vector width over the
// operations of vectors.h: SSE2 and NEON, each its architecture's baseline,
// and AVX2 (chosen at run time) are instantiations of it. Everything here
// has internal linkage, so the AVX2 translation unit's copies never stand in
// for the others.
#ifndef TALVEN_KEYWORDSCAN_WIDE_H_
#define TALVEN_KEYWORDSCAN_WIDE_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

#include "keywordscan.h"
#include "vectors.h"

namespace {

// Whether a keyword begins at Window[At], or may, where the end of Window
// cuts off what could be one. The letter after "/*" names the only keyword
// that can begin there.
[[gnu::always_inline]] inline bool KeywordAt(std::string_view Window, std::size_t At) {
  std::string_view Rest = Window.substr(At);
  if (Rest.size() <= kKeywordLetter) return kMarkerStart.starts_with(Rest);
  for (const Keyword& K : kKeywords) {
    if (Rest[kKeywordLetter] != K.Text[kKeywordLetter]) continue;
    // Byte by byte, so that nothing is called from the wide loop: the
    // bytes there are, up to the keyword's length, all agree.
    std::size_t Length = std::min(Rest.size(), K.Text.size());
    for (std::size_t j = 0; j < Length; ++j) {
      if (Rest[j] != K.Text[j]) return false;
    }
    return true;
  }
  return false;
}

// Byte by byte from From: the tail that the wide loop leaves.
std::size_t FindKeywordFrom(std::string_view Window, std::size_t From, std::int64_t& LineFeeds) {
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

// The most bytes past a place that a keyword starting there reaches.
constexpr std::size_t kKeywordReach =
    std::max({kKeywords[0].Text.size(), kKeywords[1].Text.size(), kKeywords[2].Text.size()}) - 1;

// V::kWidth bytes a step: line feeds are added up in byte lanes, and every
// step marks the places with "/*", the letter of a keyword after it and
// that keyword's last byte (a blank) where it would end. Comments rarely
// pass all of that, so the step's one branch is almost never taken and is
// well predicted even on lines full of comments that begin like keywords
// ("/*Make", "/*MODULES"), where a branch on "/*" alone would be wrong about
// every other step.
template <typename V>
std::size_t FindKeywordWide(std::string_view Window, std::int64_t& LineFeeds) {
  LineFeeds = 0;
  const char* Data = Window.data();
  std::size_t i = 0;
  for (;;) {
    // The inner loop calls nothing and holds nothing but vectors, so they
    // all stay in registers; a step with a place worth a closer look leaves
    // it.
    const typename V::Vector Lf = V::Splat('\n'), Slash = V::Splat(kMarkerStart[0]),
                             Star = V::Splat(kMarkerStart[1]);
    // Per-lane line feed counts, emptied into LineFeeds before a lane can
    // wrap.
    typename V::Vector Lanes = V::Zero();
    int Steps = 0;
    typename V::Mask Starts = 0;
    for (; i + V::kWidth + kKeywordReach <= Window.size(); i += V::kWidth) {
      typename V::Vector A = V::Load(Data + i);
      typename V::Vector Letter = V::Load(Data + i + kKeywordLetter);
      typename V::Vector Begins = V::Zero();
      for (const Keyword& K : kKeywords) {
        typename V::Vector Ends =
            V::Equal(V::Load(Data + i + K.Text.size() - 1), V::Splat(K.Text.back()));
        Begins = V::Or(Begins, V::And(Ends, V::Equal(Letter, V::Splat(K.Text[kKeywordLetter]))));
      }
      Starts = V::MaskOf(
          V::And(Begins, V::And(V::Equal(A, Slash), V::Equal(V::Load(Data + i + 1), Star))));
      if (Starts != 0) break;
      Lanes = V::Subtract(Lanes, V::Equal(A, Lf));  // a match is -1
      if (++Steps == 255) {
        LineFeeds += V::SumLanes(Lanes);
        Lanes = V::Zero();
        Steps = 0;
      }
    }
    LineFeeds += V::SumLanes(Lanes);
    if (Starts == 0) break;
    // The places in the step at i that may begin a keyword.
    typename V::Mask Lines = V::MaskOf(V::Equal(V::Load(Data + i), V::Splat('\n')));
    for (; Starts != 0; Starts &= Starts - 1) {
      int Bit = std::countr_zero(Starts);
      std::size_t At = i + static_cast<std::size_t>(Bit / V::kMaskStride);
      if (KeywordAt(Window, At)) {
        LineFeeds += std::popcount(Lines & ((typename V::Mask{1} << Bit) - 1));
        return At;
      }
    }
    LineFeeds += std::popcount(Lines);
    i += V::kWidth;
  }
  return FindKeywordFrom(Window, i, LineFeeds);
}

}  // namespace

#endif  // TALVEN_KEYWORDSCAN_WIDE_H_
