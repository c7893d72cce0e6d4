#include "htmlreport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "declared_entries.h"
#include "order.h"
#include "test_util.h"

namespace {

// A word that is a title links only where it looks like code.
TEST(HtmlReportTest, WordsThatLookLikeCode) {
  const struct {
    const char* Word;
    char After;
    bool Code;
  } Cases[] = {
      {"index", ' ', false},    {"index", '(', true},     {"index", '\0', false},
      {"Depth", '.', false},    {"Depth", '(', true},     {"DEPTH", ' ', true},
      {"ReadToken", ' ', true}, {"open_file", ' ', true}, {"_init", ' ', true},
      {"x86", ' ', true},       {"main", ' ', false},     {"main", '(', true},
      {"a", ' ', false},        {"aB", ' ', true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(LooksLikeCode(C.Word, C.After), C.Code) << C.Word << " before '" << C.After << "'";
}

// Where a web address in a text starts, and where it ends: never past a
// blank, markup or a quote, and short of the marks of the sentence around
// it.
TEST(HtmlReportTest, WebAddressesInText) {
  const std::pair<std::string, std::string> Cases[] = {
      {"https://ffmpeg.org/doxygen/", "https://ffmpeg.org/doxygen/"},
      {"http://example.org/a?b=1&c=2#x and more", "http://example.org/a?b=1&c=2#x"},
      {"HTTPS://EXAMPLE.ORG/DOS", "HTTPS://EXAMPLE.ORG/DOS"},
      {"https://example.org/a\tb", "https://example.org/a"},
      {"https://example.org/<b>", "https://example.org/"},
      {"https://example.org/x>y", "https://example.org/x"},
      {"https://example.org/\"onclick=\"x", "https://example.org/"},
      {"https://example.org/it's", "https://example.org/it"},
      {"https://example.org/`code`", "https://example.org/"},
      {"https://example.org/x\xE2\x80\x9D quoted", "https://example.org/x"},
      {"https://example.org/x\xC2\xA0y", "https://example.org/x"},
      {"https://example.org/x\xE2\x80\xAEy", "https://example.org/x"},
      {"https://de.example.org/Gr\xC3\xB6\xC3\x9F"
       "e",
       "https://de.example.org/Gr\xC3\xB6\xC3\x9F"
       "e"},
      // The end of a sentence, and brackets the address opens itself.
      {"https://example.org/page.", "https://example.org/page"},
      {"https://example.org/a, b", "https://example.org/a"},
      {"https://example.org/a?!.", "https://example.org/a"},
      {"https://example.org/a.html;", "https://example.org/a.html"},
      {"https://en.example.org/C_(language)).", "https://en.example.org/C_(language)"},
      {"https://example.org/x)", "https://example.org/x"},
      {"https://example.org/[1]]", "https://example.org/[1]"},
      // No address.
      {"https://", ""},
      {"https://.", ""},
      {"http:/example.org", ""},
      {"ftp://example.org", ""},
      {"javascript:alert(1)", ""},
      {"httpx://example.org", ""},
      {"", ""},
  };
  for (const auto& [Text, Address] : Cases)
    EXPECT_EQ(Text.substr(0, AddressLength(Text)), Address) << Text;
}

TEST(HtmlReportTest, EscapesMarkupAndControls) {
  const std::pair<std::string, std::string> Cases[] = {
      {"a < b && c > \"d\"", "a &lt; b &amp;&amp; c &gt; &quot;d&quot;"},
      {"tab\tkept, CR dropped\r", "tab\tkept, CR dropped"},
      {"bell\x07 del\x7f", "bell\xEF\xBF\xBD del\xEF\xBF\xBD"},
      {"C1 \xC2\x85 control, \xC2\xA0 no-break space",
       "C1 \xEF\xBF\xBD control, \xC2\xA0 no-break space"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // The ends of the control ranges, and what stands next to them.
      {"\x1F|\x20|\x7E", "\xEF\xBF\xBD| |~"},
      {"\xC2\x80|\xC2\x9F|\xC2\xA0", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xC2\xA0"},
      // The explicit bidi controls, which would reorder what follows them,
      // and their neighbours, which stay: the marks, dashes and quotes.
      {"\xE2\x80\xAA|\xE2\x80\xAE|\xE2\x81\xA6|\xE2\x81\xA9",
       "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      {"\xE2\x80\x8E|\xE2\x80\xA9|\xE2\x80\xAF|\xE2\x81\xA5|\xE2\x81\xAA|\xE2\x80\x94|\xE2",
       "\xE2\x80\x8E|\xE2\x80\xA9|\xE2\x80\xAF|\xE2\x81\xA5|\xE2\x81\xAA|\xE2\x80\x94|\xE2"},
  };
  for (const auto& [Text, Html] : Cases) {
    std::string Out;
    AppendEscaped(Out, Text);
    EXPECT_EQ(Out, Html) << Text;
  }
}

struct HtmlRun {
  Outcome Run;
  std::string Html;
};

HtmlRun RunFixture(const TempDir& Dir, const std::vector<std::string>& Extra = {}) {
  for (const char* Name : {"formats.lst", "parse.c", "util.c"}) {
    std::filesystem::copy_file(Fixture(std::string("formats/") + Name), Dir / Name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<std::string> Args = {"formats.lst", "ref.html"};
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  HtmlRun Result{RunTalven(Args, Dir.Path), ""};
  Result.Html = ReadFile(Dir / "ref.html");
  return Result;
}

// What stands between each Before in Text and the '"' after it.
std::vector<std::string> AllOf(const std::string& Text, const std::string& Before) {
  std::vector<std::string> Found;
  for (std::size_t At = Text.find(Before); At != std::string::npos; At = Text.find(Before, At)) {
    At += Before.size();
    std::size_t End = Text.find('"', At);
    if (End == std::string::npos) break;
    Found.push_back(Text.substr(At, End - At));
  }
  return Found;
}

// The fixture's report: every link resolves, ids are unique, every entry
// and text line is there escaped, words that are titles link, text from
// Windows-1252 reads as UTF-8, and a form feed is a mark of its own.
TEST(HtmlReportTest, TheFixtureAsHtml) {
  TempDir Dir;
  HtmlRun R = RunFixture(Dir);
  ASSERT_EQ(R.Run.Status, 0) << R.Run.Stdout;
  const std::string& Html = R.Html;
  EXPECT_EQ(Html.find('\r'), std::string::npos) << "LF line ends";
  EXPECT_TRUE(Html.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(Html.find("<title>formats.lst</title>"), std::string::npos);
  EXPECT_EQ(Html.find("<script>alert"), std::string::npos) << "the title's escaped";
  EXPECT_EQ(CountOf(Html, "<script"), 1u) << "the search's own script, inline";
  EXPECT_EQ(Html.find("http"), std::string::npos) << "nothing fetched";

  std::vector<std::string> Ids = AllOf(Html, " id=\"");
  std::set<std::string> IdSet(Ids.begin(), Ids.end());
  EXPECT_EQ(IdSet.size(), Ids.size()) << "ids unique";
  std::vector<std::string> Links = AllOf(Html, "href=\"#");
  for (const std::string& Link : Links) EXPECT_TRUE(IdSet.count(Link)) << Link;

  const std::string Cjk33 = [] {
    std::string Out;
    for (int i = 0; i < 33; ++i) Out += "\xE8\xAA\x9E";
    return Out;
  }();
  const std::string Wanted[] = {
      "<input type=\"search\" id=\"search\"",
      // The contents, in report order, modules with their short file name,
      // a repeated title with its file.
      "<li><a href=\"#d-.3Cscript.3Ealert.281.29.3C.2Fscript.3E\"><bdi>&lt;script&gt;alert(1)&lt;/"
      "script&gt;</bdi></a></li>",
      "<li><a href=\"#d-Depth\"><bdi>Depth</bdi></a></li>",
      // A bidi override replaced; a title cut inside a character loses it.
      "<bdi>\xEF\xBF\xBD"
      "bidi.c</bdi>",
      "<bdi>" + Cjk33 + "</bdi></a></li>",
      "<li><a href=\"#f-Dup\"><bdi>Dup</bdi> <span "
      "class=\"file\">(<bdi>parse.c</bdi>)</span></a></li>",
      "<li><a href=\"#f-Dup~2\"><bdi>Dup</bdi> <span "
      "class=\"file\">(<bdi>util.c</bdi>)</span></a></li>",
      "<li><a href=\"#f-NextChar\"><bdi>NextChar</bdi></a></li>",
      "<li><a href=\"#m-Parser.20.26.20lexer\"><span class=\"file\"><bdi>parse.c</bdi></span> "
      "<bdi>Parser &amp; lexer</bdi></a></li>",
      "</nav>",
      // The entries and their text, in report order, linked where a word
      // that looks like code is a title other than their own.
      "How deep the parser is; see <a href=\"#f-ReadToken\">ReadToken</a>.",
      "<h3><code><bdi>index</bdi></code> <span class=\"file\">(<a href=\"#m-Parser.20.26.20lexer\">"
      "<bdi>parse.c</bdi></a>:19)</span></h3>\n"
      "<pre>\n\nThe index of the next token, after an empty first line.</pre>",
      "Text with \xEF\xBF\xBD an override and \xEF\xBF\xBD an isolate.",
      // A repeated title: the one in the same file, else the first.
      "Closes what <a href=\"#f-open_file~2\">open_file</a> opened. The index stays; "
      "<a href=\"#d-index\">index</a>() tells where.\n<a href=\"#d-Depth\">Depth</a>( links; "
      "Depth, "
      "depth and DEPTH do not.",
      "The first Dup.",
      "The second Dup; links to the first: Dup.",
      "Reads one caf\xC3\xA9 byte: \xE2\x80\x9Cquoted\xE2\x80\x9D in Windows-1252.",
      "And caf\xC3\xA9 in UTF-8, \xE2\x82\xAC sign.",
      "<article id=\"f-ReadToken\">\n<h3><code><bdi>ReadToken</bdi></code> <span "
      "class=\"file\">(<a href=\"#m-Parser.20.26.20lexer\"><bdi>parse.c</bdi></a>:5)</span></h3>",
      "ReadToken(Stream) returns the next token: &quot;a &lt; b &amp;&amp; c &gt; d&quot;.",
      "\tIndented by a tab; uses Depth.",
      "Page one of the text<span class=\"ff\"></span>page two of the text.",
      "Opens a file; see <a href=\"#f-open_file\">open_file</a>, which this calls.",
      "Turns tokens into a tree. Calls <a href=\"#f-ReadToken\">ReadToken</a> and "
      "<a href=\"#f-NextChar\">NextChar</a>;\nReadTokenX and xReadToken are other words",
      // Under the module, its file's entries.
      "<p class=\"infile\">Data in this file: <a href=\"#d-Depth\"><code><bdi>Depth</bdi></code>"
      "</a>, <a href=\"#d-index\"><code><bdi>index</bdi></code></a></p>\n<p "
      "class=\"infile\">Functions in this file: <a "
      "href=\"#f-Dup\"><code><bdi>Dup</bdi></code></a>, "
      "<a href=\"#f-ReadToken\"><code><bdi>ReadToken</bdi></code></a>, <a "
      "href=\"#f-open_file\"><code><bdi>open_file</bdi></code></a></p>\n</article>",
  };
  std::size_t At = 0;
  for (const std::string& Text : Wanted) {
    std::size_t Found = Html.find(Text, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Text;
    if (Found != std::string::npos) At = Found;
  }

  HtmlRun Again = RunFixture(Dir);
  EXPECT_EQ(Again.Html, Html) << "the same bytes from run to run";
  HtmlRun Titled = RunFixture(Dir, {"--title=The <Parser>"});
  EXPECT_NE(Titled.Html.find("<title>The &lt;Parser&gt;</title>"), std::string::npos);
  EXPECT_NE(Titled.Html.find("<h1><bdi>The &lt;Parser&gt;</bdi></h1>"), std::string::npos);
}

// A report many times the size the writer gathers before it writes: every
// piece once, in order, the document closed once at its end.
TEST(HtmlReportTest, ALargeReportIsWrittenOnce) {
  TempDir Dir;
  std::string Source;
  for (int i = 0; i < 3000; ++i) {
    Source += "/*FUNCTION Entry" + std::to_string(i) + "*/\r\n";
    for (int k = 0; k < 5; ++k) Source += "A line of text of entry " + std::to_string(i) + ".\r\n";
    Source += "/*END\r\n";
  }
  WriteFile(Dir / "a.c", Source);
  WriteFile(Dir / "list", "a.c\r\n");
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  const std::string Html = ReadFile(Dir / "ref.html");
  EXPECT_GT(Html.size(), 768u << 10);
  EXPECT_LT(Html.size(), 2 * Source.size() + (200u << 10));
  EXPECT_EQ(CountOf(Html, "<!DOCTYPE html>"), 1u);
  EXPECT_EQ(CountOf(Html, "<nav "), 1u);
  EXPECT_EQ(CountOf(Html, "</nav>"), 1u);
  EXPECT_LT(Html.find("</nav>"), Html.find("<article "));
  EXPECT_EQ(CountOf(Html, "<article id="), 3000u);
  EXPECT_EQ(CountOf(Html, "A line of text of entry 2999."), 5u);
  EXPECT_TRUE(Html.ends_with("</html>\n"));
  EXPECT_EQ(CountOf(Html, "</html>"), 1u);
}

// Chromium, headless, on a copy of Page with Probe run once it has loaded
// and what Probe puts in window.talvenResult, as JSON, read back from the
// DOM. Empty where Chromium is missing or gives nothing.
std::string InChromium(const TempDir& Dir, const std::string& Page, const std::string& Probe,
                       int Width, int Height) {
  std::string Html = ReadFile(Page);
  // seen(e): whether a reader sees e, laid out or not: nothing in a subtree
  // that is not rendered (display none, content-visibility hidden) is.
  std::string Script =
      "<script>window.addEventListener('load', function () {\n"
      "function seen(e) { return e.checkVisibility ? e.checkVisibility()"
      " : e.getClientRects().length > 0; }\n" +
      Probe +
      "\nvar out = document.createElement('pre'); out.id = 'talven-result';"
      " out.textContent = JSON.stringify(window.talvenResult);"
      " document.body.appendChild(out);});</script>\n";
  Html.insert(Html.rfind("</body>"), Script);
  WriteFile(Dir / "probe.html", Html);
  std::string Command =
      "chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update "
      "--disable-sync --hide-scrollbars --user-data-dir='" +
      Dir / "profile" + "' --window-size=" + std::to_string(Width) + "," + std::to_string(Height) +
      " --virtual-time-budget=5000 --dump-dom " + (geteuid() == 0 ? "--no-sandbox " : "") +
      "'file://" + Dir / "probe.html" + "' 2>/dev/null";
  std::string Dom = RunCommand(Command).Stdout;
  std::size_t At = Dom.find("<pre id=\"talven-result\">");
  if (At == std::string::npos) return "";
  At = Dom.find('>', At) + 1;
  std::string Json = Dom.substr(At, Dom.find("</pre>", At) - At);
  // The DOM's own escapes of the JSON's quotes and markup.
  for (const auto& [From, To] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                 {"&lt;", "<"},
                                 {"&gt;", ">"},
                                 {"&amp;", "&"}}) {
    for (std::size_t Found; (Found = Json.find(From)) != std::string::npos;)
      Json.replace(Found, From.size(), To);
  }
  return Json;
}

// The probe's measures, in the order the checks read them.
constexpr char kLayoutProbe[] = R"js(
function shown(e) { return e.getClientRects().length > 0; }
var nav = document.getElementById('contents'), main = document.querySelector('main');
var first = document.querySelector('article'), r = {};
r.nav = shown(nav);
r.firstTop = Math.round(first.getBoundingClientRect().top);
r.navRight = Math.round(nav.getBoundingClientRect().right);
r.mainLeft = Math.round(main.getBoundingClientRect().left);
r.control = shown(document.querySelector('a.top'));
document.querySelector('a.top').click();
r.navAfterTap = shown(nav);
r.navWidth = Math.round(nav.getBoundingClientRect().width);
nav.querySelector('li:last-child a').click();
r.navAfterEntry = shown(nav);
window.talvenResult = r;
)js";

std::string Field(const std::string& Json, const std::string& Name) {
  std::size_t At = Json.find("\"" + Name + "\":");
  if (At == std::string::npos) return "";
  At += Name.size() + 3;
  return Json.substr(At, Json.find_first_of(",}", At) - At);
}

int Number(const std::string& Json, const std::string& Name) {
  std::string Value = Field(Json, Name);
  return Value.empty() ? -99999 : std::stoi(Value);
}

// On a phone the first entry comes first and the contents are one tap
// away, over the page, gone again once an entry is chosen; on a wide screen
// they stay beside the text.
TEST(HtmlReportTest, NarrowAndWideScreens) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  HtmlRun R = RunFixture(Dir);
  ASSERT_EQ(R.Run.Status, 0);
  std::string Narrow = InChromium(Dir, Dir / "ref.html", kLayoutProbe, 390, 844);
  ASSERT_FALSE(Narrow.empty()) << "Chromium gave no result";
  EXPECT_EQ(Field(Narrow, "nav"), "false") << Narrow;
  EXPECT_LT(Number(Narrow, "firstTop"), 844) << "the first entry above the fold: " << Narrow;
  EXPECT_EQ(Field(Narrow, "control"), "true") << Narrow;
  EXPECT_EQ(Field(Narrow, "navAfterTap"), "true") << Narrow;
  EXPECT_GE(Number(Narrow, "navWidth"), 380) << "over the page: " << Narrow;
  EXPECT_EQ(Field(Narrow, "navAfterEntry"), "false") << Narrow;

  std::string Wide = InChromium(Dir, Dir / "ref.html", kLayoutProbe, 1280, 900);
  ASSERT_FALSE(Wide.empty());
  EXPECT_EQ(Field(Wide, "nav"), "true") << Wide;
  EXPECT_LE(Number(Wide, "navRight"), Number(Wide, "mainLeft")) << "a sidebar: " << Wide;
  EXPECT_EQ(Field(Wide, "control"), "false") << Wide;
  EXPECT_LT(Number(Wide, "firstTop"), 900) << Wide;
}

// Typing into the search narrows the contents: by title from the first
// character, by text too from the third; the count says how many are left.
TEST(HtmlReportTest, SearchNarrowsTheContents) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  HtmlRun R = RunFixture(Dir);
  ASSERT_EQ(R.Run.Status, 0);
  const std::string Probe = R"js(
var box = document.getElementById('search'), r = {field: box.getClientRects().length > 0};
function count(typed) {
  box.value = typed;
  box.dispatchEvent(new Event('input'));
  return [].filter.call(document.querySelectorAll('#contents li'),
                        seen).length;
}
r.all = count('');
r.dup = count('dup');
r.tok = count('tok');
r.none = count('zzz');
r.found = document.getElementById('found').textContent;
r.kinds = [].filter.call(document.querySelectorAll('#contents .kind h3'), seen).length;
r.again = count('');
window.talvenResult = r;
)js";
  std::string Json = InChromium(Dir, Dir / "ref.html", Probe, 1280, 900);
  ASSERT_FALSE(Json.empty()) << "Chromium gave no result";
  EXPECT_EQ(Field(Json, "field"), "true") << "the field shows where the script runs";
  EXPECT_EQ(Number(Json, "all"), 13) << Json;
  EXPECT_EQ(Number(Json, "dup"), 2) << "Dup twice, by title: " << Json;
  // ReadToken by title; Depth, index and the module by their text.
  EXPECT_EQ(Number(Json, "tok"), 4) << Json;
  EXPECT_EQ(Number(Json, "none"), 0) << Json;
  EXPECT_EQ(Field(Json, "found"), "\"0 of 13\"") << Json;
  EXPECT_EQ(Number(Json, "kinds"), 0) << "no heading of an empty kind: " << Json;
  EXPECT_EQ(Number(Json, "again"), 13) << Json;
  // Without script the page is what it was: no field to type into.
  EXPECT_NE(R.Html.find("aria-label=\"Search titles and text\" hidden>"), std::string::npos);
}

// A block of Kind titled Title with Text, as a source holds it.
std::string Block(const std::string& Kind, const std::string& Title, const std::string& Text) {
  return "/*" + Kind + " " + Title + "*/\r\n" + Text + "\r\n/*END\r\n";
}

// Count entries named as C libraries name theirs, by a few prefixes, each
// with Lines lines of text that name none of the searches' examples.
std::string PrefixedEntries(int Count, int Lines) {
  const char* Prefixes[] = {"av_", "avcodec_", "avformat_", "sws_", "u_", "ucol_", "ubrk_", "AV"};
  const char* Stems[] = {"alloc", "free", "close", "get_buffer", "parse", "Packet", "Context"};
  std::string Source;
  for (int i = 0; i < Count; ++i) {
    std::string Title = std::string(Prefixes[i % 8]) + Stems[i / 8 % 7] + std::to_string(i);
    std::string Text;
    for (int k = 0; k < Lines; ++k)
      Text += (k ? "\r\n" : "") + std::string("Line ") + std::to_string(k) +
              " of the text: returns the state of the stream after the call, or a negative "
              "error code " +
              std::to_string(i * 7 + k) + ".";
    Source += Block(i % 5 == 0 ? "DATA" : "FUNCTION", Title, Text);
  }
  return Source;
}

// A page of the examples among a few hundred entries with shared prefixes.
std::string RankedPage(const TempDir& Dir) {
  std::string Source = PrefixedEntries(300, 2);
  Source += Block("FUNCTION", "ucol_open", "Opens a collator.");
  Source += Block("FUNCTION", "ucol_openRules", "Opens a collator from rules.");
  Source += Block("FUNCTION", "ucol_openBinary", "Opens a collator from an image.");
  Source += Block("FUNCTION", "ures_ucol_open", "The bundle's collator.");
  Source += Block("FUNCTION", "ucol_close", "Closes what ucol_open opened.");
  Source += Block("DATA", "AVFrame", "Decoded audio or video.");
  Source += Block("DATA", "AVFrameSideData", "Data beside a frame.");
  Source += Block("FUNCTION", "av_frame_alloc", "Allocates an AVFrame.");
  Source += Block("FUNCTION", "get_avframe_size", "The size of a frame.");
  Source += Block("MODULE", "Frames", "AVFrame and its side data.");
  Source += Block("DATA", "UStringSearch", "Searches with a collator.");
  WriteFile(Dir / "a.c", Source);
  WriteFile(Dir / "list", "a.c\r\n");
  return RunTalven({"list", "ref.html"}, Dir.Path).Status == 0 ? Dir / "ref.html" : "";
}

// The results for a query: the titles equal to it, those beginning with
// it, those holding it, then the entries whose text holds it (from the
// third character), each in report order; the count says how many of each.
TEST(HtmlReportTest, SearchRanksItsResults) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  const std::string Page = RankedPage(Dir);
  ASSERT_FALSE(Page.empty());
  const std::string Probe = R"js(
var box = document.getElementById('search'), r = {};
function results(typed) {
  box.value = typed;
  box.dispatchEvent(new Event('input'));
  return [].filter.call(document.querySelectorAll('#contents li'),
      seen)
    .map(function (li) { return li.textContent; }).slice(0, 6).join(' ') +
    ' | ' + document.getElementById('found').textContent.split(', ').join(' / ');
}
['ucol_open', 'ucol_op', 'AVFrame', 'avfr', 'uc', 'ucol_openr', 'zzz', 'col', 'collator']
  .forEach(function (q) { r[q] = results(q); });
function listed() { return document.querySelectorAll('#results li').length; }
results('e');
r.page = listed();
document.getElementById('more').click();
r.more = listed();
r.moreShown = document.getElementById('more').getClientRects().length > 0;
results('ucol_open');
r.after = listed();
r.moreAfter = document.getElementById('more').getClientRects().length > 0;
window.talvenResult = r;
)js";
  const std::string Json = InChromium(Dir, Page, Probe, 1280, 900);
  ASSERT_FALSE(Json.empty()) << "Chromium gave no result";
  const std::pair<const char*, const char*> Cases[] = {
      {"ucol_open",
       "ucol_open ucol_openBinary ucol_openRules ures_ucol_open ucol_close | "
       "5 of 311: 1 exact / 2 beginning / 1 within title / 1 in text"},
      {"ucol_op",
       "ucol_open ucol_openBinary ucol_openRules ures_ucol_open ucol_close | "
       "5 of 311: 3 beginning / 1 within title / 1 in text"},
      // Data come before functions, and modules last, as in the report.
      {"AVFrame",
       "AVFrame AVFrameSideData get_avframe_size av_frame_alloc a.c Frames | "
       "5 of 311: 1 exact / 1 beginning / 1 within title / 2 in text"},
      {"avfr",
       "AVFrame AVFrameSideData AVfree15 AVfree295 AVfree127 AVfree183 | "
       "11 of 311: 8 beginning / 1 within title / 2 in text"},
      // Two characters: titles only.
      {"uc",
       "ucol_Context165 ucol_Packet45 ucol_alloc285 ucol_alloc5 ucol_close245 ucol_free125 | "
       "42 of 311: 41 beginning / 1 within title"},
      {"ucol_openr", "ucol_openRules | 1 of 311: 1 beginning"},
      {"zzz", " | 0 of 311"},
      // Found among what "col" found, yet in report order.
      {"col",
       "ucol_Context165 ucol_Packet45 ucol_alloc285 ucol_alloc5 ucol_close245 ucol_free125 | "
       "43 of 311: 42 within title / 1 in text"},
      {"collator",
       "UStringSearch ucol_open ucol_openBinary ucol_openRules ures_ucol_open | "
       "5 of 311: 5 in text"},
  };
  for (const auto& [Query, Wanted] : Cases)
    EXPECT_EQ(Field(Json, Query), "\"" + std::string(Wanted) + "\"") << Query << ": " << Json;
  // A hundred at a time, and more on request.
  EXPECT_EQ(Number(Json, "page"), 100) << Json;
  EXPECT_EQ(Number(Json, "more"), 200) << Json;
  EXPECT_EQ(Field(Json, "moreShown"), "true") << Json;
  EXPECT_EQ(Number(Json, "after"), 5) << Json;
  EXPECT_EQ(Field(Json, "moreAfter"), "false") << Json;
}

// Enter opens the first result; '/' goes to the field unless another field
// has the focus.
TEST(HtmlReportTest, SearchKeys) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  const std::string Page = RankedPage(Dir);
  ASSERT_FALSE(Page.empty());
  const std::string Probe = R"js(
var box = document.getElementById('search'), r = {};
function key(target, name) {
  var event = new KeyboardEvent('keydown', {key: name, bubbles: true, cancelable: true});
  target.dispatchEvent(event);
  return event.defaultPrevented;
}
r.slash = key(document.body, '/') && document.activeElement === box;
var other = document.createElement('input');
document.body.appendChild(other);
other.focus();
r.slashElsewhere = !key(other, '/') && document.activeElement === other;
box.focus();
r.slashInField = !key(box, '/');
box.value = 'ucol_open';
box.dispatchEvent(new Event('input'));
r.enter = key(box, 'Enter');
r.hash = location.hash;
box.value = 'zzz';
box.dispatchEvent(new Event('input'));
r.enterNone = key(box, 'Enter');
r.hashAfter = location.hash;
window.talvenResult = r;
)js";
  const std::string Json = InChromium(Dir, Page, Probe, 1280, 900);
  ASSERT_FALSE(Json.empty()) << "Chromium gave no result";
  for (const char* Name : {"slash", "slashElsewhere", "slashInField", "enter"})
    EXPECT_EQ(Field(Json, Name), "true") << Name << ": " << Json;
  EXPECT_EQ(Field(Json, "hash"), "\"#f-ucol_open\"") << Json;
  EXPECT_EQ(Field(Json, "enterNone"), "false") << "nothing to open: " << Json;
  EXPECT_EQ(Field(Json, "hashAfter"), "\"#f-ucol_open\"") << Json;
}

