#include "readahead.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>

#include "runlimits.h"
#include "scanner.h"

namespace {

constexpr std::size_t kMostThreads = 256;
constexpr long kDescriptorsKept = 8;

// The pool running, for a run that ends while it does (a fatal stop in the
// scan): its workers are stopped and waited for, so none is left reading
// as the process ends.
ReadAhead* Running = nullptr;
std::thread::id Starter;

void StopAtExit() {
  // Only the thread that started the workers may wait for them: one of
  // them cannot wait for itself.
  if (Running != nullptr && std::this_thread::get_id() == Starter) StopReadAhead(*Running);
}

// The pages the workers' stream buffers and results took stay with the
// heap once freed, and the report that follows would count them in its
// peak: a few hundred KB on eight processors. Given back here, once.
void GiveBackWorkersHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void Release(TextStore& Store) {
  if (Store.Data != nullptr) munmap(Store.Data, Store.Capacity);
  Store = TextStore{};
}

// Under the lock: a store emptied, to fill again.
TextStore FreeStore(ReadAhead& Ahead) {
  if (Ahead.FreeStores.empty()) return TextStore{};
  TextStore Store = Ahead.FreeStores.back();
  Ahead.FreeStores.pop_back();
  return Store;
}

void KeepStore(ReadAhead& Ahead, TextStore& Store) {
  if (Store.Data == nullptr) return;
  Store.Size = 0;
  Ahead.FreeStores.push_back(Store);
  Store = TextStore{};
}

// The file as a worker may read it, open, or -1: a regular file, opened
// without waiting on it, short enough to read ahead. A FIFO or a device is
// opened in its turn only: opening one may wait, or be seen by whoever is
// at its other end.
int OpenRegular(const std::string& Name) {
  struct stat Named;
  if (stat(Name.c_str(), &Named) != 0 || !S_ISREG(Named.st_mode) || Named.st_size == 0 ||
      static_cast<std::uint64_t>(Named.st_size) > kMostAheadFileBytes) {
    return -1;
  }
  int Fd = open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) return -1;
  struct stat Opened;
  if (fstat(Fd, &Opened) != 0 || Opened.st_dev != Named.st_dev || Opened.st_ino != Named.st_ino ||
      !S_ISREG(Opened.st_mode)) {
    close(Fd);
    return -1;
  }
  return Fd;
}

bool OpenAhead(TextStream& File, const std::string& Name) {
  const int Fd = OpenRegular(Name);
  return Fd >= 0 && AttachForReading(File, Fd, false);
}

// Asks the kernel to start reading a file the pool will soon claim. Each
// worker waits on the disk for one file at a time; with the file a round
// ahead on its way too, a first run over a tree not yet read has twice as
// many reads in flight. In the page cache, not in the process: such bytes
// count against no budget of the run's.
void Hint(const std::string& Name) {
  const int Fd = OpenRegular(Name);
  if (Fd < 0) return;
  posix_fadvise(Fd, 0, 0, POSIX_FADV_WILLNEED);
  close(Fd);
}

// Scans file i as the scan in its turn would, keeping back its messages
// and its texts. Waits, holding nothing, for room among the bytes ahead.
ScannedFile ScanAhead(ReadAhead& Ahead, std::size_t i, std::unique_lock<std::mutex>& Hold) {
  ScannedFile Result;
  const std::string& Name = (*Ahead.FileNames)[i];
  TextStream File;
  bool Opened = false;
  try {
    Opened = OpenAhead(File, Name);
  } catch (const std::bad_alloc&) {
    // Left to the turn, as below.
  }
  if (!Opened) return Result;
  const auto Size = static_cast<std::size_t>(File.File.Size);
  Hold.lock();
  Ahead.Handed.wait(Hold, [&] {
    return Ahead.Stopping || i == Ahead.HandedOn || Ahead.BytesAhead + Size <= kMostAheadBytes;
  });
  if (Ahead.Stopping) return Result;
  Ahead.BytesAhead += Size;
  Result.Bytes = Size;
  TheTextStore = FreeStore(Ahead);
  Hold.unlock();
  DeferMessages(&Result.Messages);
  // No limit here: the entries are counted as they are handed on.
  FileScanEnd End;
  try {
    End = ScanOpenFile(File, Name, Result.Entries, SIZE_MAX);
  } catch (const std::bad_alloc&) {
    End = FileScanEnd::ReadFailed;  // the turn's to meet, as a read error is
  }
  DeferMessages(nullptr);
  Result.Texts = TheTextStore;
  TheTextStore = TextStore{};
  // A read error is the turn's to meet, or not, as it reads again.
  if (End == FileScanEnd::ReadFailed) {
    Result.Entries.clear();
    Result.Messages.clear();
    Result.Texts.Size = 0;
    Hold.lock();
    return Result;
  }
  Result.Scanned = true;
  Result.BlockError = End == FileScanEnd::BlockError;
  Result.File = File.File;
  Hold.lock();
  return Result;
}

