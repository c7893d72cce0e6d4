// The report as one self-contained HTML5 file: the table of contents as
// links, then a section per kind, each entry's text as written, the words
// of it that are titles of entries linked to them.
#ifndef TALVEN_HTMLREPORT_H_
#define TALVEN_HTMLREPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "reportmodel.h"
#include "textio.h"
#include "textlinks.h"  // LooksLikeCode, which the tests ask of it

// Writes the HTML report of Model to OutputFile with LF line ends,
// whatever the stream's mode. Title names the document.
void WriteHtmlReport(TextStream& OutputFile, const ReportModel& Model, std::string_view Title);

// Appends Text, UTF-8, with the characters markup gives a meaning escaped,
// those the reports replace (ReplacedLength) and LF and form feed, which
// the callers make line and page breaks where they belong, shown as
// U+FFFD; a CR is dropped.
void AppendEscaped(std::string& Out, std::string_view Text);

// The length of the http:// or https:// address (either case) that Text
// starts with, 0 for none: up to a blank or another control, '<', '>', a
// quote (straight or curly), a backtick, a no-break space or the end of
// Text, less what ends a sentence after it (".,:;!?") and a ')' or ']'
// that closes none of its own. A text's address is a link to itself.
std::size_t AddressLength(std::string_view Text);

#endif  // TALVEN_HTMLREPORT_H_
