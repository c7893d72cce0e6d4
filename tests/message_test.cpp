#include "message.h"

#include <gtest/gtest.h>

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

TEST(ErrorTest, PrintsOnStandardOutputAndReturns) {
  std::string Printed = CaptureOutput([] { Error("TALVEN: %s at line %d\n", "oops", 3); });
  EXPECT_EQ(Printed, "TALVEN: oops at line 3\r\n");
}

}  // namespace
