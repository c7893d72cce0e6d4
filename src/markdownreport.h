// The report as GitHub-flavoured Markdown (CommonMark underneath), for a
// forge to render beside the code: the title as a level-1 heading, the
// contents as links, a level-2 heading per kind and a level-3 heading per
// entry, each entry's text in a fenced code block that nothing in it can
// end or turn into markup.
#ifndef TALVEN_MARKDOWNREPORT_H_
#define TALVEN_MARKDOWNREPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folderpages.h"
#include "glossary.h"
#include "reportmodel.h"
#include "textio.h"

// Writes the Markdown report of Model to OutputFile with LF line ends.
// Title is its level-1 heading.
void WriteMarkdownReport(TextStream& OutputFile, const ReportModel& Model, std::string_view Title);

// The Markdown report of Model as a folder of pages a forge shows:
// README.md, the contents, each line a link into a page, and a page for
// each source file with blocks (its name with ".md" added), its entries in
// report order; a page that would pass 400,000 bytes goes on in "-2.md",
// "-3.md"... Links between pages are relative, to the anchors a forge
// makes of the headings. Unused is a stream nothing is written to.
FolderPages MarkdownPages(const ReportModel& Model, std::string_view Title, TextStream& Unused);

// Appends Text, UTF-8, so that it renders as written in a heading or a
// link's text: every ASCII punctuation character backslash-escaped, so
// that none is markup, and an empty comment before each '@', so that no
// address becomes a link; what the reports replace (ReplacedLength) and
// LF, CR and form feed as U+FFFD.
void AppendMarkdownEscaped(std::string& Out, std::string_view Text);

// Appends Text, UTF-8, as a code span: between runs of backticks one
// longer than any run in it, with a blank inside each where Text begins or
// ends with a backtick or a blank, which the span would take away.
void AppendCodeSpan(std::string& Out, std::string_view Text);

// The fence of a code block holding Entry's text lines: backticks, at
// least three and more than the longest run of them in any line, so no
// line can close it.
std::string FenceFor(const GlossaryEntry& Entry);

#endif  // TALVEN_MARKDOWNREPORT_H_
