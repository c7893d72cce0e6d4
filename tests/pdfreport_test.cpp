#include "pdfreport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "encoding.h"
#include "test_util.h"

namespace {

constexpr double kAdvance = 0.602;  // DejaVu Sans Mono's, in em

// Rows as a line wraps at the row's width: how many the layout is told.
std::size_t HardRows(const std::vector<std::size_t>& Lines, std::size_t k, std::size_t Columns) {
  return std::max<std::size_t>(1, (Lines[k] + Columns - 1) / Columns);
}

std::vector<std::size_t> WithLine(std::vector<std::size_t> Lines, std::size_t Width) {
  Lines.push_back(Width);
  return Lines;
}

TEST(PdfReportTest, LayoutFitsTheWidestLineAndEveryRow) {
  const double A4Width = 595.276 - 80, A4Height = 841.89 - 72;
  const double LetterHeight = 792 - 72;
  struct Case {
    const char* Name;
    double Height;
    double Leading;  // 0: only the bounds below
    std::vector<std::size_t> Lines;
    double Size;  // 0: only the bounds below
    std::size_t MinColumns;
  };
  const Case Cases[] = {
      {"80 columns: 10 pt", A4Height, 11.5, std::vector<std::size_t>(63, 80), 10, 80},
      {"narrower: still 10 pt", A4Height, 11.5, {20}, 10, 80},
      {"100 columns: smaller, no wrap", A4Height, 0, {100, 10}, 0, 100},
      {"130 columns: 8 pt, and it wraps", A4Height, 9.2, {130, 10}, 8, 106},
      {"past 8 pt: 8 pt and rows wrap", A4Height, 9.2, {400}, 8, 0},
      {"rows close up at 8 pt", A4Height, 0, WithLine(std::vector<std::size_t>(63, 80), 3000), 8,
       0},
      {"63 rows on Letter at 10 pt", LetterHeight, 0, std::vector<std::size_t>(63, 80), 10, 80},
  };
  for (const Case& C : Cases) {
    PageLayout Layout = LayOutPage(
        A4Width, C.Height, kAdvance, C.Lines,
        [&](std::size_t k, std::size_t Columns) { return HardRows(C.Lines, k, Columns); });
    if (C.Size) {
      EXPECT_DOUBLE_EQ(Layout.FontSize, C.Size) << C.Name;
    }
    if (C.Leading) {
      EXPECT_NEAR(Layout.Leading, C.Leading, 1e-9) << C.Name << ": 1.15 sizes apart";
    }
    EXPECT_GE(Layout.FontSize, 8) << C.Name;
    EXPECT_LE(Layout.FontSize, 10) << C.Name;
    EXPECT_GE(Layout.RowColumns, C.MinColumns) << C.Name;
    EXPECT_LE(static_cast<double>(Layout.RowColumns) * Layout.FontSize * kAdvance, A4Width + 1e-6)
        << C.Name << ": a row fits across";
    std::size_t Rows = 0;
    for (std::size_t Width : C.Lines)
      Rows += std::max<std::size_t>(1, (Width + Layout.RowColumns - 1) / Layout.RowColumns);
    EXPECT_LE(static_cast<double>(Rows) * Layout.Leading, C.Height + 1e-6) << C.Name;
    EXPECT_GE(Layout.Leading, Layout.FontSize) << C.Name << ": rows do not overlap";
  }
  // Far more rows than fit at 8 pt: smaller still, nothing cut, and the
  // page used, not a corner of it; many short lines, or one that wraps
  // onto rows of many thousand characters.
  const std::vector<std::size_t> Shapes[] = {std::vector<std::size_t>(2000, 80), {100000000}};
  for (const std::vector<std::size_t>& Lines : Shapes) {
    PageLayout Layout =
        LayOutPage(A4Width, A4Height, kAdvance, Lines,
                   [&](std::size_t k, std::size_t Columns) { return HardRows(Lines, k, Columns); });
    std::size_t Rows = 0;
    for (std::size_t Width : Lines)
      Rows += std::max<std::size_t>(1, (Width + Layout.RowColumns - 1) / Layout.RowColumns);
    EXPECT_LE(static_cast<double>(Rows) * Layout.Leading, A4Height + 1e-6) << Lines.size();
    EXPECT_GE(static_cast<double>(Rows) * Layout.Leading, 0.9 * A4Height) << Lines.size();
    EXPECT_GE(Layout.Leading, Layout.FontSize) << Lines.size();
  }
}

// Rows break at their last blank that fits, else at their width, and a
// continuation row holds two columns fewer.
TEST(PdfReportTest, LinesWrapAtBlanks) {
  struct Case {
    const char* Text;
    std::size_t Columns;
    bool Utf8;
    std::vector<std::string> Rows;
  };
  const Case Cases[] = {
      {"short", 10, false, {"short"}},
      {"exactly 10", 10, false, {"exactly 10"}},
      {"one two three four", 10, false, {"one two", "three", "four"}},
      {"0123456789 next", 10, false, {"0123456789", "next"}},
      {"a     b", 3, false, {"a  ", "b"}},
      {"abcdefghijklmnop", 10, false, {"abcdefghij", "klmnop"}},
      {"ab cdefghijklmnop", 10, false, {"ab", "cdefghij", "klmnop"}},
      {"    abcdefghijklm", 10, false, {"    abcdef", "ghijklm"}},
      {"word then blanks          ", 10, false, {"word then", "blanks  "}},
      {"\xCE\xB1\xCE\xB1\xCE\xB1 \xCE\xB2\xCE\xB2",
       5,
       true,
       {"\xCE\xB1\xCE\xB1\xCE\xB1", "\xCE\xB2\xCE\xB2"}},
      {"\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1",
       5,
       true,
       {"\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1", "\xCE\xB1\xCE\xB1"}},
  };
  for (const Case& C : Cases) {
    std::vector<std::string> Rows;
    for (std::string_view Row : WrappedRows(C.Text, C.Columns, C.Utf8)) Rows.emplace_back(Row);
    EXPECT_EQ(Rows, C.Rows) << C.Text;
  }
}

TEST(PdfReportTest, PrintableLines) {
  std::string Scratch, Shown;
  const std::pair<std::string, std::string> Cases[] = {
      {"a\tb", "a       b"},
      {"smile \xF0\x9F\x98\x80!", "smile \xEF\xBF\xBD!"},
      {"1234567\tx\ty", "1234567 x       y"},
      {"CR\r and bell\x07 left out", "CR and bell left out"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"caf\xC3\xA9\tx", "caf\xC3\xA9    x"},
      // The last character the font's two-byte codes carry, and the first
      // they do not.
      {"\xEF\xBF\xBF|\xF0\x90\x80\x80|", "\xEF\xBF\xBF|\xEF\xBF\xBD|"},
  };
  for (const auto& [Line, Expected] : Cases)
    EXPECT_EQ(PrintableLine(Line, Scratch, Shown), Expected) << Line;
}

struct Project {
  TempDir Dir;
  Outcome Text;  // the text report's run
  std::vector<std::string> Pages;
};

// Sources whose blocks fill several pages, with text lines of Width
// columns, a form feed in one, a tab in another; the text report is made
// too, to compare with.
void MakeProject(Project& P, std::size_t Width) {
  std::string Source;
  for (int i = 0; i < 40; ++i) {
    Source += "/*FUNCTION Function" + std::to_string(i) + "*/\r\n";
    for (int k = 0; k < 6; ++k) {
      std::string Line = "line " + std::to_string(k) + " of " + std::to_string(i) + " ";
      Line.resize(k == 0 ? Width : 40, 'x');
      Source += Line + "\r\n";
    }
    if (i == 7) Source += "before\fafter a form feed\r\n\tafter a tab\r\n";
    // A line of UTF-8 that Windows-1252 cannot hold, and one of Windows-1252.
    if (i == 9)
      Source += "UTF-8: \xCE\xB1 \xE2\x86\x92 \xE2\x82\xAC\r\nWindows-1252: caf\xE9 \x80\r\n";
    Source += "/*END\r\n";
  }
  Source += "/*MODULE Module*/\r\nThe module.\r\n/*END\r\n/*DATA Datum*/\r\nA datum.\r\n/*END\r\n";
  WriteFile(P.Dir / "a.c", Source);
  WriteFile(P.Dir / "list", "a.c\r\n");
  P.Text = RunTalven({"list", "report.txt"}, P.Dir.Path);
  std::string Text = ReadFile(P.Dir / "report.txt");
  for (std::size_t At = 0, End; (End = Text.find('\f', At)) != std::string::npos; At = End + 1)
    P.Pages.push_back(Text.substr(At, End - At));
}

// Text without its blanks and line ends, each line as UTF-8.
std::string WithoutWhitespace(const std::string& Text) {
  std::string Kept, Scratch;
  std::string Utf8;
  for (std::size_t At = 0; At < Text.size();) {
    std::size_t End = std::min(Text.find('\n', At), Text.size());
    Utf8 += AsUtf8(std::string_view(Text).substr(At, End - At), Scratch);
    At = End + 1;
  }
  for (char c : Utf8) {
    if (!std::isspace(static_cast<unsigned char>(c))) Kept.push_back(c);
  }
  return Kept;
}

std::string Tool(const std::string& Command) { return RunCommand(Command + " 2>&1").Stdout; }

bool HavePoppler() {
  if (HaveTool("pdftotext") && HaveTool("pdfinfo") && HaveTool("pdffonts")) return true;
  std::cout << "[  SKIPPED ] poppler-utils are not installed\n";
  return false;
}

// Each page of the PDF holds the lines of the same page of the text
// report, for lines of 80 and 130 columns and lines that must wrap; the
// fonts are embedded; qpdf finds nothing wrong.
TEST(PdfReportTest, OnePageForEachPageOfTheText) {
  for (std::size_t Width : {80u, 130u, 300u}) {
    Project P;
    MakeProject(P, Width);
    ASSERT_EQ(P.Text.Status, 0);
    ASSERT_GT(P.Pages.size(), 4u);
    Outcome Run = RunTalven({"list", "report.pdf"}, P.Dir.Path);
    ASSERT_EQ(Run.Status, 0) << Run.Stdout << Run.Stderr;
    const std::string Pdf = P.Dir / "report.pdf";
    EXPECT_TRUE(ReadFile(Pdf).starts_with("%PDF-"));
    if (HaveTool("qpdf")) {
      Outcome Check = RunCommand("qpdf --check '" + Pdf + "' 2>&1");
      EXPECT_EQ(Check.Status, 0) << Check.Stdout;
    } else {
      std::cout << "[  SKIPPED ] qpdf is not installed\n";
    }
    if (!HavePoppler()) continue;
    std::string Info = Tool("pdfinfo '" + Pdf + "'");
    EXPECT_NE(Info.find("Pages:           " + std::to_string(P.Pages.size()) + "\n"),
              std::string::npos)
        << Info;
    EXPECT_NE(Info.find("Title:           list\n"), std::string::npos) << Info;
    EXPECT_NE(Info.find("Producer:        talven " TALVEN_VERSION "\n"), std::string::npos) << Info;
    for (std::size_t Page = 1; Page <= P.Pages.size(); ++Page) {
      std::string Shown = Tool("pdftotext -layout -f " + std::to_string(Page) + " -l " +
                               std::to_string(Page) + " '" + Pdf + "' -");
      EXPECT_EQ(WithoutWhitespace(Shown), WithoutWhitespace(P.Pages[Page - 1]))
          << "page " << Page << " at " << Width << " columns";
    }
    std::string Fonts = Tool("pdffonts '" + Pdf + "'");
    EXPECT_NE(Fonts.find("DejaVuSansMono"), std::string::npos) << Fonts;
    // name, type, encoding, then emb, sub, uni and the object: emb is the
    // fifth word from the end.
    std::istringstream Lines(Fonts);
    std::string Line;
    int Listed = 0;
    for (int k = 0; std::getline(Lines, Line); ++k) {
      if (k < 2) continue;
      std::istringstream Words(Line);
      std::vector<std::string> Word{std::istream_iterator<std::string>(Words), {}};
      ASSERT_GE(Word.size(), 6u) << Line;
      EXPECT_EQ(Word[Word.size() - 5], "yes") << "embedded: " << Line;
      ++Listed;
    }
    EXPECT_GE(Listed, 2) << Fonts;
    EXPECT_EQ(Fonts.find("Syntax"), std::string::npos) << "poppler reads the fonts' maps:\n"
                                                       << Fonts;
  }
}

// The objects of a PDF in qpdf's QDF form, by number.
std::map<int, std::string> QdfObjects(const std::string& Qdf) {
  std::map<int, std::string> Objects;
  for (std::size_t At = Qdf.find(" 0 obj\n"); At != std::string::npos;
       At = Qdf.find(" 0 obj\n", At + 1)) {
    std::size_t Start = Qdf.rfind('\n', At) + 1;
    int Number = std::stoi(Qdf.substr(Start, At - Start));
    std::size_t End = Qdf.find("\nendobj", At);
    Objects[Number] = Qdf.substr(At + 7, End - At - 7);
  }
  return Objects;
}

// The number after Key in Text ("/Dest 52 0 R": 52), or -1.
int Reference(const std::string& Text, const std::string& Key) {
  std::size_t At = Text.find(Key);
  return At == std::string::npos ? -1 : std::stoi(Text.substr(At + Key.size()));
}

// The page each link leads to, in the order of the pages and of their
// links, read from the QDF form, whose "%% Page N" comments name the pages.
std::vector<int> LinkTargets(const std::string& Qdf) {
  std::map<int, std::string> Objects = QdfObjects(Qdf);
  std::vector<int> PageObjects;
  for (std::size_t At = Qdf.find("%% Page "); At != std::string::npos;
       At = Qdf.find("%% Page ", At + 1)) {
    std::size_t Obj = Qdf.find(" 0 obj\n", At);
    std::size_t Start = Qdf.rfind('\n', Obj) + 1;
    PageObjects.push_back(std::stoi(Qdf.substr(Start, Obj - Start)));
  }
  std::vector<int> Targets;
  for (int Page : PageObjects) {
    std::string Body = Objects[Page];
    std::size_t Annots = Body.find("/Annots [");
    if (Annots == std::string::npos) continue;
    std::istringstream Refs(Body.substr(Annots + 9, Body.find(']', Annots) - Annots - 9));
    for (int Annot, Zero; Refs >> Annot >> Zero;) {
      std::string R;
      Refs >> R;
      std::string Destination = Objects[Reference(Objects[Annot], "/Dest ")];
      int Target = std::stoi(Destination.substr(Destination.find('[') + 1));
      auto Found = std::find(PageObjects.begin(), PageObjects.end(), Target);
      Targets.push_back(static_cast<int>(Found - PageObjects.begin()) + 1);
    }
  }
  return Targets;
}

// The page numbers of the contents lines of a text report, in order: the
// number at the end of each line that ends in a leader of dots.
std::vector<int> ContentsPages(const std::vector<std::string>& Pages) {
  std::vector<int> Numbers;
  for (const std::string& Page : Pages) {
    std::istringstream Lines(Page);
    for (std::string Line; std::getline(Lines, Line);) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      std::size_t Digits = Line.find_last_not_of("0123456789");
      if (Digits == std::string::npos || Digits + 1 == Line.size()) continue;
      std::size_t Dots = Line.find_last_not_of(' ', Digits);
      if (Dots != std::string::npos && Dots >= 1 && Line.compare(Dots - 1, 2, "..") == 0) {
        Numbers.push_back(std::stoi(Line.substr(Digits + 1)));
      }
    }
  }
  return Numbers;
}

