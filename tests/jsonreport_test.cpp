#include "jsonreport.h"

#include <gtest/gtest.h>

#include <string>

#include "declared_entries.h"
#include "order.h"
#include "test_util.h"
#include "textreport.h"

namespace {

// JSON's own escapes, and what the HTML shows as U+FFFD as U+FFFD: the
// other controls, DEL, the C1 controls and the explicit bidi controls.
TEST(JsonReportTest, StringsEscapeWhatJsonMust) {
  static constexpr char kControls[] = "nul\0bell\x07 esc\x1b del\x7f";
  const std::pair<std::string, std::string> Cases[] = {
      {"plain", "\"plain\""},
      {"\"quoted\" \\back\\ /slash", "\"\\\"quoted\\\" \\\\back\\\\ /slash\""},
      {"tab\tform\fline\ncr\r", "\"tab\\tform\\fline\\ncr\\r\""},
      {std::string(kControls, sizeof kControls - 1),
       "\"nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD esc\xEF\xBF\xBD del\xEF\xBF\xBD\""},
      {"caf\xC3\xA9 \xE2\x80\xAE \xC2\x85 \xC2\xA0 \xE2\x80\x94 \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xEF\xBF\xBD \xEF\xBF\xBD \xC2\xA0 \xE2\x80\x94 \xF0\x9F\x98\x80\""},
  };
  for (const auto& [Text, Json] : Cases) {
    std::string Out;
    AppendJsonString(Out, Text);
    EXPECT_EQ(Out, Json) << Text;
  }
}

// A line far longer than the writer gathers before it writes, escaped
// whole, and the same as Markdown, in its code block.
TEST(JsonReportTest, ALongLineIsWrittenWhole) {
  TempDir Dir;
  std::string Line;
  while (Line.size() < 300000) Line += "a\"\\\t\xC3\xA9\x07\xE2\x82\xAC\xF0\x9F\x98\x80`";
  WriteFile(Dir / "a.c", "/*DATA Long*/\r\n" + Line + "\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\n");
  ASSERT_EQ(RunTalven({"list", "ref.json"}, Dir.Path).Status, 0);
  ASSERT_EQ(RunTalven({"list", "ref.md"}, Dir.Path).Status, 0);
  std::string Json;
  AppendJsonString(Json, Line);
  EXPECT_NE(ReadFile(Dir / "ref.json").find("\"text\": [\n        " + Json + "\n      ]"),
            std::string::npos);
  // The Markdown shows the bell as the HTML does, as U+FFFD.
  std::string Shown = Line;
  for (std::size_t At; (At = Shown.find('\x07')) != std::string::npos;)
    Shown.replace(At, 1, "\xEF\xBF\xBD");
  EXPECT_NE(ReadFile(Dir / "ref.md").find("```text\n" + Shown + "\n```\n"), std::string::npos);
}

// The hostile fixture as JSON, read as a tool would (python's json module,
// the schema in doc/, the text report of the same sources beside it).
TEST(JsonReportTest, TheHostileFixtureAsJson) {
  TempDir Dir;
  CopyHostileFixture(Dir.Path);
  Outcome Json = RunTalven({"--title=Hostile", "hostile.lst", "report.json"}, Dir.Path);
  ASSERT_EQ(Json.Status, 0);
  Outcome Text = RunTalven({"hostile.lst", "report.rpt"}, Dir.Path);
  EXPECT_EQ(Json.Stdout, Text.Stdout) << "the same messages, printed as ever";
  const std::string Bytes = ReadFile(Dir / "report.json");
  EXPECT_TRUE(Bytes.starts_with("{\n  \"format\": \"talven-report\",\n  \"version\": 3,\n"));
  EXPECT_TRUE(Bytes.ends_with("}\n"));
  EXPECT_EQ(RunTalven({"--title=Hostile", "hostile.lst", "again.json"}, Dir.Path).Status, 0);
  EXPECT_EQ(ReadFile(Dir / "again.json"), Bytes) << "the same bytes from run to run";
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  Outcome Check =
      RunCommand("python3 '" + std::string(TALVEN_SOURCE_DIR) + "/tests/json_report_check.py' '" +
                 Dir / "report.json" + "' '" + TALVEN_SOURCE_DIR +
                 "/doc/talven-report.schema.json' '" + Dir / "report.rpt" + "'");
  if (Check.Status == 77) GTEST_SKIP() << "python3-jsonschema is not installed";
  EXPECT_EQ(Check.Status, 0) << Check.Stdout;
  EXPECT_TRUE(SameBytes(
      Check.Stdout,
      "title|Hostile|version|3\n"
      "data|Odd|odd `name` [x].c|1|[\"in the oddly named file\"]\n"
      "data|[bracket] <angle> |pipe| #hash \\back|hostile.c|14|[\"Form feed between: one\\ftwo\", "
      "\"caf\xC3\xA9 in Windows-1252 \xE2\x80\x9Cquoted\xE2\x80\x9D\", \"caf\xC3\xA9 in UTF-8 "
      "\xE2\x82\xAC\"]\n"
      "function|Twice|hostile.c|19|[\"first\"]\n"
      "function|Twice|hostile.c|22|[\"second\"]\n"
      "function|`tick` and *star* _under_|hostile.c|1|[\"Text with `one`, ``two`` and ```` four "
      "```` backticks.\", \"```\", \"~~~\", \"| a | b |\", \"|---|---|\", "
      "\"<script>alert(1)</script> "
      "&amp; &lt;\", \"\\ttab\\tseparated\", \"---\", \"    indented four\", \"# not a heading\", "
      "\"[link](#f-Twice) and <b>bold</b> **strong**\"]\n"
      "module|A module|hostile.c|25|[\"\", \"after an empty first line\"]\n"
      "warning|Ignoring invalid header|hostile.c|29|-|/*DATA */\n"
      "error|Unexpected end of file|odd `name` [x].c|6|4|/*FUNCTION Unended*/\n"));
}

// The schema check of a report of Glossary, beside the text report of the
// same entries; its status, and what it printed.
Outcome SchemaCheck(const TempDir& Dir, std::vector<GlossaryEntry>& Glossary) {
  // The pages counted once, for both reports.
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  CountPages(Model);
  TextStream Json, Text;
  EXPECT_TRUE(OpenForWriting(Json, (Dir / "ref.json").c_str()));
  WriteJsonReport(Json, Model, "Frames");
  EXPECT_TRUE(CloseStream(Json));
  EXPECT_TRUE(OpenForWriting(Text, (Dir / "ref.rpt").c_str()));
  WriteTextReport(Text, Model);
  EXPECT_TRUE(CloseStream(Text));
  if (!HaveTool("python3")) return {77, "python3 is not installed", ""};
  return RunCommand("python3 '" + std::string(TALVEN_SOURCE_DIR) +
                    "/tests/json_report_check.py' '" + Dir / "ref.json" + "' '" +
                    TALVEN_SOURCE_DIR + "/doc/talven-report.schema.json' '" + Dir / "ref.rpt" +
                    "'");
}

// A declaration tells its kind; a type its members, each with its doc
// where it has one, a function its return type and parameters, none as an
// empty list; its text keeps its lines, each read as UTF-8 or else
// Windows-1252 on its own, as a doc is. The schema holds.
TEST(JsonReportTest, DeclarationsWithTheirDetail) {
  TempDir Dir;
  std::vector<GlossaryEntry> Glossary = DeclaredEntries();
  const Outcome Check = SchemaCheck(Dir, Glossary);
  const std::string Json = ReadFile(Dir / "ref.json");
  const std::string Wanted[] = {
      R"j(      "declaration": {
        "text": "enum Color {\r\n  RED = 1,  /* )j"
      "\xEF\xBF\xBD"
      R"j( */\n  GREEN\n}",
        "line": 20,
        "kind": "enum",
        "members": [
          {
            "name": "RED",
            "kind": "value",
            "line": 21,
            "text": "RED = 1,"
          },
          {
            "name": "GREEN",
            "kind": "value",
            "line": 22,
            "text": "GREEN"
          }
        ]
      },
)j",
      R"j(        "text": "typedef struct Frame {\n\tint width, height;  /* <px> & \"dots\" */\n\tchar *name;  /* caf)j"
      "\xC3\xA9"
      R"j( */\n\tint x; union { int x; } u;\n)j"
      "\xE2\x80\xA6"
      R"j(",
        "line": 10,
        "kind": "struct",
        "members": [
          {
            "name": "width",)j",
      R"j(            "name": "name",
            "kind": "field",
            "line": 12,
            "text": "char *name;",
            "doc": "its name, caf)j"
      "\xC3\xA9"
      R"j( \"quoted\""
          },)j",
      R"j(      "declaration": {
        "text": "struct Frame {\n  long width;\n}",)j",
      R"j(            "name": "operator<",
            "kind": "method",
            "line": 51,
            "text": "bool operator<(const Odd&); )j"
      "\xEF\xBF\xBD"
      R"j(\"\\"
          },
          {
            "name": "",
            "kind": "field",
            "line": 52,
            "text": ""
          }
        ]
      },)j",
      R"j(      "declaration": {
        "text": "int frame_count(void)",
        "file": "types/<frame>.h",
        "line": 40,
        "kind": "prototype",
        "returns": "int",
        "parameters": []
      },)j",
      R"j(      "declaration": {
        "text": "Frame *frame_new(int width, const char *name, ...)",
        "line": 30,
        "kind": "function",
        "returns": "Frame *",
        "parameters": [
          {
            "name": "width",
            "type": "int"
          },
          {
            "name": "name",
            "type": "const char *"
          },
          {
            "name": "",
            "type": "..."
          }
        ]
      },)j",
  };
  std::size_t At = 0;
  for (const std::string& Text : Wanted) {
    std::size_t Found = Json.find(Text, At);
    EXPECT_NE(Found, std::string::npos) << "missing or out of order: " << Text;
    if (Found != std::string::npos) At = Found;
  }
  EXPECT_EQ(CountOf(Json, "\"doc\""), 1u) << "none for a member without one";
  if (Check.Status == 77) GTEST_SKIP() << Check.Stdout;
  EXPECT_EQ(Check.Status, 0) << Check.Stdout;
}

}  // namespace
