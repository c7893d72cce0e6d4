// Source bytes -> glossary -> report, as text and as HTML, written to
// scratch files and checked for the properties every report has.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoding.h"
#include "fuzz_util.h"
#include "htmlreport.h"
#include "order.h"
#include "report.h"
#include "scanner.h"
#include "textstore.h"
#include "writeout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

namespace {

std::string ReadScratch(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The HTML: UTF-8 whatever the source's bytes, an article for every entry,
// and no markup but its own (every '<' starts a tag it writes).
void CheckHtml(const std::vector<GlossaryEntry>& Glossary) {
  static const std::string HtmlPath = ScratchPath("report.html");
  {
    TextStream Out;
    if (!OpenForWriting(Out, HtmlPath.c_str())) std::abort();
    WriteHtmlReport(Out, Glossary, ReportOrder(Glossary), "fuzz");
    if (!CloseStream(Out)) std::abort();
  }
  const std::string Html = ReadScratch(HtmlPath);
  if (!IsValidUtf8(Html)) std::abort();
  std::size_t Articles = 0;
  for (std::size_t At = Html.find('<'); At != std::string::npos; At = Html.find('<', At + 1)) {
    std::string_view Tag = std::string_view(Html).substr(At + 1, 12);
    if (Tag.starts_with("article ")) ++Articles;
    static constexpr const char* kTags[] = {
        "!DOCTYPE", "html",    "head",    "meta", "title", "style",   "body",
        "nav",      "h1",      "h2",      "h3",   "h4",    "div ",    "p ",
        "p>",       "ul",      "li",      "a ",   "span",  "bdi>",    "input ",
        "main ",    "section", "article", "code", "pre",   "script>", "/"};
    bool Known = false;
    for (const char* Name : kTags) Known = Known || Tag.starts_with(Name);
    if (!Known) std::abort();
  }
  if (Articles != Glossary.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::vector<std::string> Names = {ScratchPath("source")};
  static const std::string ReportPath = ScratchPath("report");
  WriteScratch(Names[0], Data, Size);
  ForgetStoredTexts();  // the texts of the inputs before are read no more
  GlossaryObject Glossary = Process(1, Names);
  std::size_t Entries = Glossary.GlossaryCount;
  CheckHtml(Glossary.Glossary);
  ResetWriter();  // each input is a run of its own
  if (Terminate(ReportPath.c_str(), std::move(Glossary), Names) != 0) std::abort();

  const std::string Report = ReadScratch(ReportPath);
  if (Report.empty() || Report.back() != '\f') std::abort();
  // Text mode: a line feed never stands without its carriage return.
  for (std::size_t At = Report.find('\n'); At != std::string::npos;
       At = Report.find('\n', At + 1)) {
    if (At == 0 || Report[At - 1] != '\r') std::abort();
  }
  // One head line per entry, at least; a title or text may hold more.
  std::size_t HeadLines = 0;
  for (std::size_t At = Report.find("\n  >>"); At != std::string::npos;
       At = Report.find("\n  >>", At + 1)) {
    ++HeadLines;
  }
  if (HeadLines < Entries) std::abort();
  return 0;
}
