#include "htmlreport.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "encoding.h"
#include "order.h"
#include "reportbuffer.h"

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
nav h4 { font-size: 0.85rem; margin: 0.6rem 0 0.1rem; color: var(--muted); }
nav ul { list-style: none; margin: 0; padding: 0; }
nav li { margin: 0.1rem 0; overflow-wrap: anywhere; }
.letters { margin: 0.2rem 0 0.4rem; line-height: 1.8; }
.letters a { display: inline-block; min-width: 1.4em; text-align: center; }
#search { width: 100%; font: inherit; padding: 0.3rem 0.5rem; margin: 0.2rem 0 0.4rem;
  color: var(--fg); background: var(--bg); border: 1px solid var(--rule); border-radius: 4px; }
#found { color: var(--muted); margin: 0 0 0.4rem; }
nav ol { list-style: none; margin: 0; padding: 0; }
#results .next { border-top: 1px solid var(--rule); margin-top: 0.3rem; padding-top: 0.2rem; }
#more { font: inherit; margin: 0.4rem 0; }
@media screen { nav.searching > :not(h2, .close, #search, #found, #results, #more) { display: none; } }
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
pre.declaration { background: none; border-left: 3px solid var(--rule); border-radius: 0;
  padding: 0.2rem 0.8rem; margin: 0 0 0.5rem; white-space: pre-wrap; }
.top { position: fixed; right: 1rem; bottom: 1rem; padding: 0.4rem 0.8rem;
  background: var(--bg); border: 1px solid var(--rule); border-radius: 4px; font-size: 1rem; }
.close { float: right; }
@media (min-width: 60rem) { .top, .close { display: none; } }
@media (max-width: 60rem) {
  body { display: block; }
  nav { display: none; }
  nav:target { display: block; position: fixed; inset: 0; z-index: 1; max-height: none;
    background: var(--bg); border: 0; padding: 1rem 1.5rem 3rem; font-size: 1rem; }
}
@media print {
  html { background: #fff; color: #000; font-size: 11pt; }
  body { display: block; max-width: none; padding: 0; }
  nav, nav:target { display: block; position: static; max-height: none; border: 0; }
  main { max-width: none; }
  .top, .close, #search, #found, #results, #more, .letters { display: none; }
  section { break-before: page; }
  article h3 { break-after: avoid; }
  pre { white-space: pre-wrap; overflow: visible; background: none; padding: 0; color: #000; }
  .ff { break-before: page; border: 0; }
  a { color: inherit; }
}
)";

// The search: past the first character typed it lists, in place of the
// contents, the entries whose title equals what is typed, then those whose
// title begins with it, then those whose title holds it, then, from the
// third character, those whose text holds it, each in report order. What
// it searches is read from the page once, lower-cased: the titles as the
// script starts, the texts just after, so that no keystroke reads the page.
// The field shows only where the script runs; without it the page is the
// same, less the field. No '<' in it, so every '<' of the page starts a tag.
constexpr char kScript[] = R"js((function () {
  var box = document.getElementById("search"), found = document.getElementById("found");
  var nav = document.getElementById("contents");
  if (!box || !nav || !box.addEventListener || !nav.classList) return;
  box.hidden = false;
  var each = function (list, visit) { Array.prototype.forEach.call(list, visit); };
  var lines = [], articles = [], titles = [], texts = null, copies = [];
  each(nav.querySelectorAll("li"), function (item) {
    var link = item.querySelector("a"), href = link && link.getAttribute("href");
    var entry = href && href.charAt(0) === "#" && document.getElementById(href.slice(1));
    if (!entry || entry.tagName !== "ARTICLE") return;
    var code = entry.querySelector("h3 code");
    lines.push(item);
    articles.push(entry);
    titles.push((code || link).textContent.toLowerCase());
  });
  var results = document.createElement("ol");
  results.id = "results";
  results.hidden = true;
  found.parentNode.insertBefore(results, found.nextSibling);
  function readTexts() {
    if (texts) return;
    texts = [];
    each(articles, function (entry, k) {
      texts.push(entry.textContent.toLowerCase());
      copies.push(lines[k].cloneNode(true));
    });
  }
  setTimeout(readTexts, 0);
  var kinds = ["exact", "beginning", "within title", "in text"];
  var last = "", lastFound = null, order = [], listed = 0, marked = [];
  // Past this many results each tap of "more" lists as many again: laying
  // out thousands of lines would take far longer than a keystroke may.
  var page = 100, more = document.createElement("button");
  more.type = "button";
  more.id = "more";
  more.hidden = true;
  results.parentNode.insertBefore(more, results.nextSibling);
  // The entries that hold typed, by class, each in report order. An entry
  // that holds typed holds every part of it: a query that holds the last
  // one looks only among what that one found, in report order.
  function rank(typed) {
    var deep = typed.length >= 3, classes = [[], [], [], []], all = [];
    var narrow = lastFound && typed.indexOf(last) >= 0 && (last.length >= 3 || !deep);
    each(narrow ? lastFound : titles, function (any, n) {
      var k = narrow ? any : n, at = titles[k].indexOf(typed);
      var c = at === 0 ? (titles[k].length === typed.length ? 0 : 1) : at > 0 ? 2 : 3;
      if (c === 3 && !(deep && texts[k].indexOf(typed) >= 0)) return;
      classes[c].push(k);
      all.push(k);
    });
    last = typed;
    lastFound = all;
    return classes;
  }
  function listMore() {
    var list = document.createDocumentFragment(), end = Math.min(order.length, listed + page);
    each(order.slice(listed, end), function (k) { list.appendChild(copies[k]); });
    results.appendChild(list);
    listed = end;
    more.hidden = listed === order.length;
    more.textContent = "Show " + Math.min(page, order.length - listed) + " more";
  }
  more.addEventListener("click", listMore);
  function show(classes) {
    var parts = [];
    each(marked, function (line) { line.classList.remove("next"); });
    marked = [];
    order = [];
    each(classes, function (hits, c) {
      if (!hits.length) return;
      parts.push(hits.length + " " + kinds[c]);
      // A rule between the classes.
      if (order.length) {
        copies[hits[0]].classList.add("next");
        marked.push(copies[hits[0]]);
      }
      order = order.concat(hits);
    });
    results.textContent = "";
    listed = 0;
    listMore();
    found.textContent =
        order.length + " of " + lines.length + (parts.length ? ": " + parts.join(", ") : "");
  }
  box.addEventListener("input", function () {
    var typed = box.value.trim().toLowerCase();
    readTexts();
    nav.classList.toggle("searching", typed !== "");
    results.hidden = found.hidden = typed === "";
    if (typed === "") {
      results.textContent = "";
      more.hidden = true;
      last = "";
      lastFound = null;
    } else {
      show(rank(typed));
    }
  });
  // Enter opens the first result, as a click on it would.
  box.addEventListener("keydown", function (event) {
    var first = results.hidden ? null : results.querySelector("a");
    if (event.key !== "Enter" || !first) return;
    event.preventDefault();
    first.click();
  });
  // '/' goes to the field, unless the reader is typing into another one.
  document.addEventListener("keydown", function (event) {
    var at = document.activeElement;
    if (event.key !== "/" || event.ctrlKey || event.metaKey || event.altKey) return;
    if (at && (at.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(at.tagName))) return;
    event.preventDefault();
    if (!box.getClientRects().length) location.hash = "#contents";
    box.focus();
    box.select();
  });
  // Close, on a narrow screen, goes back to where the reader was.
  nav.querySelector(".close").addEventListener("click", function (event) {
    if (location.hash === "#contents" && history.length > 1) {
      event.preventDefault();
      history.back();
    }
  });
})();
)js";

