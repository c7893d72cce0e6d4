/*
 * Checks what is learned from the #define lines of small sources held in strings, with no file
 * read and ctags never run. Text goes through CollectDefines, which adds to one MacroFacts, and
 * then once through ResolveMacros; only after that are the facts asked. The questions are which
 * options ctags gets, which words of a declaration are macros, whether a line only opens a block,
 * and whether a function's name at a given file and line is a macro's use. A file is known by its
 * index in the list, so the order of the strings matters wherever a test names a file.
 */
#include "macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctagsinput.h"

namespace {

// Facts of all Files together, each string a whole file whose lines count from 1. Blank holds one
// list of block ranges per file, by the same index; it may be shorter than Files, and a file
// without an entry is read as it stands.
MacroFacts Learned(const std::vector<std::string>& Files,
                   const std::vector<std::vector<LineRange>>& Blank = {}) {
  MacroFacts Facts;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    // A copy, since BlankBlockText works on the characters in place and Files is const.
    std::string Text = Files[i];
    std::int64_t Line = 1;
    std::size_t Next = 0;
    // Blanking has to come before CollectDefines, which would otherwise collect the directives
    // inside a block.
    if (i < Blank.size()) BlankBlockText(Text.data(), Text.size(), Line, Blank[i], Next);
    CollectDefines(Text, i, 1, Facts);
  }
  // Once, after the last file: a definition may name a macro that is defined further on, as U_CAPI
  // does with U_CFUNC and U_EXPORT below.
  ResolveMacros(Facts);
  return Facts;
}

// What libraries define around their declarations, and what ctags is
// told of it; what is code of its own, or goes nowhere, tells it nothing.
TEST(MacrosTest, WhatCtagsIsToldOfEachDefinition) {
  const struct {
    const char* What;
    const char* Source;
    // One option to a line, in order of the macros' names and not of their definitions:
    // DEPRECATED_FOR comes before DEPRECATED_IN_2_44_FOR, though defined after it. An empty string
    // means that ctags is told nothing.
    const char* Options;
  } Cases[] = {
      {"nothing", "#define U_EXPORT2\n", "-IU_EXPORT2\n"},
      {"nothing but a comment", "#define A /* empty */\n#define B // none\n", "-IA\n-IB\n"},
      {"an attribute", "#define API __attribute__((visibility(\"default\")))\n", "-IAPI\n"},
      {"__declspec and [[...]]", "#define EXP __declspec(dllexport)\n#define ND [[nodiscard]]\n",
       "-IEXP\n-IND\n"},
      {"a calling convention", "#define SDLCALL __cdecl\n", "-ISDLCALL\n"},
      {"extern \"C\" and its brace", "#define BEGIN_DECL extern \"C\" {\n", "-IBEGIN_DECL\n"},
      {"a deprecation with a message", "#define DEPRECATED(msg) __attribute__((deprecated(msg)))\n",
       "-IDEPRECATED+\n"},
      {"its own argument",
       "#define LIB_EXTERN(type) extern __attribute__((visibility(\"default\"))) type\n",
       "-DLIB_EXTERN(type)=type\n"},
      {"its variable arguments", "#define PASS(...) __VA_ARGS__\n", "-DPASS(...)=__VA_ARGS__\n"},
      {"a pointer to its argument",
       "#define LIBCALL\n#define LIB_CALLBACK(name) (LIBCALL * name)\n",
       "-ILIBCALL\n-DLIB_CALLBACK(name)=(*name)\n"},
      {"static, inline", "#define FORCE_INLINE static __inline__ __attribute__((always_inline))\n",
       "-DFORCE_INLINE=static\n"},
      {"a chain, in any order",
       "#define U_CAPI U_CFUNC U_EXPORT\n#define U_CFUNC extern\n"
       "#define U_EXPORT __attribute__((visibility(\"default\")))\n",
       "-IU_CAPI\n-IU_CFUNC\n-IU_EXPORT\n"},
      {"a chain through arguments",
       "#define DEPRECATED_IN_2_44_FOR(f) DEPRECATED_FOR(f) EXTERN_API\n"
       "#define DEPRECATED_FOR(f) __attribute__((__deprecated__(\"Use '\" #f \"' instead\")))\n"
       "#define EXTERN_API extern\n",
       "-IDEPRECATED_FOR+\n-IDEPRECATED_IN_2_44_FOR+\n-IEXTERN_API\n"},
      {"any #if branch that counts",
       "#ifdef _WIN32\n#define API __declspec(dllexport)\n#else\n#define API\n#endif\n"
       "#ifdef __cplusplus\n#  define BEGIN extern \"C\" {\n#else\n#  define BEGIN\n#endif\n",
       "-IAPI\n-IBEGIN\n"},
      {"continued lines",
       "#define LONG \\\n    __attribute__((a)) \\\r\n    __declspec(b)\nint x;\n", "-ILONG\n"},
      {"cut by the end of its file", "#define CUT __attribute__((x)) \\", "-ICUT\n"},
      {"cut within its attribute", "#define OPEN __attribute__((x", ""},
      {"code of its own",
       "#define MAX 10\n#define T int\n#define F(x) ((x) + 1)\n#define TWO(a, b) a b\n"
       "#define S \"text\"\n#define W(x) static x\n#define ADD(x) x + 1\n"
       "#define OPENS(x) (x\n#define EMPTY() ()\n#define STAR *\n"
       "#define QUOTED(a\"b) a\n#define NUMBER(1) x\n#define BLANKED(a b) a\n",
       ""},
      {"a macro that names itself, or one another", "#define LOOP LOOP\n#define A B\n#define B A\n",
       ""},
      {"a function-like one used bare", "#define F(x)\n#define G F\n", "-IF+\n"},
      {"an include guard", "#ifndef API_H\n#define API_H\n#endif\n", ""},
      {"a directive after blanks", "  #  define SPACED\n", "-ISPACED\n"},
      {"no directive: in a line, a word that only starts so",
       "int a; #define X\n#defined Y\n#define\n", ""},
  };
  for (const auto& C : Cases) {
    // The whole output is compared, so an option too many fails a case as surely as a missing one.
    // Each case starts from fresh facts, and macros of one can't affect another.
    EXPECT_EQ(CtagsMacroOptions(Learned({C.Source})), C.Options) << C.What;
  }
}

