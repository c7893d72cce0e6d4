#include "reportfolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// The folder fixture's sources, and its list, in the test's folder.
void CopyFolderFixture(const std::string& To) {
  std::filesystem::copy(Fixture("folder"), To, std::filesystem::copy_options::recursive);
}

std::map<std::string, std::string> Beside(const std::string& Dir) {
  std::map<std::string, std::string> Found;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
    Found[Entry.path().filename()] = "";
  }
  return Found;
}

std::map<std::string, std::string> Beside(const TempDir& Dir) { return Beside(Dir.Path); }

// What stays beside the report folder ref, replaced or not: the sources,
// the list and ref, nothing left over.
const std::map<std::string, std::string> kBesideRef = {
    {"ref", ""}, {"a.c", ""}, {"c.c", ""}, {"folder.lst", ""}, {"sub dir", ""}};

// The fixture's folder report written as ref, then a source c.c holding
// Source added and the run made again, Setup done in its process first.
struct Rerun {
  std::map<std::string, std::string> Old;  // ref as the first run wrote it
  Outcome Run;
};
Rerun ReplaceRef(const TempDir& Dir, const std::string& Source,
                 const std::function<void()>& Setup) {
  CopyFolderFixture(Dir.Path);
  EXPECT_EQ(RunTalven({"--format=markdown", "folder.lst", "ref/"}, Dir.Path).Status, 0);
  Rerun Result{Listing(Dir / "ref"), {}};
  WriteFile(Dir / "c.c", Source);
  Result.Run = RunTalven({"--format=markdown", "folder.lst", "ref"}, Dir.Path, {.Setup = Setup});
  return Result;
}

TEST(ReportFolderTest, TheSameBytesEachTimeAndTheOldFolderReplaced) {
  TempDir Dir;
  CopyFolderFixture(Dir.Path);
  ASSERT_EQ(RunTalven({"--format=markdown", "folder.lst", "one/"}, Dir.Path).Status, 0);
  ASSERT_EQ(RunTalven({"--format=markdown", "folder.lst", "two/"}, Dir.Path).Status, 0);
  const auto One = Listing(Dir / "one");
  EXPECT_EQ(One, Listing(Dir / "two"));
  // Over the old one, named without the '/' now that it is there.
  WriteFile(Dir / "c.c", "/*FUNCTION Other*/\n/*END*/\n");
  Outcome Again = RunTalven({"--format=markdown", "folder.lst", "one"}, Dir.Path);
  ASSERT_EQ(Again.Status, 0) << Again.Stdout;
  EXPECT_NE(Listing(Dir / "one"), One);
  EXPECT_NE(Listing(Dir / "one").at("sub dir/__/c.c.md").find("Other"), std::string::npos);
  EXPECT_EQ(Beside(Dir), (std::map<std::string, std::string>{{"one", ""},
                                                             {"two", ""},
                                                             {"a.c", ""},
                                                             {"c.c", ""},
                                                             {"folder.lst", ""},
                                                             {"sub dir", ""}}));
}

struct Refusal {
  std::vector<std::string> Args;
  std::string Message;
};

TEST(ReportFolderTest, WhatCannotTakeAFolderIsRefused) {
  const Refusal Cases[] = {
      {{"folder.lst", "out/"},
       "TALVEN: Report file out/ is a folder; the text format writes one file (a folder takes "
       "markdown or man).\r\n"},
      {{"--format=html", "folder.lst", "out/"},
       "TALVEN: Report file out/ is a folder; the html format writes one file (a folder takes "
       "markdown or man).\r\n"},
      {{"--format=pdf", "folder.lst", "old"},
       "TALVEN: Report file old is a folder; the pdf format writes one file (a folder takes "
       "markdown or man).\r\n"},
      {{"--format=json", "folder.lst", "empty"},
       "TALVEN: Report file empty is a folder; the json format writes one file (a folder takes "
       "markdown or man).\r\n"},
      {{"--format=markdown", "folder.lst", "sub dir"},
       "TALVEN: Report file sub dir is also an input file.\r\n"},
      {{"--format=markdown", "folder.lst", "sub dir/"},
       "TALVEN: Report file sub dir/ is also an input file.\r\n"},
      {{"--format=markdown", "folder.lst", "."},
       "TALVEN: Report file . is also an input file.\r\n"},
      {{"--format=text", "folder.lst", "sub dir"},
       "TALVEN: Report file sub dir is a folder; the text format writes one file (a folder takes "
       "markdown or man).\r\n"},
      {{"--format=markdown", "folder.lst", "old"},
       "TALVEN: Folder old holds files talven did not write; give a new or empty folder.\r\n"},
      {{"--format=markdown", "folder.lst", "folder.lst/"},
       "TALVEN: Report file folder.lst/ is also an input file.\r\n"},
  };
  for (const Refusal& C : Cases) {
    TempDir Dir;
    CopyFolderFixture(Dir.Path);
    std::filesystem::create_directories(Dir / "old/sub");
    WriteFile(Dir / "old/sub/notes.txt", "mine");
    std::filesystem::create_directory(Dir / "empty");
    const auto Before = Listing(Dir.Path);
    const std::string Name = ::testing::PrintToString(C.Args);
    Outcome Run = RunTalven(C.Args, Dir.Path);
    EXPECT_EQ(Run.Status, 1) << Name;
    EXPECT_EQ(Run.Stdout, C.Message) << Name;
    EXPECT_EQ(Listing(Dir.Path), Before) << Name << ": nothing changed";
  }
}

