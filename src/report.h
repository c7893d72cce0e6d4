// Report assembly: orders the glossary once and hands it to the writer of
// the format asked for, through the report file's safe replace.
#ifndef TALVEN_REPORT_H_
#define TALVEN_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "glossary.h"
#include "reportfile.h"

enum class ReportFormat { kText, kHtml, kPdf, kMarkdown, kJson, kMan };

struct ReportSettings {
  ReportFormat Format = ReportFormat::kText;
  // The PDF's paper: "a4", "letter", or empty for the system's paper size.
  std::string Paper;
  // What the HTML, the PDF, the Markdown and the JSON are titled: --title,
  // else the list file's name. The text report has no title.
  std::string DocumentTitle;
  // The day the manual pages give, in seconds since 1970: SOURCE_DATE_EPOCH
  // where it is set, else the newest source's modification time, so the
  // same sources give the same pages.
  std::int64_t Date = 0;
  // The folders a C programmer's -I names (--include-root), in the order
  // given: the manual pages' #include names a header below the first that
  // holds it.
  std::vector<std::string> IncludeRoots;
};

// Writes the report for GlossaryArg to OutputFileName. Returns the exit
// status of the run: 0 when the report was written whole, 255 when writing
// or closing it failed, which leaves any previous report as it was. Ends
// the process when the file cannot be opened or is one of Inputs (the
// list file and the sources), so the report never overwrites an input.
int Terminate(const char* OutputFileName, GlossaryObject GlossaryArg,
              const std::vector<InputFile>& Inputs, const ReportSettings& Settings = {});

#endif  // TALVEN_REPORT_H_
