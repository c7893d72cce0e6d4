#include "reportpath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(ReportPathTest, FolderOf) {
  const struct {
    const char* Path;
    const char* Folder;
  } Cases[] = {{"r.rpt", "."},
               {"/r.rpt", "/"},
               {"a/r.rpt", "a"},
               {"/a/b/r.rpt", "/a/b"},
               {"a/b/../r.rpt", "a/b/.."},
               {"a/", "a"}};
  for (const auto& C : Cases) EXPECT_EQ(FolderOf(C.Path), C.Folder) << C.Path;
}

// Links by their text, a relative one against the folder of the link.
TEST(ReportPathTest, FollowsLinksToTheirTargets) {
  TempDir Dir;
  fs::create_directories(Dir / "a/b");
  fs::create_directories(Dir / "c");
  WriteFile(Dir / "c/real.rpt", "old");
  fs::create_symlink("../../c/real.rpt", Dir / "a/b/up.rpt");
  fs::create_symlink("b/up.rpt", Dir / "a/down.rpt");
  fs::create_symlink(Dir / "c/real.rpt", Dir / "absolute.rpt");
  fs::create_symlink("not-yet.rpt", Dir / "c/dangling.rpt");
  const struct {
    std::string Name;
    std::string Leads;
  } Cases[] = {
      {Dir / "c/real.rpt", Dir / "c/real.rpt"},
      {Dir / "a/b/up.rpt", Dir / "a/b/../../c/real.rpt"},
      {Dir / "a/down.rpt", Dir / "a/b/../../c/real.rpt"},
      {Dir / "absolute.rpt", Dir / "c/real.rpt"},
      {Dir / "c/dangling.rpt", Dir / "c/not-yet.rpt"},
      {Dir / "c/none.rpt", Dir / "c/none.rpt"},
  };
  for (const auto& C : Cases) {
    std::string Path = C.Name;
    EXPECT_EQ(FollowLinks(Path), NameLeads::kToPath) << C.Name;
    EXPECT_EQ(Path, C.Leads) << C.Name;
  }
}

// A link of /proc stands for what is open: a named file by its name, as
// long as that name still leads to it; anything else only through the link.
TEST(ReportPathTest, ProcLinksLeadToWhatIsOpen) {
  TempDir Dir;
  WriteFile(Dir / "named.rpt", "old");
  WriteFile(Dir / "removed.rpt", "old");
  WriteFile(Dir / "renamed.rpt", "old");
  int Named = open((Dir / "named.rpt").c_str(), O_WRONLY);
  int Removed = open((Dir / "removed.rpt").c_str(), O_WRONLY);
  int Renamed = open((Dir / "renamed.rpt").c_str(), O_WRONLY);
  fs::remove(Dir / "removed.rpt");
  // Another file now has the name the link shows, and another the name
  // "(deleted)" would make.
  fs::rename(Dir / "renamed.rpt", Dir / "moved.rpt");
  WriteFile(Dir / "renamed.rpt", "another");
  WriteFile(Dir / "removed.rpt (deleted)", "another");
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  auto Fd = [](int N) { return "/proc/self/fd/" + std::to_string(N); };
  const struct {
    std::string Name;
    NameLeads Leads;
    std::string Path;  // where kToPath
  } Cases[] = {
      {Fd(Named), NameLeads::kToPath, fs::canonical(Dir / "named.rpt")},
      {"/dev/fd/" + std::to_string(Named), NameLeads::kToPath, fs::canonical(Dir / "named.rpt")},
      {Fd(Removed), NameLeads::kThroughProc, ""},
      {Fd(Renamed), NameLeads::kToPath, fs::canonical(Dir / "moved.rpt")},
      {Fd(Pipe[1]), NameLeads::kThroughProc, ""},
      {"/dev/fd/" + std::to_string(Pipe[1]), NameLeads::kThroughProc, ""},
  };
  for (const auto& C : Cases) {
    std::string Path = C.Name;
    EXPECT_EQ(FollowLinks(Path), C.Leads) << C.Name;
    if (C.Leads == NameLeads::kToPath) {
      EXPECT_EQ(Path, C.Path) << C.Name;
    }
  }
  for (int Open : {Named, Removed, Renamed, Pipe[0], Pipe[1]}) close(Open);
}

}  // namespace
