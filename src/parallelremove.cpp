#include "parallelremove.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "childprocesses.h"
#include "newfile.h"

namespace {

// Fewer files than this are removed faster than threads start.
constexpr std::size_t kFilesPerThread = 256;
constexpr int kMostThreads = 16;

struct Removal {
  std::vector<int> Folders;  // open, each entry's Folder indexes it
  struct Entry {
    std::size_t Folder;
    std::string Name;
  };
  std::vector<Entry> Files;
  std::atomic<std::size_t> Next{0};
};

// Every file below the open folder Fd into Work, folders down to Depth
// more levels; Fd is Work's to close.
void ListInto(Removal& Work, int Fd, int Depth) {
  const std::size_t Index = Work.Folders.size();
  Work.Folders.push_back(Fd);
  DIR* Listing = fdopendir(dup(Fd));
  if (!Listing) return;
  while (const dirent* Entry = readdir(Listing)) {
    if (std::strcmp(Entry->d_name, ".") == 0 || std::strcmp(Entry->d_name, "..") == 0) continue;
    if (Entry->d_type == DT_DIR) {
      const int Below = openat(Fd, Entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (Below >= 0 && Depth > 0) ListInto(Work, Below, Depth - 1);
      if (Below >= 0 && Depth <= 0) close(Below);
    } else if (Entry->d_type != DT_UNKNOWN) {
      Work.Files.push_back({Index, Entry->d_name});
    }
    // An entry of unknown type is left to RemoveTree.
  }
  closedir(Listing);
}

// A thread's part: files taken one by one until none is left; nothing
// allocated, nothing said.
void* Unlink(void* Arg) {
  Removal& Work = *static_cast<Removal*>(Arg);
  for (std::size_t At; (At = Work.Next.fetch_add(1)) < Work.Files.size();) {
    const Removal::Entry& File = Work.Files[At];
    unlinkat(Work.Folders[File.Folder], File.Name.c_str(), 0);
  }
  return nullptr;
}

void UnlinkAll(Removal& Work, int Threads) {
  pthread_t Started[kMostThreads];
  int Count = 0;
  // Started with every signal held, the threads hold them all their life.
  HoldSignals();
  for (; Count < Threads - 1; ++Count) {
    if (pthread_create(&Started[Count], nullptr, Unlink, &Work) != 0) break;
  }
  ReleaseSignals();
  Unlink(&Work);
  for (int i = 0; i < Count; ++i) pthread_join(Started[i], nullptr);
}

}  // namespace

void RemoveTreeInParallel(int Parent, const char* Name, int MaxDepth, int Threads) {
  const int Fd = openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd >= 0) {
    Removal Work;
    ListInto(Work, Fd, MaxDepth);
    const std::size_t Useful = Work.Files.size() / kFilesPerThread;
    const int Count = static_cast<int>(
        std::min<std::size_t>({static_cast<std::size_t>(std::max(Threads, 1)), Useful + 1,
                               static_cast<std::size_t>(kMostThreads)}));
    UnlinkAll(Work, Count);
    for (const int Folder : Work.Folders) close(Folder);
  }
  // The folders, and whatever the listing did not give.
  RemoveTree(Parent, Name, 0, MaxDepth);
}