// Lines far wider than any row: the rows they wrap onto shrink onto their
// page, each row longer than the longest string libharu takes (64 KB), in
// one-byte codes and in UTF-8. (pdftotext stops at 50000 characters a
// page, so only the start of the text is compared.)
TEST(PdfReportTest, VeryLongLinesStayWhole) {
  std::string Ascii, Greek;
  for (int i = 0; i < 1500000; ++i) Ascii.append("w").append(std::to_string(i % 10));
  for (int i = 0; i < 1500000; ++i) Greek += i % 7 ? "\xCE\xB1" : "-";
  for (const std::string* Line : {&Ascii, &Greek}) {
    TempDir Dir;
    WriteFile(Dir / "a.c", "/*DATA Long*/\r\n" + *Line + "\r\n/*END\r\n");
    WriteFile(Dir / "list", "a.c\r\n");
    Outcome Run = RunTalven({"list", "r.pdf"}, Dir.Path);
    ASSERT_EQ(Run.Status, 0) << Run.Stdout << Run.Stderr;
    if (HaveTool("qpdf")) {
      Outcome Check = RunCommand("qpdf --check '" + Dir / "r.pdf" + "' 2>&1");
      EXPECT_EQ(Check.Status, 0) << Check.Stdout;
    }
    if (!HavePoppler()) continue;
    std::string Shown =
        WithoutWhitespace(Tool("pdftotext -layout -f 2 -l 2 '" + Dir / "r.pdf" + "' -"));
    std::string Wanted =
        WithoutWhitespace("Page 2 of 2 Global Data Description Report >>Long (a.c)" + *Line);
    std::size_t Start = Shown.find("(a.c)");
    ASSERT_NE(Start, std::string::npos);
    std::size_t Length = std::min<std::size_t>(40000, Shown.size()) - Start;
    EXPECT_TRUE(Shown.compare(Start, Length, Wanted, Wanted.find("(a.c)"), Length) == 0)
        << "the text's start, as drawn";
  }
}

