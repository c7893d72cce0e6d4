#include "textreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "declarationrows.h"
#include "declared_entries.h"
#include "order.h"
#include "test_util.h"
#include "textio.h"
#include "writeout.h"

namespace {

TEST(CenterLineTest, CentresTheHeadings) {
  struct Case {
    std::string Text;
    std::size_t Blanks;
  };
  const Case Cases[] = {{"Table of Contents", 31},
                        {"Global Data Description Report", 25},
                        {"Function Description Report", 26},
                        {"Module Description Report", 27},
                        {"", 40}};
  for (const Case& C : Cases) {
    std::string Line = C.Text;
    EXPECT_EQ(CenterLine(Line, 80), std::string(C.Blanks, ' ') + C.Text);
  }
  for (std::size_t Length : {80u, 81u, 200u}) {
    std::string Line(Length, 'x');
    EXPECT_EQ(CenterLine(Line, 80), std::string(Length, 'x')) << "no room: unchanged";
  }
}

// An entry of Lines numbered text lines.
GlossaryEntry MakeEntry(char RecType, const std::string& Title, const std::string& File,
                        int Lines) {
  std::vector<std::string> Text;
  for (int k = 0; k < Lines; ++k) Text.push_back("line " + std::to_string(k) + " of " + Title);
  return Block(RecType, Title, File, 0, Text);
}

// Entries of every kind over several pages.
std::vector<GlossaryEntry> ManyEntries() {
  std::vector<GlossaryEntry> Glossary;
  for (int i = 0; i < 120; ++i) {
    char Kind = "DFM"[i % 3];
    Glossary.push_back(
        MakeEntry(Kind, std::string("T").append(std::to_string(i)),
                  std::string("C:\\SRC\\F").append(std::to_string(i % 7)).append(".C"), i % 5));
  }
  return Glossary;
}

// The report of Model, its pages counted, and where its lines fell.
std::string Written(const ReportModel& Model, TextPlaces& Places,
                    TextTitles Titles = TextTitles::kStored) {
  TempDir Dir;
  TextStream Out;
  EXPECT_TRUE(OpenForWriting(Out, (Dir / "report").c_str()));
  WriteTextReport(Out, Model, &Places, Titles);
  EXPECT_TRUE(CloseStream(Out));
  return ReadFile(Dir / "report");
}

// The counting pass gives each entry the page its head line stands on in
// the report written after it, and the report's number of pages; counted
// again, nothing changes.
TEST(TextReportTest, CountedPagesAreThePagesWritten) {
  const std::vector<GlossaryEntry> Glossary = ManyEntries();
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  CountPages(Model);
  const ReportModel Once = Model;
  CountPages(Model);
  TextPlaces Places;
  const std::string Text = Written(Model, Places);
  ASSERT_EQ(Places.Heads.size(), Model.Entries.size());
  for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
    const auto Before = std::count(Text.begin(), Text.begin() + Places.Heads[i], '\f');
    EXPECT_EQ(Model.Entries[i].Page, Before + 1) << Model.Entries[i].Title;
    EXPECT_EQ(Model.Entries[i].Page, Once.Entries[i].Page);
  }
  EXPECT_GT(Model.Entries.back().Page, 3);
  EXPECT_EQ(Model.Pages, std::count(Text.begin(), Text.end(), '\f')) << "a form feed ends each";
  EXPECT_EQ(Model.Pages, Once.Pages);
  char Number[24];
  const std::string Count(FormatDecimal(Number, Model.Pages, kPageNumberWidth));
  EXPECT_NE(Text.find("Page " + Count + " of " + Count + "\r\n"), std::string::npos);
}

// With the titles shown, a title cut inside a UTF-8 character loses it in
// its contents and head lines, and nothing else changes.
TEST(TextReportTest, ShownTitlesLoseOnlyTheirCutCharacter) {
  const std::string Cut = std::string(97, 'x') + "\xC3\xA9\xC3";
  std::vector<GlossaryEntry> Glossary = {MakeEntry(kFunctionRecord, Cut, "f.c", 2),
                                         MakeEntry(kModuleRecord, Cut, "C:\\M.C", 1),
                                         MakeEntry(kDataRecord, "whole", "d.c", 1)};
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  CountPages(Model);
  TextPlaces Places, ShownPlaces;
  std::string Stored = Written(Model, Places);
  const std::string Shown = Written(Model, ShownPlaces, TextTitles::kShown);
  // The cut titles of the contents and head lines, from the last back;
  // the text lines keep theirs.
  std::vector<long long> Lines = Places.Contents;
  Lines.insert(Lines.end(), Places.Heads.begin(), Places.Heads.end());
  std::sort(Lines.rbegin(), Lines.rend());
  int Mended = 0;
  for (long long Line : Lines) {
    const std::size_t At = Stored.find(Cut, static_cast<std::size_t>(Line));
    if (At > static_cast<std::size_t>(Line) + 4) continue;  // "  >>" or "M.C " before it
    Stored.erase(At + Cut.size() - 1, 1);
    ++Mended;
  }
  EXPECT_EQ(Mended, 4);
  EXPECT_EQ(Shown, Stored);
}

