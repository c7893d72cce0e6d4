#include "htmlreport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "order.h"
#include "test_util.h"

namespace {

GlossaryEntry Entry(char RecType, const std::string& Title) {
  GlossaryEntry Result;
  Result.RecType = RecType;
  Result.FileName = "f.c";
  std::strncpy(Result.Title, Title.c_str(), kTitleKeyLength);
  return Result;
}

TEST(HtmlReportTest, IdsAreUniqueAndStable) {
  std::vector<GlossaryEntry> Glossary;
  for (const char* Title : {"main", "main", "main", "a b", "a_20b", "main~2", "main_7E2", "x.y-z"})
    Glossary.push_back(Entry(kFunctionRecord, Title));
  Glossary.push_back(Entry(kDataRecord, "main"));
  const std::vector<std::uint32_t> Order = ReportOrder(Glossary);
  const std::vector<std::string> Ids = EntryIds(Glossary, Order);
  EXPECT_EQ(Ids[0], "f-main");
  EXPECT_EQ(Ids[1], "f-main~2") << "duplicates numbered in report order";
  EXPECT_EQ(Ids[2], "f-main~3");
  EXPECT_EQ(Ids[3], "f-a_20b");
  EXPECT_EQ(Ids[4], "f-a_5F20b") << "an underscore is escaped too";
  EXPECT_EQ(Ids[5], "f-main_7E2");
  EXPECT_EQ(Ids[7], "f-x.y-z");
  EXPECT_EQ(Ids[8], "d-main");
  EXPECT_EQ(std::set<std::string>(Ids.begin(), Ids.end()).size(), Ids.size());
  EXPECT_EQ(EntryIds(Glossary, Order), Ids);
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
  EXPECT_EQ(Html.find("<script"), std::string::npos) << "no script, the title's escaped";
  EXPECT_EQ(Html.find("http"), std::string::npos) << "nothing fetched";

  std::vector<std::string> Ids = AllOf(Html, " id=\"");
  std::set<std::string> IdSet(Ids.begin(), Ids.end());
  EXPECT_EQ(IdSet.size(), Ids.size()) << "ids unique";
  std::vector<std::string> Links = AllOf(Html, "href=\"#");
  for (const std::string& Link : Links) EXPECT_TRUE(IdSet.count(Link)) << Link;

  const char* Wanted[] = {
      // The contents, in report order, modules with their short file name.
      "<li><a "
      "href=\"#d-_3Cscript_3Ealert_281_29_3C_2Fscript_3E\">&lt;script&gt;alert(1)&lt;/script&gt;</"
      "a></li>",
      "<li><a href=\"#d-Depth\">Depth</a></li>",
      "<li><a href=\"#f-Dup\">Dup</a></li>",
      "<li><a href=\"#f-Dup~2\">Dup</a></li>",
      "<li><a href=\"#f-NextChar\">NextChar</a></li>",
      "<li><a href=\"#m-Parser_20_26_20lexer\"><span class=\"file\">parse.c</span> Parser &amp; "
      "lexer</a></li>",
      // The entries and their text, in report order, linked where a whole
      // word is a title other than their own.
      "How deep the parser is; see <a href=\"#f-ReadToken\">ReadToken</a>.",
      "The first Dup.",
      "The second <a href=\"#f-Dup\">Dup</a>; links to the first: <a href=\"#f-Dup\">Dup</a>.",
      "Reads one caf\xC3\xA9 byte: \xE2\x80\x9Cquoted\xE2\x80\x9D in Windows-1252.",
      "And caf\xC3\xA9 in UTF-8, \xE2\x82\xAC sign.",
      "<article id=\"f-ReadToken\">\n<h3><code>ReadToken</code> <span "
      "class=\"file\">(parse.c)</span></h3>",
      "ReadToken(Stream) returns the next token: &quot;a &lt; b &amp;&amp; c &gt; d&quot;.",
      "\tIndented by a tab; uses <a href=\"#d-Depth\">Depth</a>.",
      "Page one of the text<span class=\"ff\"></span>page two of the text.",
      "Turns tokens into a tree. Calls <a href=\"#f-ReadToken\">ReadToken</a> and "
      "<a href=\"#f-NextChar\">NextChar</a>;\nReadTokenX and xReadToken are other words",
  };
  std::size_t At = 0;
  for (const char* Text : Wanted) {
    std::size_t Found = Html.find(Text, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Text;
    if (Found != std::string::npos) At = Found;
  }

  HtmlRun Again = RunFixture(Dir);
  EXPECT_EQ(Again.Html, Html) << "the same bytes from run to run";
}

std::size_t Count(const std::string& Text, const std::string& Part) {
  std::size_t Found = 0;
  for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
    ++Found;
  return Found;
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
  EXPECT_EQ(Count(Html, "<!DOCTYPE html>"), 1u);
  EXPECT_EQ(Count(Html, "<nav "), 1u);
  EXPECT_EQ(Count(Html, "</nav>"), 1u);
  EXPECT_LT(Html.find("</nav>"), Html.find("<article "));
  EXPECT_EQ(Count(Html, "<article id="), 3000u);
  EXPECT_EQ(Count(Html, "A line of text of entry 2999."), 5u);
  EXPECT_TRUE(Html.ends_with("</html>\n"));
  EXPECT_EQ(Count(Html, "</html>"), 1u);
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

}  // namespace