// The bytes AppendEscaped looks at: markup, and those that may start a
// character the reports replace, or one of the HTML's own controls.
constexpr std::array<bool, 256> SpecialBytes() {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 256; ++c)
    Table[static_cast<std::size_t>(c)] =
        c != '\t' && MayStartReplaced(static_cast<unsigned char>(c));
  for (int c : {int{'&'}, int{'<'}, int{'>'}, int{'"'}}) Table[static_cast<std::size_t>(c)] = true;
  return Table;
}
constexpr std::array<bool, 256> kSpecial = SpecialBytes();

bool IsIdentifier(std::string_view Title) {
  if (Title.empty() || (Title[0] >= '0' && Title[0] <= '9')) return false;
  for (char c : Title) {
    if (!IsWordByte(c)) return false;
  }
  return true;
}

// The titles a word of a text may link to, each with its entries in report
// order. Most words of a text are no title: a word's length, first and last
// byte rule most out before the map is asked.
struct LinkTargets {
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> Entries;
  std::array<std::uint64_t, 1024> Filter{};

  static std::size_t FilterBit(std::string_view Word) {
    auto First = static_cast<unsigned char>(Word.front());
    auto Last = static_cast<unsigned char>(Word.back());
    return (Word.size() * 131 + First * 31 + Last) & (1024 * 64 - 1);
  }
  void Add(std::string_view Word, std::uint32_t RecNum) {
    Entries[Word].push_back(RecNum);
    std::size_t Bit = FilterBit(Word);
    Filter[Bit / 64] |= std::uint64_t{1} << (Bit % 64);
  }
  const std::vector<std::uint32_t>* Find(std::string_view Word) const {
    std::size_t Bit = FilterBit(Word);
    if (!(Filter[Bit / 64] >> (Bit % 64) & 1)) return nullptr;
    auto Found = Entries.find(Word);
    return Found == Entries.end() ? nullptr : &Found->second;
  }
};

