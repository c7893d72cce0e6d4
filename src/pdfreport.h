// The report as PDF: one page for each page of the text report, holding
// its lines, in an embedded monospace font at the size the page's widest
// line allows, a line wider than 8 pt allows wrapped at a blank; the
// contents lines link to their entries' pages and an outline
// lists the sections and their entries.
#ifndef TALVEN_PDFREPORT_H_
#define TALVEN_PDFREPORT_H_

#include <cstdint>
#include <functional>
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
// down to 8 pt, where a wider line wraps; the font's advance is Advance em.
// RowsOf(Line, RowColumns) is the rows a line wider than a row takes. Rows
// close up to keep the page's height, down to a leading of the font's size;
// only a page whose rows do not fit even then, lines of thousands of
// columns, goes below 8 pt, so that nothing is cut and the page stays one.
PageLayout LayOutPage(double AreaWidth, double AreaHeight, double Advance,
                      const std::vector<std::size_t>& LineWidths,
                      const std::function<std::size_t(std::size_t, std::size_t)>& RowsOf);

// The columns a continuation row leaves blank at its start, where its mark
// is drawn, on rows wide enough to spare them.
constexpr std::size_t kContinuationIndent = 2;

// The rows of Text (code points where Utf8, else bytes) at RowColumns a
// row: each breaks at its last blank that fits, where the row holds more
// than blanks before it, else at its width; a continuation row starts past
// the blanks at its break and holds kContinuationIndent columns fewer.
std::vector<std::string_view> WrappedRows(std::string_view Text, std::size_t RowColumns, bool Utf8);

// What Line shows, made in Shown: UTF-8 (Line read as Windows-1252 where it
// is not), tabs expanded to every eighth column, controls left out, and
// characters past U+FFFF, which the font's two-byte codes cannot carry, as
// U+FFFD. Each character takes a column.
std::string_view PrintableLine(std::string_view Line, std::string& Scratch, std::string& Shown);

#endif  // TALVEN_PDFREPORT_H_
