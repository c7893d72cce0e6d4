#include "textstore.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "test_util.h"
#include "textio.h"

namespace {

// A byte for each offset, not repeating within a page, so that a byte moved
// or lost where the store grows shows.
char PatternAt(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 4099) % 26); }

TEST(TextStoreTest, KeepsEveryByteWhereverItGrows) {
  // From wherever the tests before left the store, past several doublings.
  const std::size_t Start = StoredSize();
  std::string Piece;
  std::size_t Total = 0;
  for (std::size_t Size = 1; Total < (40u << 20); Size = Size * 3 % 300007 + 1) {
    Piece.resize(Size);
    for (std::size_t i = 0; i < Size; ++i) Piece[i] = PatternAt(Total + i);
    AppendToStore(Piece);
    Total += Size;
  }
  ASSERT_EQ(StoredSize(), Start + Total);
  std::string_view All = StoredBytes(Start, Total);
  std::size_t Wrong = 0;
  while (Wrong < Total && All[Wrong] == PatternAt(Wrong)) ++Wrong;
  EXPECT_EQ(Wrong, Total) << "the first byte that changed";
  CutStore(Start);
  EXPECT_EQ(StoredSize(), Start);
}

TEST(TextStoreTest, LinesEndInANulAndCutTextsLeaveNothing) {
  const std::size_t Start = StoredSize();
  AppendToStore("first\r\n");
  EndStoredLine(Start + 5);  // the line end dropped for the NUL
  EXPECT_EQ(StoredBytes(Start, StoredSize() - Start), std::string_view("first\0", 6));
  AppendToStore("dropped");
  CutStore(Start + 6);
  AppendToStore("x");
  EndStoredLine(StoredSize());
  EXPECT_EQ(StoredBytes(Start, StoredSize() - Start), std::string_view("first\0x\0", 8));
  // A line that fills the store to its last byte: its NUL takes new room.
  const std::size_t Full = TheTextStore.Capacity - StoredSize();
  const std::size_t LineStart = StoredSize();
  AppendToStore(std::string(Full, 'y'));
  EndStoredLine(StoredSize());
  ASSERT_EQ(StoredSize(), LineStart + Full + 1);
  std::string_view Line = StoredBytes(LineStart, Full + 1);
  EXPECT_EQ(Line.find_first_not_of('y'), Full);
  EXPECT_EQ(Line.back(), '\0');
  EXPECT_EQ(StoredBytes(Start, 8), std::string_view("first\0x\0", 8));
  CutStore(Start);
}

// Where the address space has room for the store to grow but not for a
// second mapping to copy it into, it grows as at any other time, every byte
// kept: its first growth past a megabyte is the one that copies.
TEST(TextStoreTest, GrowsWhereNoCopyFits) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  Outcome Result = RunInChild([] {
    if (TheTextStore.Data != nullptr) munmap(TheTextStore.Data, TheTextStore.Capacity);
    TheTextStore = TextStore{};
    std::string Piece(4096, ' ');
    auto Append = [&](std::size_t Upto) {
      while (StoredSize() < Upto) {
        for (std::size_t i = 0; i < Piece.size(); ++i) Piece[i] = PatternAt(StoredSize() + i);
        AppendToStore(Piece);
      }
    };
    Append((1u << 20) - Piece.size());
    std::size_t Pages = 0;
    std::ifstream("/proc/self/statm") >> Pages;
    const auto Used = static_cast<rlim_t>(Pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    struct rlimit Limit = {Used + (3u << 20), Used + (3u << 20)};
    setrlimit(RLIMIT_AS, &Limit);
    Append(3u << 19);
    std::string_view All = StoredBytes(0, StoredSize());
    for (std::size_t i = 0; i < All.size(); ++i) {
      if (All[i] != PatternAt(i)) EndProcess(1);
    }
    EndProcess(0);
  });
  EXPECT_EQ(Result.Status, 0) << Result.Stdout;
}

}  // namespace