// The entries by their places in the report.
LinkTargets TargetsOf(const ReportModel& Model) {
  LinkTargets Targets;
  for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
    std::string_view Title = Model.Entries[i].Entry->Title;
    if (IsIdentifier(Title)) Targets.Add(Title, static_cast<std::uint32_t>(i));
  }
  return Targets;
}

constexpr std::uint32_t kNoEntry = UINT32_MAX;

// The entry of a title that a word in Self's text leads to: the one in
// Self's own file where there is one, else the first in report order;
// never Self.
std::uint32_t LinkedEntry(const std::vector<std::uint32_t>& Candidates, const ReportModel& Model,
                          std::uint32_t Self) {
  const std::string& SelfFile = Model.Entries[Self].Entry->FileName;
  std::uint32_t First = kNoEntry;
  for (std::uint32_t Candidate : Candidates) {
    if (Candidate == Self) continue;
    if (Candidates.size() == 1 || Model.Entries[Candidate].Entry->FileName == SelfFile)
      return Candidate;
    if (First == kNoEntry) First = Candidate;
  }
  return First;
}

// UTF-8 text escaped, a long one in pieces cut between characters, each
// written out before the next: a 100 MB line costs no buffer of its size.
void Utf8Escaped(ReportBuffer& Html, std::string_view Text) { Html.InPieces(Text, AppendEscaped); }

// Text of the report, UTF-8 or not, escaped.
void Escaped(ReportBuffer& Html, std::string_view Text) {
  Utf8Escaped(Html, AsUtf8(Text, Html.Scratch));
}

// The same, isolated from the text around it: right-to-left letters in a
// title reorder nothing after it.
void Isolated(ReportBuffer& Html, std::string_view Text) {
  Html.Raw("<bdi>");
  Escaped(Html, Text);
  Html.Raw("</bdi>");
}

