#include "parallelremove.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

struct Tree {
  const char* Name;
  int Files;    // in each folder
  int Folders;  // below the top, one in the other
  int Threads;
};

// Files, folders in folders, a link out of the tree and an empty folder:
// all of it goes, and nothing the link leads to.
TEST(ParallelRemoveTest, TheWholeTreeGoesAndNothingOutsideIt) {
  const Tree Cases[] = {
      {"a few files, no threads worth starting", 3, 1, 4},
      {"thousands of files, four threads", 1500, 3, 4},
      {"one thread asked for", 600, 2, 1},
      {"more threads than it takes", 300, 0, 64},
  };
  for (const Tree& C : Cases) {
    TempDir Dir;
    WriteFile(Dir / "outside", "kept");
    std::string Folder = Dir / "tree";
    for (int Level = 0; Level <= C.Folders; ++Level) {
      std::filesystem::create_directories(Folder + "/empty");
      for (int i = 0; i < C.Files; ++i) WriteFile(Folder + "/f" + std::to_string(i), "x");
      std::filesystem::create_symlink(Dir / "outside", Folder + "/link");
      Folder += "/sub";
    }
    const int Parent = open(Dir.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(Parent, 0);
    RemoveTreeInParallel(Parent, "tree", 16, C.Threads);
    close(Parent);
    EXPECT_FALSE(std::filesystem::exists(Dir / "tree")) << C.Name;
    EXPECT_EQ(ReadFile(Dir / "outside"), "kept") << C.Name;
  }
}

// Folders past the depth asked for stay, as RemoveTree leaves them, and so
// does the top.
TEST(ParallelRemoveTest, NoDeeperThanAsked) {
  TempDir Dir;
  std::filesystem::create_directories(Dir / "tree/a/b/c");
  for (const char* File : {"tree/1", "tree/a/2", "tree/a/b/3", "tree/a/b/c/4"}) {
    WriteFile(Dir / File, "x");
  }
  const int Parent = open(Dir.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(Parent, 0);
  RemoveTreeInParallel(Parent, "tree", 1, 4);
  close(Parent);
  EXPECT_EQ(Listing(Dir / "tree"),
            (std::map<std::string, std::string>{{"a/b/3", "x"}, {"a/b/c/4", "x"}}));
}

}  // namespace