// Each keystroke is answered, the results laid out, within a frame (16 ms)
// on 4,000 entries: the median, with room for a loaded machine; the
// slowest is reported. So is the field cleared, the contents back.
TEST(HtmlReportTest, SearchKeepsUpWithTyping) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  WriteFile(Dir / "a.c", PrefixedEntries(4000, 8));
  WriteFile(Dir / "list", "a.c\r\n");
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  const std::string Probe = R"js(
var box = document.getElementById('search'), results = null, times = [], clears = [];
function type(text) {
  var start = performance.now();
  box.value = text;
  box.dispatchEvent(new Event('input'));
  (results = results || document.getElementById('results')).getBoundingClientRect();
  document.getElementById('contents').getBoundingClientRect();
  return performance.now() - start;
}
var r = {first: type('x')};
type('');
['avcodec_send_packet', 'ucol_open', 'AVFrame', 'sws_scale', 'u_strlen'].forEach(function (word) {
  var k;
  for (k = 1; k !== word.length + 1; ++k) times.push(type(word.slice(0, k)));
  for (k = word.length - 1; k !== -1; --k) times.push(type(word.slice(0, k)));
  r[word] = times.slice(-2 * word.length).map(Math.round).join(' ');
  clears.push(times[times.length - 1]);
});
clears.sort(function (a, b) { return a - b; });
r.clear = clears[clears.length >> 1];
times.sort(function (a, b) { return a - b; });
r.count = times.length;
r.median = times[times.length >> 1];
r.max = times[times.length - 1];
window.talvenResult = r;
)js";
  const std::string Json = InChromium(Dir, Dir / "ref.html", Probe, 1280, 900);
  ASSERT_FALSE(Json.empty()) << "Chromium gave no result";
  std::cout << "[          ] keystrokes on 4000 entries, ms: " << Json << "\n";
  EXPECT_GT(Number(Json, "count"), 100) << Json;
  EXPECT_LT(std::stod(Field(Json, "median")), 16.0) << Json;
  // Clearing the field shows the contents again as quickly.
  EXPECT_LT(std::stod(Field(Json, "clear")), 16.0) << Json;
}

