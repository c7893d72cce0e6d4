#include "pagewriters.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "newfile.h"

namespace {

// Fewer pages than this are written faster than threads start.
constexpr std::size_t kPagesPerThread = 128;
constexpr int kMostThreads = 16;

// What a signal handler reads to stop the writers, in fixed storage:
// a writer counts itself Busy before it looks at Stop, and the handler sets
// Stop before it looks at Busy, so that one of them sees the other.
std::atomic<int> Busy{0};
std::atomic<bool> Stop{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct Writing {
  int Dir;
  const FolderPages* Pages;
  std::atomic<std::size_t> Next{0};
  std::atomic<int> Error{0};
};

void* WritePages(void* Arg) {
  Writing& Work = *static_cast<Writing*>(Arg);
  for (;;) {
    Busy.fetch_add(1);
    const std::size_t At = Stop.load() ? Work.Pages->size() : Work.Next.fetch_add(1);
    if (At >= Work.Pages->size()) {
      Busy.fetch_sub(1);
      break;
    }
    const FolderPage& Page = (*Work.Pages)[At];
    const int Error = WriteNewFile(Work.Dir, Page.Path.c_str(), Page.Bytes);
    if (Error != 0) {
      int None = 0;
      Work.Error.compare_exchange_strong(None, Error);
      Work.Next.store(Work.Pages->size());
    }
    Busy.fetch_sub(1);
  }
  return nullptr;
}

}  // namespace

int WriteNewFile(int Dir, const char* Path, std::string_view Bytes) {
  const int Fd = openat(Dir, Path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (Fd < 0) return errno;
  int Error = 0;
  while (!Bytes.empty() && Error == 0) {
    const ssize_t Put = write(Fd, Bytes.data(), Bytes.size());
    if (Put < 0 && errno != EINTR) Error = errno;
    if (Put > 0) Bytes.remove_prefix(static_cast<std::size_t>(Put));
  }
  if (close(Fd) != 0 && Error == 0) Error = errno;
  return Error;
}

int WritePagesInParallel(int Dir, const FolderPages& Pages, int Threads) {
  Writing Work{Dir, &Pages};
  const int Wanted = static_cast<int>(std::min<std::size_t>(
      {static_cast<std::size_t>(std::max(Threads, 1)), Pages.size() / kPagesPerThread,
       static_cast<std::size_t>(kMostThreads)}));
  pthread_t Started[kMostThreads];
  int Count = 0;
  // Started with every signal held, the threads hold them all their life.
  HoldSignals();
  for (; Count < Wanted; ++Count) {
    if (pthread_create(&Started[Count], nullptr, WritePages, &Work) != 0) break;
  }
  ReleaseSignals();
  // Too few pages, or no thread to be had: written here.
  if (Count == 0) {
    for (const FolderPage& Page : Pages) {
      if (Stop.load()) return EINTR;
      if (const int Error = WriteNewFile(Dir, Page.Path.c_str(), Page.Bytes); Error != 0) {
        return Error;
      }
    }
  }
  for (int i = 0; i < Count; ++i) pthread_join(Started[i], nullptr);
  if (Work.Error.load() == 0 && Stop.load()) return EINTR;  // not every page written
  return Work.Error.load();
}

void StopPageWriters() {
  Stop.store(true);
  while (Busy.load() != 0) {
    const struct timespec Pause = {0, 100000};
    nanosleep(&Pause, nullptr);
  }
}
