#include "prefixgroups.h"

#include <algorithm>
#include <map>

namespace {

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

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

std::vector<PrefixList> SplitByPrefix(const std::vector<std::string_view>& Titles) {
  if (Titles.size() <= kSplitAbove) return {};
  std::map<std::string_view, std::vector<std::uint32_t>> ByPrefix;
  for (std::size_t i = 0; i < Titles.size(); ++i)
    ByPrefix[PrefixOf(Titles[i])].push_back(static_cast<std::uint32_t>(i));
  std::vector<PrefixList> Lists;
  std::vector<std::uint32_t> Other;
  for (auto& [Prefix, Members] : ByPrefix) {
    if (!Prefix.empty() && Members.size() >= kPrefixAtLeast) {
      Lists.push_back({Prefix, std::move(Members)});
    } else {
      Other.insert(Other.end(), Members.begin(), Members.end());
    }
  }
  if (!Other.empty()) {
    // Gathered prefix by prefix: back to the group's order.
    std::sort(Other.begin(), Other.end());
    Lists.push_back({{}, std::move(Other)});
  }
  if (Lists.size() < 2) return {};
  return Lists;
}