// The places the writing pass records are where the contents lines and the
// head lines start, on the first page and on later ones, which open with a
// page header.
TEST(TextReportTest, PlacesAreWhereTheLinesStart) {
  std::vector<GlossaryEntry> Glossary = ManyEntries();
  const std::vector<std::uint32_t> Order = ReportOrder(Glossary);
  ReportModel Model = MakeReportModel(Glossary, Order);
  CountPages(Model);
  TempDir Dir;
  TextPlaces Places;
  {
    TextStream Out;
    ASSERT_TRUE(OpenForWriting(Out, (Dir / "report").c_str()));
    WriteTextReport(Out, Model, &Places);
    ASSERT_TRUE(CloseStream(Out));
  }
  const std::string Text = ReadFile(Dir / "report");
  ASSERT_EQ(Places.Contents.size(), Order.size());
  ASSERT_EQ(Places.Heads.size(), Order.size());
  for (std::size_t i = 0; i < Order.size(); ++i) {
    const GlossaryEntry& Entry = Glossary[Order[i]];
    std::string Contents =
        Entry.RecType == kModuleRecord
            ? std::string(ShortFileName(Entry.FileName)) + " " + Entry.Title + " "
            : std::string(Entry.Title) + " ";
    auto Contents_At = static_cast<std::size_t>(Places.Contents[i]);
    auto Head_At = static_cast<std::size_t>(Places.Heads[i]);
    EXPECT_EQ(Text.compare(Contents_At, Contents.size(), Contents), 0) << Entry.Title;
    EXPECT_EQ(Text.compare(Contents_At - 2, 2, "\r\n"), 0) << Entry.Title;
    // A line that fills its page ends in the form feed that breaks it.
    std::string Head = "  >>" + std::string(Entry.Title) + " (" + Entry.FileName + ")";
    EXPECT_EQ(Text.compare(Head_At, Head.size(), Head), 0) << Entry.Title;
    EXPECT_NE(std::string("\r\f").find(Text[Head_At + Head.size()]), std::string::npos);
  }
  EXPECT_GT(Places.Heads.back(), static_cast<long long>(Text.find('\f', Text.find('\f') + 1)))
      << "the last head line stands pages on";
}

}  // namespace

namespace {

// A datum whose declaration has Rows lines and whose text has TextLines.
GlossaryEntry DeclaredDatum(const std::string& Title, int Rows, int TextLines) {
  std::string Declaration = "struct " + Title + " {";
  for (int k = 1; k < Rows; ++k) Declaration += "\n\tint field" + std::to_string(k) + ";";
  GlossaryEntry Entry =
      DeclaredEntry(kDataRecord, Title.c_str(), "d.h", 1, Declaration, {"struct", "", {}, {}});
  Entry.TextLines = 0;
  Entry.TextStart = StoredSize();
  for (int k = 0; k < TextLines; ++k) AddTextLine(Entry, "text " + std::to_string(k));
  return Entry;
}

// The page of each entry as the report written shows it: 1 and the form
// feeds before its head line.
std::vector<std::int64_t> HeadPages(const std::string& Text, const TextPlaces& Places) {
  std::vector<std::int64_t> Pages;
  for (long long At : Places.Heads)
    Pages.push_back(1 + std::count(Text.begin(), Text.begin() + At, '\f'));
  return Pages;
}

}  // namespace

// A declaration stands between its head line and its text, an empty line
// after it where a text follows; an entry without one is as it was.
TEST(TextReportTest, DeclarationsStandUnderTheirHeadLines) {
  std::vector<GlossaryEntry> Glossary = {DeclaredDatum("A", 2, 1), DeclaredDatum("B", 1, 0),
                                         MakeEntry(kDataRecord, "C", "c.c", 1)};
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  CountPages(Model);
  TextPlaces Places;
  const std::string Text = Written(Model, Places);
  const std::string Section =
      "  >>A (d.h)\r\n    struct A {\r\n            int field1;\r\n\r\ntext 0\r\n\r\n"
      "  >>B (d.h)\r\n    struct B {\r\n\r\n"
      "  >>C (c.c)\r\nline 0 of C\r\n\r\n\f";
  ASSERT_EQ(Places.Heads.size(), 3u);
  EXPECT_TRUE(SameBytes(Text.substr(static_cast<std::size_t>(Places.Heads[0])), Section));
}

