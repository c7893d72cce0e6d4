/*
 * Checks the format table and its two lookups: FormatOfName, which picks a format from a file
 * name's ending, and FormatNamed, which takes a word and gives a row or null. FormatOfName has no
 * failure result, so a name with an unknown ending or none counts as text. The last test walks the
 * table itself and feeds each row's name and endings back through both lookups, so a row added
 * later is checked without a new case here.
 */
#include "formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace {

TEST(FormatOfNameTest, TheEndingChoosesInAnyCaseElseText) {
  // Only the last ending counts, and it must match whole: "ref.html.txt" and "ref.jsonl" are text.
  // The dot is needed, so "html" is text, yet nothing has to stand before it, as ".md" shows.
  const std::pair<const char*, ReportFormat> Cases[] = {{"ref.html", ReportFormat::kHtml},
                                                        {"REF.HTM", ReportFormat::kHtml},
                                                        {"out/ref.Pdf", ReportFormat::kPdf},
                                                        {"REFERENCE.md", ReportFormat::kMarkdown},
                                                        {"a.MarkDown", ReportFormat::kMarkdown},
                                                        {"ref.json", ReportFormat::kJson},
                                                        {"ref.txt", ReportFormat::kText},
                                                        {"ref", ReportFormat::kText},
                                                        {"html", ReportFormat::kText},
                                                        {"ref.html.txt", ReportFormat::kText},
                                                        {"ref.jsonl", ReportFormat::kText},
                                                        {"", ReportFormat::kText},
                                                        {"-", ReportFormat::kText},
                                                        {".md", ReportFormat::kMarkdown}};
  for (const auto& [Name, Format] : Cases) EXPECT_EQ(FormatOfName(Name), Format) << Name;
}

// A format's name or an ending of its without the dot, in any case; no
// other word, nor a part of one.
TEST(FormatNamedTest, NamesAndEndingsInAnyCase) {
  for (const char* Name : {"text", "html", "pdf", "markdown", "json"}) {
    const FormatRow* Row = FormatNamed(Name);
    ASSERT_NE(Row, nullptr) << Name;
    EXPECT_EQ(Row->Name, Name);
    // Compares addresses, not contents: both lookups must return the same row object, never a
    // copy.
    EXPECT_EQ(&RowOf(Row->Format), Row) << Name;
  }
  const std::pair<const char*, ReportFormat> Cases[] = {
      {"HTML", ReportFormat::kHtml},         {"Pdf", ReportFormat::kPdf},
      {"md", ReportFormat::kMarkdown},       {"MD", ReportFormat::kMarkdown},
      {"MarkDown", ReportFormat::kMarkdown}, {"htm", ReportFormat::kHtml},
      {"TEXT", ReportFormat::kText},         {"JSON", ReportFormat::kJson},
  };
  for (const auto& [Name, Format] : Cases) {
    const FormatRow* Row = FormatNamed(Name);
    ASSERT_NE(Row, nullptr) << Name;
    EXPECT_EQ(Row->Format, Format) << Name;
  }
  // "txt" is refused though "ref.txt" is text, because the text format is reached there by default
  // and not by an ending. The last word is a character outside ASCII, whose bytes can be negative
  // as plain char.
  for (const char* Name : {"txt", "", "json ", "tex", ".md", "markdow", "m", "htmlx", "\xc3\xa9"}) {
    EXPECT_EQ(FormatNamed(Name), nullptr) << Name;
  }
}

// What a new row must keep true: one row a format and a name, each of its
// endings leading to it and to no other, every row with a writer.
TEST(FormatTableTest, EveryRowIsReachedByItsNameAndItsEndings) {
  std::set<std::string_view> Names;
  std::set<ReportFormat> Seen;
  for (const FormatRow& Row : Formats()) {
    EXPECT_TRUE(Names.insert(Row.Name).second) << Row.Name;
    EXPECT_TRUE(Seen.insert(Row.Format).second) << Row.Name;
    EXPECT_NE(Row.Write, nullptr) << Row.Name;
    EXPECT_EQ(FormatNamed(Row.Name), &Row);
    std::string_view Endings = Row.Endings;
    while (!Endings.empty()) {
      const std::string_view Ending = Endings.substr(0, Endings.find(' '));
      // The last ending has no blank after it, hence the min. With ".html .htm" the first pass
      // drops 5 + 1 characters, the second min(4, 5) = 4, which empties the view and ends the
      // loop.
      Endings.remove_prefix(std::min(Endings.size(), Ending.size() + 1));
      // A doubled blank between endings gives an empty Ending, which fails here.
      EXPECT_TRUE(Ending.starts_with('.')) << Row.Name;
      EXPECT_EQ(FormatOfName("report" + std::string(Ending)), Row.Format) << Ending;
    }
  }
  // A row with endings must therefore go after index 0.
  EXPECT_TRUE(Formats()[0].Endings.empty()) << "the default needs no ending";
}

}  // namespace
