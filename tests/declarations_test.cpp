#include "declarations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

TEST(DeclarationsTest, TheDeclaratorAsWritten) {
  const std::string Long = "int many(" + std::string(500, 'x') + ")";
  const struct {
    const char* Name;
    std::vector<std::string_view> Lines;
    std::string_view Tag;
    bool Function;
    std::string Declaration;
  } Cases[] = {
      {"one line", {"int f(void) { return 1; }"}, "f", true, "int f(void)"},
      {"lines joined",
       {"int proto(int a,\r", "          char *b);"},
       "proto",
       true,
       "int proto(int a, char *b)"},
      {"a K&R definition",
       {"int krfunc(a, b)", "int a; char *b;", "{"},
       "krfunc",
       true,
       "int krfunc(a, b)"},
      {"parentheses inside",
       {"void (*signal(int sig, void (*h)(int)))(int);"},
       "signal",
       true,
       "void (*signal(int sig, void (*h)(int))"},
      {"the name in its return type's word", {"int fint(int x)"}, "fint", true, "int fint(int x)"},
      {"never closed", {"int open(int a,", "  int b"}, "open", true, "int open(int a,"},
      {"a variable", {"\tint counter = 0;  "}, "counter", false, "int counter = 0;"},
      {"a macro", {"#define MAX(a, b) \\", "  ((a) > (b))"}, "MAX", false, "#define MAX(a, b) \\"},
      {"cut to its length", {Long}, "many", true, Long.substr(0, kDeclarationLength)},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(DeclarationOf(C.Lines, C.Tag, C.Function), C.Declaration) << C.Name;
  }
}

}  // namespace
