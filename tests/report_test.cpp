#include "report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::string Dots(std::size_t Count) { return std::string(Count, '.'); }
// Right-aligns Number in five columns, as the report prints its pages: Page(12) is three spaces
// and 12. Number must fit in five characters, since a longer one would wrap the unsigned
// difference.
std::string Page(int Number) {
  std::string Text = std::to_string(Number);
  return std::string(5 - Text.size(), ' ') + Text;
}

struct Report {
  Outcome Run;
  std::string Bytes;
  std::vector<std::string> Lines;  // split at CR LF
};

// Writes Files into a fresh folder, lists ListOrder (or every file, in name
// order) and runs talven there.
Report RunReport(const std::map<std::string, std::string>& Files,
                 std::vector<std::string> ListOrder = {}) {
  TempDir Dir;
  std::string List;
  for (const auto& [Name, Bytes] : Files) {
    // A name such as SRC/CALC.C needs its folder first; one with backslashes is a single file name
    // here and needs none.
    std::filesystem::create_directories(std::filesystem::path(Dir / Name).parent_path());
    WriteFile(Dir / Name, Bytes);
    if (ListOrder.empty()) List += Name + "\r\n";
  }
  for (const std::string& Name : ListOrder) List += Name + "\r\n";
  WriteFile(Dir / "list", List);
  Report Result;
  Result.Run = RunTalven({"list", "report"}, Dir.Path);
  Result.Bytes = ReadFile(Dir / "report");
  // The bound is inclusive, so bytes that end in CR LF give a last, empty line. For a, CR LF, b
  // the second line starts at 3 and takes the rest, and Start becomes 6, past the size of 4.
  for (std::size_t Start = 0; Start <= Result.Bytes.size();) {
    std::size_t End = Result.Bytes.find("\r\n", Start);
    if (End == std::string::npos) End = Result.Bytes.size();
    Result.Lines.push_back(Result.Bytes.substr(Start, End - Start));
    Start = End + 2;
  }
  return Result;
}

// True when Wanted stand in Lines in this order, not necessarily together.
::testing::AssertionResult InOrder(const std::vector<std::string>& Lines,
                                   const std::vector<std::string>& Wanted) {
  std::size_t At = 0;
  for (const std::string& Line : Wanted) {
    while (At < Lines.size() && Lines[At] != Line) ++At;
    if (At == Lines.size())
      return ::testing::AssertionFailure() << "missing or out of order: [" << Line << "]";
    // Steps past the match, so a line wanted twice must stand there twice.
    ++At;
  }
  return ::testing::AssertionSuccess();
}

bool Holds(const std::vector<std::string>& Lines, const std::string& Line) {
  return InOrder(Lines, {Line});
}

// The golden reports, byte for byte: the worked example of four entries
// from C:\SRC\CALC.C, and form feeds inside text lines, titles and a file
// name, which break pages where they stand, in both passes alike.
TEST(ReportTest, GoldenReportsByteForByte) {
  struct Golden {
    const char* Folder;
    const char* Source;  // the fixture's source file
    const char* Listed;  // the name the list gives it
    const char* List;
  };
  const Golden Cases[] = {{"calc", "CALC.C", "C:\\SRC\\CALC.C", "calc.lst"},
                          {"formfeed", "PAGED.C", "PAGED.C", "paged.lst"},
                          {"names", "NAMES.C", "NA\fMES.C", "names.lst"}};
  for (const Golden& G : Cases) {
    TempDir Dir;
    const std::string Folder = G.Folder;
    // The fixture is copied under its listed name: backslashes and a form feed are ordinary
    // characters in a file name here, so C:\SRC\CALC.C is one file right in Dir.
    std::filesystem::copy_file(Fixture(Folder + "/" + G.Source), Dir / G.Listed);
    std::filesystem::copy_file(Fixture(Folder + "/" + G.List), Dir / G.List);
    Outcome Run = RunTalven({G.List, "REPORT.RPT"}, Dir.Path);
    EXPECT_EQ(Run.Status, 0) << G.Folder;
    EXPECT_EQ(Run.Stdout, "") << G.Folder;
    EXPECT_TRUE(
        SameBytes(ReadFile(Dir / "REPORT.RPT"), ReadFile(Fixture(Folder + "/report.expected"))))
        << G.Folder;
  }
}

// The declarations a text report prints, byte for byte: a function, a
// prototype whose parameters wrap, a struct whose lines hold a tab, a CR,
// a form feed and an escape, and one that wraps, an enum with a line of
// UTF-8 and one of Windows-1252, a macro, a prototype in UTF-8.
TEST(ReportTest, DeclarationsPrintedByteForByte) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  for (const char* Name : {"print.c", "print.lst"})
    std::filesystem::copy_file(Fixture(std::string("declarations/print/") + Name), Dir / Name);
  Outcome Run = RunTalven({"--declarations", "print.lst", "REPORT.RPT"}, Dir.Path);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout, "");
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "REPORT.RPT"),
                        ReadFile(Fixture("declarations/print/report.expected"))));
}

