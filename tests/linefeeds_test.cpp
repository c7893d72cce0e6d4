#include "linefeeds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

// Every count this build has, under its name; each is checked against the
// plain one where the processor runs it.
class LineFeedCountTest : public testing::TestWithParam<const char*> {};

// Sizes on both sides of a step (16, 64, 128 bytes) and of the 255 steps
// after which the byte lanes are emptied.
const std::size_t kSizes[] = {
    0,     1,   15,  16,   17,   63,    64,    65,    127,   128,
    129,   255, 256, 4080, 4081, 16320, 32640, 32639, 32641, 32640 * 2 + 77,
    100003};

TEST_P(LineFeedCountTest, EqualsThePlainCountAtEverySizeAndAlignment) {
  LineFeedCount Count = FindLineFeedCount(GetParam());
  if (Count == nullptr) GTEST_SKIP() << GetParam() << " is not in this build or processor";
  std::mt19937 Random(42);
  // Nothing but line feeds fills every byte lane to its limit; a few keep
  // the lanes nearly empty; bytes one off '\n' must not count.
  for (int Density : {0, 1, 50, 100}) {
    std::vector<char> Bytes(100003 + 64);
    for (char& Byte : Bytes) {
      Byte = static_cast<int>(Random() % 100) < Density
                 ? '\n'
                 : static_cast<char>('\n' + 1 + Random() % 2);
    }
    for (std::size_t Size : kSizes) {
      for (std::size_t Offset : {0u, 1u, 7u, 31u, 33u}) {
        const char* Data = Bytes.data() + Offset;
        ASSERT_EQ(Count(Data, Size), CountLineFeedsPlain(Data, Size))
            << GetParam() << ", density " << Density << ", size " << Size << ", offset " << Offset;
      }
    }
  }
}

TEST_P(LineFeedCountTest, CountsAStreamOfOnlyLineFeeds) {
  LineFeedCount Count = FindLineFeedCount(GetParam());
  if (Count == nullptr) GTEST_SKIP() << GetParam() << " is not in this build or processor";
  const std::string Bytes(1 << 20, '\n');
  EXPECT_EQ(Count(Bytes.data(), Bytes.size()), 1 << 20);
}

INSTANTIATE_TEST_SUITE_P(Counts, LineFeedCountTest,
                         testing::Values("plain", "sse2", "avx2", "neon", "best"));

TEST(LineFeedCount, BestIsTheFirstNamedAndUnknownNamesAreNone) {
  const std::string_view Names = LineFeedCountNames();
  EXPECT_EQ(FindLineFeedCount("best"), FindLineFeedCount(Names.substr(0, Names.find(' '))));
  EXPECT_NE(FindLineFeedCount("plain"), nullptr);
  EXPECT_EQ(FindLineFeedCount("fast"), nullptr);
  EXPECT_EQ(FindLineFeedCount(""), nullptr);
}

}  // namespace
