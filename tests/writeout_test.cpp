#include "writeout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_util.h"

namespace {

const std::string kSpaces59(59, ' ');

PageState StateOf(int Pass, std::int64_t LineCount, std::int64_t HighPageNumber,
                  std::int64_t PageNumber) {
  PageState State;
  State.OldPass = Pass;
  State.LineCount = LineCount;
  State.HighPageNumber = HighPageNumber;
  State.PageNumber = PageNumber;
  return State;
}

// Runs Calls against a report file starting from State and returns the
// file's bytes.
std::string Written(const PageState& State, const std::function<void(TextStream&)>& Calls) {
  TempDir Dir;
  TextStream Report;
  EXPECT_TRUE(OpenForWriting(Report, (Dir / "report").c_str()));
  ResetWriter(State);
  Calls(Report);
  EXPECT_TRUE(CloseStream(Report));
  return ReadFile(Dir / "report");
}

TEST(WriteOutputTest, EmptyTextWritesAndCountsNothing) {
  for (int Pass : {kCountingPass, kWritingPass}) {
    EXPECT_EQ(Written(StateOf(Pass, 7, 9, 3),
                      [&](TextStream& R) { WriteOutput(Pass, nullptr, R, "%s", ""); }),
              "");
    EXPECT_EQ(CurrentPageState().LineCount, 7);
    EXPECT_EQ(CurrentPageState().PageNumber, 3);
  }
}

TEST(WriteOutputTest, CountingPassBreaksTheLineFeedPastTheLimit) {
  Written(StateOf(kCountingPass, 60, 0, 3), [](TextStream& R) {
    WriteOutput(kCountingPass, nullptr, R, "a\n");
    EXPECT_EQ(CurrentPageState().LineCount, 61);
    WriteOutput(kCountingPass, nullptr, R, "b\n");
  });
  EXPECT_EQ(CurrentPageState().LineCount, 2);
  EXPECT_EQ(CurrentPageState().PageNumber, 4);
  EXPECT_EQ(CurrentPageState().HighPageNumber, 4);
}

TEST(WriteOutputTest, WritingPassOpensAPageWithItsHeader) {
  std::string Bytes = Written(StateOf(kWritingPass, 61, 5, 2),
                              [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "a\n"); });
  EXPECT_EQ(Bytes, "a\f\r\n" + kSpaces59 + "Page     3 of     4\r\n\r\n");
  EXPECT_EQ(CurrentPageState().LineCount, 2);
  EXPECT_EQ(CurrentPageState().HighPageNumber, 5) << "only the counting pass sets it";
}

TEST(WriteOutputTest, SectionBreakCountsTheSameInBothPasses) {
  std::string Bytes = Written(StateOf(kWritingPass, 20, 5, 1),
                              [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "\f\n"); });
  EXPECT_EQ(Bytes, "\f\r\n" + kSpaces59 + "Page     2 of     4\r\n\r\n\r\n");
  EXPECT_EQ(CurrentPageState().LineCount, 2);
  Written(StateOf(kCountingPass, 20, 0, 1),
          [](TextStream& R) { WriteOutput(kCountingPass, nullptr, R, "\f\n"); });
  EXPECT_EQ(CurrentPageState().LineCount, 2) << "the rest after a break is not counted";
}

TEST(WriteOutputTest, BreakAtTheLastPageWritesNoHeaderNorTheRest) {
  EXPECT_EQ(Written(StateOf(kWritingPass, 10, 5, 4),
                    [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "x\fyz\n"); }),
            "x\f");
  EXPECT_EQ(CurrentPageState().PageNumber, 5);
}