// The formats fixture as HTML, Markdown and JSON, byte for byte: the list
// is named as given, so the title, its name, is the same on every machine.
TEST(ReportTest, FormatsGoldensByteForByte) {
  TempDir Dir;
  for (const char* Name : {"formats.lst", "parse.c", "util.c"})
    std::filesystem::copy_file(Fixture(std::string("formats/") + Name), Dir / Name);
  for (const char* Extension : {"html", "md", "json"}) {
    const std::string Report = std::string("report.") + Extension;
    Outcome Run = RunTalven({"formats.lst", Report}, Dir.Path);
    EXPECT_EQ(Run.Status, 0) << Extension;
    EXPECT_EQ(Run.Stdout, "") << Extension;
    EXPECT_TRUE(SameBytes(ReadFile(Dir / Report),
                          ReadFile(Fixture(std::string("formats/expected.") + Extension))))
        << Extension;
  }
}

// The report goes to the temporary folder while the run's own folder is the source tree, so the
// expected wordcount.rpt there is read and not replaced.
TEST(ReportTest, ExampleProjectByteForByte) {
  TempDir Dir;
  // The list names the sources relative to the repository root.
  Outcome Run = RunTalven({"examples/wordcount.lst", Dir / "wordcount.rpt"}, TALVEN_SOURCE_DIR);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout, "");
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "wordcount.rpt"),
                        ReadFile(std::string(TALVEN_SOURCE_DIR) + "/examples/wordcount.rpt")));
}

TEST(ReportTest, NoEntries) {
  Report R = RunReport({{"empty.c", "int x;\r\n"}});
  EXPECT_EQ(R.Run.Status, 0);
  // The contents page stands even with nothing to list. Its title of 17 characters is centred in
  // 80 columns: (80 - 17) / 2 rounds down to 31 spaces.
  EXPECT_EQ(R.Bytes, std::string(31, ' ') + "Table of Contents\r\n\r\n\f");
}

TEST(ReportTest, OrderAndLayout) {
  // A contents line is the title, a space, dots, a space and a five-column page, 80 in all when it
  // fits. With 73 characters no dots are left and the line is 73 + 1 + 6 = 80; with 74 it runs to
  // 81 and the title stays whole.
  const std::string T73(73, 'a');
  const std::string T74(74, 'b');
  struct Case {
    const char* Name;
    std::map<std::string, std::string> Files;
    std::vector<std::string> ListOrder;
    std::vector<std::string> Lines;  // in this order
    std::vector<std::string> Absent;
  };
  const Case Cases[] = {
      {"modules only",
       {{"m.c", "/*MODULE Mod*/\r\n/*END\r\n"}},
       {},
       {"Module Descriptions", "m.c Mod " + Dots(66) + "     2", "\f",
        std::string(59, ' ') + "Page     2 of     2",
        std::string(27, ' ') + "Module Description Report", "  >>Mod (m.c)", "", "\f"},
       {"Data Descriptions", "Function Descriptions",
        std::string(25, ' ') + "Global Data Description Report"}},
      {"the kind comes before the title",
       {{"s.c", "/*FUNCTION Alpha*/\r\n/*END\r\n/*DATA Zeta*/\r\n/*END\r\n"}},
       {},
       {"Data Descriptions", "Zeta " + Dots(69) + "     2", "Function Descriptions",
        "Alpha " + Dots(68) + "     3", "  >>Zeta (s.c)", "  >>Alpha (s.c)"},
       {}},
      {"a prefix comes first",
       {{"s.c", "/*DATA Summary*/\r\n/*END\r\n/*DATA Sum*/\r\n/*END\r\n"}},
       {},
       {"Sum " + Dots(70) + "     2", "Summary " + Dots(66) + "     2", "  >>Sum (s.c)",
        "  >>Summary (s.c)"},
       {}},
      {"the same title in discovery order",
       {{"a.c", "/*DATA Same*/\r\nfrom a\r\n/*END\r\n"},
        {"b.c", "/*DATA Same*/\r\nfrom b\r\n/*END\r\n"}},
       {"b.c", "a.c"},
       {"  >>Same (b.c)", "from b", "", "  >>Same (a.c)", "from a", ""},
       {}},
      {"73 and 74 characters fill and overrun the line",
       {{"s.c", "/*DATA " + T73 + "*/\r\n/*END\r\n/*DATA " + T74 + "*/\r\n/*END\r\n"}},
       {},
       {T73 + "      2", T74 + "      2"},
       {}},
      {"short file names",
       {{"C:\\SRC\\CALC.C", "/*MODULE One*/\r\n/*END\r\n"},
        {"A:CALC.C", "/*MODULE Two*/\r\n/*END\r\n"},
        {"SRC/CALC.C", "/*MODULE Three*/\r\n/*END\r\n"},
        {"C:\\SRC\\", "/*MODULE Four*/\r\n/*END\r\n"}},
       {"C:\\SRC\\CALC.C", "A:CALC.C", "SRC/CALC.C", "C:\\SRC\\"},
       {" Four " + Dots(68) + "     2", "CALC.C One " + Dots(63) + "     2",
        "SRC/CALC.C Three " + Dots(57) + "     2", "CALC.C Two " + Dots(63) + "     2",
        "  >>Four (C:\\SRC\\)", "  >>One (C:\\SRC\\CALC.C)", "  >>Three (SRC/CALC.C)",
        "  >>Two (A:CALC.C)"},
       {}},
      {"an entry without text lines",
       {{"s.c", "/*DATA Bare*/\r\n/*END\r\n/*DATA Next*/\r\nx\r\n/*END\r\n"}},
       {},
       {"  >>Bare (s.c)", "", "  >>Next (s.c)", "x", ""},
       {}},
  };
  for (const Case& C : Cases) {
    Report R = RunReport(C.Files, C.ListOrder);
    EXPECT_EQ(R.Run.Status, 0) << C.Name;
    EXPECT_EQ(R.Run.Stdout, "") << C.Name;
    EXPECT_TRUE(InOrder(R.Lines, C.Lines)) << C.Name;
    for (const std::string& Line : C.Absent)
      EXPECT_FALSE(Holds(R.Lines, Line)) << C.Name << ": " << Line;
    EXPECT_EQ(R.Bytes.back(), '\f') << C.Name;
  }
}

