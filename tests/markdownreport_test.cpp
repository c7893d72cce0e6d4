#include "markdownreport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "declared_entries.h"
#include "order.h"
#include "reportmodel.h"
#include "test_util.h"

namespace {

TEST(MarkdownReportTest, EscapesWhatMarkdownWouldRead) {
  // Markdown punctuation gets a backslash, while a tab and printable UTF-8 pass through. Control
  // characters, in one byte or as UTF-8 (C2 85), and the direction override E2 80 AE each become
  // one U+FFFD, the bytes EF BF BD. An '@' also gets an empty HTML comment before it, because a
  // backslash alone does not keep GFM from linking an address.
  const std::pair<std::string, std::string> Cases[] = {
      {"plain_word", "plain\\_word"},
      {"*star* [link](x) <b> `tick` |pipe| #1 \\",
       "\\*star\\* \\[link\\]\\(x\\) \\<b\\> \\`tick\\` \\|pipe\\| \\#1 \\\\"},
      {"a & b ~c~ !d", "a \\& b \\~c\\~ \\!d"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"tab\tbell\x07", "tab\tbell\xEF\xBF\xBD"},
      {"\xE2\x80\xAEreversed", "\xEF\xBF\xBDreversed"},
      {"del\x7F nel\xC2\x85 cr\r", "del\xEF\xBF\xBD nel\xEF\xBF\xBD cr\xEF\xBF\xBD"},
      {"user@evil.example", "user<!-- -->\\@evil\\.example"},
  };
  for (const auto& [Text, Markdown] : Cases) {
    std::string Out;
    AppendMarkdownEscaped(Out, Text);
    EXPECT_EQ(Out, Markdown) << Text;
  }
}

TEST(MarkdownReportTest, CodeSpansAndFencesHoldAnyText) {
  // The delimiter is one backtick longer than the longest run inside: "end ``" holds a run of two
  // and so gets three. A blank is added on both sides where the text begins or ends with a
  // backtick or a blank, since a backtick there would otherwise join the delimiter. "odd `name`.c"
  // has its backticks further in and gets no blanks.
  const std::pair<std::string, std::string> Spans[] = {
      {"file.c", "`file.c`"},
      {"odd `name`.c", "``odd `name`.c``"},
      {"`start", "`` `start ``"},
      {"end ``", "``` end `` ```"},
      {" blank", "`  blank `"},  // one blank of each side is the span's
      {"", "``"},
  };
  for (const auto& [Text, Span] : Spans) {
    std::string Out;
    AppendCodeSpan(Out, Text);
    EXPECT_EQ(Out, Span) << Text;
  }
  // A fence has at least three backticks and one more than the longest run in the whole block:
  // runs of five and two give six. No line of the text can then close the block.
  const std::pair<std::vector<std::string>, std::string> Fences[] = {
      {{}, "```"},
      {{"no ticks", "`one`"}, "```"},
      {{"```", "x"}, "````"},
      {{"a ````` b", "``"}, "``````"},
      {{"caf\xE9 ````"}, "`````"},  // read as Windows-1252, the same run
  };
  for (const auto& [Lines, Fence] : Fences) {
    EXPECT_EQ(FenceFor(Block(kFunctionRecord, "t", "f.c", 0, Lines)), Fence)
        << ::testing::PrintToString(Lines);
  }
}

struct Rendered {
  Outcome Run;
  std::string Markdown;
  std::string Html;  // cmark-gfm's, with GitHub's extensions; empty without it
};

// The hostile fixture as Markdown, and as GitHub's renderer underneath
// (cmark-gfm) makes it into HTML.
Rendered RenderHostile(const TempDir& Dir) {
  // The fixture has to be in the directory before the run, since the list and the report are both
  // given by relative names.
  CopyHostileFixture(Dir.Path);
  Rendered R;
  R.Run = RunTalven({"--title=A *hostile* `project`", "hostile.lst", "REFERENCE.md"}, Dir.Path);
  R.Markdown = ReadFile(Dir / "REFERENCE.md");
  if (HaveTool("cmark-gfm")) {
    // Without --unsafe cmark-gfm replaces raw HTML by a placeholder, and the report's anchors
    // would be gone from the result. The path stands in single quotes for the shell.
    R.Html = RunCommand("cmark-gfm --unsafe -e table -e strikethrough -e autolink -e tagfilter '" +
                        Dir / "REFERENCE.md" + "'")
                 .Stdout;
  }
  return R;
}

// What stands between each Before in Text and the '"' after it.
std::vector<std::string> Quoted(const std::string& Text, const std::string& Before) {
  std::vector<std::string> Found;
  for (std::size_t At = Text.find(Before); At != std::string::npos; At = Text.find(Before, At)) {
    // At now stands on the value's first character, and the next search starts there. With Before
    // as href="#, the text href="#f-Twice" gives f-Twice.
    At += Before.size();
    Found.push_back(Text.substr(At, Text.find('"', At) - At));
  }
  return Found;
}

// The name of every tag in Html, "/" and all for a closing one.
std::set<std::string> TagsOf(const std::string& Html) {
  std::set<std::string> Tags;
  for (std::size_t At = Html.find('<'); At != std::string::npos; At = Html.find('<', At + 1)) {
    // A '<' that is text arrives as &lt;, so one found here opens a tag: "</h1>" gives "/h1" and
    // "<a href" gives "a". Where no letter or digit follows, as in a comment, the name is empty,
    // which the caller's list of allowed tags does not hold.
    std::size_t End = At + 1;
    if (End < Html.size() && Html[End] == '/') ++End;
    while (End < Html.size() && std::isalnum(static_cast<unsigned char>(Html[End]))) ++End;
    Tags.insert(Html.substr(At + 1, End - At - 1));
  }
  return Tags;
}

// The ampersand has to come last: "&amp;lt;" stands for the text "&lt;", and decoding &amp; first
// would turn it into "<".
std::string Unescaped(std::string Html) {
  for (const auto& [From, To] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                 {"&gt;", ">"},
                                 {"&quot;", "\""},
                                 {"&amp;", "&"}}) {
    // Stepping over what was put in keeps it from being decoded again: "&amp;amp;" becomes "&amp;"
    // and stays so.
    for (std::size_t At = 0; (At = Html.find(From, At)) != std::string::npos; At += To.size())
      Html.replace(At, From.size(), To);
  }
  return Html;
}

