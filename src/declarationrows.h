// A declaration as the text report prints it: under its entry's head
// line, four columns in, each of its lines within the page's width, a
// longer one continued on rows of its own. Nothing in a source's bytes can
// break the page: no form feed, CR or other control reaches it.
#ifndef TALVEN_DECLARATIONROWS_H_
#define TALVEN_DECLARATIONROWS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "glossary.h"

// Where a declaration's rows start: under the head line's title.
constexpr std::size_t kDeclarationIndent = 4;
// How much further in a continuation row starts than its line's own text.
constexpr std::size_t kContinuationStep = 4;

// A line of a declaration as it prints, before it is indented or
// wrapped: Bytes, and where each of its columns starts in them. A tab is
// blanks up to the next multiple of 8 of the line's own columns; a CR is
// dropped; another control byte (a form feed among them) and DEL show in
// caret notation (^L, ^[, ^?), two columns. A line that is valid UTF-8
// keeps its characters, a column each, but for what the other formats
// show as U+FFFD (a C1 control, a bidi control), which shows so here;
// any other line is Windows-1252, a byte a column, and the five bytes it
// leaves undefined, C1 controls to a reader, show as '?'. Blanks at the
// line's end are dropped.
struct PrintedLine {
  std::string Bytes;
  std::vector<std::size_t> Columns;
};
PrintedLine PrintedForm(std::string_view Line);

// Appends the rows that print Line within Width columns: the first
// kDeclarationIndent in; a longer line is cut at a blank that leaves room
// for " \" after the text before it (after a comma that fills half the
// row, else after the last word that fits), else within a word, where a
// '\' ends the row: the continuation C itself writes. It goes on
// kContinuationStep columns further in than its own text starts, up to
// half the width. An empty line is an empty row.
void AppendDeclarationRows(std::vector<std::string>& Rows, std::string_view Line,
                           std::size_t Width);

// The rows that print Entry's declaration within Width columns, none
// where it has none: "Declared in FILE:LINE" first where it stands in
// another listed file than the entry's, then each of its lines.
std::vector<std::string> DeclarationRows(const GlossaryEntry& Entry, std::size_t Width);

#endif  // TALVEN_DECLARATIONROWS_H_
