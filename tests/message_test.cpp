#include "message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "test_util.h"

namespace {

std::string Format(const char* FormatString, ...) TALVEN_PRINTF(1, 2);
std::string Format(const char* FormatString, ...) {
  std::string Out = "left over";
  va_list Args;
  va_start(Args, FormatString);
  FormatText(Out, FormatString, Args);
  va_end(Args);
  return Out;
}

TEST(FormatTextTest, FormatsLikePrintfWhateverTheLength) {
  const std::string Long(10000, 'l');
  EXPECT_EQ(Format("%s", ""), "");
  EXPECT_EQ(Format("plain\f\n"), "plain\f\n");
  EXPECT_EQ(Format("%s%s (%s)\n", "  >>", "Title", "a.c"), "  >>Title (a.c)\n");
  EXPECT_EQ(Format("%s\n", Long.c_str()), Long + "\n");
  EXPECT_EQ(Format("%s", "%s %d %n"), "%s %d %n") << "values are never formats";
  EXPECT_EQ(Format("%s %5lld|%78s", "x", 42LL, "h"), "x    42|" + std::string(77, ' ') + "h");
  EXPECT_EQ(Format("100%% %s", "sure"), "100% sure");
  EXPECT_EQ(Format("%s %s %5lld\n", Long.c_str(), "..", 7LL), Long + " ..     7\n");
}

TEST(FormatTextTest, FormatsEveryConversionItCanAndHandsTheRestOn) {
  EXPECT_EQ(Format("%d|%5d|%-3d|%lld|%zu", -12, 7, 4, -9000000000LL, std::size_t{42}),
            "-12|    7|4  |-9000000000|42");
  EXPECT_EQ(Format("%3s|%1s|%x", "ab", "long", 255), " ab|long|ff");
  // Each on its own, so that none goes to vsnprintf with a conversion the
  // fast path cannot do.
  EXPECT_EQ(Format("%d", -12), "-12");
  EXPECT_EQ(Format("%5d|", -7), "   -7|");
  EXPECT_EQ(Format("%d", INT_MIN), "-2147483648");
  EXPECT_EQ(Format("%lld", LLONG_MIN), "-9223372036854775808");
  EXPECT_EQ(Format("%zu", std::size_t{5000000000}), "5000000000");
  EXPECT_EQ(Format("%zu", SIZE_MAX), "18446744073709551615");
  EXPECT_EQ(Format("%05d|", 3), "00003|");
  EXPECT_EQ(Format("%-4d|", 4), "4   |");
  EXPECT_EQ(Format("%5lld of %5lld", 123456LL, -1LL), "123456 of    -1");
  EXPECT_EQ(Format("%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s", "a", "b", "c", "d", "e", "f", "g", "h",
                   "i", "j", "k", "l", "m", "n", "o", "p", "q", "r"),
            "abcdefghijklmnopqr")
      << "more pieces than fit";
  EXPECT_EQ(Format("%d %d %d %d %d %d", 1, 2, 3, 4, 5, 6), "1 2 3 4 5 6")
      << "more numbers than fit";
}

// A formatted text costs what it holds: the values are not copied, and a
// short result needs no room for a long one, whatever came before.
TEST(FormatTextTest, CostsNoMoreThanTheResult) {
  const std::string Long(1 << 20, 'l');
  FormattedText Text;
  FormatPieces(Text, "%s\n", Long.c_str());
  ASSERT_EQ(Text.Count, 2);
  EXPECT_EQ(Text.Pieces[0].data(), Long.c_str()) << "the value itself, not a copy";
  EXPECT_EQ(Text.Pieces[1], "\n");
  std::string Out;
  FormatTo(Out, "%5lld", 7LL);
  EXPECT_EQ(Out, "    7");
  EXPECT_LT(Out.capacity(), 64u) << "room taken for a longer text";
}

// Around the sizes where a formatter's buffer might end, nothing is lost:
// the whole text, then its line end.
TEST(FormatTextTest, LengthsAroundABufferSize) {
  for (std::size_t Length = 250; Length <= 260; ++Length) {
    const std::string Text(Length, 'w');
    EXPECT_EQ(Format("%s\n", Text.c_str()), Text + "\n") << Length;
    EXPECT_EQ(Format("%s %5lld\n", Text.c_str(), 3LL), Text + "     3\n") << Length;
    EXPECT_EQ(Format("%s%x\n", Text.c_str(), 10), Text + "a\n") << Length << ", through vsnprintf";
    std::string Printed = CaptureOutput([&] { Error("TALVEN Warning: %s\n", Text.c_str()); });
    EXPECT_EQ(Printed, "TALVEN Warning: " + Text + "\r\n") << Length;
  }
}

TEST(ErrorTest, PrintsOnStandardOutputAndReturns) {
  std::string Printed = CaptureOutput([] { Error("TALVEN: %s at line %d\n", "oops", 3); });
  EXPECT_EQ(Printed, "TALVEN: oops at line 3\r\n");
}

}  // namespace
