#include "htmlreport.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "declarationmarks.h"
#include "encoding.h"
#include "order.h"
#include "prefixgroups.h"
#include "reportbuffer.h"
#include "textlinks.h"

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
nav h5, nav h6 { font-size: 0.85rem; font-weight: normal; margin: 0.5rem 0 0.1rem; color: var(--muted); }
.count { color: var(--muted); font-size: 0.8em; }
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
/* While a search lists its results, the contents stand aside unpainted
   but kept as laid out, so that clearing the field shows them at once;
   a browser without that drops them as before. */
@media screen { nav.searching > .kind { content-visibility: hidden; } }
@supports not (content-visibility: hidden) {
  @media screen { nav.searching > .kind { display: none; } }
}
main { max-width: 58rem; padding: 1.5rem 0 5rem; min-width: 0; }
h1 { font-size: 1.6rem; margin: 0 0 1rem; overflow-wrap: anywhere; }
section > h2 { font-size: 1.3rem; border-bottom: 2px solid var(--rule);
  padding-bottom: 0.3rem; margin: 2.5rem 0 1rem; }
article { margin: 0 0 1.8rem; }
article h3 { font-size: 1.05rem; margin: 0 0 0.4rem; overflow-wrap: anywhere; }
article h3 code { font-family: "DejaVu Sans Mono", ui-monospace, Menlo, Consolas, monospace; }
.file { color: var(--muted); font-weight: normal; font-size: 0.9em; }
.infile { margin: 0.5rem 0 0; }
.declared { margin: 0 0 0.2rem; color: var(--muted); font-size: 0.9em; }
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
  /* A text's lines wrap rather than scroll the page; a wrapped line's
     continuation is indented, so a reader sees where the line began. */
  article > pre:not(.declaration) { white-space: pre-wrap; overflow-wrap: anywhere;
    text-indent: 2ch hanging each-line; }
  nav:target, nav:has(:target) { display: block; position: fixed; inset: 0; z-index: 1; max-height: none;
    background: var(--bg); border: 0; padding: 1rem 1.5rem 3rem; font-size: 1rem; }
}
@media print {
  html { background: #fff; color: #000; font-size: 11pt; }
  body { display: block; max-width: none; padding: 0; }
  nav, nav:target, nav:has(:target) { display: block; position: static; max-height: none; border: 0; }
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
      // An entry's own text: a module's list of its file's entries is theirs.
      var text = "";
      each(entry.children, function (part) {
        if (part.className !== "infile") text += part.textContent;
      });
      texts.push(text.toLowerCase());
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

// On a narrow screen the contents lie over the page while they are the
// target. A link to a place in them scrolls them there and leaves the
// target, and so the page under them and the way back, as they were; a
// link out of them (an entry's) closes them. Without script the style
// keeps them open while the target is in them.
constexpr char kContentsScript[] = R"js((function () {
  var nav = document.getElementById("contents");
  if (!nav || !nav.addEventListener || !window.getComputedStyle) return;
  nav.addEventListener("click", function (event) {
    var link = event.target.closest ? event.target.closest("a") : null;
    var href = link ? link.getAttribute("href") || "" : "";
    if (href.charAt(0) !== "#" || getComputedStyle(nav).position !== "fixed") return;
    var place = document.getElementById(href.slice(1));
    if (!place || place === nav || !nav.contains(place)) return;
    event.preventDefault();
    nav.scrollTop += place.getBoundingClientRect().top - nav.getBoundingClientRect().top;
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

// A contents group: the entries Begin to End of the model, their first
// character, and the lists of their prefixes where the group is split.
struct ContentsGroup {
  std::size_t Begin = 0, End = 0;
  char Letter = '#';
  std::vector<PrefixList> Lists;
};

// A kind's groups, in report order.
std::vector<ContentsGroup> GroupsOf(const ReportModel& Model, const KindRun& Run) {
  std::vector<ContentsGroup> Groups;
  std::vector<std::string_view> Titles;
  for (std::size_t i = Run.Begin; i < Run.End; ++i) {
    const char Letter = GroupOf(*Model.Entries[i].Entry);
    if (i == Run.Begin || Letter != Groups.back().Letter) Groups.push_back({i, i, Letter, {}});
    Groups.back().End = i + 1;
  }
  for (ContentsGroup& Group : Groups) {
    Titles.clear();
    for (std::size_t i = Group.Begin; i < Group.End; ++i)
      Titles.push_back(Model.Entries[i].Entry->Title);
    Group.Lists = SplitByPrefix(Titles);
  }
  return Groups;
}

// The id of a kind's group; a list's is its group's or list's, then its
// number from 1.
std::string GroupId(char Kind, std::size_t Group) {
  return "toc-" + std::string(1, Kind) + "-" + std::to_string(Group);
}

// A link in a row of groups or lists, its label written by Label, with
// how many entries it leads to.
template <typename WriteLabel>
void CountedLink(ReportBuffer& Html, const std::string& Id, WriteLabel Label, std::size_t Count) {
  Html.Raw("<a href=\"#");
  Html.Raw(Id);
  Html.Raw("\">");
  Label();
  Html.Raw(" <span class=\"count\">");
  Html.Number(static_cast<long long>(Count));
  Html.Raw("</span></a>");
}

// A list's label, isolated as a title is: its prefix, "other", or a run's
// first and last names' starts.
void ListLabel(ReportBuffer& Html, const PrefixList& List) {
  Isolated(Html, List.Prefix.empty() ? std::string_view("other") : List.Prefix);
  if (List.Last.empty()) return;
  Html.Raw("\u2013");
  Isolated(Html, List.Last);
}

void WriteList(ReportBuffer& Html, const ReportModel& Model, std::size_t Begin,
               const std::vector<std::uint32_t>& Members) {
  Html.Raw("<ul>\n");
  for (std::uint32_t At : Members) {
    WriteContentsLine(Html, Model.Entries[Begin + At]);
    Html.MaybeFlush();
  }
  Html.Raw("</ul>\n");
}

// The lists of a split group or list, whose id is Id: a row of links to
// them with their counts, then each headed by its label at Level (a list
// split again the same way, a level down), its id Id then its number.
void WriteLists(ReportBuffer& Html, const ReportModel& Model, std::size_t Begin,
                const std::vector<PrefixList>& Lists, const std::string& Id, int Level) {
  Html.Raw("<p class=\"letters\">");
  for (std::size_t k = 0; k < Lists.size(); ++k) {
    if (k > 0) Html.Raw(" ");
    CountedLink(
        Html, Id + "-" + std::to_string(k + 1), [&] { ListLabel(Html, Lists[k]); },
        Lists[k].Members.size());
  }
  Html.Raw("</p>\n");
  const std::string Heading = std::to_string(Level);
  for (std::size_t k = 0; k < Lists.size(); ++k) {
    const std::string ListId = Id + "-" + std::to_string(k + 1);
    Html.Raw("<h" + Heading + " id=\"" + ListId + "\">");
    ListLabel(Html, Lists[k]);
    Html.Raw("</h" + Heading + ">\n");
    if (Lists[k].Parts.empty()) {
      WriteList(Html, Model, Begin, Lists[k].Members);
    } else {
      WriteLists(Html, Model, Begin, Lists[k].Parts, ListId, std::min(Level + 1, 6));
    }
  }
}

// A group past kSplitAbove entries: its heading, then its prefixes' lists.
void WriteSplitGroup(ReportBuffer& Html, const ReportModel& Model, char Kind, std::size_t Number,
                     const ContentsGroup& Group) {
  const std::string Id = GroupId(Kind, Number);
  Html.Raw("<div class=\"group\">\n<h4 id=\"" + Id + "\">");
  Html.Out.push_back(Group.Letter);
  Html.Raw("</h4>\n");
  WriteLists(Html, Model, Group.Begin, Group.Lists, Id, 5);
  Html.Raw("</div>\n");
}

void WriteGroup(ReportBuffer& Html, const ReportModel& Model, char Kind, std::size_t Number,
                const ContentsGroup& Group) {
  if (!Group.Lists.empty()) return WriteSplitGroup(Html, Model, Kind, Number, Group);
  Html.Raw("<h4 id=\"" + GroupId(Kind, Number) + "\">");
  Html.Out.push_back(Group.Letter);
  Html.Raw("</h4>\n<ul>\n");
  for (std::size_t i = Group.Begin; i < Group.End; ++i) {
    WriteContentsLine(Html, Model.Entries[i]);
    Html.MaybeFlush();
  }
  Html.Raw("</ul>\n");
}

// One kind's contents.
void WriteKindContents(ReportBuffer& Html, const ReportModel& Model, const KindRun& Run) {
  const char Kind = Run.Kind->IdLetter;
  Html.Raw("<div class=\"kind\">\n<h3><a href=\"#");
  Html.Raw(Run.Kind->Plural);
  Html.Raw("\">");
  Html.Raw(Run.Kind->Heading);
  Html.Raw("</a></h3>\n");
  if (Run.End - Run.Begin <= kGroupedFrom) {
    Html.Raw("<ul>\n");
    for (std::size_t i = Run.Begin; i < Run.End; ++i) {
      WriteContentsLine(Html, Model.Entries[i]);
      Html.MaybeFlush();
    }
    Html.Raw("</ul>\n</div>\n");
    return;
  }
  const std::vector<ContentsGroup> Groups = GroupsOf(Model, Run);
  Html.Raw("<p class=\"letters\">");
  for (std::size_t g = 0; g < Groups.size(); ++g) {
    if (g > 0) Html.Raw(" ");
    // A group's character stands as its heading has it.
    CountedLink(
        Html, GroupId(Kind, g + 1), [&] { Html.Out.push_back(Groups[g].Letter); },
        Groups[g].End - Groups[g].Begin);
  }
  Html.Raw("</p>\n");
  for (std::size_t g = 0; g < Groups.size(); ++g) WriteGroup(Html, Model, Kind, g + 1, Groups[g]);
  Html.Raw("</div>\n");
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

bool StartsWithNoCase(std::string_view Text, std::string_view Lower) {
  if (Text.size() < Lower.size()) return false;
  for (std::size_t i = 0; i < Lower.size(); ++i) {
    char c = Text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != Lower[i]) return false;
  }
  return true;
}

// Whether an address ends before the character at At: a blank, a control,
// markup, a quote, or a character that reads as a blank or quote.
bool EndsAddress(std::string_view Text, std::size_t At) {
  const auto Byte = static_cast<unsigned char>(Text[At]);
  if (Byte < 0x80) return Byte <= 0x20 || Byte == 0x7F || std::strchr("<>\"'`", Byte) != nullptr;
  const std::string_view Rest = Text.substr(At);
  // U+00A0, U+00AB, U+00BB and the curly quotes U+2018 to U+201F.
  if (Rest.starts_with("\xC2\xA0") || Rest.starts_with("\xC2\xAB") || Rest.starts_with("\xC2\xBB"))
    return true;
  if (Rest.size() >= 3 && Rest.starts_with("\xE2\x80") &&
      static_cast<unsigned char>(Rest[2]) >= 0x98 && static_cast<unsigned char>(Rest[2]) <= 0x9F)
    return true;
  return ReplacedLength(Text, At) > 0;
}

}  // namespace

std::size_t AddressLength(std::string_view Text) {
  const std::size_t Scheme = StartsWithNoCase(Text, "http://")    ? 7
                             : StartsWithNoCase(Text, "https://") ? 8
                                                                  : 0;
  if (Scheme == 0) return 0;
  std::size_t End = Scheme;
  while (End < Text.size() && !EndsAddress(Text, End)) ++End;
  // Those opened less those closed.
  auto Balance = [&](char Open, char Close) {
    return std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(End), Open) -
           std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(End), Close);
  };
  std::ptrdiff_t Parens = Balance('(', ')'), Brackets = Balance('[', ']');
  // "(see https://example.org/a_(b).)": the sentence's own marks stay text.
  while (End > Scheme) {
    const char Last = Text[End - 1];
    if (std::strchr(".,:;!?", Last) != nullptr) {
      --End;
    } else if (Last == ')' && Parens < 0) {
      --End;
      ++Parens;
    } else if (Last == ']' && Brackets < 0) {
      --End;
      ++Brackets;
    } else {
      break;
    }
  }
  return End > Scheme ? End : 0;
}

namespace {

// An address as a link to itself, its text as written; only http and https
// come here, so the link can lead nowhere but a web page.
void WriteAddress(ReportBuffer& Html, std::string_view Address) {
  Html.Raw("<a href=\"");
  Utf8Escaped(Html, Address);
  Html.Raw("\">");
  Utf8Escaped(Html, Address);
  Html.Raw("</a>");
}

// One text line: escaped, each form feed a mark that breaks the page in
// print, each web address a link to it, each word that looks like code and
// is another entry's title a link to that entry.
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
    if (Text[At] == 'h' || Text[At] == 'H') {
      const std::size_t Length = AddressLength(Text.substr(At));
      if (Length > 0) {
        Utf8Escaped(Html, Text.substr(Plain, At - Plain));
        WriteAddress(Html, Text.substr(At, Length));
        Plain = At += Length;
        continue;
      }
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

// Where the declaration stands in another listed file than the entry's
// (a type in a library's types header): that file and its line.
void WriteDeclaredIn(ReportBuffer& Html, const GlossaryEntry& Entry) {
  Html.Raw("<p class=\"declared\">Declared in <code>");
  Isolated(Html, Entry.Detail->FileName);
  Html.Raw(":");
  Html.Number(DeclarationLine(Entry));
  Html.Raw("</code></p>\n");
}

// The declaration, its lines kept as lines, each member's id on its own
// and each word that names another entry a link to it.
void WriteDeclaration(ReportBuffer& Html, const ReportModel& Model,
                      const DeclarationTargets& Targets, std::uint32_t Position) {
  const GlossaryEntry& Entry = *Model.Entries[Position].Entry;
  if (!Entry.Detail->FileName.empty()) WriteDeclaredIn(Html, Entry);
  const std::string_view Text = LinesAsUtf8(DeclarationText(Entry), Html.Scratch);
  const std::vector<std::string_view> Lines = DeclarationLines(Text);
  const std::vector<DeclarationMark> Marks = DeclarationMarks(Model, Targets, Position, Lines);
  auto Mark = Marks.begin();
  Html.Raw("<pre class=\"declaration\"><code>");
  for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
    if (Line > 0) Html.Raw("\n");
    std::size_t Plain = 0;
    for (; Mark != Marks.end() && Mark->Line == Line; ++Mark) {
      Utf8Escaped(Html, Lines[Line].substr(Plain, Mark->At - Plain));
      if (Mark->Id) {
        Html.Raw("<span id=\"");
        Html.Raw(*Mark->Id);
        Html.Raw("\">");
      } else {
        Html.Raw("<a href=\"#");
        Html.Raw(Model.Entries[Mark->Target].Id);
        Html.Raw("\">");
      }
      // A word: nothing in it to escape.
      Html.Raw(Lines[Line].substr(Mark->At, Mark->Length));
      Html.Raw(Mark->Id ? "</span>" : "</a>");
      Plain = Mark->At + Mark->Length;
    }
    Utf8Escaped(Html, Lines[Line].substr(Plain));
    Html.MaybeFlush();
  }
  Html.Raw("</code></pre>\n");
}

// Under a module's text, the data and then the functions of its file,
// each kind a paragraph of links, as a header's reader looks them up.
void WriteFileEntries(ReportBuffer& Html, const ReportModel& Model, const ModelFile& File) {
  const KindTexts* Kind = nullptr;
  for (std::uint32_t Position : File.Entries) {
    const ModelEntry& Each = Model.Entries[Position];
    if (Each.Kind != Kind) {
      if (Kind) Html.Raw("</p>\n");
      Kind = Each.Kind;
      Html.Raw(Kind->RecType == kDataRecord ? "<p class=\"infile\">Data in this file: "
                                            : "<p class=\"infile\">Functions in this file: ");
    } else {
      Html.Raw(", ");
    }
    Html.Raw("<a href=\"#");
    Html.Raw(Each.Id);
    Html.Raw("\"><code>");
    Isolated(Html, Each.Title);
    Html.Raw("</code></a>");
    Html.MaybeFlush();
  }
  if (Kind) Html.Raw("</p>\n");
}

// One entry's article: its title with the file and the header's line, as
// editors and compilers name a place, the file a link to its module where
// it has one, its declaration and its text, and under a module's text
// the entries of its file.
void WriteEntry(ReportBuffer& Html, const ReportModel& Model, const LinkTargets& Targets,
                const DeclarationTargets& Declared, std::uint32_t Position) {
  const ModelEntry& Each = Model.Entries[Position];
  const GlossaryEntry& Entry = *Each.Entry;
  const ModelFile& File = Model.Files[Each.File];
  const bool ToModule = File.Module != kNoModule && File.Module != Position;
  Html.Raw("<article id=\"");
  Html.Raw(Each.Id);
  Html.Raw("\">\n<h3><code>");
  Isolated(Html, Each.Title);
  Html.Raw("</code> <span class=\"file\">(");
  if (ToModule) {
    Html.Raw("<a href=\"#");
    Html.Raw(Model.Entries[File.Module].Id);
    Html.Raw("\">");
  }
  Isolated(Html, Entry.FileName);
  if (ToModule) Html.Raw("</a>");
  Html.Raw(":");
  Html.Number(Entry.LineNumber);
  Html.Raw(")</span></h3>\n");
  if (!DeclarationText(Entry).empty()) WriteDeclaration(Html, Model, Declared, Position);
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
  if (Entry.RecType == kModuleRecord) WriteFileEntries(Html, Model, File);
  Html.Raw("</article>\n");
}

void WriteSections(ReportBuffer& Html, const ReportModel& Model) {
  const LinkTargets Targets = TargetsOf(Model);
  const DeclarationTargets Declared = DeclarationTargetsOf(Model);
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
        WriteEntry(Html, Model, Targets, Declared,
                   static_cast<std::uint32_t>(&Each - Model.Entries.data()));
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
  Html.Raw(kContentsScript);
  Html.Raw("</script>\n</body>\n</html>\n");
  Html.Flush();
}