// As a forge renders it: every link lands on its anchor, every text line
// stands unaltered in its code block, the headings say what they should,
// and nothing in the titles or texts became markup.
TEST(MarkdownReportTest, TheHostileFixtureAsAForgeRendersIt) {
  TempDir Dir;
  Rendered R = RenderHostile(Dir);
  ASSERT_EQ(R.Run.Status, 0) << R.Run.Stdout;
  EXPECT_TRUE(R.Markdown.starts_with("# A \\*hostile\\* \\`project\\`\n"));
  EXPECT_EQ(R.Markdown.find('\r'), std::string::npos);
  // A second directory, so that a report which depended on where it was made would differ.
  TempDir Other;
  Rendered Again = RenderHostile(Other);
  EXPECT_EQ(Again.Markdown, R.Markdown) << "the same bytes from run to run";
  if (R.Html.empty()) GTEST_SKIP() << "cmark-gfm is not installed";
  const std::string& Html = R.Html;

  // The blank before id keeps out longer attribute names that end in "id". The name attribute
  // beside it repeats the same value and is not collected.
  const std::vector<std::string> IdList = Quoted(Html, " id=\"");
  const std::set<std::string> Ids(IdList.begin(), IdList.end());
  const std::vector<std::string> Links = Quoted(Html, "href=\"#");
  for (const std::string& Link : Links)
    EXPECT_TRUE(Ids.count(Link)) << "a link to nothing: " << Link;
  // Six entries give six contents lines. The module's own heading and that of the oddly named
  // file, which has no module, carry no link, which leaves four headings.
  EXPECT_EQ(Links.size(), 6u + 4u + 4u)
      << "one for each contents line, each heading in the module's file and each of those "
         "entries under the module";
  EXPECT_EQ(Ids.size(), 6u);

  // Only the tags the report writes; the texts' and titles' markup is text.
  const std::set<std::string> Tags = TagsOf(Html);
  // Emphasis is missing here, so a *star* in a title read as markup shows up as an "em" tag.
  // "strong" is allowed, so bold read out of a text is caught by the comparison of the blocks
  // further down instead.
  const std::set<std::string> Allowed = {"h1", "/h1",    "h2",      "/h2",   "h3",  "/h3", "p",
                                         "/p", "strong", "/strong", "ul",    "/ul", "li",  "/li",
                                         "a",  "/a",     "code",    "/code", "pre", "/pre"};
  for (const std::string& Tag : Tags)
    EXPECT_TRUE(Allowed.count(Tag)) << "markup of the texts: <" << Tag;

  // An id is the kind's letter, a hyphen and the title, in which a blank or punctuation such as
  // '[' becomes a dot and two hex digits: "A module" gives m-A.20module. An underscore stays as it
  // is. The second function of the same title gets ~2 at its end.
  const std::string Headings[] = {
      "<h1>A *hostile* `project`</h1>",
      "<h3><a id=\"d-Odd\" name=\"d-Odd\"></a>Odd <code>odd `name` [x].c:1</code></h3>",
      "<h3><a id=\"d-.5Bbracket.5D.20.3Cangle.3E.20.7Cpipe.7C.20.23hash.20.5Cback\" "
      "name=\"d-.5Bbracket.5D.20.3Cangle.3E.20.7Cpipe.7C.20.23hash.20.5Cback\"></a>[bracket] "
      "&lt;angle&gt; |pipe| #hash \\back <a "
      "href=\"#m-A.20module\"><code>hostile.c:14</code></a></h3>",
      "<h3><a id=\"f-Twice\" name=\"f-Twice\"></a>Twice <a "
      "href=\"#m-A.20module\"><code>hostile.c:19</code></a></h3>",
      "<h3><a id=\"f-Twice~2\" name=\"f-Twice~2\"></a>Twice <a "
      "href=\"#m-A.20module\"><code>hostile.c:22</code></a></h3>",
      "<h3><a id=\"f-.60tick.60.20and.20.2Astar.2A.20_under_\" "
      "name=\"f-.60tick.60.20and.20.2Astar.2A.20_under_\"></a>`tick` and *star* _under_ "
      "<a href=\"#m-A.20module\"><code>hostile.c:1</code></a></h3>",
      "<h3><a id=\"m-A.20module\" name=\"m-A.20module\"></a>A module "
      "<code>hostile.c:25</code></h3>",
      // Under the module's text, the entries of its file, each title as written.
      "<p>Data in this file: <a "
      "href=\"#d-.5Bbracket.5D.20.3Cangle.3E.20.7Cpipe.7C.20.23hash.20.5Cback\">"
      "<code>[bracket] &lt;angle&gt; |pipe| #hash \\back</code></a></p>\n<p>Functions in this "
      "file: "
      "<a href=\"#f-Twice\"><code>Twice</code></a>, <a href=\"#f-Twice~2\"><code>Twice</code></a>, "
      "<a href=\"#f-.60tick.60.20and.20.2Astar.2A.20_under_\"><code>`tick` and *star* "
      "_under_</code></a></p>",
  };
  std::size_t At = 0;
  for (const std::string& Heading : Headings) {
    std::size_t Found = Html.find(Heading, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Heading;
    // The next text is looked for from here on, which checks the order. A missing text leaves the
    // position alone, so one failure does not bring down the checks after it.
    if (Found != std::string::npos) At = Found;
  }

  // Each code block holds its entry's lines as written, read as UTF-8 (a
  // Windows-1252 line converted), a form feed kept.
  const std::vector<std::string> Blocks = {
      "in the oddly named file\n",
      "Form feed between: one\ftwo\ncaf\xC3\xA9 in Windows-1252 \xE2\x80\x9Cquoted\xE2\x80\x9D\n"
      "caf\xC3\xA9 in UTF-8 \xE2\x82\xAC\n",
      "first\n",
      "second\n",
      "Text with `one`, ``two`` and ```` four ```` backticks.\n```\n~~~\n| a | b |\n|---|---|\n"
      "<script>alert(1)</script> &amp; &lt;\n\ttab\tseparated\n---\n    indented four\n"
      "# not a heading\n[link](#f-Twice) and <b>bold</b> **strong**\n",
      "\nafter an empty first line\n",
  };
  std::vector<std::string> Found;
  // The class comes from the word after the opening fence. Declarations are fenced as c and would
  // not be collected here.
  const std::string Open = "<pre><code class=\"language-text\">";
  for (std::size_t Start = Html.find(Open); Start != std::string::npos;
       Start = Html.find(Open, Start + 1)) {
    std::size_t Begin = Start + Open.size();
    // A closing tag within a text is escaped in the HTML, so the first "</code></pre>" is the
    // block's own end. Decoding must wait until the block is cut out.
    Found.push_back(Unescaped(Html.substr(Begin, Html.find("</code></pre>", Begin) - Begin)));
  }
  // This has to stop the test, as the loop below indexes Found by the size of Blocks.
  ASSERT_EQ(Found.size(), Blocks.size()) << Html;
  for (std::size_t i = 0; i < Blocks.size(); ++i) EXPECT_TRUE(SameBytes(Found[i], Blocks[i])) << i;
}

// An address in a title or in the document's title becomes no link on a
// forge, which links one in a heading's text (GFM's autolink), and still
// reads as written.
TEST(MarkdownReportTest, AnAddressInATitleIsNoLink) {
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*FUNCTION user@evil.example*/\ntext\n/*END\n");
  WriteFile(Dir / "list", "a.c\n");
  ASSERT_EQ(RunTalven({"--title=ask@talven.example", "list", "REFERENCE.md"}, Dir.Path).Status, 0);
  if (!HaveTool("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  std::string Html =
      RunCommand("cmark-gfm --unsafe -e autolink -e table '" + Dir / "REFERENCE.md" + "'").Stdout;
  // An address that autolink recognizes becomes a mailto: link, so the word's absence shows that
  // none was made.
  EXPECT_EQ(Html.find("mailto:"), std::string::npos) << Html;
  // Takes out the empty comments, eight characters each, that the report puts before '@'. A
  // browser shows nothing for them, so what remains is the heading as a reader sees it.
  for (std::size_t At; (At = Html.find("<!-- -->")) != std::string::npos;) Html.erase(At, 8);
  EXPECT_NE(Html.find("<h1>ask@talven.example</h1>"), std::string::npos) << Html;
  EXPECT_NE(Html.find("</a>user@evil.example <code>a.c:1</code></h3>"), std::string::npos) << Html;
}

// A declaration's lines stay lines, a CR dropped and a control shown as
// U+FFFD as in a text's block: where it has a member's anchor or a link
// to hold, in a <pre> that a forge keeps, each member's anchor with the
// HTML's id on its name in its line, each type it names a link to its
// entry; else in a block of C. Where it stands in another file than its
// entry's, it says where.
TEST(MarkdownReportTest, DeclarationsKeepTheirLinesAndMembers) {
  TempDir Dir;
  const std::vector<GlossaryEntry> Glossary = DeclaredEntries();
  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, (Dir / "REFERENCE.md").c_str()));
  WriteMarkdownReport(Out, MakeReportModel(Glossary, ReportOrder(Glossary)), "Frames");
  ASSERT_TRUE(CloseStream(Out));
  const std::string Markdown = ReadFile(Dir / "REFERENCE.md");
  auto Anchor = [](const std::string& Id) {
    return "<a id=\"" + Id + "\" name=\"" + Id + "\"></a>";
  };
  const std::string Wanted[] = {
      "Color `frame.h:18`\n\n<pre><code>enum Color {\n  " + Anchor("Color.RED") +
          "RED = 1,  /* \xEF\xBF\xBD */\n  " + Anchor("Color.GREEN") + "GREEN\n}</code></pre>\n",
      "Frame `frame.h:8`\n\n<pre><code>typedef struct Frame {\n\tint " + Anchor("Frame.width") +
          "width, " + Anchor("Frame.height") +
          "height;  /* &lt;px&gt; &amp; &quot;dots&quot; */\n\tchar *" + Anchor("Frame.name") +
          "name;  /* caf\xC3\xA9 */\n\tint " + Anchor("Frame.x") + "x; union { int x; } " +
          Anchor("Frame.u") + "u;\n" + Anchor("Frame.late") + "\xE2\x80\xA6</code></pre>\n",
      "Frame `other.h:1`\n\n```c\nstruct Frame {\n  long width;\n}\n```\n",
      "Odd\\<T\\> `odd.h:48`\n\n<pre><code>class Odd&lt;T&gt; {\n" +
          Anchor("Odd.3CT.3E.operator.3C") +
          "  bool operator&lt;(const Odd&amp;);\n}</code></pre>\n",
      "frame\\_count `frame.h:38`\n\nDeclared in `types/<frame>.h:40`\n\n```c\n"
      "int frame_count(void)\n```\n",
      "frame\\_new `frame.h:28`\n\n<pre><code><a href=\"#d-Frame\">Frame</a> *frame_new(int width, "
      "const char *name, ...)</code></pre>\n",
  };
  std::size_t At = 0;
  for (const std::string& Text : Wanted) {
    std::size_t Found = Markdown.find(Text, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Text;
    if (Found != std::string::npos) At = Found;
  }
  if (!HaveTool("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  const std::string Html =
      RunCommand("cmark-gfm --unsafe -e table '" + Dir / "REFERENCE.md" + "'").Stdout;
  const std::vector<std::string> Ids = Quoted(Html, " id=\"");
  EXPECT_EQ(std::set<std::string>(Ids.begin(), Ids.end()).size(), Ids.size()) << Html;
  EXPECT_EQ(Ids.size(), 6u + 9u) << "the entries' and the members' ids: " << Html;
  for (const std::string& Link : Quoted(Html, " href=\"#")) {
    EXPECT_NE(std::find(Ids.begin(), Ids.end(), Link), Ids.end()) << Link << " lands nowhere";
  }
  // The <pre> stands as written, its text as the HTML report's.
  EXPECT_NE(Html.find("<pre><code><a href=\"#d-Frame\">Frame</a> *frame_new("), std::string::npos)
      << Html;
  EXPECT_NE(Html.find("<pre><code class=\"language-c\">struct Frame {\n  long width;\n}\n"
                      "</code></pre>"),
            std::string::npos)
      << Html;
  EXPECT_NE(Html.find("<p>Declared in <code>types/&lt;frame&gt;.h:40</code></p>"),
            std::string::npos)
      << Html;
}

// A title its kind has more than once shows its file in the contents, and
// its line too where the file has it more than once; every heading shows
// its file and line, its file a link to the file's first module.
TEST(MarkdownReportTest, RepeatsInTheContentsAndPlacesInHeadings) {
  TempDir Dir;
  // The module First comes after Second in this list but stands on the earlier line, so links to
  // m-First show that the list's order does not decide. The file b*c.c has no module, and its
  // headings show their place without a link.
  const std::vector<GlossaryEntry> Glossary = {
      Block(kFunctionRecord, "dup", "a.c", 5, {"x"}),
      Block(kFunctionRecord, "dup", "b*c.c", 7, {"x"}),
      Block(kFunctionRecord, "dup", "b*c.c", 9, {"x"}),
      Block(kFunctionRecord, "once", "a.c", 11, {"x"}),
      Block(kDataRecord, "dup", "a.c", 13, {"x"}),
      Block(kModuleRecord, "Second", "a.c", 2, {"x"}),
      Block(kModuleRecord, "First", "a.c", 1, {"x"}),
  };
  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, (Dir / "REFERENCE.md").c_str()));
  WriteMarkdownReport(Out, MakeReportModel(Glossary, ReportOrder(Glossary)), "Dups");
  ASSERT_TRUE(CloseStream(Out));
  const std::string Markdown = ReadFile(Dir / "REFERENCE.md");
  const std::string Wanted[] = {
      "- [dup](#d-dup)\n",
      "- [dup \\(a\\.c\\)](#f-dup)\n- [dup \\(b\\*c\\.c:7\\)](#f-dup~2)\n"
      "- [dup \\(b\\*c\\.c:9\\)](#f-dup~3)\n- [once](#f-once)\n",
      "- [a\\.c First](#m-First)\n- [a\\.c Second](#m-Second)\n",
      "</a>dup [`a.c:13`](#m-First)\n",
      "</a>dup [`a.c:5`](#m-First)\n",
      "</a>dup `b*c.c:7`\n",
      "</a>First `a.c:1`\n",
      "\nData in this file: [`dup`](#d-dup)\n\nFunctions in this file: [`dup`](#f-dup), "
      "[`once`](#f-once)\n",
      "</a>Second [`a.c:2`](#m-First)\n",
      "\nData in this file: [`dup`](#d-dup)\n",
  };
  std::size_t At = 0;
  for (const std::string& Text : Wanted) {
    std::size_t Found = Markdown.find(Text, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Text;
    if (Found != std::string::npos) At = Found;
  }
}

}  // namespace

