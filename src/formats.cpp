/*
 * Answers questions about the report formats from one constant table, whose row order sets the
 * default, the precedence of matches and the order of listed names. A format is found by an
 * explicit name or by a file name's ending, both through the same case-blind suffix test, and its
 * row then supplies the writer functions. The helpers split a row's endings into views of the
 * table's own literals and join such views into a phrase.
 */
#include "formats.h"

#include "htmlreport.h"
#include "jsonreport.h"
#include "manreport.h"
#include "markdownreport.h"
#include "pdfreport.h"
#include "textreport.h"

namespace {

// A row that stops after its writer leaves Pages null, which FolderFormatNames takes as having no
// folder form.
constexpr FormatRow kFormats[] = {
    {ReportFormat::kText, "text", "", true, false,
     [](const ReportJob& Job) { WriteTextReport(Job.Out, Job.Model); }},
    {ReportFormat::kHtml, "html", ".html .htm", false, true,
     [](const ReportJob& Job) { WriteHtmlReport(Job.Out, Job.Model, Job.Settings.DocumentTitle); }},
    {ReportFormat::kPdf, "pdf", ".pdf", true, false,
     [](const ReportJob& Job) {
       WritePdfReport(Job.Out, Job.Model, Job.Pdf, Job.Settings.DocumentTitle);
     }},
    {ReportFormat::kMarkdown, "markdown", ".md .markdown", false, true,
     [](const ReportJob& Job) {
       WriteMarkdownReport(Job.Out, Job.Model, Job.Settings.DocumentTitle);
     },
     [](const ReportJob& Job) {
       return MarkdownPages(Job.Model, Job.Settings.DocumentTitle, Job.Out);
     }},
    {ReportFormat::kJson, "json", ".json", false, false,
     [](const ReportJob& Job) { WriteJsonReport(Job.Out, Job.Model, Job.Settings.DocumentTitle); }},
    // No ending of its own: a ".3" report has always been text.
    {ReportFormat::kMan, "man", "", false, false,
     [](const ReportJob& Job) { WriteManReport(Job.Out, Job.Model, Job.Settings); },
     [](const ReportJob& Job) { return ManPages(Job.Model, Job.Settings); }},
};

// The blank-separated words of Text.
std::vector<std::string_view> Words(std::string_view Text) {
  std::vector<std::string_view> Found;
  while (!Text.empty()) {
    const std::size_t Blank = Text.find(' ');
    // A blank at 0 is a leading or doubled one and makes no word.
    if (Blank != 0) Found.push_back(Text.substr(0, Blank));
    // Must come before the removal: npos + 1 wraps to 0, so the last word would be found again
    // without end.
    if (Blank == std::string_view::npos) break;
    Text.remove_prefix(Blank + 1);
  }
  return Found;
}

// "a", "a or b", "a, b or c".
std::string Listed(const std::vector<std::string_view>& Items) {
  std::string Out;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    // Of three items, i = 1 gets a comma and i = 2 gets "or"; a lone item gets neither.
    if (i > 0) Out += i + 1 == Items.size() ? " or " : ", ";
    Out += Items[i];
  }
  return Out;
}

// ASCII letters only: a name's bytes are no text to be read as a locale's.
bool EndsWith(std::string_view Name, std::string_view Ending) {
  // Keeps the unsigned subtraction below from wrapping.
  if (Name.size() < Ending.size()) return false;
  std::string_view Tail = Name.substr(Name.size() - Ending.size());
  for (std::size_t i = 0; i < Tail.size(); ++i) {
    char c = Tail[i];
    // Only Name is folded, so Ending must already be in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != Ending[i]) return false;
  }
  return true;
}

}  // namespace

std::span<const FormatRow> Formats() { return kFormats; }

const FormatRow& RowOf(ReportFormat Format) {
  for (const FormatRow& Row : kFormats) {
    if (Row.Format == Format) return Row;
  }
  return kFormats[0];
}

// Every row's name is tried before any ending, so a name wins over an equal ending. The pointer
// leads into the static table and stays valid.
const FormatRow* FormatNamed(std::string_view Name) {
  // Same length, same ending: the same letters, case ignored.
  for (const FormatRow& Row : kFormats) {
    if (Name.size() == Row.Name.size() && EndsWith(Name, Row.Name)) return &Row;
  }
  // An ending without its dot names its format too (md, htm).
  for (const FormatRow& Row : kFormats) {
    for (std::string_view Ending : Words(Row.Endings)) {
      if (!Ending.starts_with('.')) continue;
      Ending.remove_prefix(1);
      if (Name.size() == Ending.size() && EndsWith(Name, Ending)) return &Row;
    }
  }
  return nullptr;
}

// "A.HTM" gives kHtml; "notes" and "tool.3" match no ending and give kText, the first row.
ReportFormat FormatOfName(std::string_view FileName) {
  for (const FormatRow& Row : kFormats) {
    for (std::string_view Ending : Words(Row.Endings)) {
      if (EndsWith(FileName, Ending)) return Row.Format;
    }
  }
  return kFormats[0].Format;
}

std::string FormatNames() {
  std::vector<std::string_view> Names;
  for (const FormatRow& Row : kFormats) Names.push_back(Row.Name);
  return Listed(Names);
}

std::string FolderFormatNames() {
  std::vector<std::string_view> Names;
  for (const FormatRow& Row : kFormats) {
    if (Row.Pages) Names.push_back(Row.Name);
  }
  return Listed(Names);
}

std::string FormatEndings() {
  std::string Out;
  for (const FormatRow& Row : kFormats) {
    const std::vector<std::string_view> Endings = Words(Row.Endings);
    if (Endings.empty()) continue;
    // First means no row with endings came before, not the table's first row: text has none and is
    // skipped, so html's part carries "gives".
    const bool First = Out.empty();
    if (!First) Out += ", ";
    Out += Listed(Endings);
    Out += First ? " gives " : " ";
    Out += Row.Name;
  }
  return Out;
}
