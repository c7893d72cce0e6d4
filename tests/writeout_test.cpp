/*
 * Checks a paginating report writer that goes over the same output twice: a counting pass that
 * writes no bytes but finds the number of pages, and a writing pass that emits the text with page
 * breaks and "Page n of m" headers. The page state is shared by the writer's calls, so Written
 * loads a chosen state, runs the calls on a temporary report and hands back its bytes, after which
 * CurrentPageState tells where the writer ended. The early tests pin exact bytes and counts for
 * WriteOutput; later ones use WriteOutput as the reference that WritePlainLine and WriteTextLines
 * must match.
 */
#include "writeout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

const std::string kSpaces59(59, ' ');

// PageLength is not set here and keeps its default, which gives the sixty-line pages most tests
// expect. A Pass equal to the pass of the first call avoids the restart that a change of pass
// causes.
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
  // The stream is closed before the file is read, so that bytes still buffered reach it. The page
  // state is not reset here, which lets callers inspect it after the return.
  EXPECT_TRUE(CloseStream(Report));
  return ReadFile(Dir / "report");
}

// OldPass equals Pass, so no restart can disturb the 7 and the 3: they must come through
// unchanged.
TEST(WriteOutputTest, EmptyTextWritesAndCountsNothing) {
  for (int Pass : {kCountingPass, kWritingPass}) {
    EXPECT_EQ(Written(StateOf(Pass, 7, 9, 3),
                      [&](TextStream& R) { WriteOutput(Pass, nullptr, R, "%s", ""); }),
              "");
    EXPECT_EQ(CurrentPageState().LineCount, 7);
    EXPECT_EQ(CurrentPageState().PageNumber, 3);
  }
}

// The count is tested before it is raised: at 60 the first line feed only moves it to 61, and the
// next one finds it past 60, so the page goes from 3 to 4 and the count restarts at 2, not at 0.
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

// The line feed that breaks becomes a form feed. The header shows HighPageNumber less one as the
// total, 4 for 5, because the counting pass ends one page past the last.
TEST(WriteOutputTest, WritingPassOpensAPageWithItsHeader) {
  std::string Bytes = Written(StateOf(kWritingPass, 61, 5, 2),
                              [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "a\n"); });
  EXPECT_EQ(Bytes, "a\f\r\n" + kSpaces59 + "Page     3 of     4\r\n\r\n");
  EXPECT_EQ(CurrentPageState().LineCount, 2);
  EXPECT_EQ(CurrentPageState().HighPageNumber, 5) << "only the counting pass sets it";
}

// After a break the header comes first, then the rest of the text, here one line feed, then one
// more line end. That rest is written but not counted, so both passes leave the count at 2 and
// stay in step.
TEST(WriteOutputTest, SectionBreakCountsTheSameInBothPasses) {
  std::string Bytes = Written(StateOf(kWritingPass, 20, 5, 1),
                              [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "\f\n"); });
  EXPECT_EQ(Bytes, "\f\r\n" + kSpaces59 + "Page     2 of     4\r\n\r\n\r\n");
  EXPECT_EQ(CurrentPageState().LineCount, 2);
  Written(StateOf(kCountingPass, 20, 0, 1),
          [](TextStream& R) { WriteOutput(kCountingPass, nullptr, R, "\f\n"); });
  EXPECT_EQ(CurrentPageState().LineCount, 2) << "the rest after a break is not counted";
}

// The break moves page 4 to 5, which equals HighPageNumber, so the form feed is the last byte
// written and "yz\n" is dropped. The page number still advances.
TEST(WriteOutputTest, BreakAtTheLastPageWritesNoHeaderNorTheRest) {
  EXPECT_EQ(Written(StateOf(kWritingPass, 10, 5, 4),
                    [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "x\fyz\n"); }),
            "x\f");
  EXPECT_EQ(CurrentPageState().PageNumber, 5);
}

// The second form feed belongs to the rest after the first break: it is written as it stands, but
// neither pass advances the page for it.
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
  // An old pass of -1 matches neither pass, so the first call starts page 1 with a count of 2.
  // Then 59 line feeds bring the count to 61 and the 60th breaks. The form feed that closes the
  // counting pass leaves HighPageNumber at 3, hence "of 2".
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

