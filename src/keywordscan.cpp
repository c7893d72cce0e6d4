/*
 * Settles which search runs: at run time on x86-64, by what the processor has, elsewhere when the
 * program is built.
 */
#include "keywordscan.h"

#include "keywordscan_wide.h"

std::size_t FindKeywordPortable(std::string_view Window, std::int64_t& LineFeeds) {
#if defined(__SSE2__)
  return FindKeywordWide<Sse2>(Window, LineFeeds);
#elif defined(__ARM_NEON)
  return FindKeywordWide<Neon>(Window, LineFeeds);
#else
  // FindKeywordFrom only adds to the count, so it has to start at zero here.
  LineFeeds = 0;
  return FindKeywordFrom(Window, 0, LineFeeds);
#endif
}

bool HasAvx2Search() {
#if defined(__x86_64__)
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
#else
  return false;
#endif
}

std::size_t FindKeyword(std::string_view Window, std::int64_t& LineFeeds) {
#if defined(__x86_64__)
  if (HasAvx2Search()) return FindKeywordAvx2(Window, LineFeeds);
#endif
  return FindKeywordPortable(Window, LineFeeds);
}