// With --declarations the PDF prints them as the text report does, page
// for page: the print fixture's and a header's structs of every length,
// some moved to the next page whole, one longer than a page.
TEST(PdfReportTest, DeclarationsOnTheTextReportsPages) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  TempDir Dir;
  std::filesystem::copy_file(Fixture("declarations/print/print.c"), Dir / "print.c");
  std::string Header;
  for (int i = 0; i < 30; ++i) {
    const std::string Name = "shape" + std::to_string(i);
    Header += "#if 0\n/*DATA " + Name + "*/\nA shape.\n/*END*/\n#endif\nstruct " + Name + " {\n";
    for (int k = 0; k < (i * 7) % 25 + (i == 20 ? 60 : 1); ++k)
      Header += "    int side" + std::to_string(k) + ";\n";
    Header += "};\n";
  }
  WriteFile(Dir / "shapes.h", Header);
  WriteFile(Dir / "list", "print.c\nshapes.h\n");
  ASSERT_EQ(RunTalven({"--declarations", "list", "r.rpt"}, Dir.Path).Status, 0);
  ASSERT_EQ(RunTalven({"--declarations", "list", "r.pdf"}, Dir.Path).Status, 0);
  const std::string Text = ReadFile(Dir / "r.rpt");
  std::vector<std::string> Pages;
  for (std::size_t At = 0, End; (End = Text.find('\f', At)) != std::string::npos; At = End + 1)
    Pages.push_back(Text.substr(At, End - At));
  ASSERT_GT(Pages.size(), 5u);
  const std::string Info = Tool("pdfinfo '" + Dir / "r.pdf" + "'");
  EXPECT_NE(Info.find("Pages:           " + std::to_string(Pages.size()) + "\n"), std::string::npos)
      << Info;
  for (std::size_t Page = 1; Page <= Pages.size(); ++Page) {
    const std::string Shown = Tool("pdftotext -layout -f " + std::to_string(Page) + " -l " +
                                   std::to_string(Page) + " '" + Dir / "r.pdf" + "' -");
    EXPECT_EQ(WithoutWhitespace(Shown), WithoutWhitespace(Pages[Page - 1])) << "page " << Page;
  }
  const std::string All = Tool("pdftotext -layout '" + Dir / "r.pdf" + "' -");
  for (const char* Row : {"int print_table(const char *title, const struct print_row *rows, \\",
                          "size_t row_count, enum print_mode mode, unsigned flags, FILE *out)",
                          "PRINT_BOLD = 2,     /* überstrichen, größer: µ-Zeichen */",
                          "PRINT_WIDE          /* café, in Windows-1252 */",
                          "int height; /* a form feed ^L here, and an escape ^[[1m */"}) {
    EXPECT_NE(All.find(Row), std::string::npos) << Row;
  }
}