// The line count goes from 33 to 2 and the page from 7 to 1, while HighPageNumber stays 7, since
// the writing pass needs the total that the counting pass found.
TEST(WriteOutputTest, PassChangeRestartsPagesButKeepsTheCount) {
  Written(StateOf(kCountingPass, 33, 7, 7),
          [](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "x"); });
  EXPECT_EQ(CurrentPageState().PageNumber, 1);
  EXPECT_EQ(CurrentPageState().LineCount, 2);
  EXPECT_EQ(CurrentPageState().HighPageNumber, 7);
  EXPECT_EQ(CurrentPageState().OldPass, kWritingPass);
}

// Zero marks an entry whose page is not yet recorded. Only the counting pass fills it in, and only
// while it is zero, so 9 stays and the writing pass leaves 0.
TEST(WriteOutputTest, EntryRecordsThePageItsHeadLineStartsOn) {
  std::int64_t Entry = 0;
  std::int64_t Recorded = 9;
  Written(StateOf(kCountingPass, 61, 0, 3), [&](TextStream& R) {
    // The head line's own line feed breaks the page: the line stands on 3.
    WriteOutput(kCountingPass, &Entry, R, "%s\n", "  >>Head");
    WriteOutput(kCountingPass, &Recorded, R, "%s\n", "  >>Other");
  });
  EXPECT_EQ(Entry, 3);
  EXPECT_EQ(Recorded, 9) << "a recorded page stays";
  std::int64_t Untouched = 0;
  Written(StateOf(kWritingPass, 5, 9, 2),
          [&](TextStream& R) { WriteOutput(kWritingPass, &Untouched, R, "x\n"); });
  EXPECT_EQ(Untouched, 0);
}

TEST(WriteOutputTest, TextOfAnyLengthIsWrittenWhole) {
  const std::string Long(5000, 'w');
  EXPECT_EQ(Written(StateOf(kWritingPass, 61, 3, 1),
                    [&](TextStream& R) {
                      // With the count at 61 the first line feed breaks, so the second copy of the
                      // text, with its line feed, follows the header as the rest.
                      WriteOutput(kWritingPass, nullptr, R, "%s\n%s\n", Long.c_str(), Long.c_str());
                    }),
            Long + "\f\r\n" + kSpaces59 + "Page     2 of     2\r\n" + Long + "\r\n\r\n");
  // Format conversions in values are text, never formats.
  EXPECT_EQ(
      Written(StateOf(kWritingPass, 5, 3, 1),
              [&](TextStream& R) { WriteOutput(kWritingPass, nullptr, R, "%s", "%s %d %n"); }),
      "%s %d %n");
}

// Compares the fields that StateOf sets. A field added to PageState takes part only once it is
// named here.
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
    // 1 - Pass names the other pass only while the two constants are 0 and 1.
    for (int OldPass : {Pass, 1 - Pass}) {
      for (std::int64_t LineCount : {2, 59, 60, 61}) {
        // With HighPageNumber 5, a break from page 3 opens page 4 with a header, while one from
        // page 4 reaches 5 and gets none.
        for (std::int64_t Page : {3, 4}) {
          for (const std::string& Line : Lines) {
            const std::string Case = std::to_string(Pass) + " " + std::to_string(OldPass) + " " +
                                     std::to_string(LineCount) + " " + std::to_string(Page) + " " +
                                     Line.substr(0, 10);
            PageState Start = StateOf(OldPass, LineCount, 5, Page);
            std::string Formatted = Written(
                Start, [&](TextStream& R) { WriteOutput(Pass, nullptr, R, "%s\n", Line.c_str()); });
            // Taken before the next Written call, which overwrites the shared state.
            PageState After = CurrentPageState();
            EXPECT_EQ(Written(Start, [&](TextStream& R) { WritePlainLine(Pass, R, Line); }),
                      Formatted)
                << Case;
            EXPECT_TRUE(SameState(CurrentPageState(), After)) << Case;

            std::int64_t ByFormat = 0, ByPieces = 0;
            Formatted = Written(Start, [&](TextStream& R) {
              WriteOutput(Pass, &ByFormat, R, "%s%s (%s)\n", "  >>", Line.c_str(), "a.c");
            });
            After = CurrentPageState();
            EXPECT_EQ(
                Written(Start,
                        [&](TextStream& R) {
                          // The pieces carry no line feed, as WritePlainLine adds the one that the
                          // format string spells out.
                          WritePlainLine(Pass, R, {"  >>", Line, " (", "a.c", ")"}, &ByPieces);
                        }),
                Formatted)
                << Case;
            EXPECT_TRUE(SameState(CurrentPageState(), After)) << Case;
            EXPECT_EQ(ByPieces, ByFormat) << Case;
          }
        }
      }
    }
  }
}

