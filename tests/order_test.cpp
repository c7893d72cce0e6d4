/*
 * Checks ShortFileName against a table: a slash is no separator, and a name that ends in a
 * backslash gives an empty string.
 */
#include "order.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(ShortFileNameTest, TakesWhatFollowsTheLastColonOrBackslash) {
  const std::pair<std::string, std::string> Cases[] = {
      {"C:\\SRC\\CALC.C", "CALC.C"}, {"A:CALC.C", "CALC.C"},
      {"SRC/CALC.C", "SRC/CALC.C"},  {"C:\\SRC\\", ""},
      {"CALC.C", "CALC.C"},          {"a:b\\c:d", "d"}};
  for (const auto& [Name, Short] : Cases) EXPECT_EQ(ShortFileName(Name), Short) << Name;
}

}  // namespace
