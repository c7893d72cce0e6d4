// The keyword search 32 bytes a step, built with AVX2 for the x86-64
// processors that have it; FindKeyword calls it only there.
#include "keywordscan.h"
#include "keywordscan_wide.h"

std::size_t FindKeywordAvx2(std::string_view Window, std::int64_t& LineFeeds) {
  return FindKeywordWide<Avx2>(Window, LineFeeds);
}