// Each contents line links to its entry's page, the outline lists the
// sections and the entries, and two runs give the same bytes.
TEST(PdfReportTest, LinksOutlineAndTheSameBytes) {
  Project P;
  MakeProject(P, 80);
  ASSERT_EQ(RunTalven({"list", "one.pdf"}, P.Dir.Path).Status, 0);
  ASSERT_EQ(RunTalven({"list", "two.pdf"}, P.Dir.Path).Status, 0);
  EXPECT_TRUE(ReadFile(P.Dir / "one.pdf") == ReadFile(P.Dir / "two.pdf"));
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  // Uncompressed, one object a dictionary: links and outline items counted.
  Outcome Qdf = RunCommand("qpdf --qdf --object-streams=disable '" + P.Dir / "one.pdf" + "' '" +
                           P.Dir / "qdf.pdf" + "' 2>&1");
  ASSERT_EQ(Qdf.Status, 0) << Qdf.Stdout;
  std::string Text = ReadFile(P.Dir / "qdf.pdf");
  auto Count = [&](const std::string& Part) { return static_cast<long>(CountOf(Text, Part)); };
  EXPECT_EQ(Count("/Encoding /Identity-H"), 1) << "the UTF-8 font for the one line that needs it";
  const long Entries = 42;  // 40 functions, a module and a datum
  EXPECT_EQ(Count("/Subtype /Link"), Entries);
  EXPECT_EQ(Count("/Type /Outlines"), 1 + 3 + Entries) << "the root, 3 sections and the entries";
  EXPECT_EQ(Count("/Dest "), Entries + 3 + Entries) << "the outline's items and the links";
  EXPECT_EQ(Count("begincidrange"), 0) << "ToUnicode maps are bfranges";
  std::vector<int> Expected = ContentsPages(P.Pages);
  ASSERT_EQ(Expected.size(), static_cast<std::size_t>(Entries));
  EXPECT_EQ(LinkTargets(Text), Expected) << "each link leads to the page its line names";
}