void Work(ReadAhead& Ahead) {
  ThrowWhenMemoryRunsOut();
  std::unique_lock<std::mutex> Hold(Ahead.Lock);
  for (;;) {
    Ahead.Handed.wait(Hold, [&] {
      return Ahead.Stopping || Ahead.NextToClaim >= Ahead.FileCount ||
             Ahead.NextToClaim < Ahead.HandedOn + Ahead.Window;
    });
    if (Ahead.Stopping || Ahead.NextToClaim >= Ahead.FileCount) return;
    const std::size_t i = Ahead.NextToClaim++;
    Hold.unlock();
    if (i + Ahead.HintAhead < Ahead.FileCount) Hint((*Ahead.FileNames)[i + Ahead.HintAhead]);
    ScannedFile Result = ScanAhead(Ahead, i, Hold);
    if (!Hold.owns_lock()) Hold.lock();
    Ahead.Slots[i % Ahead.Window] = std::move(Result);
    Ahead.Ready[i % Ahead.Window] = 1;
    Ahead.Finished.notify_all();
  }
}

}  // namespace

namespace {

// The threads TALVEN_THREADS asks for, or the processors allowed.
std::size_t ThreadsWanted() {
  const char* Given = std::getenv("TALVEN_THREADS");
  if (Given != nullptr && *Given != '\0') {
    std::size_t Count = 0;
    const char* At = Given;
    for (; *At >= '0' && *At <= '9'; ++At) {
      Count = std::min(Count * 10 + static_cast<std::size_t>(*At - '0'), kMostThreads + 1);
    }
    if (*At == '\0' && Count >= 1) return std::min(Count, kMostThreads);
  }
  return std::min(ProcessorsAllowed(), kMostThreads);
}

}  // namespace

std::size_t ReadAheadThreads() {
  // A reader holds one descriptor at a time. Readers take only those to
  // spare beyond what the run needs at once (its source in turn, the list,
  // the report, standard streams), so that none of its opens fails for
  // them under a low limit.
  const long Spare = DescriptorsFree() - kDescriptorsKept;
  return std::min(ThreadsWanted(), Spare > 1 ? static_cast<std::size_t>(Spare) : 1);
}

void StartReadAhead(ReadAhead& Ahead, const std::vector<std::string>& FileNames,
                    std::size_t FileCount, std::size_t Threads) {
  const std::size_t Workers = std::min(Threads, FileCount);
  Ahead.FileNames = &FileNames;
  Ahead.FileCount = FileCount;
  Ahead.Window = kFilesAheadPerWorker * Workers;
  Ahead.HintAhead = Workers;
  Ahead.Slots.resize(Ahead.Window);
  Ahead.Ready.assign(Ahead.Window, 0);
#if defined(__GLIBC__)
  // One heap for every thread: each worker's own (glibc's default) keeps
  // the pages its results took after it is gone, beside the report made
  // next; the workers take the lock a few times a file.
  mallopt(M_ARENA_MAX, 1);
#endif
  // Started with every signal blocked, which they keep: a signal that ends
  // the run is taken by this thread, whose cleanup knows the run's state.
  sigset_t All, Before;
  sigfillset(&All);
  pthread_sigmask(SIG_SETMASK, &All, &Before);
  Ahead.Workers.reserve(Workers);
  for (std::size_t k = 0; k < Workers; ++k) {
    // A worker that cannot be started leaves its files to the others, or
    // to the turn.
    try {
      Ahead.Workers.emplace_back(Work, std::ref(Ahead));
    } catch (const std::system_error&) {
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  Running = &Ahead;
  Starter = std::this_thread::get_id();
  AddExitCleanup(StopAtExit);
}

ScannedFile TakeScanned(ReadAhead& Ahead, std::size_t i) {
  std::unique_lock<std::mutex> Hold(Ahead.Lock);
  ScannedFile Result;
  if (i >= Ahead.NextToClaim) {
    // No worker has it yet: the turn reads it, as soon as it may.
    Ahead.NextToClaim = i + 1;
  } else {
    Ahead.Finished.wait(Hold, [&] { return Ahead.Ready[i % Ahead.Window] != 0; });
    Result = std::move(Ahead.Slots[i % Ahead.Window]);
    Ahead.Slots[i % Ahead.Window] = ScannedFile{};
    Ahead.Ready[i % Ahead.Window] = 0;
    Ahead.BytesAhead -= Result.Bytes;
    if (!Result.Scanned) KeepStore(Ahead, Result.Texts);
  }
  Ahead.HandedOn = i + 1;
  Ahead.Handed.notify_all();
  return Result;
}

void DoneWith(ReadAhead& Ahead, ScannedFile&& Done) {
  std::lock_guard<std::mutex> Hold(Ahead.Lock);
  KeepStore(Ahead, Done.Texts);
}

void StopReadAhead(ReadAhead& Ahead) {
  {
    std::lock_guard<std::mutex> Hold(Ahead.Lock);
    Ahead.Stopping = true;
  }
  Ahead.Handed.notify_all();
  for (std::thread& Worker : Ahead.Workers) Worker.join();
  Ahead.Workers.clear();
  if (Running == &Ahead) {
    Running = nullptr;
    DropExitCleanup(StopAtExit);
  }
  for (ScannedFile& Left : Ahead.Slots) Release(Left.Texts);
  for (TextStore& Store : Ahead.FreeStores) Release(Store);
  Ahead.FreeStores.clear();
  GiveBackWorkersHeap();
}
