// --declarations from the command line on headers written as libraries
// write them: whole types and macros with their members' docs, the links
// between entries, and a runaway type cut in time and memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// What stands between the first From in Text and the To after it.
std::string Between(const std::string& Text, const std::string& From, const std::string& To) {
  const std::size_t Start = Text.find(From);
  if (Start == std::string::npos) return "";
  return Text.substr(Start, Text.find(To, Start) - Start);
}

// Each value of what " NAME=\"" is followed by in Html.
std::vector<std::string> Attributes(const std::string& Html, const std::string& Name) {
  std::vector<std::string> Found;
  const std::string Before = " " + Name + "=\"";
  for (std::size_t At = Html.find(Before); At != std::string::npos; At = Html.find(Before, At)) {
    At += Before.size();
    Found.push_back(Html.substr(At, Html.find('"', At) - At));
  }
  return Found;
}

// Every link to a place in Html lands on an id there, and no id is given
// twice.
void ExpectEveryLinkLands(const std::string& Html, const std::string& What) {
  const std::vector<std::string> Ids = Attributes(Html, "id");
  const std::set<std::string> Unique(Ids.begin(), Ids.end());
  EXPECT_EQ(Unique.size(), Ids.size()) << What;
  std::size_t Links = 0;
  for (const std::string& Link : Attributes(Html, "href")) {
    if (!Link.starts_with("#")) continue;
    EXPECT_TRUE(Unique.contains(Link.substr(1))) << What << ": " << Link << " lands nowhere";
    ++Links;
  }
  EXPECT_GT(Links, 0u) << What;
}

// Checks Json against the report's schema; skips where python3's
// jsonschema is missing.
void ExpectSchemaHolds(const std::string& Json) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  Outcome Valid = RunCommand(
      "python3 -c 'import json, sys, jsonschema; "
      "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))' '" +
      Json + "' '" + TALVEN_SOURCE_DIR + "/doc/talven-report.schema.json' 2>&1");
  if (Valid.Stdout.find("No module named") != std::string::npos) {
    GTEST_SKIP() << "python3-jsonschema is not installed";
  }
  EXPECT_EQ(Valid.Status, 0) << Valid.Stdout;
}

}  // namespace

