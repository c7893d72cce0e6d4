#include "megasort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <utility>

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

  // Each distributing pass moves the elements from one pair of arrays to
  // the other; they come back to the caller's at the end, if not there.
  const char** From = PtrArray;
  std::uint32_t* FromRecNums = RecNums;
  const char** To = TempPtrArray.get();
  std::uint32_t* ToRecNums = TempRecNums.get();
  // Each distributing pass counts the next key byte of the elements it
  // moves, whose keys it reads anyway: the counting pass of every byte but
  // the last rides on the distributing pass of the byte after it.
  std::array<std::size_t, 256> BucketCount;
  std::array<std::size_t, 256> NextCount;
  std::array<std::size_t, 256> BucketPosition;
  bool Counted = false;
  for (std::size_t i = KeyLength; i-- > 0;) {
    if (!Counted) {
      BucketCount.fill(0);
      for (std::size_t j = 0; j < ArraySize; ++j) ++BucketCount[KeyByte(From[j], i)];
    }
    Counted = false;
    // A position where every key has the same byte changes nothing.
    if (BucketCount[KeyByte(From[0], i)] == ArraySize) continue;
    BucketPosition[0] = 0;
    for (std::size_t v = 1; v < 256; ++v)
      BucketPosition[v] = BucketPosition[v - 1] + BucketCount[v - 1];
    const bool CountNext = i > 0;
    if (CountNext) NextCount.fill(0);
    for (std::size_t j = 0; j < ArraySize; ++j) {
      const char* Key = From[j];
      std::size_t Slot = BucketPosition[KeyByte(Key, i)]++;
      if (CountNext) ++NextCount[KeyByte(Key, i - 1)];
      To[Slot] = Key;
      ToRecNums[Slot] = FromRecNums[j];
    }
    if (CountNext) BucketCount = NextCount;
    Counted = CountNext;
    std::swap(From, To);
    std::swap(FromRecNums, ToRecNums);
  }
  if (From != PtrArray) {
    std::copy_n(From, ArraySize, PtrArray);
    std::copy_n(FromRecNums, ArraySize, RecNums);
  }
}
