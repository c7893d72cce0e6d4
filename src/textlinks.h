// The words of a text that name other entries: a word that looks like
// code and is an entry's title leads to that entry. The HTML makes them
// links, the manual pages their SEE ALSO.
#ifndef TALVEN_TEXTLINKS_H_
#define TALVEN_TEXTLINKS_H_

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reportmodel.h"

// Whether Title is a C identifier: letters, digits and '_', no digit first.
bool IsIdentifier(std::string_view Title);

// Whether a word of a text that is an entry's title is taken for it: where
// it looks like code, with an underscore, a digit or a capital after its
// first letter, or with After, the character right after it, a '('. So
// "index" stays a word and "index()" links.
bool LooksLikeCode(std::string_view Word, char After);

// The titles a word of a text may link to, each with its entries in report
// order. Most words of a text are no title: a word's length, first and last
// byte rule most out before the map is asked.
struct LinkTargets {
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> Entries;
  std::array<std::uint64_t, 1024> Filter{};

  static std::size_t FilterBit(std::string_view Word) {
    auto First = static_cast<unsigned char>(Word.front());
    auto Last = static_cast<unsigned char>(Word.back());
    return (Word.size() * 131 + First * 31 + Last) & (1024 * 64 - 1);
  }
  void Add(std::string_view Word, std::uint32_t RecNum) {
    Entries[Word].push_back(RecNum);
    std::size_t Bit = FilterBit(Word);
    Filter[Bit / 64] |= std::uint64_t{1} << (Bit % 64);
  }
  const std::vector<std::uint32_t>* Find(std::string_view Word) const {
    std::size_t Bit = FilterBit(Word);
    if (!(Filter[Bit / 64] >> (Bit % 64) & 1)) return nullptr;
    auto Found = Entries.find(Word);
    return Found == Entries.end() ? nullptr : &Found->second;
  }
};

// The entries whose titles are identifiers, by their places in the report.
LinkTargets TargetsOf(const ReportModel& Model);

inline constexpr std::uint32_t kNoEntry = UINT32_MAX;

// The entry of a title that a word in Self's text leads to: the one in
// Self's own file where there is one, else the first in report order;
// never Self.
std::uint32_t LinkedEntry(const std::vector<std::uint32_t>& Candidates, const ReportModel& Model,
                          std::uint32_t Self);

#endif  // TALVEN_TEXTLINKS_H_
