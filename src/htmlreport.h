// The report as one self-contained HTML5 file: the table of contents as
// links, then a section per kind, each entry's text as written, the words
// of it that are titles of entries linked to them.
#ifndef TALVEN_HTMLREPORT_H_
#define TALVEN_HTMLREPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "glossary.h"
#include "textio.h"

// Writes the HTML report of Glossary, its entries in Order, to OutputFile
// with LF line ends, whatever the stream's mode. Title names the document.
void WriteHtmlReport(TextStream& OutputFile, const std::vector<GlossaryEntry>& Glossary,
                     const std::vector<std::uint32_t>& Order, std::string_view Title);

// The id of each entry, by record number: its kind's letter and '-', then
// its title, letters, digits, '_' and '-' as they are (a C identifier is
// itself: "f-avcodec_send_packet") and every other byte as '.' and two hex
// digits ("f-operator.2B"), and for the second and later entries of one
// kind and title "~2", "~3"... in report order. Unique, and the same from
// run to run.
std::vector<std::string> EntryIds(const std::vector<GlossaryEntry>& Glossary,
                                  const std::vector<std::uint32_t>& Order);

// The id of each member of each entry's declaration, by record number and
// then in the order of Detail->Members: the entry's title and the member's
// name, each as EntryIds writes a title, joined by '.' ("AVFrame.width").
// Empty for a member without a name and where an entry of Ids or an
// earlier member in report order has the id already: the first keeps it,
// so that a link lands on one place.
std::vector<std::vector<std::string>> MemberIds(const std::vector<GlossaryEntry>& Glossary,
                                                const std::vector<std::uint32_t>& Order,
                                                const std::vector<std::string>& Ids);

// Appends Text, UTF-8, with the characters markup gives a meaning escaped,
// those the reports replace (ReplacedLength) and LF and form feed, which
// the callers make line and page breaks where they belong, shown as
// U+FFFD; a CR is dropped.
void AppendEscaped(std::string& Out, std::string_view Text);

// Whether a word of a text that is an entry's title is taken for it: where
// it looks like code, with an underscore, a digit or a capital after its
// first letter, or with After, the character right after it, a '('. So
// "index" stays a word and "index()" links.
bool LooksLikeCode(std::string_view Word, char After);

#endif  // TALVEN_HTMLREPORT_H_
