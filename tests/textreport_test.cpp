#include "textreport.h"

#include <gtest/gtest.h>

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

// The places the writing pass records are where the contents lines and the
// head lines start, on the first page and on later ones, which open with a
// page header.
TEST(TextReportTest, PlacesAreWhereTheLinesStart) {
  std::vector<GlossaryEntry> Glossary;
  for (int i = 0; i < 120; ++i) {
    char Kind = "DFM"[i % 3];
    const std::string Title = std::string("T").append(std::to_string(i));
    std::vector<std::string> Lines;
    for (int k = 0; k < i % 5; ++k) Lines.push_back("line " + std::to_string(k) + " of " + Title);
    Glossary.push_back(Block(Kind, Title,
                             std::string("C:\\SRC\\F").append(std::to_string(i % 7)).append(".C"),
                             0, Lines));
  }
  const std::vector<std::uint32_t> Order = ReportOrder(Glossary);
  TempDir Dir;
  TextPlaces Places;
  {
    TextStream Out;
    ASSERT_TRUE(OpenForWriting(Out, (Dir / "report").c_str()));
    ResetWriter();
    WriteTextReport(Out, Glossary, Order, &Places);
    ASSERT_TRUE(CloseStream(Out));
  }
  const std::string Text = ReadFile(Dir / "report");
  ASSERT_EQ(Places.Contents.size(), Order.size());
  ASSERT_EQ(Places.Heads.size(), Order.size());
  for (std::size_t i = 0; i < Order.size(); ++i) {
    const GlossaryEntry& Entry = Glossary[Order[i]];
    std::string Contents = Entry.RecType == kModuleRecord
                               ? ShortFileName(Entry.FileName) + " " + Entry.Title + " "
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
