#include "textreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
