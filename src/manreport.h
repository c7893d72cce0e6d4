// The report as manual pages for man: one page of every entry in a single
// file (man -l ref.3), or, for a folder, a page for each entry that man
// finds by name, man3/NAME.3 for data and functions and man7/FILE.7 for a
// file's module. Every text line stands in no-fill mode as written, escaped
// so that roff reads none of it as a request or an escape.
#ifndef TALVEN_MANREPORT_H_
#define TALVEN_MANREPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folderpages.h"
#include "report.h"
#include "reportmodel.h"
#include "textio.h"

// Writes one manual page of Model's entries to OutputFile: an .SH for each
// kind, an .SS for each entry.
void WriteManReport(TextStream& OutputFile, const ReportModel& Model,
                    const ReportSettings& Settings);

// The pages of a folder: man3/NAME.3 for each data and function entry,
// man7/NAME.7 for each module, in report order. SYNOPSIS names a header
// as Settings.IncludeRoots have a C program include it.
FolderPages ManPages(const ReportModel& Model, const ReportSettings& Settings);

// Where an entry's page is found: its section and its name, which man is
// given.
struct ManPageName {
  char Section = '3';
  std::string Name;
};

// The page of each entry of Model, by its place in the report, each name
// distinct in every section. A data or function title that is a C
// identifier is its own name, for the first entry in report order that
// has it, a function before a datum; every other name is made from the
// title (a module's from its short file name), and one taken already gets
// "-2", "-3"... the functions' first, then the data's, then the modules'.
std::vector<ManPageName> ManPageNames(const ReportModel& Model);

// A page name made from Text: leading "/", "./" and "../" dropped; ASCII
// letters, digits, '_', '.', '+' and '-' kept, every run of other bytes
// one '_'; a '.' or '-' first made '_', so that the page is no hidden file
// and its name no option to man; at most 200 bytes; "_" for nothing left.
std::string MadePageName(std::string_view Text);

// What NAME says of Entry: the first sentence of its text, UTF-8, from its
// first line with more than blanks up to the first ". ", a final '.' or
// the end of its paragraph, each run of blanks one blank; one longer than
// 80 bytes cut at its last blank that leaves room for "..." (within a word
// where there is none, between characters), the mark after it. Empty for
// a text of nothing but blanks.
std::string FirstSentence(const GlossaryEntry& Entry);

// The date of a page, YYYY-MM-DD, of Seconds since 1970 (UTC).
std::string ManDate(std::int64_t Seconds);

// The date the pages give: SourceDateEpoch (SOURCE_DATE_EPOCH) where it is
// a whole number of seconds, else the newest modification time of the
// sources Read; 0 for none.
std::int64_t PagesDate(const char* SourceDateEpoch, const std::vector<FileIdentity>& Read);

#endif  // TALVEN_MANREPORT_H_
