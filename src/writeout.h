// The paginated writer: the one road by which text reaches the report.
//
// The report is sent twice. The counting pass (0) writes nothing: it counts
// lines, breaks pages, records each entry's page and the number of pages.
// The writing pass (1) breaks pages at the same places and writes the text,
// opening every page after the first with a header that gives its number
// and the page count found by the counting pass.
#ifndef TALVEN_WRITEOUT_H_
#define TALVEN_WRITEOUT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "glossary.h"
#include "message.h"
#include "textio.h"

constexpr int kCountingPass = 0;
constexpr int kWritingPass = 1;

// The page layout. A page is 80 columns wide; after a page break the
// writer lets 60 lines pass before the next (PageLength). The header
// "Page NNNNN of NNNNN" stands right-aligned in 78 columns, two short of the
// width; every page number of the report takes 5 columns.
constexpr std::size_t kPageWidth = 80;
constexpr std::int64_t kPageLength = 60;
constexpr std::size_t kHeaderWidth = kPageWidth - 2;
constexpr std::size_t kPageNumberWidth = 5;

// The writer's page state, kept from call to call for the whole run.
struct PageState {
  int OldPass = -1;
  std::int64_t PageLength = kPageLength;
  // Lines counted on the current page; a page starts at 2, for the blank
  // line and the header line at its top.
  std::int64_t LineCount = 0;
  // The counting pass's last page number: one past the report's last page.
  std::int64_t HighPageNumber = 0;
  std::int64_t PageNumber = 0;
};

// Formats FormatString with its values and sends the text through the page
// logic. EntryPage is the page of the entry whose head line the call
// carries (null otherwise): the counting pass records there, where it is
// still 0, the page on which the call begins. A pass other than 0 and 1
// ends the process.
void WriteOutput(int Pass, std::int64_t* EntryPage, TextStream& OutputFile,
                 const char* FormatString, ...) TALVEN_PRINTF(4, 5);

// Does what WriteOutput(Pass, EntryPage, OutputFile, "%s%s...\n", ...) does
// with the Pieces as its values, without formatting or looking into them:
// the caller knows that they hold no line feed and no form feed. A block's
// text lines, head lines and contents lines, most of a report, go this way.
void WritePlainLine(int Pass, TextStream& OutputFile,
                    std::initializer_list<std::string_view> Pieces,
                    std::int64_t* EntryPage = nullptr);
inline void WritePlainLine(int Pass, TextStream& OutputFile, std::string_view Line) {
  WritePlainLine(Pass, OutputFile, {Line});
}

// Sends each of Entry's text lines as WriteOutput(Pass, nullptr,
// OutputFile, "%s\n", Line) would, plain where it holds no form feed; the
// counting pass does it without looking at them, from their number and the
// lines that hold form feeds, a page at a time.
void WriteTextLines(int Pass, TextStream& OutputFile, const GlossaryEntry& Entry);

// The page state, and a way to start from a given one: a pass starts
// afresh, and the writing pass from the pages the counting pass found.
const PageState& CurrentPageState();
void ResetWriter(const PageState& State = PageState{});

#endif  // TALVEN_WRITEOUT_H_