// A report long enough that its table of contents takes several pages:
// every page number it prints, and every header, must be true.
TEST(ReportTest, PageNumbersAreTrueForALongReport) {
  std::string Source;
  const char* Kinds[] = {"DATA", "FUNCTION", "MODULE"};
  for (int i = 0; i < 150; ++i) {
    // Counting from 1000 gives each title four digits, so none is the beginning of another.
    Source += std::string("/*") + Kinds[i % 3] + " Entry" + std::to_string(1000 + i) + "*/\r\n";
    for (int k = 0; k < i % 23; ++k) Source += "text line " + std::to_string(k) + "\r\n";
    Source += "/*END*/\r\n";
  }
  Report R = RunReport({{"big.c", Source}});
  ASSERT_EQ(R.Run.Status, 0);

  std::vector<std::string> Pages;  // Pages[p - 1] is page p
  // Cuts at each form feed. Bytes after the last one would not be taken, so the check below that
  // the report ends in a form feed is what makes Pages complete.
  for (std::size_t Start = 0, End; (End = R.Bytes.find('\f', Start)) != std::string::npos;
       Start = End + 1) {
    Pages.push_back(R.Bytes.substr(Start, End - Start));
  }
  ASSERT_EQ(R.Bytes.back(), '\f');
  const int PageCount = static_cast<int>(Pages.size());
  ASSERT_GT(PageCount, 10);
  for (int p = 2; p <= PageCount; ++p) {
    std::string Header =
        "\r\n" + std::string(59, ' ') + "Page " + Page(p) + " of " + Page(PageCount) + "\r\n";
    EXPECT_EQ(Pages[static_cast<std::size_t>(p - 1)].substr(0, Header.size()), Header)
        << "page " << p;
  }
  int Checked = 0;
  for (int i = 0; i < 150; ++i) {
    std::string Title = "Entry" + std::to_string(1000 + i);
    std::size_t HeadAt = R.Bytes.find("  >>" + Title + " (big.c)");
    ASSERT_NE(HeadAt, std::string::npos);
    int HeadPage = 1;
    for (std::size_t At = 0; (At = R.Bytes.find('\f', At)) < HeadAt; ++At) ++HeadPage;
    // Contents lines of modules, every third entry here, begin with the file name: i = 2 gives
    // big.c Entry1002. Head lines begin with the >> mark, so the prefix finds contents lines
    // alone.
    std::string Prefix = (i % 3 == 2 ? "big.c " : "") + Title + " ";
    for (std::string Line : R.Lines) {
      // A line whose line feed broke the page ends in the form feed.
      if (!Line.empty() && Line.back() == '\f') Line.pop_back();
      if (Line.rfind(Prefix, 0) == 0) {
        EXPECT_EQ(Line.substr(Line.size() - 5), Page(HeadPage)) << Title;
        EXPECT_EQ(Line.size(), 80u) << Title;
        ++Checked;
      }
    }
  }
  // One contents line for each entry; without this count the test would pass if no prefix ever
  // matched.
  EXPECT_EQ(Checked, 150);
}

