// The fast search behind the scanner: where in a run of source bytes the
// next line that may hold a keyword is, and how many lines come before it.
#ifndef TALVEN_KEYWORDSCAN_H_
#define TALVEN_KEYWORDSCAN_H_

#include <cstddef>
#include <string_view>

constexpr std::string_view kModuleKeyword = "/*MODULE ";
constexpr std::string_view kFunctionKeyword = "/*FUNCTION ";
constexpr std::string_view kDataKeyword = "/*DATA ";

// Returns the index of the first keyword in Window, or npos, and sets
// LineFeeds to the number of line feeds before that index (in all of Window
// for npos). A "/*" so close to the end of Window that a keyword may be cut
// off there counts as a keyword: the caller reads that line whole.
std::size_t FindKeyword(std::string_view Window, long long& LineFeeds);

// The searches FindKeyword chooses between, alike in every result: 16 bytes
// a step with SSE2 (byte by byte without it), and 32 with AVX2, which only
// a processor that has it may run (HasAvx2Search).
std::size_t FindKeywordPortable(std::string_view Window, long long& LineFeeds);
std::size_t FindKeywordAvx2(std::string_view Window, long long& LineFeeds);
bool HasAvx2Search();

#endif  // TALVEN_KEYWORDSCAN_H_
