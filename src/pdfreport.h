// The report as PDF: one page for each page of the text report, holding
// its lines, in an embedded monospace font at the size the page's widest
// line allows; the contents lines link to their entries' pages and an outline
// lists the sections and their entries.
#ifndef TALVEN_PDFREPORT_H_
#define TALVEN_PDFREPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reportmodel.h"
#include "textio.h"

// What the PDF takes from the system: its fonts and its paper (in points).
struct PdfSetup {
  std::string RegularFont;  // DejaVu Sans Mono's TrueType files
  std::string BoldFont;
  double PaperWidth = 0;
  double PaperHeight = 0;
};

// Finds the fonts through fontconfig, and the paper: Paper ("a4" or
// "letter"), or where it is empty the system's paper size through libpaper,
// else A4. Ends the run with a message when a font is missing.
PdfSetup PreparePdf(const std::string& Paper);

// Writes the PDF report of Model, its pages counted, to OutputFile.
// Title is the document's title.
void WritePdfReport(TextStream& OutputFile, const ReportModel& Model, const PdfSetup& Setup,
                    std::string_view Title);

// The layout of one page of the text report: its lines' widths in columns
// (tabs to every eighth column, controls taking none) decide the font size
// and how the widest wrap; the rows must fit the page's height.
struct PageLayout {
  double FontSize;
  double Leading;          // from one row's baseline to the next
  std::size_t RowColumns;  // columns a row holds; a wider line wraps
};

// The text area's size in points and one page's lines' widths give that
// page's layout: 10 pt for its lines of 80 columns, smaller for wider ones
// down to 6 pt; the font's advance is Advance em.
PageLayout LayOutPage(double AreaWidth, double AreaHeight, double Advance,
                      const std::vector<std::size_t>& LineWidths);

// What Line shows, made in Shown: UTF-8 (Line read as Windows-1252 where it
// is not), tabs expanded to every eighth column, controls left out, and
// characters past U+FFFF, which the font's two-byte codes cannot carry, as
// U+FFFD. Each character takes a column.
std::string_view PrintableLine(std::string_view Line, std::string& Scratch, std::string& Shown);

#endif  // TALVEN_PDFREPORT_H_