// Past 50 entries a kind's contents are grouped by first character, with a
// row of links to the groups and their counts, in report order.
TEST(HtmlReportTest, LetterGroups) {
  TempDir Dir;
  std::string Source;
  for (const char* Stem : {"Alpha", "Beta", "_hidden", "alpha", "zeta"}) {
    for (int i = 0; i < 12; ++i)
      Source += "/*FUNCTION " + std::string(Stem) + std::to_string(i) + "*/\r\nx\r\n/*END\r\n";
  }
  Source += "/*DATA few*/\r\nx\r\n/*END\r\n";
  WriteFile(Dir / "a.c", Source);
  WriteFile(Dir / "list", "a.c\r\n");
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  const std::string Html = ReadFile(Dir / "ref.html");
  EXPECT_NE(Html.find("<p class=\"letters\"><a href=\"#toc-f-1\">A <span class=\"count\">12</span>"
                      "</a> <a href=\"#toc-f-2\">B <span class=\"count\">12</span></a> "
                      "<a href=\"#toc-f-3\">_ <span class=\"count\">12</span></a> "
                      "<a href=\"#toc-f-4\">a <span class=\"count\">12</span></a> "
                      "<a href=\"#toc-f-5\">z <span class=\"count\">12</span></a></p>"),
            std::string::npos);
  EXPECT_NE(Html.find("<h4 id=\"toc-f-3\">_</h4>\n<ul>\n<li><a href=\"#f-_hidden0\">"),
            std::string::npos);
  EXPECT_EQ(CountOf(Html, "<h4 id="), 5u);
  EXPECT_EQ(CountOf(Html, "class=\"letters\""), 1u) << "one entry of data: no groups";
}

