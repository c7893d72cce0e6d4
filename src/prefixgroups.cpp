#include "prefixgroups.h"

#include <algorithm>
#include <map>

namespace {

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

using Titles = std::vector<std::string_view>;
using Positions = std::vector<std::uint32_t>;

// Members split by their next part past Shared bytes: a list per part of
// enough names, in byte order of the parts, then the other.
std::vector<PrefixList> SplitLevel(const Titles& All, const Positions& Members,
                                   std::size_t Shared) {
  std::map<std::string_view, Positions> ByPart;
  for (std::uint32_t At : Members) ByPart[NextPartOf(All[At], Shared)].push_back(At);
  std::vector<PrefixList> Lists;
  Positions Other;
  for (auto& [Part, Names] : ByPart) {
    if (!Part.empty() && Names.size() >= kPrefixAtLeast) {
      Lists.push_back({Part, {}, std::move(Names), {}});
    } else {
      Other.insert(Other.end(), Names.begin(), Names.end());
    }
  }
  if (!Other.empty()) {
    // Gathered part by part: back to the group's order.
    std::sort(Other.begin(), Other.end());
    Lists.push_back({{}, {}, std::move(Other), {}});
  }
  return Lists;
}

// Name's start that tells it from Neighbour: one byte past what they
// share, and past the Shared bytes of the list's prefix.
std::string_view StartOf(std::string_view Name, std::string_view Neighbour, std::size_t Shared) {
  std::size_t Same = 0;
  while (Same < Name.size() && Same < Neighbour.size() && Name[Same] == Neighbour[Same]) ++Same;
  return Name.substr(0, std::max(Same, Shared) + 1);
}

// Members cut into as few runs of at most kListAtMost as they take, of
// sizes that differ by one at most, in their order.
std::vector<PrefixList> Runs(const Titles& All, const Positions& Members, std::size_t Shared) {
  const std::size_t Count = (Members.size() + kListAtMost - 1) / kListAtMost;
  std::vector<PrefixList> Lists;
  std::size_t Begin = 0;
  for (std::size_t k = 0; k < Count; ++k) {
    const std::size_t End = Begin + (Members.size() - Begin) / (Count - k);
    const std::string_view First = All[Members[Begin]], Last = All[Members[End - 1]];
    // The first run's first name told from its last, the last run's last
    // from its first: "aa" to "alphacg", "alphach" to "alphae".
    const std::string_view Before = Begin > 0 ? All[Members[Begin - 1]] : Last;
    const std::string_view After = End < Members.size() ? All[Members[End]] : First;
    Lists.push_back({StartOf(First, Before, Shared),
                     StartOf(Last, After, Shared),
                     Positions(Members.begin() + static_cast<std::ptrdiff_t>(Begin),
                               Members.begin() + static_cast<std::ptrdiff_t>(End)),
                     {}});
    Begin = End;
  }
  return Lists;
}

std::vector<PrefixList> SplitLong(const Titles& All, const Positions& Members,
                                  std::string_view Prefix);

// Each list past kListAtMost split in turn: a prefix's by its next part,
// the other, whose names share nothing further, into runs.
void SplitEachLong(const Titles& All, std::vector<PrefixList>& Lists, std::size_t Shared) {
  for (PrefixList& List : Lists) {
    if (List.Members.size() <= kListAtMost) continue;
    List.Parts = List.Prefix.empty() ? Runs(All, List.Members, Shared)
                                     : SplitLong(All, List.Members, List.Prefix);
  }
}

// The lists of Members, more than kListAtMost names that share Prefix. A
// part that all of them share is no list: the one under it is looked for.
std::vector<PrefixList> SplitLong(const Titles& All, const Positions& Members,
                                  std::string_view Prefix) {
  std::vector<PrefixList> Lists = SplitLevel(All, Members, Prefix.size());
  while (Lists.size() == 1 && !Lists[0].Prefix.empty()) {
    Prefix = Lists[0].Prefix;
    Lists = SplitLevel(All, Members, Prefix.size());
  }
  if (Lists.size() < 2) return Runs(All, Members, Prefix.size());
  SplitEachLong(All, Lists, Prefix.size());
  return Lists;
}

}  // namespace

std::string_view PrefixOf(std::string_view Title) {
  const std::size_t Underscore = Title.size() > 1 ? Title.find('_', 1) : Title.npos;
  if (Underscore != Title.npos) return Title.substr(0, Underscore + 1);
  std::size_t Capitals = 0;
  while (Capitals < Title.size() && IsCapital(Title[Capitals])) ++Capitals;
  // The last capital of the run starts the word after the prefix.
  if (Capitals >= 2 && Capitals < Title.size() && IsLower(Title[Capitals]))
    return Title.substr(0, Capitals - 1);
  return {};
}

std::string_view NextPartOf(std::string_view Title, std::size_t Shared) {
  if (Shared == 0) return PrefixOf(Title);
  const std::size_t Underscore =
      Title.size() > Shared + 1 ? Title.find('_', Shared + 1) : Title.npos;
  return Underscore == Title.npos ? std::string_view() : Title.substr(0, Underscore + 1);
}

std::vector<PrefixList> SplitByPrefix(const std::vector<std::string_view>& Titles) {
  if (Titles.size() <= kSplitAbove) return {};
  Positions All(Titles.size());
  for (std::size_t i = 0; i < All.size(); ++i) All[i] = static_cast<std::uint32_t>(i);
  if (Titles.size() > kListAtMost) return SplitLong(Titles, All, {});
  std::vector<PrefixList> Lists = SplitLevel(Titles, All, 0);
  if (Lists.size() < 2) return {};
  return Lists;
}