// The PDF Path in qpdf's QDF form, uncompressed and an object a
// dictionary; empty where qpdf fails.
std::string QdfOf(const std::string& Path) {
  const std::string Qdf = Path + ".qdf";
  if (RunCommand("qpdf --qdf --object-streams=disable '" + Path + "' '" + Qdf + "'").Status != 0)
    return "";
  return ReadFile(Qdf);
}

// A row as a page's text draws it: its baseline, whether its font is the
// bold one, and its text (strings of one-byte codes only).
struct DrawnRow {
  double Baseline;
  bool Bold;
  std::string Text;
  double Size = 0;  // the font's
  double Left = 0;  // where the row starts
};

// The rows of each page of a PDF in QDF form, read from the operators
// talven's pages use: TL and Td once, then T* for an empty row and ' for a
// row with text, each a leading below the one before, Tf where the font
// changes.
std::vector<std::vector<DrawnRow>> DrawnRows(const std::string& Qdf) {
  std::map<int, std::string> Objects = QdfObjects(Qdf);
  std::vector<std::vector<DrawnRow>> Pages;
  for (std::size_t At = Qdf.find("%% Contents for page "); At != std::string::npos;
       At = Qdf.find("%% Contents for page ", At + 1)) {
    std::size_t Start = Qdf.find("stream\n", At) + 7;
    std::istringstream Ops(Qdf.substr(Start, Qdf.find("endstream", Start) - Start));
    std::vector<DrawnRow>& Rows = Pages.emplace_back();
    std::vector<std::string> Operands;
    double Leading = 0, X = 0, Y = 0, Size = 0;
    bool Bold = false;
    for (std::string Word; Ops >> Word;) {
      if (Word[0] == '(') {
        // A string: up to its closing parenthesis, escapes undone.
        std::string Text = Word.substr(1);
        while (Text.empty() || Text.back() != ')' ||
               (Text.size() > 1 && Text[Text.size() - 2] == '\\')) {
          int c = Ops.get();
          if (c == EOF) break;
          Text += static_cast<char>(c);
        }
        Text.pop_back();
        std::string Plain;
        for (std::size_t i = 0; i < Text.size(); ++i)
          Plain += Text[i] == '\\' ? Text[++i] : Text[i];
        Operands.push_back(Plain);
        continue;
      }
      if (Word == "TL") {
        Leading = std::stod(Operands.back());
      } else if (Word == "Td") {
        X = std::stod(Operands[Operands.size() - 2]);
        Y = std::stod(Operands.back());
      } else if (Word == "Tf") {
        Size = std::stod(Operands.back());
        std::string Name = Operands[Operands.size() - 2];
        std::size_t Resource = Qdf.find(Name + " ");
        int Font = std::stoi(Qdf.substr(Resource + Name.size() + 1));
        Bold = Objects[Font].find("Bold") != std::string::npos;
      } else if (Word == "T*" || Word == "'") {
        Y -= Leading;
        Rows.push_back({Y, Bold, Word == "'" ? Operands.back() : "", Size, X});
      } else if (Word == "Tj") {
        Rows.back().Text += Operands.back();
      } else if (Word != "BT" && Word != "ET") {
        Operands.push_back(Word);
        continue;
      }
      Operands.clear();
    }
  }
  return Pages;
}

// The numbers of a key's array in an object ("/Rect [ 1 2 3 4 ]").
std::vector<double> Numbers(const std::string& Object, const std::string& Key) {
  std::size_t At = Object.find(Key + " [");
  std::istringstream In(Object.substr(At + Key.size() + 2));
  std::vector<double> Out;
  for (double Value; In >> Value;) Out.push_back(Value);
  return Out;
}

// The decoded outline titles, in the order of their objects.
std::vector<std::string> OutlineTitles(const std::string& Qdf) {
  std::vector<std::string> Titles;
  for (const auto& [Number, Object] : QdfObjects(Qdf)) {
    if (Object.find("/Type /Outlines") == std::string::npos) continue;
    std::size_t At = Object.find("/Title <feff");
    if (At == std::string::npos) continue;
    std::string Hex = Object.substr(At + 12, Object.find('>', At) - At - 12), Title;
    for (std::size_t i = 0; i + 4 <= Hex.size(); i += 4) {
      Title += static_cast<char>(std::stoi(Hex.substr(i, 4), nullptr, 16));
    }
    Titles.push_back(Title);
  }
  return Titles;
}

