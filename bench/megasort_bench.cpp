// The report's two sorts on the largest glossary: 10000 references by
// 100-byte zero-padded titles, then by the one-byte kind. Megasort against
// std::stable_sort with a byte-wise comparison on the same input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "megasort.h"

namespace {

// Title keeps one byte beyond the 100 that are compared, and it stays zero, so a title always ends
// in a NUL.
struct Record {
  char Kind;
  char Title[101];
};

// The fixed seed gives the same records on every run, so timings can be compared between runs.
std::vector<Record> MakeRecords(std::size_t Count) {
  std::mt19937 Random(7);
  std::vector<Record> Records(Count);
  for (Record& R : Records) {
    R.Kind = "DFM"[Random() % 3];
    std::memset(R.Title, 0, sizeof R.Title);
    // Lengths run from 5 to 60, so at least 40 of the 100 key bytes are zero padding.
    std::size_t Length = 5 + Random() % 56;
    for (std::size_t i = 0; i < Length; ++i) R.Title[i] = static_cast<char>('A' + Random() % 58);
  }
  return Records;
}

// Built on the first call and then shared, so both benchmarks sort identical input.
const std::vector<Record>& Records() {
  static const std::vector<Record> Shared = MakeRecords(10000);
  return Shared;
}

void BM_Megasort(benchmark::State& State) {
  const std::vector<Record>& Input = Records();
  std::vector<const char*> Ptrs(Input.size());
  std::vector<std::uint32_t> RecNums(Input.size());
  for (auto _ : State) {
    // Each iteration starts again from input order; otherwise later ones would sort what is
    // already sorted. This refill is timed too.
    for (std::size_t i = 0; i < Input.size(); ++i) {
      Ptrs[i] = Input[i].Title;
      RecNums[i] = static_cast<std::uint32_t>(i);
    }
    Megasort(Ptrs.data(), RecNums.data(), 100, Ptrs.size());
    // The kind pointers must follow the title order: if RecNums starts 2, 0, Ptrs[0] points to the
    // kind of record 2. Records of equal kind then stay in title order only if the second sort is
    // stable.
    for (std::size_t i = 0; i < Input.size(); ++i) Ptrs[i] = &Input[RecNums[i]].Kind;
    Megasort(Ptrs.data(), RecNums.data(), 1, Ptrs.size());
    benchmark::DoNotOptimize(RecNums.data());
  }
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(Input.size()));
}
BENCHMARK(BM_Megasort);

void BM_StableSort(benchmark::State& State) {
  const std::vector<Record>& Input = Records();
  std::vector<std::uint32_t> RecNums(Input.size());
  auto ByTitle = [&](std::uint32_t A, std::uint32_t B) {
    return std::memcmp(Input[A].Title, Input[B].Title, 100) < 0;  // memcmp compares unsigned bytes
  };
  auto ByKind = [&](std::uint32_t A, std::uint32_t B) {
    return static_cast<unsigned char>(Input[A].Kind) < static_cast<unsigned char>(Input[B].Kind);
  };
  for (auto _ : State) {
    std::iota(RecNums.begin(), RecNums.end(), 0u);
    // The minor key goes first, as the stable sort by kind keeps title order within each kind.
    std::stable_sort(RecNums.begin(), RecNums.end(), ByTitle);
    std::stable_sort(RecNums.begin(), RecNums.end(), ByKind);
    benchmark::DoNotOptimize(RecNums.data());
  }
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(Input.size()));
}
BENCHMARK(BM_StableSort);

}  // namespace

BENCHMARK_MAIN();