// A library's names: functions by the hundred under a few prefixes, types
// named AVFrame and constants AV_..., each entry's text naming it.
void WritePrefixedLibrary(const TempDir& Dir) {
  std::string Source;
  auto Add = [&](const char* Kind, const std::string& Name) {
    Source += "/*" + std::string(Kind) + " " + Name + "*/\r\nText of " + Name + ".\r\n/*END\r\n";
  };
  const std::pair<const char*, int> Functions[] = {
      {"av_", 90},   {"av_frame_", 40}, {"avcodec_", 80}, {"avformat_", 60}, {"avio_", 3},
      {"audio_", 1}, {"sws_", 40},      {"swr_", 20},     {"u_", 110}};
  for (const auto& [Stem, Count] : Functions) {
    for (int i = 0; i < Count; ++i) Add("FUNCTION", Stem + std::string("call") + std::to_string(i));
  }
  for (const char* Name :
       {"AVFrame", "AVCodec", "AVPacket", "AVRational", "AVDictionary", "AVClass", "AVStream"})
    Add("DATA", Name);
  for (int i = 0; i < 50; ++i) Add("DATA", "AV_CODEC_ID_" + std::to_string(i));
  WriteFile(Dir / "lib.h", Source);
  WriteFile(Dir / "list", "lib.h\r\n");
}

