// The report as one JSON document, for tools: the title, every entry in
// report order with its kind, title, file, line, page and text lines, and
// the run's warnings and block errors where they stand. Its layout is
// doc/talven-report.schema.json; "version" changes where a tool reading
// an older one could be misled.
#ifndef TALVEN_JSONREPORT_H_
#define TALVEN_JSONREPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reportmodel.h"
#include "textio.h"

constexpr int kJsonReportVersion = 3;

// Writes the JSON report of Model, its pages counted (those of the text
// report), to OutputFile with LF line ends.
void WriteJsonReport(TextStream& OutputFile, const ReportModel& Model, std::string_view Title);

// Appends Text, UTF-8, as a JSON string, quotes and all: what the reports
// replace (ReplacedLength) as U+FFFD, as the HTML shows it; '"', '\', tab,
// LF, CR and form feed escaped; nothing else.
void AppendJsonString(std::string& Out, std::string_view Text);

// The same without the quotes: a piece of a string.
void AppendJsonCharacters(std::string& Out, std::string_view Text);

#endif  // TALVEN_JSONREPORT_H_