// An entry's head line and declaration stand on one page where they fit on
// one: where the room left is too little they start the next, and one
// longer than a page starts where it is. The pages counted, which the
// contents give, are those written. The first entry leaves 14 lines of its
// page: a section's page has 58 after its heading, and it takes its head,
// one row, a blank, 40 text lines and a blank.
TEST(TextReportTest, DeclarationsKeepTheirPages) {
  struct Case {
    int Rows;
    std::int64_t Page;
  };
  for (const Case C : {Case{13, 2}, Case{14, 3}, Case{59, 3}, Case{60, 2}, Case{130, 2}}) {
    std::vector<GlossaryEntry> Glossary = {DeclaredDatum("A", 1, 40),
                                           DeclaredDatum("B", C.Rows, 3)};
    ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
    CountPages(Model);
    TextPlaces Places;
    const std::string Text = Written(Model, Places);
    ASSERT_EQ(Places.Heads.size(), 2u);
    EXPECT_EQ(HeadPages(Text, Places), (std::vector<std::int64_t>{2, C.Page})) << C.Rows;
    EXPECT_EQ(Model.Entries[1].Page, C.Page) << C.Rows;
    EXPECT_EQ(Model.Pages, std::count(Text.begin(), Text.end(), '\f')) << C.Rows;
    char Number[24];
    EXPECT_NE(Text.find("B " + std::string(kPageWidth - 8, '.') + " " +
                        std::string(FormatDecimal(Number, C.Page, kPageNumberWidth)) + "\r\n"),
              std::string::npos)
        << C.Rows;
    // Its rows follow its head line; where they fit, on its page.
    const auto Head = static_cast<std::size_t>(Places.Heads[1]);
    std::string Rows = "  >>B (d.h)\r\n    struct B {";
    if (C.Rows <= 59) {
      for (int k = 1; k < C.Rows; ++k)
        Rows += "\r\n            int field" + std::to_string(k) + ";";
      EXPECT_EQ(Text.compare(Head, Rows.size(), Rows), 0) << C.Rows;
      EXPECT_NE(std::string("\r\f").find(Text[Head + Rows.size()]), std::string::npos);
    } else {
      EXPECT_EQ(Text.compare(Head, Rows.size(), Rows), 0) << C.Rows;
      EXPECT_GT(Text.find("int field" + std::to_string(C.Rows - 1) + ";"), Text.find('\f', Head))
          << C.Rows << ": across the page break";
    }
  }
}

// Over many pages, declarations of every length, some of them wrapped,
// one in another file: every entry's counted page is where its head line
// stands, and no declaration that fits on a page is cut by a page break.
TEST(TextReportTest, DeclarationsCountAsTheyAreWritten) {
  std::vector<GlossaryEntry> Glossary;
  for (int i = 0; i < 90; ++i) {
    const std::string Title = "D" + std::to_string(100 + i);
    GlossaryEntry Entry = DeclaredDatum(Title, 1 + (i * 7) % 23, (i * 5) % 11);
    if (i % 9 == 0) {
      DeclarationDetail Wide = *Entry.Detail;
      Wide.Text += "\n\t/* " + std::string(static_cast<std::size_t>(100 + i), 'w') + " and " +
                   std::string(30, 'v') + " */";
      if (i % 2 == 0) Wide.FileName = "include/types.h";
      Entry.Detail = std::make_shared<const DeclarationDetail>(std::move(Wide));
    }
    Glossary.push_back(std::move(Entry));
  }
  Glossary.push_back(DeclaredDatum("Long", 75, 2));
  Glossary.push_back(MakeEntry(kFunctionRecord, "plain", "f.c", 12));
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  CountPages(Model);
  TextPlaces Places;
  const std::string Text = Written(Model, Places);
  const std::vector<std::int64_t> Pages = HeadPages(Text, Places);
  ASSERT_EQ(Pages.size(), Model.Entries.size());
  int Moved = 0;
  for (std::size_t i = 0; i < Pages.size(); ++i) {
    const ModelEntry& Each = Model.Entries[i];
    EXPECT_EQ(Each.Page, Pages[i]) << Each.Title;
    const std::vector<std::string> Rows = DeclarationRows(*Each.Entry, kPageWidth);
    const auto Head = static_cast<std::size_t>(Places.Heads[i]);
    std::size_t End = Head;
    for (std::size_t k = 0; k <= Rows.size(); ++k) End = Text.find_first_of("\r\f", End + 1);
    if (Rows.size() < 60) {
      EXPECT_EQ(Text.find('\f', Head), Text.find('\f', End)) << Each.Title << " is cut";
    }
    // Moved: the page before it ends on a line feed, not on a full line.
    if (Head > 4 && Text.compare(Text.rfind('\f', Head) - 2, 2, "\r\n") == 0) ++Moved;
  }
  EXPECT_GT(Moved, 3);
  EXPECT_GT(Model.Pages, 8);
  EXPECT_EQ(Model.Pages, std::count(Text.begin(), Text.end(), '\f'));
  EXPECT_NE(Text.find("    Declared in include/types.h:3\r\n"), std::string::npos);
}
