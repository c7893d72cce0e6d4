// The texts live in one anonymous mapping, grown with mremap. Growing moves
// the mapping's pages, never the bytes in them: a 100 MB block costs its
// 100 MB once, where a heap block grown by doubling is copied at every step
// and holds old and new copies at once. The mapping doubles, so there are
// few moves; its pages not yet written cost no memory, only address space,
// and where a limit on that refuses a doubling the mapping grows by less,
// down to what the texts need.
//
// The first megabyte is small pages, so that a small run keeps its memory
// to the page. Past it the store asks for transparent huge pages, faulted
// in 2 MB at a time: a fresh 4 KB page costs far more than its share of a
// huge one, above all in a virtual machine. Moved pages keep their size,
// and small pages in the first 2 MB would keep the huge ones out of them,
// so the first growth past that megabyte copies its bytes, once, into a
// new mapping that starts on a huge page's boundary; later ones move.
#include "textstore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "message.h"

constinit thread_local TextStore TheTextStore;

namespace {

constexpr std::size_t kFirstCapacity = 1 << 20;
constexpr std::size_t kHugePage = 2 << 20;

std::size_t PageRounded(std::size_t Size) {
  static const auto Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (Size + Page - 1) / Page * Page;
}

// A new mapping of Capacity bytes on a huge page's boundary that asks for
// huge pages, holding the bytes stored so far; the old one goes. MAP_FAILED
// where there is no room for it beside the old one.
void* Copied(TextStore& Store, std::size_t Capacity) {
  const std::size_t Mapped = Capacity + kHugePage;
  void* Got = mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Got == MAP_FAILED) return Got;
  char* Start = static_cast<char*>(Got);
  const auto Address = reinterpret_cast<std::uintptr_t>(Start);
  const std::size_t Lead = (kHugePage - Address % kHugePage) % kHugePage;
  if (Lead > 0) munmap(Start, Lead);
  munmap(Start + Lead + Capacity, Mapped - Lead - Capacity);
  char* Data = Start + Lead;
  madvise(Data, Capacity, MADV_HUGEPAGE);
  if (Store.Size > 0) std::memcpy(Data, Store.Data, Store.Size);
  if (Store.Data != nullptr) munmap(Store.Data, Store.Capacity);
  return Data;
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
  // Where that copy cannot be had, the store grows as at any other time.
  void* Data = Store.Capacity <= kFirstCapacity && Capacity > kFirstCapacity
                   ? Copied(Store, Capacity)
                   : MAP_FAILED;
  if (Data == MAP_FAILED) Data = Remapped(Store, Capacity);
  while (Data == MAP_FAILED && Capacity > Needed) {
    std::size_t Less = PageRounded(Needed + (Capacity - Needed) / 2);
    Capacity = Less < Capacity ? Less : Needed;
    Data = Remapped(Store, Capacity);
  }
  if (Data == MAP_FAILED) OutOfMemory();
  if (Capacity > kFirstCapacity) madvise(Data, Capacity, MADV_HUGEPAGE);
  Store.Data = static_cast<char*>(Data);
  Store.Capacity = Capacity;
}