// A group past 50 entries opens its prefixes: a row of them with their
// counts, then a list for each, those of fewer than 5 names in "other"; a
// list past 100 opens the next parts of its names, or runs where they
// share none.
TEST(HtmlReportTest, GroupsSplitByPrefix) {
  TempDir Dir;
  WritePrefixedLibrary(Dir);
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  const std::string Html = ReadFile(Dir / "ref.html");
  const std::string Wanted[] = {
      "<a href=\"#toc-d-1\">A <span class=\"count\">57</span></a></p>",
      "<h4 id=\"toc-d-1\">A</h4>\n<p class=\"letters\"><a href=\"#toc-d-1-1\"><bdi>AV</bdi> <span "
      "class=\"count\">7</span></a> <a href=\"#toc-d-1-2\"><bdi>AV_</bdi> <span "
      "class=\"count\">50</span></a></p>\n<h5 id=\"toc-d-1-1\"><bdi>AV</bdi></h5>\n<ul>\n"
      "<li><a href=\"#d-AVClass\">",
      "<a href=\"#toc-f-1\">a <span class=\"count\">274</span></a> "
      "<a href=\"#toc-f-2\">s <span class=\"count\">60</span></a> "
      "<a href=\"#toc-f-3\">u <span class=\"count\">110</span></a></p>",
      // Past 100 a prefix opens the next parts of its names.
      "<h5 id=\"toc-f-1-1\"><bdi>av_</bdi></h5>\n<p class=\"letters\"><a href=\"#toc-f-1-1-1\">"
      "<bdi>av_frame_</bdi> <span class=\"count\">40</span></a> <a href=\"#toc-f-1-1-2\">"
      "<bdi>other</bdi> <span class=\"count\">90</span></a></p>\n<h6 id=\"toc-f-1-1-1\">"
      "<bdi>av_frame_</bdi></h6>\n<ul>\n<li><a href=\"#f-av_frame_call0\">",
      // Names that share no further part: runs, from first to last.
      "<h4 id=\"toc-f-3\">u</h4>\n<p class=\"letters\"><a href=\"#toc-f-3-1\"><bdi>u_call0</bdi>"
      "\u2013<bdi>u_call4</bdi> <span class=\"count\">55</span></a> <a href=\"#toc-f-3-2\">"
      "<bdi>u_call5</bdi>\u2013<bdi>u_call9</bdi> <span class=\"count\">55</span></a></p>\n"
      "<h5 id=\"toc-f-3-1\"><bdi>u_call0</bdi>\u2013<bdi>u_call4</bdi></h5>\n<ul>\n",
      "<a href=\"#toc-f-1-3\"><bdi>avformat_</bdi> <span class=\"count\">60</span></a> "
      "<a href=\"#toc-f-1-4\"><bdi>other</bdi> <span class=\"count\">4</span></a></p>",
      "<h5 id=\"toc-f-1-4\"><bdi>other</bdi></h5>\n<ul>\n<li><a href=\"#f-audio_call0\">"
      "<bdi>audio_call0</bdi></a></li>\n<li><a href=\"#f-avio_call0\">",
      "<h5 id=\"toc-f-2-2\"><bdi>sws_</bdi></h5>",
  };
  for (const std::string& Text : Wanted) EXPECT_NE(Html.find(Text), std::string::npos) << Text;
  EXPECT_EQ(CountOf(Html, "<h5 id="), 10u);
  EXPECT_EQ(CountOf(Html, "<h6 id="), 2u);
  EXPECT_EQ(CountOf(Html, "<li>"), 501u) << "every entry once";
}

