#include "declarationrows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "declared_entries.h"
#include "encoding.h"

namespace {

using namespace std::string_literals;

// The columns a row takes: characters where it is UTF-8, else bytes.
std::size_t ColumnsOf(const std::string& Row) {
  if (!IsValidUtf8(Row)) return Row.size();
  std::size_t Count = 0;
  for (char c : Row) Count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return Count;
}

// What a source's bytes print as: nothing that would move the paper or the
// cursor reaches the page, and each column is one character of it.
TEST(DeclarationRowsTest, PrintedFormShowsEveryByteInItsColumns) {
  struct Case {
    std::string Line, Shown;
    std::size_t Columns;
  };
  const Case Cases[] = {
      {"int x;", "int x;", 6},
      {"\tint x;\t/* x */", "        int x;  /* x */", 23},
      {"ab\tc", "ab      c", 9},
      {"^L\t.", "^L      .", 9},  // a caret as written takes its columns too
      {"\f\t.", "^L      .", 9},
      {"a\fb \x1B[1m \x01\x7F\x00z"s, "a^Lb ^[[1m ^A^?^@z", 18},
      {"a\rb\r", "ab", 2},
      {"int x;  \t ", "int x;", 6},
      {"\xC2\xB5m caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80",
       "\xC2\xB5m caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80", 11},
      {"nel\xC2\x85 \xE2\x80\xAEltr", "nel\xEF\xBF\xBD \xEF\xBF\xBDltr", 9},
      {"caf\xE9 \x93q\x94 \x81\x9D", "caf\xE9 \x93q\x94 ??", 11},  // Windows-1252
      {"caf\xE9\t\x0C", "caf\xE9    ^L", 10},
      {"", "", 0},
  };
  for (const Case& C : Cases) {
    const PrintedLine Shown = PrintedForm(C.Line);
    EXPECT_EQ(Shown.Bytes, C.Shown) << C.Line;
    EXPECT_EQ(Shown.Columns.size(), C.Columns) << C.Line;
  }
}

std::vector<std::string> RowsOf(const std::string& Line, std::size_t Width = 80) {
  std::vector<std::string> Rows;
  AppendDeclarationRows(Rows, Line, Width);
  return Rows;
}

// A line that fits stands four columns in; a longer one breaks after a
// comma that fills half its row, else after its last word that leaves room
// for " \", else within a word where a '\' fits, and goes on four columns
// further in than its own text starts.
TEST(DeclarationRowsTest, LongLinesWrapWithTheirContinuationMarked) {
  const std::string Fits(76, 'x');
  const std::string Word72 = std::string(72, 'w');
  struct Case {
    const char* What;
    std::string Line;
    std::vector<std::string> Rows;
  };
  const Case Cases[] = {
      {"short", "int x;", {"    int x;"}},
      {"empty", "", {""}},
      {"exactly 76", Fits, {"    " + Fits}},
      {"76 characters of UTF-8",
       std::string(70, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       {"    " + std::string(70, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}},
      {"parameters",
       "int print_table(const char *title, const struct print_row *rows, size_t row_count, "
       "unsigned flags, FILE *out)",
       {"    int print_table(const char *title, const struct print_row *rows, \\",
        "        size_t row_count, unsigned flags, FILE *out)"}},
      {"no comma late enough",
       "int f(int a, " + std::string(50, 'y') + " zz zz zz zz zz zz zz",
       {"    int f(int a, " + std::string(50, 'y') + " zz zz zz \\", "        zz zz zz zz"}},
      {"a word longer than a row",
       Word72 + "abcdefghij",
       {"    " + Word72 + "abc\\", "        defghij"}},
      {"a blank after the cut stays",
       std::string(75, 'w') + " z",
       {"    " + std::string(74, 'w') + "\\", "        w z"}},
      {"a caret keeps its letter",
       std::string(74, 'w') + "\fx",
       {"    " + std::string(74, 'w') + "\\", "        ^Lx"}},
      {"its own indentation",
       "\t/* a comment long enough that its line goes past the eightieth column */",
       {"            /* a comment long enough that its line goes past the eightieth \\",
        "                column */"}},
      {"deep indentation hangs at half the width",
       std::string(60, ' ') + "aaaa bbbb cccc dddd eeee ffff",
       {std::string(64, ' ') + "aaaa bbbb cccc \\", std::string(40, ' ') + "dddd eeee ffff"}},
  };
  for (const Case& C : Cases) {
    const std::vector<std::string> Rows = RowsOf(C.Line);
    EXPECT_EQ(Rows, C.Rows) << C.What;
    for (const std::string& Row : Rows) {
      EXPECT_LE(ColumnsOf(Row), 80u) << C.What << ": " << Row;
      EXPECT_FALSE(Row.ends_with(' ')) << C.What;
    }
  }
}

// Whatever the line and the width, its rows fit and hold every character
// it prints, in order, each but the last ended by its mark.
TEST(DeclarationRowsTest, RowsHoldTheWholeLineWithinTheWidth) {
  std::string Long;
  for (int i = 0; i < 60; ++i) Long += "word" + std::to_string(i) + (i % 7 ? " " : ", ");
  const std::string Lines[] = {Long, std::string(300, 'z'), "\t\t" + Long,
                               std::string(40, '\f') + Long, "caf\xE9 " + Long};
  for (std::size_t Width : {80u, 40u, 12u}) {
    for (const std::string& Line : Lines) {
      const std::vector<std::string> Rows = RowsOf(Line, Width);
      std::string Joined;
      for (std::size_t k = 0; k < Rows.size(); ++k) {
        EXPECT_LE(ColumnsOf(Rows[k]), Width) << Rows[k];
        std::string Row = Rows[k].substr(Rows[k].find_first_not_of(' '));
        if (k + 1 < Rows.size()) {
          ASSERT_EQ(Row.back(), '\\') << Rows[k];
          Row.pop_back();
        }
        Joined += Row;
      }
      std::string Shown = PrintedForm(Line).Bytes;
      std::erase(Shown, ' ');
      std::erase(Joined, ' ');
      EXPECT_EQ(Joined, Shown) << Width;
    }
  }
}

// A declaration's lines, each as its rows; where it stands in another
// listed file, a line before it says where, in the same form.
TEST(DeclarationRowsTest, RowsOfAnEntryAndWhereItIsDeclared) {
  EXPECT_TRUE(DeclarationRows(Block(kDataRecord, "none"), 80).empty());
  GlossaryEntry Empty = DeclaredEntry(kDataRecord, "empty", "a.h", 3, "", {"struct", "", {}, {}});
  EXPECT_TRUE(DeclarationRows(Empty, 80).empty());

  GlossaryEntry Entry =
      DeclaredEntry(kDataRecord, "point", "a.c", 10, "struct point {\n\tint x;\n\n\tint y;\n}",
                    {"struct", "", {}, {}});
  const std::vector<std::string> Own = {"    struct point {", "            int x;", "",
                                        "            int y;", "    }"};
  EXPECT_EQ(DeclarationRows(Entry, 80), Own);

  DeclarationDetail Elsewhere = *Entry.Detail;
  Elsewhere.FileName = "include/types\f.h";
  Elsewhere.Line = 41;
  Entry.Detail = std::make_shared<const DeclarationDetail>(Elsewhere);
  std::vector<std::string> Expected = {"    Declared in include/types^L.h:41"};
  Expected.insert(Expected.end(), Own.begin(), Own.end());
  EXPECT_EQ(DeclarationRows(Entry, 80), Expected);

  Elsewhere.FileName = "src/" + std::string(50, 'd') + "/types.h";
  Entry.Detail = std::make_shared<const DeclarationDetail>(Elsewhere);
  const std::vector<std::string> Rows = DeclarationRows(Entry, 80);
  ASSERT_EQ(Rows.size(), Own.size() + 2);
  EXPECT_EQ(Rows[0], "    Declared in \\");
  EXPECT_EQ(Rows[1], "        src/" + std::string(50, 'd') + "/types.h:41");
}

}  // namespace
