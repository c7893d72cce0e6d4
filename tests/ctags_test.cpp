#include "ctags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CtagsTest, ReadsItsJsonLines) {
  SourceTag Tag;
  std::string Path;
  ASSERT_TRUE(ParseTagLine(
      R"({"_type": "tag", "name": "proto", "path": "./k.c", "pattern": "/^int proto(int a,$/", )"
      R"("file": true, "line": 2, "typeref": "typename:int", "kind": "prototype"})",
      Tag, Path));
  EXPECT_EQ(Tag.Name, "proto");
  EXPECT_EQ(Path, "./k.c");
  EXPECT_EQ(Tag.LineNumber, 2);
  EXPECT_EQ(Tag.Kind, "prototype");
  EXPECT_TRUE(Tag.FileScope);
  ASSERT_TRUE(ParseTagLine(
      R"({"_type": "tag", "name": "a\"b\\c", "path": "./we\"ird \\ name.c", "line": 90, "kind": "variable"})",
      Tag, Path));
  EXPECT_EQ(Tag.Name, "a\"b\\c");
  EXPECT_EQ(Path, "./we\"ird \\ name.c");
  EXPECT_FALSE(Tag.FileScope) << "no \"file\": external linkage";
  const char* NoTags[] = {
      R"({"_type": "ptag", "name": "JSON_OUTPUT_VERSION", "path": "0.0", "pattern": "in development"})",
      R"({"_type": "tag", "name": "x", "path": "./k.c", "kind": "variable"})",  // no line
      R"({"_type": "tag", "name": "x", "path": "./k.c", "line": 3)",            // cut short
      "ctags: Warning: something",
      "",
  };
  for (const char* Line : NoTags) EXPECT_FALSE(ParseTagLine(Line, Tag, Path)) << Line;
}

// A name of the list that ctags would read as an option (its -L input takes
// options too) reaches it as a path.
TEST(CtagsTest, NamesNeverReadAsOptions) {
  EXPECT_EQ(CtagsPath("--options=/etc/passwd"), "./--options=/etc/passwd");
  EXPECT_EQ(CtagsPath("-R"), "./-R");
  EXPECT_EQ(CtagsPath("src/a.c"), "./src/a.c");
  EXPECT_EQ(CtagsPath("/abs/a.c"), "/abs/a.c");
  EXPECT_EQ(CtagsPath(" blank.c"), "./ blank.c");
}

}  // namespace