// Taps in the contents, each followed by what shows: whether the contents
// do, where the tapped link's target stands in them, the fragment and the
// page's scroll. A letter, a prefix, then an entry of the prefix's list;
// then a letter, a prefix, its next part and an entry of that.
constexpr char kTapProbe[] = R"js(
function shown(e) { return !!e && e.getClientRects().length > 0; }
var nav = document.getElementById('contents'), r = {};
function tap(link) {
  link.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, view: window}));
}
function after(name, link) {
  tap(link);
  var place = document.getElementById(link.getAttribute('href').slice(1));
  r[name + 'Open'] = shown(nav);
  r[name + 'Hash'] = location.hash;
  r[name + 'At'] = Math.round(place.getBoundingClientRect().top -
                              (nav.contains(place) ? nav.getBoundingClientRect().top : 0));
  r[name + 'PageY'] = Math.round(window.scrollY);
}
window.scrollTo(0, 5000);
r.startY = Math.round(window.scrollY);
var corner = document.querySelector('a.top');
if (shown(corner)) tap(corner);
r.open = shown(nav);
r.openY = Math.round(window.scrollY);
after('letter', nav.querySelector('.kind:nth-of-type(2) > .letters a[href="#toc-f-2"]'));
after('prefix', nav.querySelector('#toc-f-2 + .letters a[href="#toc-f-2-2"]'));
after('entry', nav.querySelector('#toc-f-2-2 + ul li:nth-child(30) a'));
// Again, three levels down: a letter, a prefix, its next part, an entry.
if (shown(corner)) tap(corner);
r.open2Y = Math.round(window.scrollY);
after('letter2', nav.querySelector('.kind:nth-of-type(2) > .letters a[href="#toc-f-1"]'));
after('prefix2', nav.querySelector('#toc-f-1 + .letters a[href="#toc-f-1-1"]'));
after('part', nav.querySelector('#toc-f-1-1 + .letters a[href="#toc-f-1-1-1"]'));
after('partEntry', nav.querySelector('#toc-f-1-1-1 + ul li:nth-child(20) a'));
r.navHeight = Math.round(nav.getBoundingClientRect().height);
window.talvenResult = r;
)js";

// On a phone a link in the contents keeps them open and brings its place
// to their top; only an entry's link closes them. With script the page
// under them and the fragment stay as they were, so Close goes back to
// the page; without, the fragment names the place. On a wide screen the
// links work as links.
TEST(HtmlReportTest, TapsInTheContents) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  WritePrefixedLibrary(Dir);
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  std::string Bare = ReadFile(Dir / "ref.html");
  const std::size_t Script = Bare.rfind("<script>");
  Bare.erase(Script, Bare.find("</script>\n", Script) + 10 - Script);
  WriteFile(Dir / "bare.html", Bare);

  std::string Phone = InChromium(Dir, Dir / "ref.html", kTapProbe, 390, 844);
  ASSERT_FALSE(Phone.empty()) << "Chromium gave no result";
  EXPECT_EQ(Field(Phone, "open"), "true") << Phone;
  for (const char* Tap : {"letter", "prefix", "letter2", "prefix2", "part"}) {
    const std::string Name = Tap;
    const char* Opened = Name.ends_with("2") || Name == "part" ? "open2Y" : "openY";
    EXPECT_EQ(Field(Phone, Name + "Open"), "true") << Tap << ": " << Phone;
    EXPECT_EQ(Field(Phone, Name + "Hash"), "\"#contents\"") << Tap << ": " << Phone;
    EXPECT_NEAR(Number(Phone, Name + "At"), 0, 2) << Tap << ": " << Phone;
    EXPECT_EQ(Number(Phone, Name + "PageY"), Number(Phone, Opened)) << Tap << ": " << Phone;
  }
  EXPECT_EQ(Field(Phone, "entryOpen"), "false") << Phone;
  EXPECT_EQ(Field(Phone, "entryHash"), "\"#f-sws_call35\"") << Phone;
  EXPECT_NEAR(Number(Phone, "entryAt"), 0, 2) << "the entry at the top: " << Phone;
  EXPECT_EQ(Field(Phone, "partEntryOpen"), "false") << Phone;
  EXPECT_EQ(Field(Phone, "partEntryHash"), "\"#f-av_frame_call26\"") << Phone;
  EXPECT_NEAR(Number(Phone, "partEntryAt"), 0, 2) << Phone;

  std::string Scriptless = InChromium(Dir, Dir / "bare.html", kTapProbe, 390, 844);
  ASSERT_FALSE(Scriptless.empty());
  EXPECT_EQ(Field(Scriptless, "letterOpen"), "true") << Scriptless;
  EXPECT_EQ(Field(Scriptless, "letterHash"), "\"#toc-f-2\"") << Scriptless;
  EXPECT_NEAR(Number(Scriptless, "letterAt"), 0, 2) << Scriptless;
  EXPECT_EQ(Field(Scriptless, "prefixOpen"), "true") << Scriptless;
  EXPECT_NEAR(Number(Scriptless, "prefixAt"), 0, 2) << Scriptless;
  EXPECT_EQ(Field(Scriptless, "entryOpen"), "false") << Scriptless;
  EXPECT_EQ(Field(Scriptless, "partOpen"), "true") << Scriptless;
  EXPECT_EQ(Field(Scriptless, "partHash"), "\"#toc-f-1-1-1\"") << Scriptless;
  EXPECT_NEAR(Number(Scriptless, "partAt"), 0, 2) << Scriptless;
  EXPECT_EQ(Field(Scriptless, "partEntryOpen"), "false") << Scriptless;

  std::string Wide = InChromium(Dir, Dir / "ref.html", kTapProbe, 1280, 900);
  ASSERT_FALSE(Wide.empty());
  for (const char* Tap : {"letter", "prefix", "entry", "part", "partEntry"}) {
    const std::string Name = Tap;
    EXPECT_EQ(Field(Wide, Name + "Open"), "true") << Tap << ": " << Wide;
    EXPECT_GE(Number(Wide, Name + "At"), 0) << Tap << ": " << Wide;
    EXPECT_LT(Number(Wide, Name + "At"), Number(Wide, "navHeight")) << Tap << ": " << Wide;
  }
  EXPECT_EQ(Field(Wide, "letterHash"), "\"#toc-f-2\"") << Wide;
  EXPECT_EQ(Field(Wide, "prefixHash"), "\"#toc-f-2-2\"") << Wide;
  EXPECT_EQ(Field(Wide, "entryHash"), "\"#f-sws_call35\"") << Wide;
  EXPECT_EQ(Field(Wide, "partHash"), "\"#toc-f-1-1-1\"") << Wide;
  EXPECT_NEAR(Number(Wide, "entryAt"), 0, 2) << Wide;
}