TEST(ReportFolderTest, AnEmptyFolderIsTaken) {
  TempDir Dir;
  CopyFolderFixture(Dir.Path);
  std::filesystem::create_directory(Dir / "empty");
  ASSERT_EQ(RunTalven({"--format=markdown", "folder.lst", "empty"}, Dir.Path).Status, 0);
  EXPECT_TRUE(FileExists(Dir / "empty/README.md"));
}

// A run that cannot write every page keeps the old folder as it was, and
// leaves nothing beside it.
TEST(ReportFolderTest, AFullDiskKeepsTheOldFolder) {
  TempDir Dir;
  const Rerun R =
      ReplaceRef(Dir, "/*FUNCTION Other*/\n" + std::string(5000, 'x') + "\n/*END*/\n", [] {
        struct rlimit Limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &Limit);
      });
  EXPECT_EQ(R.Run.Status, 255);
  EXPECT_EQ(R.Run.Stdout, "TALVEN: Can't write file ref: File too large.\r\n");
  EXPECT_EQ(Listing(Dir / "ref"), R.Old);
  EXPECT_EQ(Beside(Dir), kBesideRef);
}

// Sources enough that the pages take a while to write and sync, each
// block holding Text.
void ManySources(const TempDir& Dir, int Count, const std::string& Text = "text") {
  std::string List;
  for (int i = 0; i < Count; ++i) {
    const std::string Name = "s" + std::to_string(i) + ".c";
    WriteFile(Dir / Name, "/*FUNCTION f" + std::to_string(i) + "*/\n" + Text + "\n/*END*/\n");
    List += Name + "\n";
  }
  WriteFile(Dir / "many.lst", List);
}

// A real disk that fills up while the new folder is written, from its
// first folder on to its last pages: the old folder stays as it was, with
// nothing beside it, and the run says why it failed.
TEST(ReportFolderTest, ADiskFullOnTheWayKeepsTheOldFolder) {
  LoopMount Disk("ext4");
  if (!Disk.Mounted) GTEST_SKIP() << Disk.Why;
  TempDir Sources;
  const std::string Text(3000, 'x');
  ManySources(Sources, 200, Text);
  const std::size_t Rooms[] = {0, 64 << 10, 400 << 10};
  for (const char* Format : {"--format=markdown", "--format=man"}) {
    const std::string Name = Disk.Path + "/ref";
    std::filesystem::remove_all(Name);
    ASSERT_EQ(RunTalven({Format, "many.lst", Name + "/"}, Sources.Path).Status, 0) << Format;
    const auto Old = Listing(Name);
    WriteFile(Sources / "s0.c", "/*FUNCTION changed*/\n/*END*/\n");
    for (const std::size_t Room : Rooms) {
      const std::string Case = std::string(Format) + " with room for " + std::to_string(Room);
      FillLeaving(Disk.Path, Room);
      Outcome Run = RunTalven({Format, "many.lst", Name}, Sources.Path);
      std::filesystem::remove(Disk.Path + "/filler");
      EXPECT_EQ(Run.Status, 255) << Case;
      EXPECT_EQ(Run.Stdout, "TALVEN: Can't write file " + Name + ": No space left on device.\r\n")
          << Case;
      EXPECT_TRUE(Listing(Name) == Old) << Case;
      EXPECT_EQ(Beside(Disk.Path),
                (std::map<std::string, std::string>{{"lost+found", ""}, {"ref", ""}}))
          << Case;
    }
    // With room again, the folder is replaced.
    ASSERT_EQ(RunTalven({Format, "many.lst", Name}, Sources.Path).Status, 0) << Format;
    EXPECT_FALSE(Listing(Name) == Old) << Format;
    ManySources(Sources, 200, Text);
  }
}

