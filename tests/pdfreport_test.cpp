#include "pdfreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encoding.h"
#include "test_util.h"

namespace {

constexpr double kAdvance = 0.602;  // DejaVu Sans Mono's, in em

TEST(PdfReportTest, LayoutFitsTheWidestLineAndEveryRow) {
  const double A4Width = 595.276 - 80, A4Height = 841.89 - 72;
  const double LetterHeight = 792 - 72;
  struct Case {
    const char* Name;
    double Height;
    std::size_t Widest;
    std::vector<std::size_t> Lines;
    double Size;  // 0: only the bounds below
    std::size_t MinColumns;
  };
  const Case Cases[] = {
      {"80 columns: 10 pt", A4Height, 80, std::vector<std::size_t>(63, 80), 10, 80},
      {"narrower: still 10 pt", A4Height, 20, {20}, 10, 80},
      {"130 columns: smaller, no wrap", A4Height, 130, {130, 10}, 0, 130},
      {"past 6 pt: 6 pt and rows wrap", A4Height, 400, {400}, 6, 0},
      {"63 rows on Letter at 10 pt", LetterHeight, 80, std::vector<std::size_t>(63, 80), 10, 80},
  };
  for (const Case& C : Cases) {
    PageLayout Layout = LayOutPage(A4Width, C.Height, kAdvance, C.Widest, C.Lines);
    if (C.Size) {
      EXPECT_DOUBLE_EQ(Layout.FontSize, C.Size) << C.Name;
    }
    EXPECT_GE(Layout.FontSize, 6) << C.Name;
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
  // Far more rows than fit at 6 pt: smaller still, nothing cut, and the
  // page used, not a corner of it; many short lines, or one that wraps
  // onto rows of many thousand characters.
  const std::vector<std::size_t> Shapes[] = {std::vector<std::size_t>(2000, 80), {100000000}};
  for (const std::vector<std::size_t>& Lines : Shapes) {
    PageLayout Layout = LayOutPage(A4Width, A4Height, kAdvance, Lines[0], Lines);
    std::size_t Rows = 0;
    for (std::size_t Width : Lines)
      Rows += std::max<std::size_t>(1, (Width + Layout.RowColumns - 1) / Layout.RowColumns);
    EXPECT_LE(static_cast<double>(Rows) * Layout.Leading, A4Height + 1e-6) << Lines.size();
    EXPECT_GE(static_cast<double>(Rows) * Layout.Leading, 0.9 * A4Height) << Lines.size();
    EXPECT_GE(Layout.Leading, Layout.FontSize) << Lines.size();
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

long Occurrences(const std::string& Text, const std::string& Part) {
  long Count = 0;
  for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
    ++Count;
  return Count;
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
  for (int i = 0; i < 1500000; ++i) Ascii += "w" + std::to_string(i % 10);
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
  auto Count = [&](const std::string& Part) { return Occurrences(Text, Part); };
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