// Where each row stands and how it is drawn: the first row's baseline
// under the top margin, rows a leading of 1.15 sizes apart, the page
// headers and head lines bold and nothing else, each contents link over
// its own line, and module outline items named with their file.
TEST(PdfReportTest, RowsLinksAndOutlineAsDrawn) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  TempDir Dir;
  std::string Source = "/*MODULE Mod*/\r\nm\r\n/*END\r\n";
  for (int i = 0; i < 30; ++i) {
    Source += "/*FUNCTION F" + std::to_string(i) + "*/\r\n  >> not a head line\r\n/*END\r\n";
  }
  WriteFile(Dir / "lib.c", Source);
  WriteFile(Dir / "list", "lib.c\r\n");
  ASSERT_EQ(RunTalven({"--paper=a4", "list", "r.pdf"}, Dir.Path).Status, 0);
  const std::string Qdf = QdfOf(Dir / "r.pdf");
  ASSERT_FALSE(Qdf.empty());
  const auto Pages = DrawnRows(Qdf);
  ASSERT_GE(Pages.size(), 3u);
  const double Top = 841.89 - 36 - 0.8 * 10;
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    const auto& Rows = Pages[p];
    ASSERT_FALSE(Rows.empty());
    EXPECT_NEAR(Rows[0].Baseline, Top, 0.01) << "page " << p + 1;
    for (std::size_t r = 0; r < Rows.size(); ++r) {
      if (r > 0) {
        EXPECT_NEAR(Rows[r - 1].Baseline - Rows[r].Baseline, 11.5, 0.001);
      }
      const std::string& Text = Rows[r].Text;
      const bool Header = p > 0 && r == 1,
                 Head = Text.starts_with("  >>F") || Text.starts_with("  >>Mod");
      EXPECT_EQ(Rows[r].Bold, Header || Head) << "page " << p + 1 << ", row " << r << ": " << Text;
      if (Header) {
        EXPECT_NE(Text.find("Page"), std::string::npos) << Text;
      }
    }
  }
  // Each link covers the row of a contents line, each its own.
  std::set<std::size_t> Covered;
  for (const auto& [Number, Object] : QdfObjects(Qdf)) {
    if (Object.find("/Subtype /Link") == std::string::npos) continue;
    std::vector<double> Rect = Numbers(Object, "/Rect");
    ASSERT_EQ(Rect.size(), 4u);
    std::size_t Row = 0;
    while (Row < Pages[0].size() &&
           !(Pages[0][Row].Baseline > Rect[1] && Pages[0][Row].Baseline < Rect[3]))
      ++Row;
    ASSERT_LT(Row, Pages[0].size()) << "a link over no row";
    EXPECT_NE(Pages[0][Row].Text.find(" ....."), std::string::npos) << Pages[0][Row].Text;
    EXPECT_TRUE(Covered.insert(Row).second) << "two links over row " << Row;
  }
  EXPECT_EQ(Covered.size(), 31u);
  std::vector<std::string> Titles = OutlineTitles(Qdf);
  EXPECT_EQ(std::count(Titles.begin(), Titles.end(), "lib.c Mod"), 1);
  EXPECT_EQ(std::count(Titles.begin(), Titles.end(), "F7"), 1);
  EXPECT_EQ(std::count(Titles.begin(), Titles.end(), "lib.c F7"), 0);
}

// The blanks-parted words of Text, in order.
std::vector<std::string> WordsOf(const std::string& Text) {
  std::istringstream In(Text);
  return {std::istream_iterator<std::string>(In), {}};
}

// Where each page's drawn marks start their strokes (m), after its text.
std::vector<std::vector<std::pair<double, double>>> MarkStarts(const std::string& Qdf) {
  std::vector<std::vector<std::pair<double, double>>> Pages;
  for (std::size_t At = Qdf.find("%% Contents for page "); At != std::string::npos;
       At = Qdf.find("%% Contents for page ", At + 1)) {
    std::size_t Start = Qdf.find("\nET\n", At);
    std::istringstream Ops(Qdf.substr(Start, Qdf.find("endstream", Start) - Start));
    auto& Marks = Pages.emplace_back();
    std::vector<std::string> Operands;
    for (std::string Word; Ops >> Word;) {
      if (Word == "m") Marks.emplace_back(std::stod(Operands[0]), std::stod(Operands[1]));
      if (std::isalpha(static_cast<unsigned char>(Word[0]))) {
        Operands.clear();
      } else {
        Operands.push_back(Word);
      }
    }
  }
  return Pages;
}