TEST(WriteOutputTest, TwoFormFeedsInOneCallMakeOneBreak) {
  EXPECT_EQ(Written(StateOf(kWritingPass, 10, 9, 1),
                    [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "\f\f"); }),
            "\f\r\n" + kSpaces59 + "Page     2 of     8\r\n\f\r\n");
  EXPECT_EQ(CurrentPageState().PageNumber, 2);
  Written(StateOf(kCountingPass, 10, 0, 1),
          [](TextStream& R) { WriteOutput(kCountingPass, nullptr, R, "\f\f"); });
  EXPECT_EQ(CurrentPageState().PageNumber, 2);
  EXPECT_EQ(CurrentPageState().HighPageNumber, 2);
}

TEST(WriteOutputTest, PageHoldsSixtyLinesAfterItsHeader) {
  std::string Bytes = Written(StateOf(-1, 0, 0, 0), [](TextStream& R) {
    for (int i = 0; i < 60; ++i) WriteOutput(kCountingPass, nullptr, R, "L\n");
    WriteOutput(kCountingPass, nullptr, R, "\f");
    for (int i = 0; i < 60; ++i) WriteOutput(kWritingPass, nullptr, R, "L\n");
    WriteOutput(kWritingPass, nullptr, R, "\f");
  });
  std::string FirstPage;
  for (int i = 0; i < 59; ++i) FirstPage += "L\r\n";
  // The 60th line feed breaks the page; the closing form feed then opens
  // the third page, which is past the last one, so it gets no header.
  EXPECT_EQ(Bytes, FirstPage + "L\f\r\n" + kSpaces59 + "Page     2 of     2\r\n\r\n\f");
}

TEST(WriteOutputTest, PassChangeRestartsPagesButKeepsTheCount) {
  Written(StateOf(kCountingPass, 33, 7, 7),
          [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "x"); });
  EXPECT_EQ(CurrentPageState().PageNumber, 1);
  EXPECT_EQ(CurrentPageState().LineCount, 2);
  EXPECT_EQ(CurrentPageState().HighPageNumber, 7);
  EXPECT_EQ(CurrentPageState().OldPass, kWritingPass);
}

TEST(WriteOutputTest, EntryRecordsThePageItsHeadLineStartsOn) {
  GlossaryEntry Entry;
  GlossaryEntry Recorded;
  Recorded.PageNumber = 9;
  Written(StateOf(kCountingPass, 61, 0, 3), [&](TextStream& R) {
    // The head line's own line feed breaks the page: the line stands on 3.
    WriteOutput(kCountingPass, &Entry, R, "%s\n", "  >>Head");
    WriteOutput(kCountingPass, &Recorded, R, "%s\n", "  >>Other");
  });
  EXPECT_EQ(Entry.PageNumber, 3);
  EXPECT_EQ(Recorded.PageNumber, 9) << "a recorded page stays";
  GlossaryEntry Untouched;
  Written(StateOf(kWritingPass, 5, 9, 2),
          [&](TextStream& R) { WriteOutput(kWritingPass, &Untouched, R, "x\n"); });
  EXPECT_EQ(Untouched.PageNumber, 0);
}

TEST(WriteOutputTest, TextOfAnyLengthIsWrittenWhole) {
  const std::string Long(5000, 'w');
  EXPECT_EQ(Written(StateOf(kWritingPass, 61, 3, 1),
                    [&](TextStream& R) {
                      WriteOutput(kWritingPass, nullptr, R, "%s\n%s\n", Long.c_str(), Long.c_str());
                    }),
            Long + "\f\r\n" + kSpaces59 + "Page     2 of     2\r\n" + Long + "\r\n\r\n");
  // Format conversions in values are text, never formats.
  EXPECT_EQ(
      Written(StateOf(kWritingPass, 5, 3, 1),
              [&](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "%s", "%s %d %n"); }),
      "%s %d %n");
}

bool SameState(const PageState& A, const PageState& B) {
  return A.OldPass == B.OldPass && A.LineCount == B.LineCount &&
         A.HighPageNumber == B.HighPageNumber && A.PageNumber == B.PageNumber;
}

