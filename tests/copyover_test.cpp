#include "copyover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "test_util.h"
#include "textio.h"

namespace {

// Bytes that differ from position to position, so a piece copied to the
// wrong offset shows.
std::string Pattern(std::size_t Size, char Seed) {
  std::string Out(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i)
    Out[i] = static_cast<char>(Seed + static_cast<int>(i % 251));
  return Out;
}

// Copies the file New over Old; returns CopyOver's result.
int CopyFileOver(const std::string& New, const std::string& Old) {
  int From = open(New.c_str(), O_RDONLY);
  int To = open(Old.c_str(), O_WRONLY);
  EXPECT_GE(From, 0);
  EXPECT_GE(To, 0);
  int Error = CopyOver(From, To);
  close(From);
  close(To);
  return Error;
}

ino_t InodeOf(const std::string& Path) {
  struct stat Info;
  EXPECT_EQ(stat(Path.c_str(), &Info), 0);
  return Info.st_ino;
}

TEST(CopyOverTest, TheOldFileHoldsTheNewBytesAndStaysItself) {
  const struct {
    std::size_t Old, New;
  } Cases[] = {{0, 0},
               {0, 10},
               {10, 0},
               {10, 3},
               {3, 10},
               {5000, 5000},
               {1 << 20, 17},
               {17, (1 << 20) + 5},
               {3 << 20, 2 << 20}};
  for (const auto& C : Cases) {
    TempDir Dir;
    WriteFile(Dir / "old", Pattern(C.Old, 'o'));
    WriteFile(Dir / "new", Pattern(C.New, 'n'));
    std::filesystem::create_hard_link(Dir / "old", Dir / "other-name");
    const ino_t Before = InodeOf(Dir / "old");
    EXPECT_EQ(CopyFileOver(Dir / "new", Dir / "old"), 0) << C.Old << " -> " << C.New;
    EXPECT_TRUE(SameBytes(ReadFile(Dir / "old"), Pattern(C.New, 'n'))) << C.Old << " -> " << C.New;
    EXPECT_EQ(InodeOf(Dir / "old"), Before);
    EXPECT_EQ(ReadFile(Dir / "other-name"), ReadFile(Dir / "old"));
  }
}

// Writes a filler file in Folder until the file system is full.
void Fill(const std::string& Folder) {
  int Fd = open((Folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string Block(1 << 16, 'f');
  while (write(Fd, Block.data(), Block.size()) > 0) {
  }
  Block.resize(512);
  while (write(Fd, Block.data(), Block.size()) > 0) {
  }
  fsync(Fd);
  close(Fd);
}

// A disk that has room for what the new file is but not for what the copy
// adds: the old file is byte for byte as it was, as long as it was, whether
// the file system reserves the room (ext4) or the growth is written first
// (ext2, which has no fallocate).
TEST(CopyOverTest, AFullDiskLeavesTheOldFileAsItWas) {
  for (const char* Type : {"ext4", "ext2"}) {
    LoopMount Disk(Type);
    if (!Disk.Mounted) GTEST_SKIP() << Disk.Why;
    TempDir Elsewhere;
    const std::string Old = Pattern(1 << 20, 'o'), New = Pattern(9 << 20, 'n');
    WriteFile(Disk.Path + "/old", Old);
    WriteFile(Elsewhere / "new", New);
    // The room: 4 MiB, less than the 8 MiB the old file grows by.
    WriteFile(Disk.Path + "/room", std::string(4 << 20, 'r'));
    Fill(Disk.Path);
    std::filesystem::remove(Disk.Path + "/room");
    EXPECT_EQ(CopyFileOver(Elsewhere / "new", Disk.Path + "/old"), ENOSPC) << Type;
    EXPECT_TRUE(SameBytes(ReadFile(Disk.Path + "/old"), Old)) << Type;
    // With the room, the same copy goes through.
    std::filesystem::remove(Disk.Path + "/filler");
    EXPECT_EQ(CopyFileOver(Elsewhere / "new", Disk.Path + "/old"), 0) << Type;
    EXPECT_TRUE(SameBytes(ReadFile(Disk.Path + "/old"), New)) << Type;
  }
}

TEST(CopyOverTest, AFileSizeLimitLeavesTheOldFileAsItWas) {
  TempDir Dir;
  WriteFile(Dir / "old", Pattern(100000, 'o'));
  WriteFile(Dir / "new", Pattern(300000, 'n'));
  Outcome Run = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit Limit = {200000, 200000};
    setrlimit(RLIMIT_FSIZE, &Limit);
    EndProcess(CopyFileOver(Dir / "new", Dir / "old") == EFBIG ? 0 : 1);
  });
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "old"), Pattern(100000, 'o')));
}

// A signal that arrives during the copy waits for its end: the run then
// ends as the signal says, the old file wholly new. The timer counts the
// process's own time, which the copy takes nearly all of.
TEST(CopyOverTest, ASignalWaitsForTheCopy) {
  TempDir Dir;
  const std::string New = Pattern(64 << 20, 'n');
  WriteFile(Dir / "old", Pattern(1000, 'o'));
  WriteFile(Dir / "new", New);
  Outcome Run = RunInChild([&] {
    signal(SIGPROF, SIG_DFL);
    struct itimerval Soon = {{0, 0}, {0, 2000}};
    setitimer(ITIMER_PROF, &Soon, nullptr);
    CopyFileOver(Dir / "new", Dir / "old");
    // The signal ends the process once it is no longer held; a timer that
    // never fired ends this wait instead, and the test fails.
    for (int Wait = 0; Wait < 200; ++Wait) usleep(10000);
  });
  EXPECT_EQ(Run.Status, -SIGPROF);
  EXPECT_TRUE(ReadFile(Dir / "old") == New) << "the copy was cut short";
}

}  // namespace