// A line of words wider than a page at 8 pt takes: its page stays at 8 pt
// and wraps it at a blank onto a row marked as its continuation, every word
// whole, the page one page of the text report still; the head line above
// stays bold and the contents links on their rows.
TEST(PdfReportTest, AWideLineWrapsAtABlank) {
  if (!HavePoppler() || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf are missing";
  const char* Words[] = {"key_bits", "the", "avcodec_send_packet", "a", "value", "frame"};
  std::string Line;
  for (std::size_t i = 0; Line.size() < 190; ++i) Line += std::string(Words[i % 6]) + " ";
  Line.resize(195, 'x');
  TempDir Dir;
  std::string Source = "/*MODULE Mod*/\r\nm\r\n/*END\r\n";
  for (int i = 0; i < 20; ++i) {
    Source += "/*FUNCTION F" + std::to_string(i) + "*/\r\n" + (i == 12 ? Line : "text") +
              "\r\nafter\r\n/*END\r\n";
  }
  WriteFile(Dir / "a.c", Source);
  // A contents line of a long file name and title, which wraps too.
  const std::string Long = std::string(60, 'f') + ".c";
  WriteFile(Dir / Long,
            "/*MODULE " + std::string(50, 'T') + " of the long name*/\r\nm\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\n" + Long + "\r\n");
  ASSERT_EQ(RunTalven({"--paper=a4", "list", "r.txt"}, Dir.Path).Status, 0);
  ASSERT_EQ(RunTalven({"--paper=a4", "list", "r.pdf"}, Dir.Path).Status, 0);
  const std::string Text = ReadFile(Dir / "r.txt");
  const auto TextPages = static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\f'));
  std::string Info = Tool("pdfinfo '" + Dir / "r.pdf" + "'");
  EXPECT_NE(Info.find("Pages:           " + std::to_string(TextPages) + "\n"), std::string::npos)
      << Info;
  const std::string Qdf = QdfOf(Dir / "r.pdf");
  const auto Pages = DrawnRows(Qdf);
  const auto Marks = MarkStarts(Qdf);
  ASSERT_EQ(Pages.size(), TextPages);
  ASSERT_EQ(Marks.size(), TextPages);
  int Wrapped = 0;
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    const auto& Rows = Pages[p];
    for (const DrawnRow& Row : Rows) {
      EXPECT_GE(Row.Size, 8) << "page " << p + 1;
      EXPECT_GE(Row.Baseline, 36 - 1e-6) << "page " << p + 1 << ": above the bottom margin";
    }
    auto First = std::find_if(Rows.begin(), Rows.end(), [&](const DrawnRow& Row) {
      return Row.Text.starts_with("key_bits");
    });
    if (First == Rows.end()) continue;
    ++Wrapped;
    const DrawnRow& Next = *(First + 1);
    EXPECT_DOUBLE_EQ(First->Size, 8);
    EXPECT_LE(First->Text.size(), 106u) << "at most a row's columns at 8 pt";
    EXPECT_TRUE(Next.Text.starts_with("  ") && Next.Text[2] != ' ') << Next.Text;
    EXPECT_EQ(WordsOf(First->Text + " " + Next.Text), WordsOf(Line)) << "every word whole";
    EXPECT_EQ((First + 2)->Text, "after");
    EXPECT_TRUE((First - 1)->Bold) << "the head line";
    EXPECT_FALSE(First->Bold || Next.Bold);
    // The continuation's mark: one hook, two strokes, in its blank columns.
    ASSERT_EQ(Marks[p].size(), 2u);
    EXPECT_GT(Marks[p][0].first, 40);
    EXPECT_LT(Marks[p][1].first, 40 + 2 * 8 * kAdvance);
    EXPECT_GT(Marks[p][0].second, Next.Baseline);
    EXPECT_LT(Marks[p][0].second, Next.Baseline + 8);
  }
  EXPECT_EQ(Wrapped, 1);
  // The wrapped contents line's link covers both its rows.
  auto Head = std::find_if(Pages[0].begin(), Pages[0].end(),
                           [&](const DrawnRow& Row) { return Row.Text.starts_with(Long); });
  ASSERT_NE(Head, Pages[0].end());
  ASSERT_TRUE((Head + 1)->Text.starts_with("  ")) << (Head + 1)->Text;
  int Covering = 0;
  for (const auto& [Number, Object] : QdfObjects(Qdf)) {
    if (Object.find("/Subtype /Link") == std::string::npos) continue;
    std::vector<double> Rect = Numbers(Object, "/Rect");
    auto Covers = [&](double Y) { return Y > Rect[1] && Y < Rect[3]; };
    if (!Covers(Head->Baseline) && !Covers((Head + 1)->Baseline)) continue;
    ++Covering;
    EXPECT_TRUE(Covers(Head->Baseline) && Covers((Head + 1)->Baseline));
  }
  EXPECT_EQ(Covering, 1);
}

// Each page at the size its own lines allow: one page with a wide line is
// smaller, the others stay at 10 pt, and every page's text starts at the
// same corner, so pages of two sizes line up.
TEST(PdfReportTest, EachPageAtItsOwnSize) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  TempDir Dir;
  std::string Source;
  for (int i = 0; i < 40; ++i) {
    Source += "/*FUNCTION F" + std::to_string(i) + "*/\r\n";
    for (int k = 0; k < 10; ++k) Source += "an ordinary line of text\r\n";
    if (i == 20) Source += std::string(100, 'w') + "\r\n";
    Source += "/*END\r\n";
  }
  WriteFile(Dir / "a.c", Source);
  WriteFile(Dir / "list", "a.c\r\n");
  ASSERT_EQ(RunTalven({"--paper=a4", "list", "r.pdf"}, Dir.Path).Status, 0);
  const auto Pages = DrawnRows(QdfOf(Dir / "r.pdf"));
  ASSERT_GE(Pages.size(), 5u);
  int Small = 0;
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    bool Wide = false;
    for (const DrawnRow& Row : Pages[p])
      Wide = Wide || Row.Text.find(std::string(100, 'w')) != std::string::npos;
    const DrawnRow& First = Pages[p].front();
    EXPECT_NEAR(First.Left, 40, 1e-3) << "page " << p + 1;
    EXPECT_NEAR(First.Baseline + 0.8 * First.Size, 841.89 - 36, 1e-3) << "page " << p + 1;
    if (Wide) {
      ++Small;
      // 100 columns across the 515 points between the margins.
      EXPECT_NEAR(First.Size, 515.276 / (100 * kAdvance), 0.01) << "page " << p + 1;
    } else {
      EXPECT_DOUBLE_EQ(First.Size, 10) << "page " << p + 1;
    }
  }
  EXPECT_EQ(Small, 1);
}