void WriteHead(ReportBuffer& Html, std::string_view Title) {
  Html.Raw(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  Escaped(Html, Title);
  Html.Raw("</title>\n<style>\n");
  Html.Raw(kStyle);
  Html.Raw("</style>\n</head>\n<body>\n");
}

// What a contents group is headed with: its titles' first character where
// that is a letter, digit or underscore, else '#'. The report's byte order
// keeps each such character's titles together.
char GroupOf(const GlossaryEntry& Entry) {
  char First = Entry.Title[0];
  return IsWordByte(First) ? First : '#';
}

// A kind's contents grouped by first character, with a row of links to the
// groups, past this many entries.
constexpr std::size_t kGroupedFrom = 50;

void WriteContentsLine(ReportBuffer& Html, const ModelEntry& Each) {
  const GlossaryEntry& Entry = *Each.Entry;
  Html.Raw("<li><a href=\"#");
  Html.Raw(Each.Id);
  Html.Raw("\">");
  if (Each.Kind->FileInLabel) {
    Html.Raw("<span class=\"file\"><bdi>");
    Escaped(Html, Each.LabelFile);
    Html.Raw("</bdi></span> ");
  }
  Isolated(Html, Each.Title);
  if (Each.TitleRepeats) {
    Html.Raw(" <span class=\"file\">(<bdi>");
    Escaped(Html, Entry.FileName);
    Html.Raw("</bdi>");
    if (Each.FileRepeats) {
      Html.Raw(":");
      Html.Number(Entry.LineNumber);
    }
    Html.Raw(")</span>");
  }
  Html.Raw("</a></li>\n");
}

// A link to a contents group, or its heading: Before, the group's id,
// Middle, its character, After.
void GroupLink(ReportBuffer& Html, std::string_view Before, char Kind, int Group,
               std::string_view Middle, char Letter, std::string_view After) {
  Html.Raw(Before);
  Html.Out.push_back(Kind);
  Html.Raw("-");
  Html.Number(Group);
  Html.Raw(Middle);
  Html.Out.push_back(Letter);
  Html.Raw(After);
}

// One kind's contents.
void WriteKindContents(ReportBuffer& Html, const ReportModel& Model, const KindRun& Run) {
  const std::size_t Begin = Run.Begin, End = Run.End;
  const char Kind = Run.Kind->IdLetter;
  auto GroupAt = [&](std::size_t i) { return GroupOf(*Model.Entries[i].Entry); };
  Html.Raw("<div class=\"kind\">\n<h3><a href=\"#");
  Html.Raw(Run.Kind->Plural);
  Html.Raw("\">");
  Html.Raw(Run.Kind->Heading);
  Html.Raw("</a></h3>\n");
  const bool Grouped = End - Begin > kGroupedFrom;
  if (Grouped) {
    Html.Raw("<p class=\"letters\">");
    int Group = 0;
    for (std::size_t i = Begin; i < End; ++i) {
      char Letter = GroupAt(i);
      if (i > Begin && Letter == GroupAt(i - 1)) continue;
      if (Group++ > 0) Html.Raw(" ");
      GroupLink(Html, "<a href=\"#toc-", Kind, Group, "\">", Letter, "</a>");
    }
    Html.Raw("</p>\n");
  } else {
    Html.Raw("<ul>\n");
  }
  int Group = 0;
  for (std::size_t i = Begin; i < End; ++i) {
    if (Grouped && (i == Begin || GroupAt(i) != GroupAt(i - 1))) {
      if (i > Begin) Html.Raw("</ul>\n");
      GroupLink(Html, "<h4 id=\"toc-", Kind, ++Group, "\">", GroupAt(i), "</h4>\n<ul>\n");
    }
    WriteContentsLine(Html, Model.Entries[i]);
    Html.MaybeFlush();
  }
  Html.Raw("</ul>\n</div>\n");
}

void WriteContents(ReportBuffer& Html, const ReportModel& Model) {
  Html.Raw(
      "<nav id=\"contents\" aria-label=\"Table of Contents\">\n"
      "<a class=\"close\" href=\"#top\">Close</a>\n<h2>Table of Contents</h2>\n"
      "<input type=\"search\" id=\"search\" placeholder=\"Search titles and text\" "
      "aria-label=\"Search titles and text\" hidden>\n<p id=\"found\" hidden></p>\n");
  for (const KindRun& Run : Model.Kinds) WriteKindContents(Html, Model, Run);
  Html.Raw("</nav>\n");
}

}  // namespace

