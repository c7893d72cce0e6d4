// The report's formats, one row each: what --format calls it, the
// outputfile endings that choose it without --format, whether it is drawn
// from the text report, and its writer. Options, --help, the choice by
// name and the report's dispatch all read this table, so a format is added
// here and in its renderer, nowhere else.
#ifndef TALVEN_FORMATS_H_
#define TALVEN_FORMATS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "folderpages.h"
#include "glossary.h"
#include "report.h"
#include "reportmodel.h"
#include "textio.h"

struct PdfSetup;

// What Terminate hands a format's writer.
struct ReportJob {
  TextStream& Out;
  const ReportModel& Model;  // its pages counted
  const ReportSettings& Settings;
  const PdfSetup& Pdf;  // found before the report is opened; for the PDF only
};

struct FormatRow {
  ReportFormat Format;
  std::string_view Name;     // --format's value
  std::string_view Endings;  // the outputfile endings that choose it, blank-separated, lower case
  // Drawn from the text report's pages, so it shows what the text shows.
  bool FromTextReport;
  // Its entries and members are named by id, for links to land on: the
  // model makes the ids only for such a format.
  bool NamesById;
  void (*Write)(const ReportJob& Job);
  // Its pages when the outputfile is a folder; null for a format that
  // writes one file only. Job.Out is not written.
  FolderPages (*Pages)(const ReportJob& Job) = nullptr;
};

// Every format, in --help's order; the first is the default.
std::span<const FormatRow> Formats();

const FormatRow& RowOf(ReportFormat Format);

// The format --format=Name asks for: a format's name or one of its endings
// without the dot (md), in any case; null for a name no format has.
const FormatRow* FormatNamed(std::string_view Name);

// Without --format, the report's name says what it is: its ending, in any
// case, else the default.
ReportFormat FormatOfName(std::string_view FileName);

// The names as a sentence lists them: "text, html, pdf, markdown, json or man".
std::string FormatNames();

// The formats that write a folder, as a sentence lists them.
std::string FolderFormatNames();

// Which endings give which format, as --help says it: ".html or .htm gives
// html, .pdf pdf, ...".
std::string FormatEndings();

#endif  // TALVEN_FORMATS_H_
