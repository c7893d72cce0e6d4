/*
 * Feeds single JSON lines, as Universal Ctags writes them, to ParseTagLine and checks the returned
 * TagLine value and what lands in a SourceTag and a path string. The same Tag and Path go into
 * call after call, so the checks also show whether a field missing from one line is reset or left
 * over. Accepted tags come first, then a record of another type, then lines that must be refused.
 */
#include "tagline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TagLineTest, ReadsItsJsonLines) {
  SourceTag Tag;
  std::string Path;
  // The adjacent raw literals join into one JSON line. ASSERT_EQ ends the test on a refusal, since
  // the field checks below would then read a half-filled Tag.
  ASSERT_EQ(
      ParseTagLine(R"({"_type": "tag", "name": "proto", "path": "/p/k.c", )"
                   R"("file": true, "line": 2, "typeref": "typename:int", "kind": "prototype"})",
                   Tag, Path),
      TagLine::kTag);
  EXPECT_EQ(Tag.Name, "proto");
  EXPECT_EQ(Path, "/p/k.c");
  EXPECT_EQ(Tag.LineNumber, 2);
  EXPECT_EQ(Tag.Kind, "prototype");
  EXPECT_TRUE(Tag.FileScope);
  ASSERT_EQ(
      ParseTagLine(
          R"({"_type": "tag", "name": "a\"b\\c\/\u00e9\ud83d\ude00", "path": "/we\"ird \\ name.c", "line": 90, "kind": "variable"})",
          Tag, Path),
      TagLine::kTag);
  EXPECT_EQ(Tag.Name, "a\"b\\c/\xC3\xA9\xF0\x9F\x98\x80") << "escapes undone, UTF-8 as it was";
  EXPECT_EQ(Path, "/we\"ird \\ name.c");
  EXPECT_FALSE(Tag.FileScope) << "no \"file\": external linkage";
  // What a declaration's detail is made of: its end, scope, type and
  // signature.
  ASSERT_EQ(ParseTagLine(R"({"_type": "tag", "name": "get", "path": "/w.h", "line": 11, )"
                         R"("typeref": "typename:int32_t", "kind": "prototype", "signature": )"
                         R"("(int field) const", "scope": "icu::Calendar", "scopeKind": "class", )"
                         R"("end": 12})",
                         Tag, Path),
            TagLine::kTag);
  EXPECT_EQ(Tag.EndLine, 12);
  EXPECT_EQ(Tag.Scope, "icu::Calendar");
  EXPECT_EQ(Tag.ScopeKind, "class");
  EXPECT_EQ(Tag.TypeRef, "typename:int32_t");
  EXPECT_EQ(Tag.Signature, "(int field) const");
  ASSERT_EQ(ParseTagLine(R"({"_type": "tag", "name": "x", "path": "/k.c", "line": 3})", Tag, Path),
            TagLine::kTag);
  EXPECT_EQ(Tag.EndLine, 0) << "none given: none kept from the line before";
  EXPECT_EQ(Tag.Scope, "");
  EXPECT_EQ(
      ParseTagLine(R"({"_type": "ptag", "name": "JSON_OUTPUT_VERSION", "path": "0.0"})", Tag, Path),
      TagLine::kOther);
  // Nothing Universal Ctags writes: a failure, never an empty result.
  const char* Malformed[] = {
      R"({"_type": "tag", "name": "x", "path": "/k.c", "kind": "variable"})",  // no line
      R"({"_type": "tag", "name": "x", "path": "/k.c", "line": 3)",            // cut short
      R"({"_type": "tag", "name": "x", "path": "/k.c", "line": 3} trailing)",
      R"({"_type": "tag", "name": "x", "line": 3, "kind": "function"})",  // no path
      R"({"_type": "tag", "name": "x", "path": "/k.c", "line": 99999999999999999999})",
      R"({"_type": "tag", "name": "x", "path": "/k.c", "line": -4})",
      R"({"_type": "tag", "name": "x", "path": "/k.c", "line": 0})",
      R"({"_type": "tag", "name": "x", "path": "/k.c", "line": 3, "end": -1})",
      R"({"_type": "tag", "name": "x", "path": "/k.c", "line": 3, "end": 1e3})",
      R"({"_type": "tag", "name": "\q", "path": "/k.c", "line": 3})",
      R"({"_type": "tag", "name": "\u12", "path": "/k.c", "line": 3})",
      "ctags: Warning: something",
      "",
  };
  // Number rules are covered as well as syntax: a line number too large for 64 bits, zero and
  // negatives are refused, and so is 1e3, though JSON itself allows that form.
  for (const char* Line : Malformed) {
    EXPECT_EQ(ParseTagLine(Line, Tag, Path), TagLine::kMalformed) << Line;
  }
}

}  // namespace