namespace {

// A heading's anchor as GitHub makes it, for the ASCII the fixtures hold.
std::string GithubAnchor(std::string Text, std::map<std::string, int>& Seen) {
  std::string Anchor;
  for (char c : Text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      Anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (c == ' ') {
      Anchor += '-';
    }
  }
  const int Repeat = Seen[Anchor]++;
  return Repeat ? Anchor + "-" + std::to_string(Repeat) : Anchor;
}

std::string WithoutTags(const std::string& Html) {
  std::string Text;
  bool InTag = false;
  for (char c : Html) {
    if (c == '<') InTag = true;
    // The flag is set before this line and cleared after it, which leaves out both brackets of a
    // tag.
    if (!InTag) Text += c;
    if (c == '>') InTag = false;
  }
  // Decoding comes after the tags are gone; otherwise a title's "&lt;angle&gt;" would be taken for
  // a tag and lost.
  return Unescaped(Text);
}

std::string PercentDecoded(const std::string& Link) {
  std::string Out;
  for (std::size_t i = 0; i < Link.size(); ++i) {
    // Both hex digits must be there, so a '%' too near the end is copied as it is. "%20" becomes a
    // blank, and the index moves on past both digits. Two characters that are no hex number make
    // std::stoi throw.
    if (Link[i] == '%' && i + 2 < Link.size()) {
      Out += static_cast<char>(std::stoi(Link.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      Out += Link[i];
    }
  }
  return Out;
}

// Every Markdown page of the folder Dir as cmark-gfm renders it in safe
// mode (no raw HTML), or with the raw HTML a forge keeps (RawHtml), with
// GitHub's extensions: each link lands on a page of the folder and an
// anchor of its headings, and no anchor repeats.
void ExpectEveryLinkLands(const std::string& Dir, bool RawHtml = false) {
  std::map<std::string, std::string> Html;
  std::map<std::string, std::set<std::string>> Anchors;
  for (const auto& [Name, Bytes] : Listing(Dir)) {
    if (!Name.ends_with(".md")) continue;
    Html[Name] =
        RunCommand(std::string("cmark-gfm ") + (RawHtml ? "--unsafe " : "") +
                   "-e table -e strikethrough -e autolink -e tagfilter '" + Dir + "/" + Name + "'")
            .Stdout;
    if (!RawHtml) {
      EXPECT_EQ(Html[Name].find("<a id="), std::string::npos) << Name << ": safe mode";
    }
    std::map<std::string, int> Seen;
    const std::string& Page = Html[Name];
    for (std::size_t At = Page.find("<h"); At != std::string::npos; At = Page.find("<h", At + 1)) {
      if (!std::isdigit(static_cast<unsigned char>(Page[At + 2]))) continue;
      const std::size_t Start = Page.find('>', At) + 1;
      const std::size_t End = Page.find("</h", Start);
      const std::string Anchor = GithubAnchor(WithoutTags(Page.substr(Start, End - Start)), Seen);
      EXPECT_TRUE(Anchors[Name].insert(Anchor).second) << Name << ": " << Anchor << " twice";
    }
  }
  std::size_t Links = 0;
  for (const auto& [Name, Page] : Html) {
    for (const std::string& Link : Quoted(Page, "href=\"")) {
      const std::size_t Hash = Link.find('#');
      std::string Target = Name;
      if (Hash != 0) {
        const std::filesystem::path From = std::filesystem::path(Name).parent_path();
        Target = (From / PercentDecoded(Link.substr(0, Hash))).lexically_normal().string();
      }
      ASSERT_TRUE(Html.contains(Target)) << Name << " links to " << Link;
      if (Hash != std::string::npos) {
        EXPECT_TRUE(Anchors[Target].contains(Link.substr(Hash + 1))) << Name << " -> " << Link;
      }
      ++Links;
    }
  }
  EXPECT_GT(Links, 0u);
}

TEST(MarkdownPagesTest, EveryPageRendersWithEveryLinkLanding) {
  if (!HaveTool("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  TempDir Dir;
  Outcome Run = RunTalven({"--format=markdown", "folder.lst", Dir / "ref/"}, Fixture("folder"));
  ASSERT_EQ(Run.Status, 0) << Run.Stdout;
  std::set<std::string> Names;
  for (const auto& [Name, Bytes] : Listing(Dir / "ref")) Names.insert(Name);
  // Comparing whole sets catches a file too many as well as one missing.
  EXPECT_EQ(Names, (std::set<std::string>{".talven-manifest", "README.md", "a.c.md",
                                          "sub dir/odd (name) #1.h.md", "sub dir/__/c.c.md"}));
  ExpectEveryLinkLands(Dir / "ref");
  // Every entry reached from the contents, each by a link of its own.
  const std::string Readme = ReadFile(Dir / "ref/README.md");
  EXPECT_EQ(CountOf(Readme, "\n- ["), 10u);
}

TEST(MarkdownPagesTest, AFullPageGoesOnInTheNext) {
  if (!HaveTool("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  std::vector<GlossaryEntry> Glossary;
  // Thirty lines of 1000 characters make about 30,000 bytes an entry. A page of at most 400,000
  // bytes holds thirteen of them, so forty entries fill three pages and leave one for a fourth,
  // which gives the file names expected below.
  const std::vector<std::string> Lines(30, std::string(1000, 'x'));
  Glossary.push_back(Block(kModuleRecord, "Big", "big.h", 1, {"The big one."}));
  for (int i = 0; i < 40; ++i) {
    Glossary.push_back(Block(kFunctionRecord, "f" + std::to_string(i), "big.h", i + 2, Lines));
  }
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  TextStream Unused;
  const FolderPages Pages = MarkdownPages(Model, "Big", Unused);
  TempDir Dir;
  std::set<std::string> Names;
  for (const FolderPage& Page : Pages) {
    EXPECT_LE(Page.Bytes.size(), 400000u) << Page.Path;
    // A page's path may have folders in it, which must exist before the file is written.
    std::filesystem::create_directories(std::filesystem::path(Dir / Page.Path).parent_path());
    WriteFile(Dir / Page.Path, Page.Bytes);
    Names.insert(Page.Path);
  }
  EXPECT_EQ(Names, (std::set<std::string>{"README.md", "big.h.md", "big.h-2.md", "big.h-3.md",
                                          "big.h-4.md"}));
  ExpectEveryLinkLands(Dir.Path);
}

// In a folder, a declaration's links lead to the page of the entry they
// name and the anchor the forge makes of its heading, as the contents'
// do.
TEST(MarkdownPagesTest, DeclarationsLinkAcrossPages) {
  if (!HaveTool("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  std::vector<GlossaryEntry> Glossary = DeclaredEntries();
  Glossary.push_back(DeclaredEntry(kFunctionRecord, "use_frame", "sub/use.h", 3,
                                   "Frame *use_frame(enum Color c)",
                                   {"prototype", "Frame *", {{"c", "enum Color"}}, {}}));
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  TextStream Unused;
  TempDir Dir;
  for (const FolderPage& Page : MarkdownPages(Model, "Frames", Unused)) {
    std::filesystem::create_directories(std::filesystem::path(Dir / Page.Path).parent_path());
    WriteFile(Dir / Page.Path, Page.Bytes);
  }
  EXPECT_NE(ReadFile(Dir / "sub/use.h.md")
                .find("<pre><code><a href=\"../frame.h.md#frame-frameh8\">Frame</a> "
                      "*use_frame(enum <a href=\"../frame.h.md#color-frameh18\">Color</a> c)"
                      "</code></pre>"),
            std::string::npos)
      << ReadFile(Dir / "sub/use.h.md");
  ExpectEveryLinkLands(Dir.Path, true);
}

}  // namespace