// While a search lists its results in the contents' place, no group's or
// prefix list's heading shows, and the results lead with the title typed.
TEST(HtmlReportTest, SearchStandsInForThePrefixLists) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  WritePrefixedLibrary(Dir);
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  const std::string Probe = R"js(
var box = document.getElementById('search');
box.value = 'sws_call1';
box.dispatchEvent(new Event('input'));
var shown = [].filter.call(
    document.querySelectorAll('#contents h4, #contents h5, #contents h6'), seen);
var first = document.querySelector('#results li');
window.talvenResult = shown.length + ' ' + (first ? first.textContent : '');
)js";
  std::string Json = InChromium(Dir, Dir / "ref.html", Probe, 1280, 900);
  ASSERT_FALSE(Json.empty()) << "Chromium gave no result";
  EXPECT_EQ(Json, "\"0 sws_call1\"");
}

// A line far longer than the writer gathers before it writes, with
// characters of every width and markup at every offset: escaped whole, no
// character cut where the writer cut the line.
TEST(HtmlReportTest, ALongLineIsEscapedWhole) {
  TempDir Dir;
  std::string Line;
  while (Line.size() < 300000) Line += "a<\xC3\xA9&\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\x85>";
  WriteFile(Dir / "a.c", "/*DATA Long*/\r\n" + Line + "\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\n");
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  std::string Escaped;
  AppendEscaped(Escaped, Line);
  EXPECT_NE(ReadFile(Dir / "ref.html").find("<pre>\n" + Escaped + "</pre>"), std::string::npos);
}

// A declaration's lines stay lines, escaped as a text's are, each read as
// UTF-8 or else Windows-1252 on its own; a member's name where its line
// shows it is the place its id lands, else the start of that line; a type
// it names links to its entry, and where it stands in another file than
// its entry's, it says where.
TEST(HtmlReportTest, DeclarationsKeepTheirLinesAndMembers) {
  TempDir Dir;
  const std::vector<GlossaryEntry> Glossary = DeclaredEntries();
  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, (Dir / "ref.html").c_str()));
  WriteHtmlReport(Out, MakeReportModel(Glossary, ReportOrder(Glossary)), "Frames");
  ASSERT_TRUE(CloseStream(Out));
  const std::string Html = ReadFile(Dir / "ref.html");
  const std::string Wanted[] = {
      "<code>enum Color {\n  <span id=\"Color.RED\">RED</span> = 1,  /* \xEF\xBF\xBD */\n  "
      "<span id=\"Color.GREEN\">GREEN</span>\n}</code>",
      "<article id=\"d-Frame\">",
      "<pre class=\"declaration\"><code>typedef struct Frame {\n"
      "\tint <span id=\"Frame.width\">width</span>, <span id=\"Frame.height\">height</span>;  "
      "/* &lt;px&gt; &amp; &quot;dots&quot; */\n"
      "\tchar *<span id=\"Frame.name\">name</span>;  /* caf\xC3\xA9 */\n"
      "\tint <span id=\"Frame.x\">x</span>; union { int x; } <span id=\"Frame.u\">u</span>;\n"
      "<span id=\"Frame.late\"></span>\xE2\x80\xA6</code></pre>\n",
      "<article id=\"d-Frame~2\">",
      "<code>struct Frame {\n  long width;\n}</code>",
      "<code>class Odd&lt;T&gt; {\n<span id=\"Odd.3CT.3E.operator.3C\"></span>  bool "
      "operator&lt;(const Odd&amp;);\n}</code>",
      "</span></h3>\n<p class=\"declared\">Declared in <code><bdi>types/&lt;frame&gt;.h</bdi>:40"
      "</code></p>\n<pre class=\"declaration\"><code>int frame_count(void)</code></pre>",
      "<code><a href=\"#d-Frame\">Frame</a> *frame_new(int width, const char *name, ...)</code>",
  };
  std::size_t At = 0;
  for (const std::string& Text : Wanted) {
    std::size_t Found = Html.find(Text, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Text;
    if (Found != std::string::npos) At = Found;
  }
  const std::vector<std::string> Ids = AllOf(Html, " id=\"");
  EXPECT_EQ(std::set<std::string>(Ids.begin(), Ids.end()).size(), Ids.size()) << "ids unique";
  for (const std::string& Link : AllOf(Html, " href=\"#")) {
    EXPECT_NE(std::find(Ids.begin(), Ids.end(), Link), Ids.end()) << Link << " lands nowhere";
  }
  if (!HaveTool("tidy")) GTEST_SKIP() << "tidy is not installed";
  Outcome Tidy = RunCommand("tidy -q -e '" + Dir / "ref.html" + "' 2>&1");
  EXPECT_LT(Tidy.Status, 2) << Tidy.Stdout;
  EXPECT_EQ(Tidy.Stdout.find("Error:"), std::string::npos) << Tidy.Stdout;
}

// What a user checks with the tools a browser-minded user has: tidy finds
// no error, and Chromium's DOM holds every link of the file.
TEST(HtmlReportTest, TidyAndChromiumReadIt) {
  TempDir Dir;
  HtmlRun R = RunFixture(Dir);
  ASSERT_EQ(R.Run.Status, 0);
  if (HaveTool("tidy")) {
    Outcome Tidy = RunCommand("tidy -q -e '" + Dir / "ref.html" + "' 2>&1");
    EXPECT_LT(Tidy.Status, 2) << Tidy.Stdout;
    EXPECT_EQ(Tidy.Stdout.find("Error:"), std::string::npos) << Tidy.Stdout;
  } else {
    std::cout << "[  SKIPPED ] tidy is not installed\n";
  }
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  const std::string Chromium =
      "chromium --headless --no-sandbox --disable-gpu --user-data-dir='" + Dir / "profile" + "' ";
  Outcome Dom = RunCommand(Chromium + "--dump-dom 'file://" + Dir / "ref.html" + "' 2>/dev/null");
  ASSERT_EQ(Dom.Status, 0);
  EXPECT_EQ(AllOf(Dom.Stdout, "<a href=\"#").size(), AllOf(R.Html, "<a href=\"#").size());
  // Not blank: the page's screenshot is far larger than an empty page's.
  WriteFile(Dir / "blank.html", "<!DOCTYPE html><title>x</title>");
  for (const char* Name : {"ref", "blank"}) {
    RunCommand(Chromium + "--window-size=1024,768 --screenshot='" + Dir / Name + ".png' 'file://" +
               Dir / Name + ".html' >/dev/null 2>&1");
  }
  auto Size = [&](const char* Name) { return std::filesystem::file_size(Dir / Name); };
  EXPECT_GT(Size("ref.png"), 8 * Size("blank.png"));
}

