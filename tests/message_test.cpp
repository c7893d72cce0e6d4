#include "message.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "formats.h"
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

// The JSON's record and the printed text come from the one call.
TEST(ErrorTest, NoteErrorKeepsTheMessageAndPrintsIt) {
  ForgetRunMessages();
  std::string Printed = CaptureOutput([] {
    NoteError({true, "Ignoring invalid header", "a.c", 7, 0, "/*DATA */"},
              "TALVEN Warning: Ignoring invalid header at line %lld in file %s:\n%s\n", 7LL, "a.c",
              "/*DATA */");
  });
  EXPECT_EQ(Printed,
            "TALVEN Warning: Ignoring invalid header at line 7 in file a.c:\r\n/*DATA */\r\n");
  EXPECT_TRUE(ErrorsPrinted());
  ASSERT_EQ(RunMessages().size(), 1u);
  const RunMessage& Kept = RunMessages()[0];
  EXPECT_TRUE(Kept.Warning);
  EXPECT_EQ(Kept.Text, "Ignoring invalid header");
  EXPECT_EQ(Kept.FileName, "a.c");
  EXPECT_EQ(Kept.LineNumber, 7);
  EXPECT_EQ(Kept.SourceLine, "/*DATA */");
  ForgetRunMessages();
}

}  // namespace

namespace {

// Placeholders and conversions as one mark, so that README's NAME and the
// code's %s read alike.
std::string Shape(std::string Text, bool Readme) {
  std::string Out;
  for (std::size_t At = 0; At < Text.size();) {
    if (!Readme && Text[At] == '%') {
      std::size_t End = Text.find_first_of("sdXu", At + 1);
      Out += '%';
      At = End + 1;
      continue;
    }
    if (Readme && std::isdigit(static_cast<unsigned char>(Text[At])) &&
        (At == 0 || !std::isalnum(static_cast<unsigned char>(Text[At - 1])))) {
      // A number the code gives as a value: the limits.
      std::size_t End = At;
      while (End < Text.size() && std::isdigit(static_cast<unsigned char>(Text[End]))) ++End;
      if (End == Text.size() || !std::isalpha(static_cast<unsigned char>(Text[End]))) {
        Out += '%';
        At = End;
        continue;
      }
    }
    if (Readme) {
      bool Replaced = false;
      for (const char* Word : {"OPTION", "FORMAT", "SIZE", "NAME", "REASON", "LIST", "CODE", "KIND",
                               "VALUE", "CANDIDATES", "N"}) {
        std::string_view Rest = std::string_view(Text).substr(At);
        const std::size_t Length = std::strlen(Word);
        const bool Whole =
            Rest.starts_with(Word) &&
            (Rest.size() == Length || !std::isalpha(static_cast<unsigned char>(Rest[Length]))) &&
            (At == 0 || !std::isalpha(static_cast<unsigned char>(Text[At - 1])) ||
             Text.compare(At - 2, 2, "0x") == 0);
        if (Whole) {
          Out += '%';
          At += Length;
          Replaced = true;
          break;
        }
      }
      if (Replaced) continue;
    }
    Out += Text[At++];
  }
  return Out;
}

// The string literals of C++ Code, as written (escapes kept), its
// comments and character literals passed over.
std::vector<std::string> StringLiterals(const std::string& Code) {
  std::vector<std::string> Found;
  for (std::size_t At = 0; At < Code.size(); ++At) {
    if (Code.compare(At, 2, "//") == 0) {
      At = Code.find('\n', At);
      if (At == std::string::npos) break;
    } else if (Code.compare(At, 2, "/*") == 0) {
      At = Code.find("*/", At + 2);
      if (At == std::string::npos) break;
      ++At;
    } else if (Code[At] == '\'' || Code[At] == '"') {
      const char Quote = Code[At];
      std::size_t End = At + 1;
      while (End < Code.size() && Code[End] != Quote) End += Code[End] == '\\' ? 2u : 1u;
      if (Quote == '"') Found.push_back(Code.substr(At + 1, End - At - 1));
      At = End;
    }
  }
  return Found;
}

}  // namespace

