// The fast search behind the scanner: where in a run of source bytes the
// next line that may hold a keyword is, and how many lines come before it.
#ifndef TALVEN_KEYWORDSCAN_H_
#define TALVEN_KEYWORDSCAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "glossary.h"

// What every keyword and the end marker begin with.
constexpr std::string_view kMarkerStart = "/*";
constexpr std::string_view kEndMarker = "/*END";

struct Keyword {
  std::string_view Text;
  char Kind;
};

// The keywords in their order of precedence: on a line that holds several,
// the first of them listed here wins, wherever it stands. Each has its own
// letter after "/*".
inline constexpr Keyword kKeywords[] = {
    {"/*MODULE ", kModuleRecord}, {"/*FUNCTION ", kFunctionRecord}, {"/*DATA ", kDataRecord}};
constexpr std::size_t kKeywordLetter = kMarkerStart.size();
static_assert(kKeywords[0].Text[kKeywordLetter] != kKeywords[1].Text[kKeywordLetter] &&
              kKeywords[1].Text[kKeywordLetter] != kKeywords[2].Text[kKeywordLetter] &&
              kKeywords[0].Text[kKeywordLetter] != kKeywords[2].Text[kKeywordLetter]);

// Returns the index of the first keyword in Window, or npos, and sets
// LineFeeds to the number of line feeds before that index (in all of Window
// for npos). A "/*" so close to the end of Window that a keyword may be cut
// off there counts as a keyword: the caller reads that line whole.
std::size_t FindKeyword(std::string_view Window, std::int64_t& LineFeeds);

// The searches FindKeyword chooses between, alike in every result: the
// architecture's baseline, 16 bytes a step with SSE2 on x86-64 and with NEON
// on arm64 (byte by byte elsewhere), and on x86-64 32 bytes a step with
// AVX2, which only a processor that has it may run (HasAvx2Search).
std::size_t FindKeywordPortable(std::string_view Window, std::int64_t& LineFeeds);
#if defined(__x86_64__)
std::size_t FindKeywordAvx2(std::string_view Window, std::int64_t& LineFeeds);
#endif
bool HasAvx2Search();

#endif  // TALVEN_KEYWORDSCAN_H_