// A small project with a way around its files: two modules in one file,
// its data and a function, another file without one, and web addresses in
// the texts.
void WriteFilesProject(const TempDir& Dir) {
  const std::string Long = [] {
    std::string Out;
    for (int i = 0; i < 40; ++i) Out += "word ";
    return Out + "end";
  }();
  WriteFile(Dir / "a.c",
            "/*MODULE Alpha*/\r\nThe first module of a.c.\r\n/*END\r\n"
            "/*FUNCTION open_file*/\r\nSee https://example.org/a?b=1&c=2. Or "
            "(http://example.org/open_file) and <https://example.org/x\"y>.\r\n/*END\r\n"
            "/*DATA count*/\r\nHow many; ftp://example.org is no link.\r\n/*END\r\n"
            "/*MODULE Beta*/\r\nThe second module of a.c.\r\n/*END\r\n");
  WriteFile(Dir / "b.c", "/*DATA Long*/\r\nShort line.\r\n" + Long + "\r\n" +
                             std::string(150, 'x') + "\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\nb.c\r\n");
}

// Each entry's file leads to its module, the first of its file; a module
// lists its file's data and functions; a web address is a link to itself,
// escaped, and the rest of its line as it was.
TEST(HtmlReportTest, FilesAndWebAddresses) {
  TempDir Dir;
  WriteFilesProject(Dir);
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  const std::string Html = ReadFile(Dir / "ref.html");
  const std::string Wanted[] = {
      "<article id=\"d-Long\">\n<h3><code><bdi>Long</bdi></code> <span "
      "class=\"file\">(<bdi>b.c</bdi>:1)</span></h3>",
      "<article id=\"d-count\">\n<h3><code><bdi>count</bdi></code> <span class=\"file\">(<a "
      "href=\"#m-Alpha\"><bdi>a.c</bdi></a>:7)</span></h3>\n<pre>\nHow many; ftp://example.org "
      "is no link.</pre>",
      "<article id=\"f-open_file\">\n<h3><code><bdi>open_file</bdi></code> <span "
      "class=\"file\">(<a href=\"#m-Alpha\"><bdi>a.c</bdi></a>:4)</span></h3>\n<pre>\nSee "
      "<a href=\"https://example.org/a?b=1&amp;c=2\">https://example.org/a?b=1&amp;c=2</a>. Or "
      "(<a href=\"http://example.org/open_file\">http://example.org/open_file</a>) and "
      "&lt;<a href=\"https://example.org/x\">https://example.org/x</a>&quot;y&gt;.</pre>",
      "<article id=\"m-Alpha\">\n<h3><code><bdi>Alpha</bdi></code> <span "
      "class=\"file\">(<bdi>a.c</bdi>:1)</span></h3>\n<pre>\nThe first module of a.c.</pre>\n"
      "<p class=\"infile\">Data in this file: <a href=\"#d-count\"><code><bdi>count</bdi>"
      "</code></a></p>\n<p class=\"infile\">Functions in this file: <a "
      "href=\"#f-open_file\"><code><bdi>open_file</bdi></code></a></p>\n</article>",
      "<article id=\"m-Beta\">\n<h3><code><bdi>Beta</bdi></code> <span class=\"file\">(<a "
      "href=\"#m-Alpha\"><bdi>a.c</bdi></a>:10)</span></h3>\n<pre>\nThe second module of "
      "a.c.</pre>\n<p class=\"infile\">Data in this file: ",
  };
  std::size_t At = 0;
  for (const std::string& Text : Wanted) {
    std::size_t Found = Html.find(Text, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Text;
    if (Found != std::string::npos) At = Found;
  }
  EXPECT_EQ(CountOf(Html, "class=\"infile\""), 4u) << "two lines under each module of a.c";
  if (!HaveTool("tidy")) GTEST_SKIP() << "tidy is not installed";
  Outcome Tidy = RunCommand("tidy -q -e '" + Dir / "ref.html" + "' 2>&1");
  EXPECT_LT(Tidy.Status, 2) << Tidy.Stdout;
  EXPECT_EQ(Tidy.Stdout.find("Error:"), std::string::npos) << Tidy.Stdout;
}

// The page in a frame Width pixels wide (a headless window is never
// narrower than 500): whether the page scrolls sideways, whether the long
// text's box does, and, for its long line of words, the left edge of each
// row it takes.
std::string TextLayoutProbe(int Width) {
  return "var width = " + std::to_string(Width) + ";\n" + R"js(
if (window.top === window) {
  var frame = document.createElement('iframe');
  frame.style.cssText = 'position: absolute; left: 0; top: 0; border: 0; height: 800px; width: ' +
                        width + 'px';
  frame.onload = function () {
    var d = frame.contentDocument, r = {};
    var pre = d.querySelector('#d-Long pre'), text = pre.firstChild;
    r.pageScrolls = d.documentElement.scrollWidth > width;
    r.boxScrolls = pre.scrollWidth > pre.clientWidth;
    var range = d.createRange(), from = text.data.indexOf('word');
    range.setStart(text, from);
    range.setEnd(text, text.data.indexOf('end', from) + 3);
    var rows = {};
    [].forEach.call(range.getClientRects(), function (box) {
      var top = Math.round(box.top);
      rows[top] = Math.min(rows[top] === undefined ? 1e9 : rows[top], Math.round(box.left));
    });
    r.rows = Object.keys(rows).sort(function (a, b) { return a - b; })
                 .map(function (top) { return rows[top]; });
    document.getElementById('talven-result').textContent = JSON.stringify(r);
  };
  frame.srcdoc = '<!DOCTYPE html>\n' + document.documentElement.outerHTML;
  document.body.appendChild(frame);
}
)js";
}

// On a phone a text's lines wrap at blanks, a long word anywhere, and the
// page never scrolls sideways; a wrapped line's continuation rows are
// indented. On a wide screen the lines stand as written, a long one
// scrolling in its own box.
TEST(HtmlReportTest, TextFitsAPhone) {
  if (!HaveTool("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir Dir;
  WriteFilesProject(Dir);
  ASSERT_EQ(RunTalven({"list", "ref.html"}, Dir.Path).Status, 0);
  const std::string Narrow = InChromium(Dir, Dir / "ref.html", TextLayoutProbe(390), 600, 900);
  ASSERT_FALSE(Narrow.empty()) << "Chromium gave no result";
  EXPECT_EQ(Field(Narrow, "pageScrolls"), "false") << Narrow;
  EXPECT_EQ(Field(Narrow, "boxScrolls"), "false") << Narrow;
  const std::string Rows = Narrow.substr(Narrow.find("\"rows\":"));
  EXPECT_GE(CountOf(Rows, ","), 3u) << "205 columns in several rows: " << Narrow;
  const int First = Number(Narrow, "rows\":[");
  const int Second = std::stoi(Rows.substr(Rows.find(',') + 1));
  EXPECT_GT(Second, First) << "a continuation row indented: " << Narrow;

  const std::string Wide = InChromium(Dir, Dir / "ref.html", TextLayoutProbe(1280), 1280, 900);
  ASSERT_FALSE(Wide.empty()) << "Chromium gave no result";
  EXPECT_EQ(Field(Wide, "pageScrolls"), "false") << Wide;
  EXPECT_EQ(Field(Wide, "boxScrolls"), "true") << Wide;
  EXPECT_EQ(CountOf(Wide.substr(Wide.find("\"rows\":")), ","), 0u) << "one row: " << Wide;
}

}  // namespace
