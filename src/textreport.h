// The report as line-printer text: the table of contents with dotted
// leaders and page numbers, then a section per kind, paginated by the
// writer. The PDF is drawn from the pages this makes.
#ifndef TALVEN_TEXTREPORT_H_
#define TALVEN_TEXTREPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "glossary.h"
#include "textio.h"

// Where the writing pass put each entry's lines, in Order's order: the
// offsets in the report at which its contents line and its head line start.
struct TextPlaces {
  std::vector<long long> Contents;
  std::vector<long long> Heads;
};

// Sends the report of Glossary, its entries in Order, to OutputFile in the
// writer's two passes; the counting pass sets each entry's PageNumber. With
// Places, the writing pass records them there, counted from the first byte
// the stream wrote.
void WriteTextReport(TextStream& OutputFile, std::vector<GlossaryEntry>& Glossary,
                     const std::vector<std::uint32_t>& Order, TextPlaces* Places = nullptr);

// Centres Line in a field of Length columns by putting blanks ahead of it,
// the odd spare column falling to the right. A text of Length characters or
// more is left as it is. Returns Line.
std::string& CenterLine(std::string& Line, std::size_t Length);

#endif  // TALVEN_TEXTREPORT_H_