bool LooksLikeCode(std::string_view Word, char After) {
  if (After == '(') return true;
  for (std::size_t i = 0; i < Word.size(); ++i) {
    char c = Word[i];
    if (c == '_' || (c >= '0' && c <= '9') || (i > 0 && c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

namespace {

// One text line: escaped, each form feed a mark that breaks the page in
// print, each word that looks like code and is another entry's title a
// link to it.
void WriteTextLine(ReportBuffer& Html, std::string_view Line, const LinkTargets& Targets,
                   const ReportModel& Model, std::uint32_t Self) {
  std::string_view Text = AsUtf8(Line, Html.Scratch);
  std::size_t Plain = 0;  // start of the text not yet written
  std::size_t At = 0;
  while (At < Text.size()) {
    if (!IsWordByte(Text[At])) {
      if (Text[At] == '\f') {
        Utf8Escaped(Html, Text.substr(Plain, At - Plain));
        Html.Raw("<span class=\"ff\"></span>");
        Plain = At + 1;
      }
      ++At;
      continue;
    }
    std::size_t End = At;
    while (End < Text.size() && IsWordByte(Text[End])) ++End;
    std::string_view Word = Text.substr(At, End - At);
    const std::vector<std::uint32_t>* Found =
        Targets.Entries.empty() ? nullptr : Targets.Find(Word);
    const std::uint32_t Target = Found && LooksLikeCode(Word, End < Text.size() ? Text[End] : '\0')
                                     ? LinkedEntry(*Found, Model, Self)
                                     : kNoEntry;
    if (Target != kNoEntry) {
      Utf8Escaped(Html, Text.substr(Plain, At - Plain));
      Html.Raw("<a href=\"#");
      Html.Raw(Model.Entries[Target].Id);
      Html.Raw("\">");
      Html.Raw(Word);
      Html.Raw("</a>");
      Plain = End;
    }
    At = End;
  }
  Utf8Escaped(Html, Text.substr(Plain));
}

// Where a member's id stands in its declaration: on line Line (from 0),
// around its name at At, or, where the line does not show the name as a
// word (a body cut before it), in an empty span at the line's start.
struct MemberMark {
  std::size_t Line = 0, At = 0, Length = 0;
  const std::string* Id = nullptr;
};

// Where Name stands as a word in Line; npos for nowhere. Only a name of
// word bytes is looked for, so that a mark never cuts a character.
std::size_t WordIn(std::string_view Line, std::string_view Name) {
  if (Name.empty() || !std::all_of(Name.begin(), Name.end(), IsWordByte)) return Line.npos;
  for (std::size_t At = Line.find(Name); At != Line.npos; At = Line.find(Name, At + 1)) {
    const std::size_t End = At + Name.size();
    if ((At == 0 || !IsWordByte(Line[At - 1])) && (End == Line.size() || !IsWordByte(Line[End])))
      return At;
  }
  return Line.npos;
}

std::vector<MemberMark> MarksOf(const GlossaryEntry& Entry, const std::vector<std::string>& Ids,
                                const std::vector<std::string_view>& Lines) {
  std::vector<MemberMark> Marks;
  for (std::size_t k = 0; k < Ids.size(); ++k) {
    if (Ids[k].empty()) continue;
    const DeclaredMember& Member = Entry.Detail->Members[k];
    const std::int64_t Offset = Member.Line - Entry.DeclarationLine;
    MemberMark Mark;
    Mark.Line = Offset < 0 ? 0 : std::min(static_cast<std::size_t>(Offset), Lines.size() - 1);
    const std::size_t At = WordIn(Lines[Mark.Line], Member.Name);
    if (At != std::string_view::npos) {
      Mark.At = At;
      Mark.Length = Member.Name.size();
    }
    Mark.Id = &Ids[k];
    Marks.push_back(Mark);
  }
  // No two overlap: their names differ, as their ids do, and a word is
  // one name.
  std::stable_sort(Marks.begin(), Marks.end(), [](const MemberMark& A, const MemberMark& B) {
    return A.Line != B.Line ? A.Line < B.Line : A.At < B.At;
  });
  return Marks;
}

// The declaration, its lines kept as lines, each member's id on its own.
void WriteDeclaration(ReportBuffer& Html, const GlossaryEntry& Entry,
                      const std::vector<std::string>& Ids) {
  const std::string_view Text = LinesAsUtf8(Entry.Declaration, Html.Scratch);
  std::vector<std::string_view> Lines;
  for (std::size_t Start = 0;;) {
    const std::size_t End = std::min(Text.find('\n', Start), Text.size());
    Lines.push_back(Text.substr(Start, End - Start));
    if (End == Text.size()) break;
    Start = End + 1;
  }
  const std::vector<MemberMark> Marks = MarksOf(Entry, Ids, Lines);
  auto Mark = Marks.begin();
  Html.Raw("<pre class=\"declaration\"><code>");
  for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
    if (Line > 0) Html.Raw("\n");
    std::size_t Plain = 0;
    for (; Mark != Marks.end() && Mark->Line == Line; ++Mark) {
      Utf8Escaped(Html, Lines[Line].substr(Plain, Mark->At - Plain));
      Html.Raw("<span id=\"");
      Html.Raw(*Mark->Id);
      Html.Raw("\">");
      Html.Raw(Lines[Line].substr(Mark->At, Mark->Length));
      Html.Raw("</span>");
      Plain = Mark->At + Mark->Length;
    }
    Utf8Escaped(Html, Lines[Line].substr(Plain));
  }
  Html.Raw("</code></pre>\n");
}

// One entry's article: its title with the file and the header's line, as
// editors and compilers name a place, its declaration and its text.
void WriteEntry(ReportBuffer& Html, const ReportModel& Model, const LinkTargets& Targets,
                std::uint32_t Position) {
  const ModelEntry& Each = Model.Entries[Position];
  const GlossaryEntry& Entry = *Each.Entry;
  Html.Raw("<article id=\"");
  Html.Raw(Each.Id);
  Html.Raw("\">\n<h3><code>");
  Isolated(Html, Each.Title);
  Html.Raw("</code> <span class=\"file\">(<bdi>");
  Escaped(Html, Entry.FileName);
  Html.Raw("</bdi>:");
  Html.Number(Entry.LineNumber);
  Html.Raw(")</span></h3>\n");
  if (!Entry.Declaration.empty()) WriteDeclaration(Html, Entry, Each.MemberIds);
  if (Entry.TextLines > 0) {
    // The parser drops a line feed right after <pre>: this one, so that
    // an empty first line stays.
    Html.Raw("<pre>\n");
    bool First = true;
    ForEachTextLine(Entry, [&](std::string_view Line) {
      if (!First) Html.Raw("\n");
      First = false;
      WriteTextLine(Html, Line, Targets, Model, Position);
      Html.MaybeFlush();
    });
    Html.Raw("</pre>\n");
  }
  Html.Raw("</article>\n");
}

void WriteSections(ReportBuffer& Html, const ReportModel& Model) {
  const LinkTargets Targets = TargetsOf(Model);
  ForEachKind(
      Model,
      [&](const KindRun& Run) {
        Html.Raw("<section id=\"");
        Html.Raw(Run.Kind->Plural);
        Html.Raw("\">\n<h2>");
        Html.Raw(Run.Kind->SectionTitle);
        Html.Raw("</h2>\n");
      },
      [&](const ModelEntry& Each) {
        WriteEntry(Html, Model, Targets, static_cast<std::uint32_t>(&Each - Model.Entries.data()));
        Html.MaybeFlush();
      },
      [&](const KindRun&) { Html.Raw("</section>\n"); });
}

}  // namespace

void AppendEscaped(std::string& Out, std::string_view Text) {
  std::size_t Plain = 0;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    auto Byte = static_cast<unsigned char>(Text[At]);
    if (!kSpecial[Byte]) continue;
    const char* Markup = Byte == '&'   ? "&amp;"
                         : Byte == '<' ? "&lt;"
                         : Byte == '>' ? "&gt;"
                         : Byte == '"' ? "&quot;"
                                       : nullptr;
    const std::size_t Replaced = Markup ? 0 : ReplacedLength(Text, At);
    // LF and a form feed are the callers' line and page breaks; one that
    // reaches here cannot stand as it is. A CR is dropped.
    const bool Own = Byte == '\r' || Byte == '\n' || Byte == '\f';
    if (!Markup && !Replaced && !Own) continue;  // a character that stays
    Out.append(Text, Plain, At - Plain);
    if (Markup) {
      Out.append(Markup);
    } else if (Byte != '\r') {
      AppendReplacement(Out);
    }
    if (Replaced > 1) At += Replaced - 1;
    Plain = At + 1;
  }
  Out.append(Text, Plain, std::string_view::npos);
}

void WriteHtmlReport(TextStream& OutputFile, const ReportModel& Model, std::string_view Title) {
  ReportBuffer Html(OutputFile);
  WriteHead(Html, Title);
  WriteContents(Html, Model);
  Html.Raw("<main id=\"top\">\n<h1>");
  Isolated(Html, Title);
  Html.Raw("</h1>\n");
  WriteSections(Html, Model);
  Html.Raw("</main>\n<a class=\"top\" href=\"#contents\">Contents</a>\n<script>\n");
  Html.Raw(kScript);
  Html.Raw("</script>\n</body>\n</html>\n");
  Html.Flush();
}
