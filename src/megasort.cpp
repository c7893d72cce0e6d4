#include "megasort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>

#include "message.h"

namespace {

inline unsigned char KeyByte(const char* Key, std::size_t Position) {
  return static_cast<unsigned char>(Key[Position]);
}

}  // namespace

void Megasort(const char** PtrArray, std::uint32_t* RecNums, std::size_t KeyLength,
              std::size_t ArraySize) {
  if (ArraySize < 2) return;
  // A count whose size in bytes would overflow can be had no more than one
  // the heap refuses, and must not reach new[], which would throw.
  if (ArraySize > std::numeric_limits<std::size_t>::max() / sizeof(const char*)) OutOfMemory();
  std::unique_ptr<const char*[]> TempPtrArray(new (std::nothrow) const char*[ArraySize]);
  if (!TempPtrArray) OutOfMemory();
  std::unique_ptr<std::uint32_t[]> TempRecNums(new (std::nothrow) std::uint32_t[ArraySize]);
  if (!TempRecNums) OutOfMemory();

  std::array<std::size_t, 256> BucketCount;
  std::array<std::size_t, 256> BucketPosition;
  for (std::size_t i = KeyLength; i-- > 0;) {
    BucketCount.fill(0);
    for (std::size_t j = 0; j < ArraySize; ++j) ++BucketCount[KeyByte(PtrArray[j], i)];
    // A position where every key has the same byte changes nothing.
    if (BucketCount[KeyByte(PtrArray[0], i)] == ArraySize) continue;
    BucketPosition[0] = 0;
    for (std::size_t v = 1; v < 256; ++v)
      BucketPosition[v] = BucketPosition[v - 1] + BucketCount[v - 1];
    for (std::size_t j = 0; j < ArraySize; ++j) {
      std::size_t Slot = BucketPosition[KeyByte(PtrArray[j], i)]++;
      TempPtrArray[Slot] = PtrArray[j];
      TempRecNums[Slot] = RecNums[j];
    }
    std::copy_n(TempPtrArray.get(), ArraySize, PtrArray);
    std::copy_n(TempRecNums.get(), ArraySize, RecNums);
  }
}