// README's table of messages and the code's texts, both ways: every message
// the binary can print is in the table, and the table holds no other.
TEST(MessageTableTest, TheReadmeHoldsEveryMessage) {
  const std::string Readme = ReadFile(std::string(TALVEN_SOURCE_DIR) + "/README.md");
  const std::size_t Table = Readme.find("| message | when | exit |");
  ASSERT_NE(Table, std::string::npos);
  std::set<std::string> Documented;
  const std::size_t TableEnd = Readme.find("\n\n", Table);
  for (std::size_t Row = Readme.find("\n| `", Table); Row < TableEnd;
       Row = Readme.find("\n| `", Row + 1)) {
    const std::string Cell = Readme.substr(Row + 3, Readme.find(" | ", Row + 3) - Row - 3);
    for (std::size_t At = Cell.find('`'); At != std::string::npos; At = Cell.find('`', At + 1)) {
      std::size_t End = Cell.find('`', At + 1);
      Documented.insert(Shape(Cell.substr(At + 1, End - At - 1), true));
      At = End;
    }
  }
  // Every string literal of the sources that is a message, up to its first
  // line end; pieces put together elsewhere (ending in a blank) left out.
  std::set<std::string> Printed;
  for (const auto& File :
       std::filesystem::recursive_directory_iterator(std::string(TALVEN_SOURCE_DIR) + "/src")) {
    if (!File.is_regular_file()) continue;
    const std::string Code = ReadFile(File.path());
    for (const std::string& Found : StringLiterals(Code)) {
      std::string Literal = Found;
      // An environment variable's name (TALVEN_CTAGS_TIMEOUT) is none.
      if (!Literal.starts_with("TALVEN:") && !Literal.starts_with("TALVEN Warning") &&
          !Literal.starts_with("Usage: talven listfile") && Literal != "out of memory\\n" &&
          !Literal.starts_with("Illegal pass number"))
        continue;
      Literal = Literal.substr(0, Literal.find("\\n"));
      if (Literal.ends_with(' ')) continue;
      Printed.insert(Shape(Literal, false));
    }
  }
  // The block errors' first line names its problem as a value.
  ASSERT_EQ(Printed.erase("TALVEN: % at line % in file %"), 1u);
  Printed.insert("TALVEN: Unexpected end of file at line % in file %");
  Printed.insert("TALVEN: Improperly nested block at line % in file %");
  Printed.insert("The block starts at line % with the following text:");
  // The formats' names come from their table.
  ASSERT_EQ(Printed.erase("TALVEN: Unknown format % (%)."), 1u);
  Printed.insert("TALVEN: Unknown format % (" + FormatNames() + ").");
  EXPECT_EQ(Documented, Printed);
}

namespace {

// The words of Text that begin with '-', Text cut at blanks, quotes,
// commas and '=' ("--format=FORMAT" is --format).
std::set<std::string> OptionWords(const std::string& Text) {
  std::set<std::string> Found;
  std::string Word;
  for (std::size_t At = 0; At <= Text.size(); ++At) {
    const char c = At < Text.size() ? Text[At] : ' ';
    if (c == ' ' || c == '"' || c == ',' || c == '=') {
      if (Word.starts_with('-')) Found.insert(Word);
      Word.clear();
    } else {
      Word += c;
    }
  }
  return Found;
}

}  // namespace

// --help's option list and the manual's OPTIONS name the same options,
// their short names too.
TEST(MessageTableTest, TheManualHoldsEveryOptionOfTheHelp) {
  const std::string Help = ReadFile(Fixture("help.txt"));
  const std::size_t List = Help.find("\nOptions");
  ASSERT_NE(List, std::string::npos);
  std::set<std::string> Helped;
  for (std::size_t Line = Help.find('\n', List + 1) + 1;
       Line < Help.size() && Help.compare(Line, 3, "  -") == 0; Line = Help.find('\n', Line) + 1) {
    // The option's column, up to the blanks before its text.
    const std::string Column = Help.substr(Line + 2, Help.find("  ", Line + 2) - Line - 2);
    for (const std::string& Option : OptionWords(Column)) Helped.insert(Option);
    // Its text's further lines stand under the text.
    while (Help.compare(Help.find('\n', Line) + 1, 5, "     ") == 0)
      Line = Help.find('\n', Line) + 1;
  }
  const std::string Manual = ReadFile(std::string(TALVEN_SOURCE_DIR) + "/doc/talven.1");
  const std::size_t Options = Manual.find("\n.SH OPTIONS\n");
  ASSERT_NE(Options, std::string::npos);
  const std::size_t End = Manual.find("\n.SH ", Options + 1);
  std::set<std::string> Documented;
  for (std::size_t Tp = Manual.find("\n.TP\n", Options); Tp < End;
       Tp = Manual.find("\n.TP\n", Tp + 1)) {
    std::string Tag = Manual.substr(Tp + 5, Manual.find('\n', Tp + 5) - Tp - 5);
    for (std::size_t Dash = Tag.find("\\-"); Dash != std::string::npos; Dash = Tag.find("\\-"))
      Tag.erase(Dash, 1);
    for (const std::string& Option : OptionWords(Tag)) Documented.insert(Option);
  }
  EXPECT_GE(Helped.size(), 10u) << "the help's option list was not found";
  EXPECT_EQ(Helped, Documented);
}