// A block's text is no code: a #define there teaches nothing.
TEST(MacrosTest, ABlocksTextIsPassedOver) {
  const std::string Source =
      "#if 0\n/*DATA X*/\n#define INBLOCK\n#define TOO __cdecl\n/*END*/\n#endif\n#define AFTER\n";
  EXPECT_EQ(CtagsMacroOptions(Learned({Source}, {{{3, 4}}})), "-IAFTER\n");
}

// A file read in pieces: each piece's lines count from its first, as far
// as a function-like macro's line is wanted.
TEST(MacrosTest, LinesCountFromEachPiece) {
  // Collected by hand, because Learned passes 1 as the first line of every text. Both pieces carry
  // file index 0 and so belong to one file.
  MacroFacts Facts;
  CollectDefines("#define FIRST(x)\n", 0, 1, Facts);
  CollectDefines("int x;\n#define LATER(x) \\\n  x\n#define LAST(x)\n", 0, 2, Facts);
  ResolveMacros(Facts);
  EXPECT_FALSE(IsMacroUse(Facts, "LATER", 0, 2));
  EXPECT_TRUE(IsMacroUse(Facts, "LATER", 0, 4));
  EXPECT_FALSE(IsMacroUse(Facts, "LAST", 0, 4));
  EXPECT_TRUE(IsMacroUse(Facts, "LAST", 0, 6));
}

TEST(MacrosTest, TheMacrosAmongADeclarationsWords) {
  const MacroFacts Facts = Learned(
      {"#define U_CAPI extern\n#define U_EXPORT2\n#define API\n"
       "#define DEPRECATED(m) __attribute__((deprecated(m)))\n#define LIB_EXTERN(t) extern t\n"
       "#ifdef __cplusplus\n#define BEGIN_DECL extern \"C\" {\n#else\n#define "
       "BEGIN_DECL\n#endif\n"});
  const struct {
    const char* Words;
    // In the order they stand in Words. DEPRECATED comes with its argument, where the parentheses
    // inside the quotes don't end it; LIB_EXTERN comes without, as its argument is the
    // declaration's own type.
    std::vector<std::string> Macros;
  } Cases[] = {
      {"U_CAPI UCollator* U_EXPORT2 ", {"U_CAPI", "U_EXPORT2"}},
      {"DEPRECATED(\"use x (or y) instead\") API size_t ",
       {"DEPRECATED(\"use x (or y) instead\")", "API"}},
      {"LIB_EXTERN(int) ", {"LIB_EXTERN"}},
      {"static const char *", {}},
      {"\"U_CAPI\" int ", {}},
  };
  for (const auto& C : Cases) EXPECT_EQ(MacrosAmong(Facts, C.Words), C.Macros) << C.Words;
  // BEGIN_DECL has two definitions, one of them empty; the one that opens a brace is enough.
  // Blanks around the name do no harm, but other code on the line does, and API is a macro that
  // opens nothing.
  EXPECT_TRUE(OpensBlockAlone(Facts, "  BEGIN_DECL  "));
  EXPECT_FALSE(OpensBlockAlone(Facts, "BEGIN_DECL int x;"));
  EXPECT_FALSE(OpensBlockAlone(Facts, "API"));
}

// A function-like macro of the sources is used where ctags sees a
// function of its name, but where its own file declares the function
// before it (a macro that stands for a library's function).
TEST(MacrosTest, AFunctionNamedAfterAMacroIsItsUse) {
  const MacroFacts Facts = Learned({"int getc(void *f);\n#define getc(f) fast_getc(f)\n",
                                    "#define SYSCALL_DEFINE3(n, ...) x\n"});
  EXPECT_FALSE(IsMacroUse(Facts, "getc", 0, 1));
  EXPECT_TRUE(IsMacroUse(Facts, "getc", 0, 5));
  EXPECT_TRUE(IsMacroUse(Facts, "getc", 1, 1));
  EXPECT_TRUE(IsMacroUse(Facts, "SYSCALL_DEFINE3", 0, 1));
  // fast_getc only appears in the body of getc; that doesn't make it a macro.
  EXPECT_FALSE(IsMacroUse(Facts, "fast_getc", 1, 1));
}

}  // namespace
