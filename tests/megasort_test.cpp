#include "megasort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

struct Sorted {
  std::vector<std::string> Keys;
  std::vector<std::uint32_t> RecNums;
};

// Sorts Keys (all KeyLength bytes long) and returns them in the new order
// with the record numbers that came with them.
Sorted SortKeys(const std::vector<std::string>& Keys, std::size_t KeyLength) {
  std::vector<const char*> Ptrs;
  for (const std::string& Key : Keys) Ptrs.push_back(Key.data());
  std::vector<std::uint32_t> RecNums(Keys.size());
  std::iota(RecNums.begin(), RecNums.end(), 0u);
  Megasort(Ptrs.data(), RecNums.data(), KeyLength, Ptrs.size());
  Sorted Result;
  for (std::size_t j = 0; j < Ptrs.size(); ++j) {
    Result.Keys.emplace_back(Ptrs[j], KeyLength);
    EXPECT_EQ(Ptrs[j], Keys[RecNums[j]].data()) << "record number left its reference";
  }
  Result.RecNums = RecNums;
  return Result;
}

std::string Key(const char* Text, std::size_t Length) {
  std::string Out(Length, '\0');
  std::memcpy(Out.data(), Text, std::min(Length, std::strlen(Text)));
  return Out;
}

struct SortCase {
  const char* Name;
  std::vector<std::string> Keys;
  std::size_t KeyLength;
  std::vector<std::uint32_t> Order;  // record numbers after the sort
};

TEST(MegasortTest, OrdersByUnsignedBytesStably) {
  const SortCase Cases[] = {
      {"no elements", {}, 4, {}},
      {"one element", {"b"}, 1, {0}},
      {"key length 0 changes nothing", {"b", "a", "c"}, 0, {0, 1, 2}},
      {"equal keys keep their order", {"b", "a", "b", "a", "b"}, 1, {1, 3, 0, 2, 4}},
      {"bytes after a NUL still decide",
       {std::string("ab\0z", 4), std::string("ab\0a", 4), std::string("ab\0\0", 4)},
       4,
       {2, 1, 0}},
      {"a prefix sorts first when zero-filled", {Key("Summary", 8), Key("Sum", 8)}, 8, {1, 0}},
      {"bytes of 128 and more sort last", {"\xe9", "z", "\x80", "\x7f", "A"}, 1, {4, 1, 3, 2, 0}},
      {"only the first KeyLength bytes count", {"ab", "aa", "ac"}, 1, {0, 1, 2}},
  };
  for (const SortCase& Case : Cases) {
    EXPECT_EQ(SortKeys(Case.Keys, Case.KeyLength).RecNums, Case.Order) << Case.Name;
  }
}

TEST(MegasortTest, TitleThenKindGivesReportOrder) {
  struct Record {
    char Kind;
    char Title[101];
  };
  std::vector<Record> Records = {{'M', "Calculator"}, {'F', "Sum"},   {'D', "Total"},
                                 {'F', "Clear"},      {'D', "Alpha"}, {'F', "Sum"}};
  std::vector<const char*> Ptrs;
  for (const Record& R : Records) Ptrs.push_back(R.Title);
  std::vector<std::uint32_t> RecNums(Records.size());
  std::iota(RecNums.begin(), RecNums.end(), 0u);
  Megasort(Ptrs.data(), RecNums.data(), 100, Ptrs.size());
  for (std::size_t i = 0; i < Ptrs.size(); ++i) Ptrs[i] = &Records[RecNums[i]].Kind;
  Megasort(Ptrs.data(), RecNums.data(), 1, Ptrs.size());
  EXPECT_EQ(RecNums, (std::vector<std::uint32_t>{4, 2, 3, 1, 5, 0}));
}

TEST(MegasortTest, AgreesWithStableSortOnRandomKeys) {
  std::mt19937 Random(20261222);
  struct Layout {
    std::size_t KeyLength;
    // Positions every key holds the same byte at, which the sort passes
    // over: the count for the position before them is then its own.
    std::vector<std::size_t> Same;
  };
  const Layout Layouts[] = {{1, {}}, {3, {}}, {17, {}}, {17, {0, 8, 9, 16}}, {5, {1, 2, 3, 4}}};
  for (const auto& [KeyLength, Same] : Layouts) {
    std::vector<std::string> Keys(5000);
    for (std::string& Key : Keys) {
      Key.resize(KeyLength);
      // A small alphabet gives many equal keys, which stability must order.
      for (char& c : Key) c = static_cast<char>("\0a\x80\xff"[Random() % 4]);
      for (std::size_t At : Same) Key[At] = 'a';
    }
    std::vector<std::uint32_t> Expected(Keys.size());
    std::iota(Expected.begin(), Expected.end(), 0u);
    std::stable_sort(Expected.begin(), Expected.end(), [&](std::uint32_t A, std::uint32_t B) {
      return std::lexicographical_compare(
          Keys[A].begin(), Keys[A].end(), Keys[B].begin(), Keys[B].end(), [](char X, char Y) {
            return static_cast<unsigned char>(X) < static_cast<unsigned char>(Y);
          });
    });
    EXPECT_EQ(SortKeys(Keys, KeyLength).RecNums, Expected)
        << "key length " << KeyLength << ", " << Same.size() << " positions alike";
  }
}

TEST(MegasortTest, OutOfMemoryEndsTheRun) {
  // No scratch array of these sizes can be had, so the arrays are never
  // read: the first is refused by the heap, the second overflows size_t.
  for (std::size_t Size : {static_cast<std::size_t>(-1) / 16, static_cast<std::size_t>(-1) / 4}) {
    Outcome Result = RunInChild([&] { Megasort(nullptr, nullptr, 1, Size); });
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Stdout, "out of memory\r\n");
  }
}

}  // namespace
