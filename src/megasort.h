// A stable least-significant-digit radix sort of references to fixed-length
// byte keys, with a record number carried beside each reference.
#ifndef TALVEN_MEGASORT_H_
#define TALVEN_MEGASORT_H_

#include <cstddef>
#include <cstdint>

// Orders PtrArray[0 .. ArraySize-1] by the KeyLength bytes each points to,
// compared as unsigned bytes from the first; equal keys keep their order.
// RecNums[j] moves with PtrArray[j]. The keys themselves never move. Ends
// the process with "out of memory" when the scratch arrays cannot be had.
void Megasort(const char** PtrArray, std::uint32_t* RecNums, std::size_t KeyLength,
              std::size_t ArraySize);

#endif  // TALVEN_MEGASORT_H_