TEST(ReportFolderTest, ASignalMidWriteKeepsTheOldFolder) {
  TempDir Dir;
  ManySources(Dir, 400);
  ASSERT_EQ(RunTalven({"--format=markdown", "many.lst", "ref/"}, Dir.Path).Status, 0);
  std::map<std::string, std::string> Old;
  bool Stopped = false;
  for (int Try = 0; Try < 5 && !Stopped; ++Try) {
    Old = Listing(Dir / "ref");
    WriteFile(Dir / "s0.c", "/*FUNCTION changed" + std::to_string(Try) + "*/\n/*END*/\n");
    RunningTalven Run;
    StartTalven(Run, {"--format=markdown", "many.lst", "ref"}, Dir.Path);
    // Once the new folder is there beside the old one.
    for (int Wait = 0; Wait < 20000 && !Stopped; ++Wait) {
      for (const auto& [Name, Unused] : Beside(Dir)) {
        if (Name.starts_with(".talven-") && !Stopped) {
          kill(Run.Pid, SIGTERM);
          Stopped = true;
        }
      }
      if (!Stopped) usleep(100);
    }
    // A run not stopped went through: the next try starts from its folder.
    EXPECT_EQ(FinishTalven(Run).Status, Stopped ? -SIGTERM : 0);
  }
  if (!Stopped) GTEST_SKIP() << "each run ended before it could be stopped";
  EXPECT_EQ(Listing(Dir / "ref"), Old);
  for (const auto& [Name, Unused] : Beside(Dir)) {
    EXPECT_FALSE(Name.starts_with(".talven-")) << Name << " left beside the folder";
  }
}

// A signal at any moment of a run, while pages are written by threads, or
// the old folder's files removed by threads once the new one is in: one
// whole folder, the old or the new, and nothing beside it.
TEST(ReportFolderTest, ASignalAtAnyMomentLeavesOneWholeFolder) {
  TempDir Dir;
  ManySources(Dir, 600);
  for (const char* Format : {"--format=markdown", "--format=man"}) {
    WriteFile(Dir / "s0.c", "/*FUNCTION first*/\n/*END*/\n");
    ASSERT_EQ(RunTalven({Format, "many.lst", "old/"}, Dir.Path).Status, 0);
    WriteFile(Dir / "s0.c", "/*FUNCTION second*/\n/*END*/\n");
    ASSERT_EQ(RunTalven({Format, "many.lst", "new/"}, Dir.Path).Status, 0);
    const auto Old = Listing(Dir / "old"), New = Listing(Dir / "new");
    int Stopped = 0;
    for (const int Delay : {0, 3000, 10000, 20000, 35000, 60000, 100000, 160000}) {
      const std::string Case = std::string(Format) + " stopped after " + std::to_string(Delay);
      std::filesystem::remove_all(Dir / "ref");
      std::filesystem::copy(Dir / "old", Dir / "ref", std::filesystem::copy_options::recursive);
      RunningTalven Run;
      StartTalven(Run, {Format, "many.lst", "ref"}, Dir.Path);
      usleep(static_cast<useconds_t>(Delay));
      kill(Run.Pid, SIGTERM);
      const int Status = FinishTalven(Run).Status;
      Stopped += Status == -SIGTERM;
      EXPECT_TRUE(Status == 0 || Status == -SIGTERM) << Case << ": " << Status;
      const auto Found = Listing(Dir / "ref");
      EXPECT_TRUE(Found == Old || Found == New) << Case;
      for (const auto& [Name, Unused] : Beside(Dir)) {
        EXPECT_FALSE(Name.starts_with(".talven-")) << Case << ": " << Name << " left beside";
      }
    }
    EXPECT_GT(Stopped, 0) << Format << ": no run was stopped";
    std::filesystem::remove_all(Dir / "old");
    std::filesystem::remove_all(Dir / "new");
  }
}

}  // namespace

// Where the file system cannot exchange two names in one step, the old
// folder goes aside first, and comes back when the new one cannot go in.
TEST(ReportFolderTest, WithoutAnExchangeTheOldFolderGoesAsideAndBack) {
  struct Case {
    const char* Mode;
    int Status;
    bool Replaced;
  };
  for (const Case& C : {Case{"1", 0, true}, Case{"2", 255, false}}) {
    TempDir Dir;
    const Rerun R = ReplaceRef(Dir, "/*FUNCTION Other*/\n/*END*/\n",
                               [&C] { PreloadIoFailure("TALVEN_NO_EXCHANGE", C.Mode); });
    EXPECT_EQ(R.Run.Status, C.Status) << C.Mode << R.Run.Stdout;
    EXPECT_EQ(Listing(Dir / "ref") != R.Old, C.Replaced) << C.Mode;
    EXPECT_EQ(Beside(Dir), kBesideRef) << C.Mode;
  }
}

// A folder whose pages did not all reach the disk is no report: the old
// folder stays, and the run says the write failed.
TEST(ReportFolderTest, AFailedSyncKeepsTheOldFolder) {
  TempDir Dir;
  const Rerun R = ReplaceRef(Dir, "/*FUNCTION Other*/\n/*END*/\n",
                             [] { PreloadIoFailure("TALVEN_FAIL_SYNCFS", "1"); });
  EXPECT_EQ(R.Run.Status, 255);
  EXPECT_EQ(R.Run.Stdout, "TALVEN: Can't write file ref: Input/output error.\r\n");
  EXPECT_EQ(Listing(Dir / "ref"), R.Old);
  EXPECT_EQ(Beside(Dir), kBesideRef);
}
