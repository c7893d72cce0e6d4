/*
 * Writes sets of small pages with WritePagesInParallel and compares the folder with what was asked
 * for. The tests cover complete runs with various thread counts, a page whose path is already
 * taken, and a run that StopPageWriters interrupts from another thread.
 */
#include "pagewriters.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "test_util.h"

namespace {

// Pages in the folders a/ and b/, the folders made.
FolderPages PagesIn(const TempDir& Dir, int Count) {
  std::filesystem::create_directories(Dir / "a");
  std::filesystem::create_directories(Dir / "b");
  FolderPages Pages;
  for (int i = 0; i < Count; ++i) {
    // Odd numbers go to a/ and even ones to b/, with 0 to 699 bytes each: page 701 is a/701 with
    // one byte, and pages 0 and 700 are empty.
    Pages.push_back({(i % 2 ? "a/" : "b/") + std::to_string(i),
                     std::string(static_cast<std::size_t>(i % 700), 'p')});
  }
  return Pages;
}

int OpenFolder(const TempDir& Dir) {
  return open(Dir.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TEST(PageWritersTest, EveryPageWithItsBytes) {
  struct Case {
    int Pages;
    int Threads;
  };
  // The counts include fewer pages than threads (3 for 4), a single thread, and many threads for
  // few pages each.
  for (const Case& C : {Case{3, 4}, Case{1000, 4}, Case{1000, 1}, Case{600, 64}}) {
    TempDir Dir;
    const FolderPages Pages = PagesIn(Dir, C.Pages);
    const int Fd = OpenFolder(Dir);
    EXPECT_EQ(WritePagesInParallel(Fd, Pages, C.Threads), 0) << C.Pages << " " << C.Threads;
    close(Fd);
    std::map<std::string, std::string> Expected;
    for (const FolderPage& Page : Pages) Expected[Page.Path] = Page.Bytes;
    EXPECT_TRUE(Listing(Dir.Path) == Expected) << C.Pages << " " << C.Threads;
  }
}

// A page that cannot be made, here one already there, is the run's error.
TEST(PageWritersTest, TheFailureIsSaid) {
  for (const int Count : {3, 1000}) {
    TempDir Dir;
    const FolderPages Pages = PagesIn(Dir, Count);
    // Pages[1] is a/1, so the clash comes early in the list; its old text must survive the failed
    // run.
    WriteFile(Dir / Pages[1].Path, "there before");
    const int Fd = OpenFolder(Dir);
    EXPECT_EQ(WritePagesInParallel(Fd, Pages, 4), EEXIST) << Count;
    close(Fd);
    EXPECT_EQ(ReadFile(Dir / Pages[1].Path), "there before") << Count;
  }
}

struct Writing {
  int Dir;
  const FolderPages* Pages;
  // Neither 0 nor an errno value, so a result that was never set can't pass for one.
  int Result = -1;
};

void* WriteThem(void* Arg) {
  auto& W = *static_cast<Writing*>(Arg);
  W.Result = WritePagesInParallel(W.Dir, *W.Pages, 4);
  return nullptr;
}

std::size_t CountFiles(const TempDir& Dir) { return Listing(Dir.Path).size(); }

// Once StopPageWriters is back, nothing more is made: the folder can go.
// In a process of its own, as the writers stay stopped.
TEST(PageWritersDeathTest, StoppedWritersMakeNothingMore) {
  // This style starts the test program afresh for the child instead of only forking it, which
  // suits a test that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto Stopped = [] {
    TempDir Dir;
    const FolderPages Pages = PagesIn(Dir, 20000);
    Writing W{OpenFolder(Dir), &Pages};
    pthread_t Thread;
    if (pthread_create(&Thread, nullptr, WriteThem, &W) != 0) _exit(3);
    while (CountFiles(Dir) < 200) usleep(500);
    // At least 200 files exist by now, so the stop lands in the middle of the run.
    StopPageWriters();
    const std::size_t Made = CountFiles(Dir);
    // Gives a writer that is still going 50 ms to add a file, which the second count would show.
    usleep(50000);
    const bool Still = CountFiles(Dir) == Made;
    // The join has to come before W.Result is read, since the other thread sets it without a lock.
    pthread_join(Thread, nullptr);
    // Passing also needs fewer files than the 20000 pages, which proves that the run was cut
    // short, and EINTR as its result.
    _exit(Still && Made < Pages.size() && W.Result == EINTR ? 0 : 1);
  };
  EXPECT_EXIT(Stopped(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
