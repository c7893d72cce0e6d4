// The texts live in one anonymous mapping, grown with mremap. Growing moves
// the mapping's pages, never the bytes in them: a 100 MB block costs its
// 100 MB once, where a heap block grown by doubling is copied at every step
// and holds old and new copies at once. The mapping doubles, so there are
// few moves; its pages not yet written cost no memory, only address space,
// and where a limit on that refuses a doubling the mapping grows by less,
// down to what the texts need. Past 16 MB the mapping asks for transparent
// huge pages: a large store is then faulted in 2 MB at a time instead of in
// tens of thousands of 4 KB faults, while a small run keeps its memory to
// the page.
//
// Pages are readied ahead of the texts, 256 KB at a time, in one call that
// faults them in (MADV_POPULATE_WRITE) where each would otherwise trap on
// its first write: on a virtual machine the trap costs more than clearing
// the page, and a 1000-file run stores a thousand pages.
#include "textstore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "message.h"

TextStore TheTextStore;

namespace {

constexpr std::size_t kFirstCapacity = 1 << 20;
constexpr std::size_t kHugePagesFrom = 16 << 20;
constexpr std::size_t kReadyAhead = 256 << 10;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

std::size_t PageRounded(std::size_t Size) {
  static const auto Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (Size + Page - 1) / Page * Page;
}

void* Remapped(TextStore& Store, std::size_t Capacity) {
  if (Store.Data == nullptr) {
    return mmap(nullptr, Capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  return mremap(Store.Data, Store.Capacity, Capacity, MREMAP_MAYMOVE);
}

// Faults in the pages from Ready up to Count bytes past the end and a
// stretch beyond, within the mapping. A kernel without the call (before
// 5.14) or short of memory just leaves them to fault in as they are written.
void ReadyAhead(TextStore& Store, std::size_t Count) {
  const std::size_t Ready = std::min(Store.Capacity, PageRounded(Store.Size + Count) + kReadyAhead);
  if (Ready <= Store.Ready) return;
  madvise(Store.Data + Store.Ready, Ready - Store.Ready, MADV_POPULATE_WRITE);
  Store.Ready = Ready;
}

}  // namespace

void GrowStore(std::size_t Count) {
  TextStore& Store = TheTextStore;
  if (Count > std::numeric_limits<std::size_t>::max() / 2 - Store.Size) OutOfMemory();
  if (Store.Capacity - Store.Size >= Count) return ReadyAhead(Store, Count);
  const std::size_t Needed = PageRounded(Store.Size + Count);
  std::size_t Capacity = std::max({Needed, 2 * Store.Capacity, kFirstCapacity});
  void* Data = Remapped(Store, Capacity);
  while (Data == MAP_FAILED && Capacity > Needed) {
    std::size_t Less = PageRounded(Needed + (Capacity - Needed) / 2);
    Capacity = Less < Capacity ? Less : Needed;
    Data = Remapped(Store, Capacity);
  }
  if (Data == MAP_FAILED) OutOfMemory();
  if (Capacity >= kHugePagesFrom) madvise(Data, Capacity, MADV_HUGEPAGE);
  Store.Data = static_cast<char*>(Data);
  Store.Capacity = Capacity;
  ReadyAhead(Store, Count);
}