// A 300-value enum whole, each value's id on the line that declares it; a
// struct whose members carry ///<, /**< */, /** */ and // comments, each
// member's doc in the JSON; a macro of 31 lines and one that the end of
// the file cuts, as written; each type and function a declaration names
// a link to its entry. The JSON and the Markdown byte for byte, the JSON
// as its schema says, the Markdown as a forge renders it.
TEST(RunDeclarationsTest, WholeTypesAndMacrosInEveryFormat) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  const std::string Whole = Fixture("declarations/whole");
  for (const char* Name : {"codec_id.h", "frame.h", "tail.h", "list"}) {
    std::filesystem::copy_file(Whole + "/" + Name, Dir / Name);
  }
  for (const char* Report : {"r.json", "r.md", "r.html"}) {
    Outcome Run = RunTalven({"--declarations", "list", Report}, Dir.Path);
    EXPECT_EQ(Run.Status, 0) << Report;
    EXPECT_EQ(Run.Stdout, "") << Report;
  }
  const std::string Json = ReadFile(Dir / "r.json");
  EXPECT_TRUE(SameBytes(Json, ReadFile(Whole + "/expected.json")));
  EXPECT_EQ(CountOf(Json, "\"kind\": \"value\""), 300u);
  for (const char* Doc :
       {"\"name\": \"height\",\n            \"kind\": \"field\",\n            \"line\": 25,\n"
        "            \"text\": \"int width, height;  ///< the picture's size, in pixels\",\n"
        "            \"doc\": \"the picture's size, in pixels\"",
        "\"doc\": \"pointer to the picture/channel planes. This might be different from the first "
        "allocated byte.\\n\\nNOTE: Pointers not needed by the format MUST be set to NULL.\"",
        "\"doc\": \"The pixel or sample format, -1 if unknown.\"",
        "\"doc\": \"@deprecated use flags instead\"",
        "\"doc\": \"FRAME_FLAG_*, combined with a bitwise or\"",
        "\"text\": \"#define TAIL_MAX(a, b) \\\\\\n    ((a) > (b) ? \\\\\""}) {
    EXPECT_NE(Json.find(Doc), std::string::npos) << Doc;
  }
  EXPECT_EQ(CountOf(Between(Json, "#define FRAME_PLANES(X)", "\"line\""), "\\\\\\n"), 30u)
      << "the table's 31 lines";
  ExpectSchemaHolds(Dir / "r.json");

  const std::string Html = ReadFile(Dir / "r.html");
  const std::string Enum =
      Between(Html, "<article id=\"d-CodecID\">", "</code></pre>") + "</code></pre>";
  std::istringstream Lines(Enum);
  std::size_t Marked = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    const std::size_t Ids = CountOf(Line, "<span id=\"CodecID.");
    EXPECT_LE(Ids, 1u) << Line;
    Marked += Ids;
  }
  EXPECT_EQ(Marked, 300u);
  EXPECT_NE(Enum.find("\n    <span id=\"CodecID.CODEC_ID_WRAPPED_FRAME\">CODEC_ID_WRAPPED_FRAME"
                      "</span> = 0x21001, ///&lt; Passthrough codec"),
            std::string::npos);
  for (const char* Linked :
       {"<code><a href=\"#d-Frame\">Frame</a> *frame_alloc(void)</code>",
        "<code>enum <a href=\"#d-CodecID\">CodecID</a> frame_codec(const struct "
        "<a href=\"#d-Frame\">Frame</a> *frame)</code>",
        "<code>#define FRAME_RELEASE(f) <a href=\"#f-frame_free\">frame_free</a>(&amp;(f))</code>",
        "    enum <a href=\"#d-CodecID\">CodecID</a> <span "
        "id=\"Frame.codec_id\">codec_id</span>;"}) {
    EXPECT_NE(Html.find(Linked), std::string::npos) << Linked;
  }
  ExpectEveryLinkLands(Html, "the HTML");

  const std::string Markdown = ReadFile(Dir / "r.md");
  EXPECT_TRUE(SameBytes(Markdown, ReadFile(Whole + "/expected.md")));
  if (!HaveTool("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed";
  const std::string Rendered =
      RunCommand("cmark-gfm --unsafe -e table -e autolink -e tagfilter '" + Dir / "r.md" + "'")
          .Stdout;
  ExpectEveryLinkLands(Rendered, "the Markdown as a forge renders it");
  EXPECT_EQ(CountOf(Rendered, "<a id=\"CodecID."), 300u);
  EXPECT_NE(Rendered.find("<pre><code class=\"language-c\">#define TAIL_MAX(a, b) \\\n"
                          "    ((a) &gt; (b) ? \\\n</code></pre>"),
            std::string::npos)
      << "a macro with nothing to link stays a C block";
}

// A type of 100,000 members one a line, and one of 100,000 on one line:
// shown to the bound, the cut saying how many lines it leaves out, the
// members past it or past what is read of the line not listed; each
// format within seconds and a few tens of MB.
TEST(RunDeclarationsTest, ARunawayTypeIsCutInTimeAndMemory) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  std::string Huge = "#if 0\n/*DATA Huge*/\nA runaway enum.\n/*END*/\n#endif\nenum Huge {\n";
  std::string Line = "#if 0\n/*DATA Line*/\nOne line.\n/*END*/\n#endif\nenum Line { ";
  for (int k = 0; k < 100000; ++k) {
    const std::string Number = std::to_string(k);
    Huge += "    HUGE_" + Number + ", /**< value " + Number + " */\n";
    Line += "L_" + Number + ", ";
  }
  WriteFile(Dir / "huge.h", Huge + "};\n");
  WriteFile(Dir / "line.h", Line + "};\n");
  WriteFile(Dir / "list", "huge.h\nline.h\n");
  for (const char* Report : {"r.json", "r.html", "r.md"}) {
    const auto Start = std::chrono::steady_clock::now();
    // The largest of what the child ran, talven and its ctags.
    Outcome Run = RunInChild([&] {
      const Outcome Talven = RunTalven({"--declarations", "list", Report}, Dir.Path);
      struct rusage Usage = {};
      getrusage(RUSAGE_CHILDREN, &Usage);
      std::printf("%d %ld\n", Talven.Status, Usage.ru_maxrss);
      std::fflush(stdout);
    });
    const auto Seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - Start)
            .count();
    int Status = -1;
    long Largest = 0;
    ASSERT_EQ(std::sscanf(Run.Stdout.c_str(), "%d %ld", &Status, &Largest), 2) << Run.Stdout;
    EXPECT_EQ(Status, 0) << Report;
    EXPECT_LT(Seconds, 60) << Report;
    if (!kUnderAddressSanitizer) {
      EXPECT_LT(Largest, 200L << 10) << Report << ": KB at most";
    }
  }
  const std::string Cut = "    HUGE_1998, /**< value 1998 */\\n\xE2\x80\xA6 98002 lines left out\"";
  const std::string Json = ReadFile(Dir / "r.json");
  EXPECT_NE(Json.find(Cut), std::string::npos);
  EXPECT_EQ(CountOf(Json, "\"name\": \"HUGE_"), 1999u);
  EXPECT_NE(Json.find("\"name\": \"HUGE_1998\",\n            \"kind\": \"value\",\n            "
                      "\"line\": 2005,\n            \"text\": \"HUGE_1998, /**< value 1998 */\",\n"
                      "            \"doc\": \"value 1998\""),
            std::string::npos);
  const std::size_t OnTheLine = CountOf(Json, "\"name\": \"L_");
  EXPECT_GT(OnTheLine, 100u);
  EXPECT_LT(OnTheLine, 1000u) << "those on the part of the line read";
  const std::string Html = ReadFile(Dir / "r.html");
  EXPECT_NE(Html.find("<span id=\"Huge.HUGE_1998\">HUGE_1998</span>, /**&lt; value 1998 */\n"
                      "\xE2\x80\xA6 98002 lines left out</code>"),
            std::string::npos);
  EXPECT_EQ(Html.find("Huge.HUGE_1999"), std::string::npos);
  const std::string Markdown = ReadFile(Dir / "r.md");
  EXPECT_NE(Markdown.find("/**&lt; value 1998 */\n\xE2\x80\xA6 98002 lines left out</code></pre>"),
            std::string::npos);
}
