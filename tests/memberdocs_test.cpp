#include "memberdocs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Splits Text at LFs.
std::vector<std::string_view> LinesOf(std::string_view Text) {
  // The views point into Text, so the buffer behind it must outlive the result; the callers'
  // string literals do.
  std::vector<std::string_view> Lines;
  // With <= rather than <, an empty Text still gives one empty line, and a Text ending in LF gives
  // an empty last one: "a\n" becomes "a" and "".
  for (std::size_t Start = 0; Start <= Text.size();) {
    // Without an LF ahead, find returns npos, which min turns into the end of Text, so the last
    // line needs no case of its own.
    const std::size_t End = std::min(Text.find('\n', Start), Text.size());
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Lines;
}

// True if Word stands in Line with no letter, digit or underscore directly before or after it. The
// cast in IsWord is needed because isalnum is undefined for negative char values.
bool HoldsWord(std::string_view Line, std::string_view Word) {
  auto IsWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // A hit inside a longer word must not end the search: for "a" in "char a" the hit at 2 fails,
  // and the next, at 5, counts.
  for (std::size_t At = Line.find(Word); At != Line.npos; At = Line.find(Word, At + 1)) {
    const std::size_t End = At + Word.size();
    if ((At == 0 || !IsWord(Line[At - 1])) && (End == Line.size() || !IsWord(Line[End])))
      return true;
  }
  return false;
}

// The doc of each member named, found on the first line that holds its
// name after the type's opening one.
std::vector<std::string> DocsOf(std::string_view Type, const std::vector<std::string>& Names) {
  const std::vector<std::string_view> Lines = LinesOf(Type);
  std::vector<MemberPlace> Places;
  for (const std::string& Name : Names) {
    std::size_t k = 1;
    while (k < Lines.size() && !HoldsWord(Lines[k], Name)) ++k;
    // A name found nowhere leaves k at Lines.size(), a place past the last line.
    Places.push_back({k, Name});
  }
  return MemberDocs(Lines, Places);
}

// The comments libraries write for their members, each read as a reader
// reads it; a comment that tells of another member, or of the type, is
// none of this one's.
TEST(MemberDocsTest, TheCommentsAMemberCarries) {
  // Names and Docs run in parallel, and an empty doc means that the member must get no comment.
  // Since DocsOf takes the first line holding a name, a comment above the member must not contain
  // that name as a word.
  const struct {
    const char* What;
    const char* Type;
    std::vector<std::string> Names;
    std::vector<std::string> Docs;
  } Cases[] = {
      {"///< and /**< */ after the member, /* */ and // too",
       "typedef struct AVFrame {\n"
       "    int width;   ///< the picture's width\n"
       "    int height;  /**< and its height */\n"
       "    int format;  /* a pixel format */\n"
       "    int flags;   // what it is\n"
       "    int none;\n"
       "} AVFrame;",
       {"width", "height", "format", "flags", "none"},
       {"the picture's width", "and its height", "a pixel format", "what it is", ""}},
      {"a Doxygen comment above, its stars and paragraphs",
       "struct S {\n"
       "    /**\n"
       "     * pointer to the picture planes.\n"
       "     * This might be different from the first byte.\n"
       "     *\n"
       "     * NOTE: Pointers not needed MUST be NULL.\n"
       "     */\n"
       "    uint8_t *data[8];\n"
       "    /** Ll @stable ICU 2.0 */\n"
       "    int lower;\n"
       "};",
       {"data", "lower"},
       {"pointer to the picture planes. This might be different from the first byte.\n\n"
        "NOTE: Pointers not needed MUST be NULL.",
        "Ll @stable ICU 2.0"}},
      {"list items and commands on lines of their own",
       "struct S {\n"
       "    /**\n"
       "     * the average bitrate\n"
       "     * - encoding: Set by user;\n"
       "     *   unused for constant quantizer encoding.\n"
       "     * - decoding: Set by libavcodec.\n"
       "     * 1. first\n"
       "     * @note may be 0\n"
       "     */\n"
       "    int64_t bit_rate;\n"
       "};",
       {"bit_rate"},
       {"the average bitrate\n- encoding: Set by user; unused for constant quantizer encoding.\n"
        "- decoding: Set by libavcodec.\n1. first\n@note may be 0"}},
      {"a run of // lines above, and ///< that goes on below its member",
       "struct S {\n"
       "    // The first line,\n"
       "    // and the second.\n"
       "    int a;\n"
       "    int b;  ///< of b,\n"
       "            ///< going on\n"
       "    int c;  // of c,\n"
       "            // in its column\n"
       "    int d;\n"
       "};",
       {"a", "b", "c", "d"},
       {"The first line, and the second.", "of b, going on", "of c, in its column", ""}},
      {"a multi-line /**< */ after its member, a comment before it on its line",
       "enum E {\n"
       "    E_A, /**< the first,\n"
       "              spread over lines */\n"
       "    /* the second */ E_B,\n"
       "    E_C\n"
       "};",
       {"E_A", "E_B", "E_C"},
       {"the first, spread over lines", "the second", ""}},
      {"past an attribute macro and #if, not past a blank line or a directive",
       "struct S {\n"
       "    /** deprecated field */\n"
       "#if FF_API_OLD\n"
       "    attribute_deprecated\n"
       "    int old;\n"
       "#endif\n"
       "    /** with a blank after */\n"
       "\n"
       "    int spaced;\n"
       "    /** before a define */\n"
       "#define S_MAX 4\n"
       "    int defined;\n"
       "};",
       {"old", "spaced", "defined"},
       {"deprecated field", "", ""}},
      {"another member's trailing comment, the type's own, a group's marks",
       "struct S { /* the type's */\n"
       "    int a; /**< of a */\n"
       "    int b;\n"
       "    int c, d;\n"
       "        /**< of d, going back */\n"
       "    /** @{ */\n"
       "    int e;\n"
       "    ///@}\n"
       "    int f; /* x */ int g; /* y */\n"
       "};",
       {"a", "b", "d", "e", "f", "g"},
       {"of a", "", "of d, going back", "", "x", "y"}},
      {"a plain /* */ above titles a group: no member's",
       "enum E {\n"
       "    /* video codecs */\n"
       "    E_MPEG1,\n"
       "    /** audio, the first */\n"
       "    E_MP2,\n"
       "    /*\n"
       "     * subtitles\n"
       "     */\n"
       "    E_SRT,\n"
       "};",
       {"E_MPEG1", "E_MP2", "E_SRT"},
       {"", "audio, the first", ""}},
      {"comment marks in strings and characters are none",
       "struct S {\n"
       "    char q[sizeof(\"/* no\")]; /* yes */\n"
       "    char r = '/';  // also\n"
       "};",
       {"q", "r"},
       {"yes", "also"}},
      {"decorations and Doxygen's other marks",
       "struct S {\n"
       "    /*!\n"
       "     ********* in a box\n"
       "     */\n"
       "    int boxed;\n"
       "    int bang; //!< with a bang\n"
       "    int bare; /**/\n"
       "};",
       {"boxed", "bang", "bare"},
       {"in a box", "with a bang", ""}},
  };
  for (const auto& C : Cases) {
    // What labels a failure, as the loop goes on to the remaining cases after a mismatch.
    EXPECT_EQ(DocsOf(C.Type, C.Names), C.Docs) << C.What;
  }
}

// A comment that never closes runs to the last line; a member past the
// lines is given none; one on the type's opening line, only its own.
TEST(MemberDocsTest, WhatTheLinesDoNotHold) {
  const std::vector<std::string_view> Lines = {"struct S {", "  int a; /**< open", "  still"};
  // The second line's indent goes and one blank joins the two, giving "open still"; index 7 lies
  // beyond the three lines.
  EXPECT_EQ(MemberDocs(Lines, {{1, "a"}, {7, "b"}}), (std::vector<std::string>{"open still", ""}));
  // With no lines at all, even index 0 is past the end, and the place still gets its empty entry.
  EXPECT_EQ(MemberDocs({}, {{0, "a"}}), (std::vector<std::string>{""}));
  EXPECT_EQ(
      MemberDocs({"typedef struct p { int x; /**< across */ int y; } p;"}, {{0, "x"}, {0, "y"}}),
      (std::vector<std::string>{"across", ""}));
  // Neither line has a comment, so a place on the opening line and one on the closing line both
  // come back empty.
  EXPECT_EQ(MemberDocs({"struct q {", "  int z; };"}, {{0, "q"}, {1, "z"}}),
            (std::vector<std::string>{"", ""}));
}

}  // namespace
