// The report as line-printer text: the table of contents with dotted
// leaders and page numbers, then a section per kind, paginated by the
// writer. The PDF is drawn from the pages this makes.
#ifndef TALVEN_TEXTREPORT_H_
#define TALVEN_TEXTREPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reportmodel.h"
#include "textio.h"

// Where the writing pass put each entry's lines, in report order: the
// offsets in the report at which its contents line and its head line start.
struct TextPlaces {
  std::vector<long long> Contents;
  std::vector<long long> Heads;
};

// The writer's counting pass over the report of Model: each entry's page
// and the number of pages, which every format that shows pages takes from
// it. Run once, before any report is written.
void CountPages(ReportModel& Model);

// What the head and contents lines show of a title: the title as stored,
// or as the formats that show characters show it (ModelEntry::Title).
// Only a title of 100 bytes differs, which fills its line: no leader
// changes.
enum class TextTitles { kStored, kShown };

// Sends the report of Model, its pages counted, to OutputFile in the
// writer's writing pass. With Places, it records them there, counted from
// the first byte the stream wrote.
void WriteTextReport(TextStream& OutputFile, const ReportModel& Model, TextPlaces* Places = nullptr,
                     TextTitles Titles = TextTitles::kStored);

// Centres Line in a field of Length columns by putting blanks ahead of it,
// the odd spare column falling to the right. A text of Length characters or
// more is left as it is. Returns Line.
std::string& CenterLine(std::string& Line, std::size_t Length);

#endif  // TALVEN_TEXTREPORT_H_
