#include "includeroots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// A tree of headers: inc/ and inc/lib/ hold them, other/ is no root,
// link/ is a link to inc/, inc/lib/alias.h a header that is a link to one
// outside the roots, and elsewhere.h a link to one inside them.
struct Tree {
  TempDir Dir;
  Tree() {
    std::filesystem::create_directories(Dir / "inc/lib/sub");
    std::filesystem::create_directories(Dir / "other");
    for (const char* Name : {"inc/top.h", "inc/lib/a.h", "inc/lib/sub/b.h", "other/c.h"})
      WriteFile(Dir / Name, "int x;\n");
    WriteFile(Dir / "file", "");
    EXPECT_EQ(symlink("inc", (Dir / "link").c_str()), 0);
    EXPECT_EQ(symlink("../../other/c.h", (Dir / "inc/lib/alias.h").c_str()), 0);
    EXPECT_EQ(symlink("inc/lib/sub/b.h", (Dir / "elsewhere.h").c_str()), 0);
  }
};

TEST(IncludeRootsTest, AHeaderIsNamedBelowTheFirstRootThatHoldsIt) {
  Tree T;
  const std::string D = T.Dir.Path;
  const std::string Relative = std::filesystem::relative(D + "/inc/lib/a.h").string();
  const struct {
    std::vector<std::string> Roots;
    std::string Header;
    std::string Named;
  } Cases[] = {
      {{D + "/inc"}, D + "/inc/lib/a.h", "lib/a.h"},
      {{D + "/inc"}, D + "/inc/top.h", "top.h"},
      // Under two roots: the first given.
      {{D + "/inc", D + "/inc/lib"}, D + "/inc/lib/sub/b.h", "lib/sub/b.h"},
      {{D + "/inc/lib", D + "/inc"}, D + "/inc/lib/sub/b.h", "sub/b.h"},
      {{D + "/inc/lib", D + "/inc"}, D + "/inc/top.h", "top.h"},
      // Under none, or no roots: as listed, less a leading "./".
      {{D + "/inc"}, D + "/other/c.h", D + "/other/c.h"},
      {{}, D + "/inc/top.h", D + "/inc/top.h"},
      {{D + "/inc"}, "././x/../y.h", "x/../y.h"},
      // Links: a root by a link, a header by a link to its folder, a
      // header that is a link (its own name), one that leads below a root.
      {{D + "/link"}, D + "/inc/lib/a.h", "lib/a.h"},
      {{D + "/inc"}, D + "/link/lib/a.h", "lib/a.h"},
      {{D + "/inc"}, D + "/inc/lib/alias.h", "lib/alias.h"},
      {{D + "/other"}, D + "/inc/lib/alias.h", "c.h"},
      {{D + "/inc"}, D + "/elsewhere.h", "lib/sub/b.h"},
      // "..", in the root and in the header's name, and a relative name.
      {{D + "/other/../inc/"}, D + "/other/../inc/lib/./a.h", "lib/a.h"},
      {{D + "/inc/lib/.."}, Relative, "lib/a.h"},
      // A root that is no folder holds nothing; one that is "/" holds all.
      {{D + "/missing", D + "/file", D + "/inc"}, D + "/inc/top.h", "top.h"},
      {{D + "/missing"}, D + "/inc/top.h", D + "/inc/top.h"},
      {{"/"}, D + "/inc/top.h", std::filesystem::canonical(D + "/inc/top.h").string().substr(1)},
  };
  for (const auto& C : Cases) {
    IncludeRoots Roots = ResolveIncludeRoots(C.Roots);
    EXPECT_EQ(IncludeName(Roots, C.Header), C.Named)
        << C.Header << " under " << ::testing::PrintToString(C.Roots);
  }
}

// Each root once, by its real path, in the order given; a header looked
// up once, its name kept though its folder goes.
TEST(IncludeRootsTest, RootsAreResolvedOnceAndHeadersLookedUpOnce) {
  Tree T;
  const IncludeRoots Roots = ResolveIncludeRoots(
      {T.Dir / "link", T.Dir / "inc/lib", T.Dir / "inc", T.Dir / "inc/lib/../lib", T.Dir / "file"});
  const std::string Inc = std::filesystem::canonical(T.Dir / "inc").string();
  EXPECT_EQ(Roots.Real, (std::vector<std::string>{Inc, Inc + "/lib"}));
  IncludeRoots Lookups = ResolveIncludeRoots({T.Dir / "inc"});
  EXPECT_EQ(IncludeName(Lookups, T.Dir / "inc/lib/sub/b.h"), "lib/sub/b.h");
  std::filesystem::remove_all(T.Dir / "inc/lib");
  EXPECT_EQ(IncludeName(Lookups, T.Dir / "inc/lib/sub/b.h"), "lib/sub/b.h");
  EXPECT_EQ(IncludeName(Lookups, T.Dir / "inc/lib/a.h"), T.Dir / "inc/lib/a.h");
}

}  // namespace
