#include "roff.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Hostile lines of text, and the roff lines that show each as written in
// no-fill mode: none a request, no byte an escape of roff's own.
TEST(RoffTest, NoLineOfTextIsRoff) {
  const std::pair<std::string, std::string> Cases[] = {
      {"plain text", "plain text\n"},
      {"", "\n"},
      {".TH EVIL 1", "\\&.TH EVIL 1\n"},
      {"'br", "\\&'br\n"},
      {"..", "\\&..\n"},
      {" .not first", " .not first\n"},
      {"a \\fBbold\\fR \\\\ \\", "a \\efBbold\\efR \\e\\e \\e\n"},
      {"\\*(Tm \\n[x] \\$1 \\c", "\\e*(Tm \\en[x] \\e$1 \\ec\n"},
      {"-rf --long -", "\\-rf \\-\\-long \\-\n"},
      {"\"quoted\" it's", "\"quoted\" it's\n"},
      {"trailing  ", "trailing  \\&\n"},
      {"tab\tin\t", "tab\tin\t\\&\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\\[u00E9] \\[u20AC] \\[u1F600]\n"},
      {"caf\xE9 \x93quoted\x94", "caf\\[u00E9] \\[u201C]quoted\\[u201D]\n"},  // Windows-1252
      {"bell\x07 del\x7F nel\xC2\x85", "bell\\[uFFFD] del\\[uFFFD] nel\\[uFFFD]\n"},
      {"\xE2\x80\xAEreversed", "\\[uFFFD]reversed\n"},
      {"cr\r", "cr\n"},
      {"page\f.next\f'then", "page\n\\&.next\n\\&'then\n"},
      {"page end \f", "page end \\&\n\n"},
  };
  for (const auto& [Line, Roff] : Cases) {
    std::string Out;
    AppendRoffLine(Out, Line);
    EXPECT_EQ(Out, Roff) << Line;
  }
}

// Filled text, as NAME and FILES hold it, and a request's quoted
// argument: a tab or form feed is a blank, a quote cannot end it.
TEST(RoffTest, FilledTextAndArguments) {
  const std::pair<std::string, std::string> Filled[] = {
      {"a\tb\fc", "a b c\n"},
      {".x -y", "\\&.x \\-y\n"},
      {"end\t", "end \\&\n"},
      // Cut where the next word would pass 80 bytes, at the last blank of
      // a run, none left at the line's end.
      {std::string(76, 'a') + " \t  " + std::string(10, 'b'),
       std::string(76, 'a') + "\n" + std::string(10, 'b') + "\n"},
      {"   " + std::string(90, 'c') + " d", "   " + std::string(90, 'c') + "\nd\n"},
  };
  for (const auto& [Line, Roff] : Filled) {
    std::string Out;
    AppendRoffLine(Out, Line, true);
    EXPECT_EQ(Out, Roff) << Line;
  }
  const std::pair<std::string, std::string> Arguments[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\(dqhi\\(dq\""},
      {".TH \\ -x\t\x01", "\".TH \\e \\-x \\[uFFFD]\""},
  };
  for (const auto& [Text, Roff] : Arguments) {
    std::string Out;
    AppendRoffArgument(Out, Text);
    EXPECT_EQ(Out, Roff) << Text;
  }
}

// A line made in pieces keeps its guard at its start and its end however
// it is cut.
TEST(RoffTest, PiecesOfOneLine) {
  std::string Out;
  RoffLine Line;
  AppendRoffText(Out, "", Line);
  AppendRoffText(Out, ".a ", Line);
  AppendRoffText(Out, "b ", Line);
  EndRoffLine(Out, Line);
  AppendRoffText(Out, "'c", Line);
  EndRoffLine(Out, Line);
  EXPECT_EQ(Out, "\\&.a b \\&\n\\&'c\n");
}

}  // namespace