// A plain line sent without formatting writes and counts what the formatted
// call it stands for does, from every state that matters, and records the
// page of the entry it heads as that call does.
TEST(WriteOutputTest, PlainLineDoesWhatItsFormattedCallDoes) {
  const std::string Lines[] = {"text", "", std::string(3000, 'w'), "tab\there\r"};
  for (int Pass : {kCountingPass, kWritingPass}) {
    for (int OldPass : {Pass, 1 - Pass}) {
      for (std::int64_t LineCount : {2, 59, 60, 61}) {
        for (std::int64_t Page : {3, 4}) {
          for (const std::string& Line : Lines) {
            const std::string Case = std::to_string(Pass) + " " + std::to_string(OldPass) + " " +
                                     std::to_string(LineCount) + " " + std::to_string(Page) + " " +
                                     Line.substr(0, 10);
            PageState Start = StateOf(OldPass, LineCount, 5, Page);
            std::string Formatted = Written(
                Start, [&](TextStream& R) { WriteOutput(Pass, nullptr, R, "%s\n", Line.c_str()); });
            PageState After = CurrentPageState();
            EXPECT_EQ(Written(Start, [&](TextStream& R) { WritePlainLine(Pass, R, Line); }),
                      Formatted)
                << Case;
            EXPECT_TRUE(SameState(CurrentPageState(), After)) << Case;

            GlossaryEntry ByFormat, ByPieces;
            Formatted = Written(Start, [&](TextStream& R) {
              WriteOutput(Pass, &ByFormat, R, "%s%s (%s)\n", "  >>", Line.c_str(), "a.c");
            });
            After = CurrentPageState();
            EXPECT_EQ(
                Written(Start,
                        [&](TextStream& R) {
                          WritePlainLine(Pass, R, {"  >>", Line, " (", "a.c", ")"}, &ByPieces);
                        }),
                Formatted)
                << Case;
            EXPECT_TRUE(SameState(CurrentPageState(), After)) << Case;
            EXPECT_EQ(ByPieces.PageNumber, ByFormat.PageNumber) << Case;
          }
        }
      }
    }
  }
}

// A block's text lines sent at once, the counting pass not looking at them,
// count and write what the lines sent one by one do: page breaks within the
// block, before its first line and after its last included.
TEST(WriteOutputTest, TextLinesDoWhatTheLinesOneByOneDo) {
  for (std::size_t Lines : {0u, 1u, 58u, 59u, 60u, 61u, 130u}) {
    GlossaryEntry Entry;
    for (std::size_t k = 0; k < Lines; ++k) AddTextLine(Entry, "line " + std::to_string(k));
    for (int Pass : {kCountingPass, kWritingPass}) {
      for (int OldPass : {Pass, 1 - Pass}) {
        for (std::int64_t LineCount : {2, 30, 60, 61}) {
          PageState Start = StateOf(OldPass, LineCount, 9, 3);
          std::string OneByOne = Written(Start, [&](TextStream& R) {
            ForEachTextLine(Entry, [&](std::string_view Line) { WritePlainLine(Pass, R, Line); });
          });
          PageState After = CurrentPageState();
          EXPECT_EQ(Written(Start, [&](TextStream& R) { WriteTextLines(Pass, R, Entry); }),
                    OneByOne)
              << Lines << " " << Pass << " " << OldPass << " " << LineCount;
          EXPECT_TRUE(SameState(CurrentPageState(), After))
              << Lines << " " << Pass << " " << OldPass << " " << LineCount;
        }
      }
    }
  }
}

TEST(WriteOutputTest, IllegalPassEndsTheRun) {
  TempDir Dir;
  Outcome Result = RunInChild([&] {
    TextStream Report;
    OpenForWriting(Report, (Dir / "r").c_str());
    ResetWriter();
    WriteOutput(2, nullptr, Report, "x");
  });
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Stdout, "Illegal pass number: 2\r\n");
}

}  // namespace
