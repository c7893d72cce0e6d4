#include "htmlreport.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "encoding.h"
#include "order.h"

namespace {

// Light and dark colours from the reader's setting; on a wide screen the
// contents stay beside the text, on a narrow one a link in the corner leads
// back to them; in print each section starts a page and nothing is cut.
constexpr char kStyle[] = R"(:root {
  color-scheme: light dark;
  --bg: #fcfcfa; --fg: #1f2328; --muted: #5d646d; --link: #0a5bb0;
  --rule: #d8dce0; --code: #f2f3f5; --code-fg: #1f2328;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #16181c; --fg: #e2e5e9; --muted: #99a1ab; --link: #82b8ff;
    --rule: #343a42; --code: #1e2126; --code-fg: #e2e5e9;
  }
}
* { box-sizing: border-box; }
html { background: var(--bg); color: var(--fg);
  font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
body { margin: 0 auto; max-width: 96rem; padding: 0 1.5rem;
  display: grid; grid-template-columns: minmax(14rem, 22rem) minmax(0, 1fr); gap: 0 3rem; }
nav { position: sticky; top: 0; max-height: 100vh; overflow: auto; padding: 1.5rem 0 2rem;
  font-size: 0.9rem; border-right: 1px solid var(--rule); padding-right: 1rem; }
nav h2 { font-size: 1.1rem; margin: 0 0 0.5rem; }
nav h3 { font-size: 0.8rem; text-transform: uppercase; letter-spacing: 0.06em;
  color: var(--muted); margin: 1.2rem 0 0.3rem; }
nav ul { list-style: none; margin: 0; padding: 0; }
nav li { margin: 0.1rem 0; overflow-wrap: anywhere; }
main { max-width: 58rem; padding: 1.5rem 0 5rem; min-width: 0; }
h1 { font-size: 1.6rem; margin: 0 0 1rem; overflow-wrap: anywhere; }
section > h2 { font-size: 1.3rem; border-bottom: 2px solid var(--rule);
  padding-bottom: 0.3rem; margin: 2.5rem 0 1rem; }
article { margin: 0 0 1.8rem; }
article h3 { font-size: 1.05rem; margin: 0 0 0.4rem; overflow-wrap: anywhere; }
article h3 code { font-family: "DejaVu Sans Mono", ui-monospace, Menlo, Consolas, monospace; }
.file { color: var(--muted); font-weight: normal; font-size: 0.9em; }
a { color: var(--link); text-decoration: none; }
a:hover, a:focus { text-decoration: underline; }
pre { margin: 0; padding: 0.7rem 1rem; background: var(--code); color: var(--code-fg);
  border-radius: 4px; overflow-x: auto; tab-size: 8;
  font: 0.875rem/1.45 "DejaVu Sans Mono", ui-monospace, Menlo, Consolas, monospace; }
.ff { display: block; border-top: 1px dashed var(--muted); margin: 0.4rem 0; }
.top { position: fixed; right: 1rem; bottom: 1rem; padding: 0.3rem 0.7rem;
  background: var(--bg); border: 1px solid var(--rule); border-radius: 4px; font-size: 0.9rem; }
@media (min-width: 60rem) { .top { display: none; } }
@media (max-width: 60rem) {
  body { display: block; }
  nav { position: static; max-height: none; border-right: 0; padding-right: 0;
    border-bottom: 1px solid var(--rule); }
}
@media print {
  html { background: #fff; color: #000; font-size: 11pt; }
  body { display: block; max-width: none; padding: 0; }
  nav { position: static; max-height: none; border: 0; }
  main { max-width: none; }
  .top { display: none; }
  section { break-before: page; }
  article h3 { break-after: avoid; }
  pre { white-space: pre-wrap; overflow: visible; background: none; padding: 0; color: #000; }
  .ff { break-before: page; border: 0; }
  a { color: inherit; }
}
)";

// Bytes an HTML text may not hold as they are: markup, controls, and the
// lead byte of the C1 controls (U+0080 to U+009F).
constexpr std::array<bool, 256> SpecialBytes() {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 0x20; ++c) Table[static_cast<std::size_t>(c)] = c != '\t';
  for (int c : {int{'&'}, int{'<'}, int{'>'}, int{'"'}, 0x7f, 0xc2})
    Table[static_cast<std::size_t>(c)] = true;
  return Table;
}
constexpr std::array<bool, 256> kSpecial = SpecialBytes();

constexpr std::array<bool, 256> WordBytes() {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 256; ++c) {
    Table[static_cast<std::size_t>(c)] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return Table;
}
constexpr std::array<bool, 256> kWordByte = WordBytes();

bool IsWordByte(char c) { return kWordByte[static_cast<unsigned char>(c)]; }

bool IsIdentifier(std::string_view Title) {
  if (Title.empty() || (Title[0] >= '0' && Title[0] <= '9')) return false;
  for (char c : Title) {
    if (!IsWordByte(c)) return false;
  }
  return true;
}

// The titles a word of a text may link to, each with the first entry of
// that title in report order. Most words of a text are no title: a word's
// length, first and last byte rule most out before the map is asked.
struct LinkTargets {
  std::unordered_map<std::string_view, std::uint32_t> Entries;
  std::array<std::uint64_t, 1024> Filter{};

  static std::size_t FilterBit(std::string_view Word) {
    auto First = static_cast<unsigned char>(Word.front());
    auto Last = static_cast<unsigned char>(Word.back());
    return (Word.size() * 131 + First * 31 + Last) & (1024 * 64 - 1);
  }
  void Add(std::string_view Word, std::uint32_t RecNum) {
    if (!Entries.emplace(Word, RecNum).second) return;
    std::size_t Bit = FilterBit(Word);
    Filter[Bit / 64] |= std::uint64_t{1} << (Bit % 64);
  }
  const std::uint32_t* Find(std::string_view Word) const {
    std::size_t Bit = FilterBit(Word);
    if (!(Filter[Bit / 64] >> (Bit % 64) & 1)) return nullptr;
    auto Found = Entries.find(Word);
    return Found == Entries.end() ? nullptr : &Found->second;
  }
};

LinkTargets TargetsOf(const std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::uint32_t>& Order) {
  LinkTargets Targets;
  for (std::uint32_t RecNum : Order) {
    std::string_view Title = Glossary[RecNum].Title;
    if (IsIdentifier(Title)) Targets.Add(Title, RecNum);
  }
  return Targets;
}

// The document, built in a buffer that goes to the stream as it fills.
struct HtmlWriter {
  TextStream& OutputFile;
  std::string Out;
  std::string Scratch;  // a line read as Windows-1252

  void Flush() {
    WriteUntranslated(OutputFile, Out);
    Out.clear();
  }
  void MaybeFlush() {
    if (Out.size() >= 256 * 1024) Flush();
  }
  void Raw(std::string_view Text) { Out.append(Text); }
  // Text of the report, UTF-8 or not, escaped.
  void Escaped(std::string_view Text) { AppendEscaped(Out, AsUtf8(Text, Scratch)); }
};

const char* SectionId(char RecType) {
  return RecType == kDataRecord ? "data" : RecType == kFunctionRecord ? "functions" : "modules";
}

void WriteHead(HtmlWriter& Html, std::string_view Title) {
  Html.Raw(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  Html.Escaped(Title);
  Html.Raw("</title>\n<style>\n");
  Html.Raw(kStyle);
  Html.Raw("</style>\n</head>\n<body>\n");
}

void WriteContents(HtmlWriter& Html, const std::vector<GlossaryEntry>& Glossary,
                   const std::vector<std::uint32_t>& Order, const std::vector<std::string>& Ids) {
  Html.Raw("<nav id=\"contents\" aria-label=\"Table of Contents\">\n<h2>Table of Contents</h2>\n");
  char OldRecType = 0;
  for (std::uint32_t RecNum : Order) {
    const GlossaryEntry& Entry = Glossary[RecNum];
    if (Entry.RecType != OldRecType) {
      if (OldRecType) Html.Raw("</ul>\n");
      Html.Raw("<h3><a href=\"#");
      Html.Raw(SectionId(Entry.RecType));
      Html.Raw("\">");
      Html.Raw(TextsOf(Entry.RecType).Heading);
      Html.Raw("</a></h3>\n<ul>\n");
      OldRecType = Entry.RecType;
    }
    Html.Raw("<li><a href=\"#");
    Html.Raw(Ids[RecNum]);
    Html.Raw("\">");
    if (Entry.RecType == kModuleRecord) {
      Html.Raw("<span class=\"file\">");
      Html.Escaped(ShortFileName(Entry.FileName));
      Html.Raw("</span> ");
    }
    Html.Escaped(Entry.Title);
    Html.Raw("</a></li>\n");
    Html.MaybeFlush();
  }
  if (OldRecType) Html.Raw("</ul>\n");
  Html.Raw("</nav>\n");
}

// One text line: escaped, each form feed a mark that breaks the page in
// print, each word that is another entry's title a link to it.
void WriteTextLine(HtmlWriter& Html, std::string_view Line, const LinkTargets& Targets,
                   const std::vector<std::string>& Ids, std::uint32_t Self) {
  std::string_view Text = AsUtf8(Line, Html.Scratch);
  std::size_t Plain = 0;  // start of the text not yet written
  std::size_t At = 0;
  while (At < Text.size()) {
    if (!IsWordByte(Text[At])) {
      if (Text[At] == '\f') {
        AppendEscaped(Html.Out, Text.substr(Plain, At - Plain));
        Html.Raw("<span class=\"ff\"></span>");
        Plain = At + 1;
      }
      ++At;
      continue;
    }
    std::size_t End = At;
    while (End < Text.size() && IsWordByte(Text[End])) ++End;
    std::string_view Word = Text.substr(At, End - At);
    const std::uint32_t* Target = Targets.Entries.empty() ? nullptr : Targets.Find(Word);
    if (Target && *Target != Self) {
      AppendEscaped(Html.Out, Text.substr(Plain, At - Plain));
      Html.Raw("<a href=\"#");
      Html.Raw(Ids[*Target]);
      Html.Raw("\">");
      Html.Raw(Word);
      Html.Raw("</a>");
      Plain = End;
    }
    At = End;
  }
  AppendEscaped(Html.Out, Text.substr(Plain));
}

void WriteSections(HtmlWriter& Html, const std::vector<GlossaryEntry>& Glossary,
                   const std::vector<std::uint32_t>& Order, const std::vector<std::string>& Ids) {
  const LinkTargets Targets = TargetsOf(Glossary, Order);
  char OldRecType = 0;
  for (std::uint32_t RecNum : Order) {
    const GlossaryEntry& Entry = Glossary[RecNum];
    if (Entry.RecType != OldRecType) {
      if (OldRecType) Html.Raw("</section>\n");
      Html.Raw("<section id=\"");
      Html.Raw(SectionId(Entry.RecType));
      Html.Raw("\">\n<h2>");
      Html.Raw(TextsOf(Entry.RecType).SectionTitle);
      Html.Raw("</h2>\n");
      OldRecType = Entry.RecType;
    }
    Html.Raw("<article id=\"");
    Html.Raw(Ids[RecNum]);
    Html.Raw("\">\n<h3><code>");
    Html.Escaped(Entry.Title);
    Html.Raw("</code> <span class=\"file\">(");
    Html.Escaped(Entry.FileName);
    Html.Raw(")</span></h3>\n");
    if (Entry.TextLines > 0) {
      Html.Raw("<pre>");
      bool First = true;
      ForEachTextLine(Entry, [&](std::string_view Line) {
        if (!First) Html.Raw("\n");
        First = false;
        WriteTextLine(Html, Line, Targets, Ids, RecNum);
        Html.MaybeFlush();
      });
      Html.Raw("</pre>\n");
    }
    Html.Raw("</article>\n");
    Html.MaybeFlush();
  }
  if (OldRecType) Html.Raw("</section>\n");
}

void AppendHexEscaped(std::string& Id, std::string_view Title) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : Title) {
    auto Byte = static_cast<unsigned char>(c);
    bool Kept = (Byte >= 'a' && Byte <= 'z') || (Byte >= 'A' && Byte <= 'Z') ||
                (Byte >= '0' && Byte <= '9') || Byte == '-' || Byte == '.';
    if (Kept) {
      Id.push_back(c);
    } else {
      Id.push_back('_');
      Id.push_back(kHex[Byte >> 4]);
      Id.push_back(kHex[Byte & 15]);
    }
  }
}

}  // namespace

