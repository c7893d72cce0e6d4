/*
 * Runs ParseArguments over a table of command lines and compares the options and names it returns,
 * order included. Described flattens each GivenOption into one string, so a table row can state a
 * value and a problem in the same form. A second test covers how SameLetters folds case.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two options that share a beginning, so that a prefix can be ambiguous.
constexpr OptionRow kRows[] = {
    {"strict"}, {"format", 'f', true}, {"force"}, {"help", 'h'}, {"version", 'V'},
};

// Each option as one word: its long name and value, or its problem.
std::string Described(const GivenOption& Option) {
  // The three problem cases return before kRows is indexed, so Option.Row is read only for an
  // option without a problem.
  switch (Option.Problem) {
    case OptionProblem::kUnknown:
      return "unknown " + Option.Shown;
    case OptionProblem::kAmbiguous:
      return "ambiguous " + Option.Shown + " (" + Option.Alternatives + ")";
    case OptionProblem::kNeedsValue:
      return "no value " + Option.Shown;
    case OptionProblem::kNone:
      break;
  }
  std::string Out(kRows[Option.Row].Long);
  // The equals sign stays even when the value is empty, which keeps "format=" (from --format=)
  // apart from "no value --format" (from --format as the last word).
  if (kRows[Option.Row].TakesValue) Out += "=" + std::string(Option.Value);
  return Out;
}

TEST(OptionsTest, TakesWhatGetoptLongTakes) {
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Options;
    std::vector<std::string> Names;
  };
  // An option that needs a value takes the next word whatever it looks like, so --format --strict
  // gives the value --strict. A prefix counts once a single row fits: --form can only be format,
  // while --fo also fits force. A value given to strict, which takes none, makes the whole word
  // unknown.
  const Case Cases[] = {
      {{"list", "--strict", "out"}, {"strict"}, {"list", "out"}},
      {{"--format=html", "list"}, {"format=html"}, {"list"}},
      {{"--format", "html", "list"}, {"format=html"}, {"list"}},
      {{"--format", "--strict"}, {"format=--strict"}, {}},
      {{"--format="}, {"format="}, {}},
      {{"--format=a=b"}, {"format=a=b"}, {}},
      {{"--form", "pdf"}, {"format=pdf"}, {}},
      {{"--fo=x"}, {"ambiguous --fo (--format or --force)"}, {}},
      {{"--f"}, {"ambiguous --f (--format or --force)"}, {}},
      {{"--s", "--v", "--h"}, {"strict", "version", "help"}, {}},
      {{"--strictly"}, {"unknown --strictly"}, {}},
      {{"--strict=yes"}, {"unknown --strict=yes"}, {}},
      {{"--=x", "a"}, {"unknown --=x"}, {"a"}},
      {{"--format"}, {"no value --format"}, {}},
      {{"-h"}, {"help"}, {}},
      {{"-hV"}, {"help", "version"}, {}},
      {{"-fpdf", "a"}, {"format=pdf"}, {"a"}},
      {{"-f", "pdf", "a"}, {"format=pdf"}, {"a"}},
      {{"-hf"}, {"help", "no value -f"}, {}},
      {{"-x", "a"}, {"unknown -x"}, {"a"}},
      {{"-hx"}, {"help", "unknown -hx"}, {}},
      {{"-", "--", "--strict", "-h"}, {}, {"-", "--strict", "-h"}},
      {{"--bogus", "a", "b", "--help"}, {"unknown --bogus", "help"}, {"a", "b"}},
  };
  for (const Case& C : Cases) {
    // No null pointer closes this vector, unlike the argv of main, so the parser has to go by the
    // count alone.
    std::vector<char*> Argv = {const_cast<char*>("talven")};
    for (const std::string& Arg : C.Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
    const ParsedArguments Parsed =
        ParseArguments(static_cast<int>(Argv.size()), Argv.data(), kRows);
    std::vector<std::string> Options, Names;
    for (const GivenOption& Option : Parsed.Options) Options.push_back(Described(Option));
    for (const char* Name : Parsed.Names) Names.emplace_back(Name);
    const std::string Shown = ::testing::PrintToString(C.Args);
    EXPECT_EQ(Options, C.Options) << Shown;
    EXPECT_EQ(Names, C.Names) << Shown;
  }
}

TEST(OptionsTest, SameLettersIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(SameLetters("A4", "a4"));
  EXPECT_TRUE(SameLetters("LeTTer", "letter"));
  EXPECT_FALSE(SameLetters("a", "a4"));
  // The second bytes, a4 and 84, differ only in the bit 0x20, just as ASCII cases do, so folding
  // by that bit alone would wrongly match them.
  EXPECT_FALSE(SameLetters("\xc3\xa4", "\xc3\x84")) << "bytes of UTF-8 are no letters";
}

}  // namespace
