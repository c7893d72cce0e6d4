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

}  // namespace

void GrowStore(std::size_t Count) {
  TextStore& Store = TheTextStore;
  if (Count > std::numeric_limits<std::size_t>::max() / 2 - Store.Size) OutOfMemory();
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
}