std::vector<std::string> EntryIds(const std::vector<GlossaryEntry>& Glossary,
                                  const std::vector<std::uint32_t>& Order) {
  std::vector<std::string> Ids(Glossary.size());
  std::unordered_map<std::string, int> Seen;
  for (std::uint32_t RecNum : Order) {
    const GlossaryEntry& Entry = Glossary[RecNum];
    std::string Id(1, static_cast<char>(Entry.RecType - 'A' + 'a'));
    Id.push_back('-');
    AppendHexEscaped(Id, Entry.Title);
    // '~' is escaped in titles, so a numbered id matches no title's.
    int Count = ++Seen[Id];
    if (Count > 1) Id += "~" + std::to_string(Count);
    Ids[RecNum] = std::move(Id);
  }
  return Ids;
}

void AppendEscaped(std::string& Out, std::string_view Text) {
  std::size_t Plain = 0;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    auto Byte = static_cast<unsigned char>(Text[At]);
    if (!kSpecial[Byte]) continue;
    // U+00A0 and up: not a C1 control.
    if (Byte == 0xC2 && (At + 1 >= Text.size() || static_cast<unsigned char>(Text[At + 1]) >= 0xA0))
      continue;
    Out.append(Text, Plain, At - Plain);
    switch (Byte) {
      case '&':
        Out.append("&amp;");
        break;
      case '<':
        Out.append("&lt;");
        break;
      case '>':
        Out.append("&gt;");
        break;
      case '"':
        Out.append("&quot;");
        break;
      case '\r':
        break;
      case 0xC2:
        ++At;
        [[fallthrough]];
      default:
        Out.append("\xEF\xBF\xBD");  // U+FFFD
    }
    Plain = At + 1;
  }
  Out.append(Text, Plain, std::string_view::npos);
}

void WriteHtmlReport(TextStream& OutputFile, const std::vector<GlossaryEntry>& Glossary,
                     const std::vector<std::uint32_t>& Order, std::string_view Title) {
  const std::vector<std::string> Ids = EntryIds(Glossary, Order);
  HtmlWriter Html{OutputFile, {}, {}};
  Html.Out.reserve(300 * 1024);
  WriteHead(Html, Title);
  WriteContents(Html, Glossary, Order, Ids);
  Html.Raw("<main>\n<h1>");
  Html.Escaped(Title);
  Html.Raw("</h1>\n");
  WriteSections(Html, Glossary, Order, Ids);
  Html.Raw("</main>\n<a class=\"top\" href=\"#contents\">Contents</a>\n</body>\n</html>\n");
  Html.Flush();
}
