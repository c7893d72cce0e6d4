// Source bytes -> glossary -> report, as text, HTML, Markdown and JSON, written to
// scratch files and checked for the properties every report has.
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoding.h"
#include "fuzz_util.h"
#include "htmlreport.h"
#include "jsonreport.h"
#include "markdownreport.h"
#include "message.h"
#include "order.h"
#include "report.h"
#include "scanner.h"
#include "textreport.h"
#include "textstore.h"
#include "writeout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  ReadAheadWithWorkers();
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
    WriteHtmlReport(Out, MakeReportModel(Glossary, ReportOrder(Glossary)), "fuzz");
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

// A JSON value at Text[At], strictly as RFC 8259 has it; At moves past
// it. False where it is none. Depth bounds the nesting this accepts.
bool JsonValue(std::string_view Text, std::size_t& At, int Depth = 0);

void SkipBlanks(std::string_view Text, std::size_t& At) {
  while (At < Text.size() &&
         (Text[At] == ' ' || Text[At] == '\n' || Text[At] == '\t' || Text[At] == '\r'))
    ++At;
}

bool JsonString(std::string_view Text, std::size_t& At) {
  if (At >= Text.size() || Text[At] != '"') return false;
  for (++At; At < Text.size(); ++At) {
    auto c = static_cast<unsigned char>(Text[At]);
    if (c == '"') {
      ++At;
      return true;
    }
    if (c < 0x20) return false;
    if (c != '\\') continue;
    if (++At >= Text.size()) return false;
    if (Text[At] == 'u') {
      for (int k = 0; k < 4; ++k) {
        if (++At >= Text.size() || !std::isxdigit(static_cast<unsigned char>(Text[At])))
          return false;
      }
    } else if (std::string_view("\"\\/bfnrt").find(Text[At]) == std::string_view::npos) {
      return false;
    }
  }
  return false;
}

bool JsonValue(std::string_view Text, std::size_t& At, int Depth) {
  SkipBlanks(Text, At);
  if (At >= Text.size() || Depth > 64) return false;
  char c = Text[At];
  if (c == '"') return JsonString(Text, At);
  if (c == '{' || c == '[') {
    const char Close = c == '{' ? '}' : ']';
    ++At;
    SkipBlanks(Text, At);
    if (At < Text.size() && Text[At] == Close) return ++At, true;
    for (;;) {
      if (c == '{') {
        SkipBlanks(Text, At);
        if (!JsonString(Text, At)) return false;
        SkipBlanks(Text, At);
        if (At >= Text.size() || Text[At++] != ':') return false;
      }
      if (!JsonValue(Text, At, Depth + 1)) return false;
      SkipBlanks(Text, At);
      if (At >= Text.size()) return false;
      if (Text[At] == Close) return ++At, true;
      if (Text[At++] != ',') return false;
    }
  }
  // A number: talven writes integers only.
  std::size_t Start = At;
  if (At < Text.size() && Text[At] == '-') ++At;
  while (At < Text.size() && std::isdigit(static_cast<unsigned char>(Text[At]))) ++At;
  return At > Start && (At - Start > 1 || Text[Start] != '-');
}

// The JSON: valid UTF-8, one JSON document and nothing after it, an entry
// for every block.
void CheckJson(std::vector<GlossaryEntry>& Glossary) {
  static const std::string JsonPath = ScratchPath("report.json");
  {
    TextStream Out;
    if (!OpenForWriting(Out, JsonPath.c_str())) std::abort();
    ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
    CountPages(Model);
    WriteJsonReport(Out, Model, "fuzz");
    if (!CloseStream(Out)) std::abort();
  }
  const std::string Json = ReadScratch(JsonPath);
  if (!IsValidUtf8(Json)) std::abort();
  std::size_t At = 0;
  if (!JsonValue(Json, At)) std::abort();
  SkipBlanks(Json, At);
  if (At != Json.size()) std::abort();
  std::size_t Entries = 0;
  for (std::size_t Found = Json.find("\n    {\n      \"kind\": "); Found != std::string::npos;
       Found = Json.find("\n    {\n      \"kind\": ", Found + 1))
    ++Entries;
  if (Entries != Glossary.size()) std::abort();
}

// The Markdown: valid UTF-8, an anchored heading for every block, and every
// code block closed by its own fence, which no line inside it matches.
void CheckMarkdown(std::vector<GlossaryEntry>& Glossary) {
  static const std::string MarkdownPath = ScratchPath("report.md");
  {
    TextStream Out;
    if (!OpenForWriting(Out, MarkdownPath.c_str())) std::abort();
    WriteMarkdownReport(Out, MakeReportModel(Glossary, ReportOrder(Glossary)), "fuzz");
    if (!CloseStream(Out)) std::abort();
  }
  const std::string Markdown = ReadScratch(MarkdownPath);
  if (!IsValidUtf8(Markdown)) std::abort();
  std::size_t Headings = 0;
  std::string Fence;  // of the code block the lines are in, or empty
  for (std::size_t At = 0; At < Markdown.size();) {
    std::size_t End = Markdown.find('\n', At);
    if (End == std::string::npos) std::abort();  // every line ends
    std::string_view Line = std::string_view(Markdown).substr(At, End - At);
    At = End + 1;
    if (Fence.empty()) {
      if (Line.starts_with("### <a id=\"")) ++Headings;
      if (Line.starts_with("```")) {
        if (!Line.ends_with("text")) std::abort();
        Fence = Line.substr(0, Line.size() - 4);
      }
    } else if (Line == Fence) {
      Fence.clear();
    } else if (Line.find_first_not_of('`') == std::string_view::npos &&
               Line.size() >= Fence.size()) {
      std::abort();  // a line that would close the block early
    }
  }
  if (!Fence.empty() || Headings != Glossary.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string ReportPath = ScratchPath("report");
  const std::vector<std::string> Names = WriteScratchSources(Data, Size);
  ForgetStoredTexts();  // the texts of the inputs before are read no more
  ForgetRunMessages();
  GlossaryObject Glossary = Process(Names.size(), Names);
  std::size_t Entries = Glossary.GlossaryCount;
  CheckHtml(Glossary.Glossary);
  CheckMarkdown(Glossary.Glossary);
  CheckJson(Glossary.Glossary);
  ResetWriter();  // each input is a run of its own
  const std::vector<InputFile> Inputs(Names.begin(), Names.end());
  if (Terminate(ReportPath.c_str(), std::move(Glossary), Inputs) != 0) std::abort();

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