// Every format's pages are counted once, as the text report's: each
// entry's page in the JSON is the page its head line stands on in the text.
TEST(ReportTest, JsonPagesAreTheTextReportsPages) {
  std::string Source;
  for (int i = 0; i < 90; ++i) {
    Source +=
        std::string("/*") + (i % 2 ? "DATA" : "MODULE") + " E" + std::to_string(100 + i) + "*/\r\n";
    for (int k = 0; k < i % 31; ++k) Source += "text line\r\n";
    Source += "/*END*/\r\n";
  }
  TempDir Dir;
  WriteFile(Dir / "big.c", Source);
  WriteFile(Dir / "list", "big.c\r\n");
  ASSERT_EQ(RunTalven({"list", "report"}, Dir.Path).Status, 0);
  ASSERT_EQ(RunTalven({"--format=json", "list", "report.json"}, Dir.Path).Status, 0);
  const std::string Text = ReadFile(Dir / "report"), Json = ReadFile(Dir / "report.json");
  int Checked = 0, LastPage = 0;
  for (int i = 0; i < 90; ++i) {
    const std::string Title = "E" + std::to_string(100 + i);
    const std::size_t HeadAt = Text.find("  >>" + Title + " (big.c)");
    ASSERT_NE(HeadAt, std::string::npos) << Title;
    const std::string_view Before = std::string_view(Text).substr(0, HeadAt);
    const auto HeadPage = 1 + std::count(Before.begin(), Before.end(), '\f');
    const std::size_t TitleAt = Json.find("\"title\": \"" + Title + "\"");
    ASSERT_NE(TitleAt, std::string::npos) << Title;
    // The page is the first one after the entry's title, so the key must follow the title in the
    // JSON. The 8 is the length of the key with its quotes, colon and space.
    const std::size_t PageAt = Json.find("\"page\": ", TitleAt) + 8;
    EXPECT_EQ(std::stol(Json.substr(PageAt)), HeadPage) << Title;
    // Entries are grouped by kind, so the last one in the source need not stand on the last page;
    // hence the maximum.
    LastPage = std::max(LastPage, static_cast<int>(HeadPage));
    ++Checked;
  }
  EXPECT_EQ(Checked, 90);
  EXPECT_GT(LastPage, 20);
}

// /dev/full can be opened but fails each write for lack of space, so the failure comes with the
// writing. Its status, 255, differs from the 1 of a refused report file.
TEST(ReportTest, FailedWriteGivesExitStatus255) {
  TempDir Dir;
  WriteFile(Dir / "s.c", "/*DATA x*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "s.c\r\n");
  Outcome Run = RunTalven({"list", "/dev/full"}, Dir.Path);
  EXPECT_EQ(Run.Status, 255);
  EXPECT_EQ(Run.Stdout, "TALVEN: Can't write file /dev/full: No space left on device.\r\n");
}

TEST(ReportTest, RefusesToOverwriteAnInput) {
  TempDir Dir;
  const std::string Source = "/*DATA x*/\r\n/*END\r\n";
  // The block without an end stops the scan in broken.c, so never.c is listed but not reached; it
  // must be refused as a report all the same.
  const std::string Broken = "/*DATA y*/\r\n";
  WriteFile(Dir / "s.c", Source);
  WriteFile(Dir / "broken.c", Broken);
  WriteFile(Dir / "never.c", Source);
  const std::string List = "s.c\r\nbroken.c\r\nnever.c\r\n";
  WriteFile(Dir / "list", List);
  // A second name for the same file, which a comparison of names would miss; ./s.c tries another
  // spelling of one path.
  std::filesystem::create_hard_link(Dir / "s.c", Dir / "alias.c");
  for (const std::string& Name : {std::string("list"), std::string("./s.c"), std::string("alias.c"),
                                  std::string("never.c")}) {
    Outcome Run = RunTalven({"list", Name}, Dir.Path);
    EXPECT_EQ(Run.Status, 1) << Name;
    EXPECT_NE(Run.Stdout.find("TALVEN: Report file " + Name + " is also an input file.\r\n"),
              std::string::npos)
        << Run.Stdout;
  }
  EXPECT_EQ(ReadFile(Dir / "list"), List);
  EXPECT_EQ(ReadFile(Dir / "s.c"), Source);
  EXPECT_EQ(ReadFile(Dir / "never.c"), Source);
}

}  // namespace