// A block's text lines sent at once, the counting pass not looking at them
// but counting whole pages at a time from their number and where their form
// feeds stand, count and write what the lines sent one by one do: page
// breaks within the block, before its first line and after its last
// included, form feeds first, last, side by side and many lines apart, short
// pages too.
TEST(WriteOutputTest, TextLinesDoWhatTheLinesOneByOneDo) {
  struct Block {
    std::size_t Lines;
    // Zero-based numbers of the lines that hold a form feed. Each has text on both sides of it, so
    // the rest after a break is exercised too.
    std::vector<std::size_t> FormFeeds;
  };
  const Block Blocks[] = {{0, {}},         {1, {}},    {58, {}},          {59, {}},
                          {60, {}},        {61, {}},   {130, {}},         {1, {0}},
                          {3, {0, 1, 2}},  {61, {59}}, {70, {0, 60, 69}}, {200, {1, 129, 130}},
                          {20000, {17000}}};
  for (const Block& B : Blocks) {
    GlossaryEntry Entry;
    for (std::size_t k = 0; k < B.Lines; ++k) {
      bool FormFeed = std::find(B.FormFeeds.begin(), B.FormFeeds.end(), k) != B.FormFeeds.end();
      AddTextLine(Entry, "line " + std::to_string(k) + (FormFeed ? "\f after" : ""));
    }
    for (int Pass : {kCountingPass, kWritingPass}) {
      for (int OldPass : {Pass, 1 - Pass}) {
        for (std::int64_t PageLength : {60, 3, 1}) {
          for (std::int64_t LineCount : {2, 30, 59, 60, 61}) {
            // The page limit of 900 is passed by the largest block on short pages: 20000 lines at
            // three to a page need over 6000 pages, so breaks without a header are compared as
            // well.
            PageState Start = StateOf(OldPass, LineCount, 900, 3);
            Start.PageLength = PageLength;
            std::string OneByOne = Written(Start, [&](TextStream& R) {
              ForEachTextLine(Entry, [&](std::string_view Line) {
                // Passing data() to %s relies on each stored line being followed by a NUL.
                WriteOutput(Pass, nullptr, R, "%s\n", Line.data());
              });
            });
            PageState After = CurrentPageState();
            EXPECT_EQ(Written(Start, [&](TextStream& R) { WriteTextLines(Pass, R, Entry); }),
                      OneByOne)
                << B.Lines << " " << Pass << " " << OldPass << " " << PageLength << " "
                << LineCount;
            EXPECT_TRUE(SameState(CurrentPageState(), After))
                << B.Lines << " " << Pass << " " << OldPass << " " << PageLength << " "
                << LineCount;
          }
        }
      }
    }
  }
}

// The lines that hold form feeds are kept by number, however far apart.
TEST(WriteOutputTest, FormFeedLinesKeepTheirNumbers) {
  const std::vector<std::size_t> Numbers = {0, 1, 2, 129, 130, 16515, 16516, 2200000};
  GlossaryEntry Entry;
  // Numbers must ascend, as Next only moves forward. The loop stops at the last number, so Next is
  // not used as an index once it has run off the end.
  for (std::size_t k = 0, Next = 0; k <= Numbers.back(); ++k) {
    bool FormFeed = k == Numbers[Next];
    if (FormFeed) ++Next;
    AddTextLine(Entry, FormFeed ? "\f" : "");
  }
  std::vector<std::size_t> Seen;
  ForEachFormFeedLine(Entry, [&](std::size_t Line) { Seen.push_back(Line); });
  EXPECT_EQ(Seen, Numbers);
  EXPECT_TRUE(TextHasFormFeed(Entry));
  EXPECT_FALSE(TextHasFormFeed(GlossaryEntry{}));
}

TEST(WriteOutputTest, IllegalPassEndsTheRun) {
  TempDir Dir;
  // An illegal pass ends the process, so the call runs in a child and the test reads its exit
  // status and output.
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