// A title cut at its 100 bytes inside a UTF-8 character loses that
// character, in the contents, the head line and the outline alike, rather
// than having its lines read as Windows-1252.
TEST(PdfReportTest, ACutTitleLosesOnlyItsCutCharacter) {
  if (!HavePoppler() || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf are missing";
  std::string Cjk, Cjk33;
  for (int i = 0; i < 34; ++i) Cjk += "\xE8\xAA\x9E";
  Cjk33 = Cjk.substr(0, 99);
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*DATA " + Cjk + "*/\r\ntext\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\n");
  ASSERT_EQ(RunTalven({"list", "r.pdf"}, Dir.Path).Status, 0);
  std::string Shown = Tool("pdftotext -layout '" + Dir / "r.pdf" + "' -");
  EXPECT_NE(Shown.find(Cjk33 + " "), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("  >>" + Cjk33 + " (a.c)"), std::string::npos) << Shown;
  EXPECT_EQ(Shown.find("\xC3\xA8"), std::string::npos) << "no Windows-1252 reading: " << Shown;
  std::vector<std::string> Titles = OutlineTitles(QdfOf(Dir / "r.pdf"));
  // OutlineTitles keeps a character a byte: the item is 33 of them.
  EXPECT_EQ(std::count_if(Titles.begin(), Titles.end(),
                          [](const std::string& T) { return T.size() == 33; }),
            1)
      << "the outline item holds 33 characters";
}

// Past the 32,767 pages one node of libharu's page tree holds: a text of
// form feeds, a page each.
TEST(PdfReportTest, AnyNumberOfPages) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*DATA Pages*/\r\n" + std::string(33000, '\f') + "\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\n");
  Outcome Run = RunTalven({"list", "r.pdf"}, Dir.Path);
  ASSERT_EQ(Run.Status, 0) << Run.Stdout;
  std::string Info = Tool("pdfinfo '" + Dir / "r.pdf" + "'");
  EXPECT_NE(Info.find("Pages:           33002\n"), std::string::npos) << Info;
  if (HaveTool("qpdf")) {
    Outcome Check = RunCommand("qpdf --check '" + Dir / "r.pdf" + "' 2>&1");
    EXPECT_EQ(Check.Status, 0) << Check.Stdout.substr(0, 2000);
  }
}

// A PDF that cannot be written is a failed write like any other: the
// message names the report, the status is 255, the old report stays; the
// text the PDF is drawn from, in memory, counts against a file-size limit
// too. Where not even that file can be made, the run stops with a message
// rather than going on without it.
TEST(PdfReportTest, AFailedWriteIsAFailedWrite) {
  Project P;
  MakeProject(P, 80);
  WriteFile(P.Dir / "r.pdf", "old report");
  for (rlim_t Limit : {rlim_t{1000}, rlim_t{100000}}) {
    Outcome Run = RunTalven({"list", "r.pdf"}, P.Dir.Path, {.Setup = [Limit] {
                              struct rlimit Bytes = {Limit, Limit};
                              setrlimit(RLIMIT_FSIZE, &Bytes);
                            }});
    EXPECT_EQ(Run.Status, 255) << Limit;
    EXPECT_EQ(Run.Stdout, "TALVEN: Can't write file r.pdf: File too large.\r\n") << Limit;
    EXPECT_EQ(ReadFile(P.Dir / "r.pdf"), "old report");
  }
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  Outcome NoMemoryFile = RunCommand("cd '" + P.Dir.Path +
                                    "' && ASAN_OPTIONS=detect_leaks=0 timeout 20 strace -qq -o "
                                    "/dev/null -e inject=memfd_create:error=EMFILE '" +
                                    TALVEN_BINARY + "' list r.pdf");
  EXPECT_EQ(NoMemoryFile.Status, 1);
  EXPECT_EQ(NoMemoryFile.Stdout, "TALVEN: Can't make the PDF report: Too many open files.\r\n");
  EXPECT_EQ(ReadFile(P.Dir / "r.pdf"), "old report");
}

TEST(PdfReportTest, PaperSizes) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
  Project P;
  MakeProject(P, 80);
  struct Case {
    std::vector<std::string> Args;
    const char* PaperSize;  // PAPERSIZE, or null
    const char* Size;
  };
  const Case Cases[] = {
      {{"list", "r.pdf", "--paper=letter"}, nullptr, "612 x 792 pts (letter)"},
      {{"list", "r.pdf", "--paper=a4"}, "letter", "595.276 x 841.89 pts (A4)"},
      {{"list", "r.pdf"}, "letter", "612 x 792 pts (letter)"},
      {{"list", "r.pdf"}, "a4", "595.276 x 841.89 pts (A4)"},
      {{"list", "r.pdf"}, "no-such-paper", "595.276 x 841.89 pts (A4)"},
  };
  for (const Case& C : Cases) {
    std::string PaperSize = C.PaperSize ? C.PaperSize : "";
    Outcome Run = RunTalven(C.Args, P.Dir.Path, {.Setup = [PaperSize] {
                              if (PaperSize.empty()) {
                                unsetenv("PAPERSIZE");
                              } else {
                                setenv("PAPERSIZE", PaperSize.c_str(), 1);
                              }
                            }});
    ASSERT_EQ(Run.Status, 0) << Run.Stdout << Run.Stderr;
    std::string Info = Tool("pdfinfo '" + P.Dir / "r.pdf" + "'");
    EXPECT_NE(Info.find(C.Size), std::string::npos) << PaperSize << "\n" << Info;
  }
}

// Without the font the PDF cannot be made: a message, and no report
// changes.
TEST(PdfReportTest, WithoutTheFontNoReportChanges) {
  Project P;
  MakeProject(P, 80);
  WriteFile(P.Dir / "r.pdf", "old report");
  WriteFile(P.Dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  const std::string Config = P.Dir / "fonts.conf";
  Outcome Run = RunTalven({"list", "r.pdf"}, P.Dir.Path,
                          {.Setup = [Config] { setenv("FONTCONFIG_FILE", Config.c_str(), 1); }});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Stdout,
            "TALVEN: Can't find the font DejaVu Sans Mono for the PDF (fonts-dejavu-core).\r\n");
  EXPECT_EQ(ReadFile(P.Dir / "r.pdf"), "old report");
}

}  // namespace
