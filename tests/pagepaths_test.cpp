/*
 * Checks how source names become page paths, links and anchors. InsideFolder and RelativeLink are
 * tested one call at a time, while TakePageName and NextAnchor share one state object per test, so
 * their expectations depend on the calls before them and can't be reordered.
 */
#include "pagepaths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(PagePathsTest, SourceNamesStayInsideTheFolder) {
  // Each .. turns into __, so ../../up.c keeps its depth without climbing out. Parts that are
  // empty or a single dot vanish, and a path with nothing left becomes _.
  const std::pair<std::string, std::string> Cases[] = {
      {"libavcodec/avcodec.h", "libavcodec/avcodec.h"},
      {"/usr/include/stdio.h", "usr/include/stdio.h"},
      {"../../up.c", "__/__/up.c"},
      {"./a//b/./c.c", "a/b/c.c"},
      {"notes.md/x.c", "notes.md_/x.c"},  // no folder named as a page
      {"/", "_"},
      {"odd (name) #1.h", "odd (name) #1.h"},
  };
  for (const auto& [Source, Inside] : Cases) EXPECT_EQ(InsideFolder(Source), Inside) << Source;
}

TEST(PagePathsTest, EachPageNameIsGivenOnce) {
  PageNames Names;
  EXPECT_EQ(TakePageName(Names, "README.md", ".md"), "README.md");
  EXPECT_EQ(TakePageName(Names, "README.md", ".md"), "README~2.md");
  EXPECT_EQ(TakePageName(Names, "a/b.c.md", ".md"), "a/b.c.md");
  EXPECT_EQ(TakePageName(Names, "a.md", ".md"), "a.md");
  // A page where a folder of pages is, or under a page.
  EXPECT_EQ(TakePageName(Names, "a", ""), "a~2");
  EXPECT_EQ(TakePageName(Names, "a.md/x.md", ".md"), "a.md_/x.md");
  // The name a~2 was given out above for the second use of a, so asking for it outright appends
  // another ~2.
  EXPECT_EQ(TakePageName(Names, "a~2", ""), "a~2~2");
}

TEST(PagePathsTest, LinksAreRelativeAndEncoded) {
  const std::vector<std::vector<std::string>> Cases = {
      {"README.md", "a/b.c.md", "a/b.c.md"},
      {"a/b.c.md", "README.md", "../README.md"},
      {"a/b/c.md", "a/d/e.md", "../d/e.md"},
      {"a/b.md", "a/c.md", "c.md"},
      {"README.md", "sub dir/odd (name) #1.h.md", "sub%20dir/odd%20%28name%29%20%231.h.md"},
  };
  for (const auto& C : Cases) EXPECT_EQ(RelativeLink(C[0], C[1]), C[2]) << C[0] << " " << C[1];
}

TEST(PagePathsTest, AnchorsAsAForgeMakesThem) {
  HeadingAnchors Page;
  // A repeated heading gets -1, then -2. Dropped characters leave their blanks behind: in the Caf
  // row the dash and U+FFFD go, and the three blanks around them become three hyphens.
  const std::pair<std::string, std::string> Cases[] = {
      {"Init a.c:4", "init-ac4"},
      {"Init a.c:4", "init-ac4-1"},
      {"Init a.c:4", "init-ac4-2"},
      {"operator+= x_y-z", "operator-x_y-z"},
      {"a  b", "a--b"},
      {"*Star* `tick`", "star-tick"},
      {"Caf\xC3\x89 \xE2\x80\x94 \xEF\xBF\xBD x", "caf\xC3\xA9---x"},
      {"", ""},
  };
  for (const auto& [Text, Anchor] : Cases) EXPECT_EQ(NextAnchor(Page, Text), Anchor) << Text;
}

}  // namespace
