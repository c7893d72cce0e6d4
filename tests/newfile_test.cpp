#include "newfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "test_util.h"
#include "textio.h"

namespace {

// The one file of Dir's listing, by name.
std::string OnlyName(const std::string& Dir) {
  auto Files = Listing(Dir);
  EXPECT_EQ(Files.size(), 1u);
  return Files.empty() ? "" : Files.begin()->first;
}

TEST(NewFileTest, ANamedFileIsRenamedOrRemoved) {
  TempDir Dir;
  int Folder = open(Dir.Path.c_str(), O_PATH | O_DIRECTORY);
  int Fd = CreateNamed(Folder, Dir.Path, 0600);
  ASSERT_GE(Fd, 0);
  EXPECT_TRUE(OnlyName(Dir.Path).starts_with(".talven-"));
  ASSERT_EQ(write(Fd, "new", 3), 3);
  close(Fd);
  EXPECT_TRUE(RenameUnfinished("report"));
  EXPECT_EQ(Listing(Dir.Path), (std::map<std::string, std::string>{{"report", "new"}}));
  RemoveUnfinished();  // renamed: nothing left to remove
  EXPECT_EQ(Listing(Dir.Path).size(), 1u);

  Fd = CreateNamed(Folder, Dir.Path, 0600);
  ASSERT_GE(Fd, 0);
  close(Fd);
  RemoveUnfinished();
  EXPECT_EQ(Listing(Dir.Path), (std::map<std::string, std::string>{{"report", "new"}}));
  close(Folder);
}

TEST(NewFileTest, AnUnnamedFileGetsANameOnlyWhenLinked) {
  TempDir Dir;
  int Folder = open(Dir.Path.c_str(), O_PATH | O_DIRECTORY);
  int Fd = CreateUnnamed(Folder, 0600);
  if (Fd < 0) GTEST_SKIP() << "no unnamed files here: " << std::strerror(errno);
  EXPECT_TRUE(Listing(Dir.Path).empty());
  ASSERT_TRUE(LinkNamed(Fd, Folder, Dir.Path));
  EXPECT_TRUE(OnlyName(Dir.Path).starts_with(".talven-"));
  RemoveUnfinished();
  EXPECT_TRUE(Listing(Dir.Path).empty());
  close(Fd);
  close(Folder);
}

// Naming the file arms its removal: a run that ends through EndProcess
// or by a signal leaves no new file, though the caller armed nothing.
TEST(NewFileTest, ANamedFileGoesWhateverEndsTheRun) {
  for (bool Linked : {false, true}) {
    for (bool Signalled : {false, true}) {
      TempDir Dir;
      Outcome Run = RunInChild([&] {
        SetExitCleanup(nullptr);  // whatever an earlier test left
        int Folder = open(Dir.Path.c_str(), O_PATH | O_DIRECTORY);
        int Fd = Linked ? CreateUnnamed(Folder, 0600) : CreateNamed(Folder, Dir.Path, 0600);
        if (Fd < 0) _exit(77);
        if (Linked && !LinkNamed(Fd, Folder, Dir.Path)) _exit(99);
        if (Listing(Dir.Path).size() != 1) _exit(98);
        if (Signalled) raise(SIGTERM);
        EndProcess(3);
      });
      if (Linked && Run.Status == 77) continue;  // no unnamed files here
      EXPECT_EQ(Run.Status, Signalled ? -SIGTERM : 3) << Linked << Signalled;
      EXPECT_TRUE(Listing(Dir.Path).empty()) << Linked << Signalled;
    }
  }
}

// The scratch file never has a name: not beside the report, not in
// $TMPDIR, and in memory where neither can be made.
TEST(NewFileTest, AScratchFileHasNoName) {
  TempDir Dir, Tmp;
  const char* Saved = std::getenv("TMPDIR");
  setenv("TMPDIR", Tmp.Path.c_str(), 1);
  int Folder = open(Dir.Path.c_str(), O_PATH | O_DIRECTORY);
  for (int In : {Folder, -1}) {
    int Fd = CreateScratch(In);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(write(Fd, "text", 4), 4);
    EXPECT_TRUE(Listing(Dir.Path).empty());
    EXPECT_TRUE(Listing(Tmp.Path).empty());
    close(Fd);
  }
  // A TMPDIR that is no folder: memory.
  setenv("TMPDIR", (Dir / "none").c_str(), 1);
  int Fd = CreateScratch(-1);
  EXPECT_GE(Fd, 0);
  close(Fd);
  if (Saved) {
    setenv("TMPDIR", Saved, 1);
  } else {
    unsetenv("TMPDIR");
  }
  close(Folder);
}

// A new file that cannot be removed (its folder made append-only) is
// emptied and named, from the signal handler as from the run's own end.
TEST(NewFileTest, ANewFileThatCannotBeRemovedIsNamed) {
  LoopMount Ext4("ext4");
  if (!Ext4.Mounted) GTEST_SKIP() << Ext4.Why;
  for (bool Signalled : {true, false}) {
    const std::string Dir = Ext4.Path + (Signalled ? "/signalled" : "/ended");
    std::filesystem::create_directory(Dir);
    Outcome Run = RunInChild([&] {
      int Folder = open(Dir.c_str(), O_PATH | O_DIRECTORY);
      int Fd = CreateNamed(Folder, Dir, 0600);
      if (Fd < 0 || write(Fd, "partial", 7) != 7) _exit(99);
      if (std::system(("chattr +a '" + Dir + "'").c_str()) != 0) _exit(98);
      if (Signalled) raise(SIGTERM);
      RemoveUnfinished();
    });
    ASSERT_NE(Run.Status, 98) << "no chattr +a";
    EXPECT_EQ(Run.Status, Signalled ? -SIGTERM : 0);
    const std::string Name = OnlyName(Dir);
    EXPECT_EQ(ReadFile(Dir + "/" + Name), "");
    EXPECT_EQ(Run.Stdout, "TALVEN: Can't remove file " + Dir + "/" + Name +
                              ": Operation not permitted; it is left empty.\r\n");
  }
}

}  // namespace
