#include "prefixgroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(PrefixGroupsTest, PrefixOfATitle) {
  const struct {
    const char* Title;
    const char* Prefix;
  } Cases[] = {
      {"av_malloc", "av_"},
      {"avcodec_send_packet", "avcodec_"},
      {"ucol_open", "ucol_"},
      {"u_strlen", "u_"},
      {"AV_LOG_ERROR", "AV_"},
      {"AVFrame", "AV"},
      {"AVCodecContext", "AV"},
      {"UChar", "U"},
      {"_hidden_x", "_hidden_"},  // the first '_' past the first character
      {"__x", "__"},
      {"a_", "a_"},
      {"my_file.c", "my_"},
      {"Frame", ""},  // a capital that starts a word is no prefix
      {"AVERROR", ""},
      {"AV1Frame", ""},
      {"avframe", ""},
      {"_", ""},
      {"x", ""},
      {"", ""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(PrefixOf(Case.Title), Case.Prefix) << Case.Title;
}

// Each list as "prefix:positions", the other as "other:...".
std::string Shown(const std::vector<PrefixList>& Lists) {
  std::string Out;
  for (const PrefixList& List : Lists) {
    if (!Out.empty()) Out += " ";
    Out += List.Prefix.empty() ? "other" : std::string(List.Prefix);
    Out += ":" + std::to_string(List.Members.size());
  }
  return Out;
}

// Count names: Stem then two lower-case letters, in byte order.
void AddNames(std::vector<std::string>& Names, const std::string& Stem, int Count) {
  for (int i = 0; i < Count; ++i)
    Names.push_back(Stem + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26));
}

TEST(PrefixGroupsTest, ALongGroupSplitByItsPrefixes) {
  const struct {
    std::vector<std::pair<std::string, int>> Stems;  // in byte order
    const char* Lists;
  } Cases[] = {
      {{{"av_", 30}, {"avcodec_", 20}}, ""},  // 50: not split
      {{{"av_", 30}, {"avcodec_", 21}}, "av_:30 avcodec_:21"},
      {{{"av_", 47}, {"avio_", 4}}, "av_:47 other:4"},  // too few for a list
      {{{"av_", 46}, {"avio_", 5}}, "av_:46 avio_:5"},
      {{{"a", 3}, {"av_", 48}}, "av_:48 other:3"},
      {{{"av_", 51}}, ""},    // one list is no split
      {{{"alpha", 60}}, ""},  // nor is all other
      {{{"AVA_", 10}, {"AVCodec", 10}, {"AVFrame", 10}, {"AV_", 20}, {"AVe", 3}},
       "AV:20 AVA_:10 AV_:20 other:3"},
      // The other gathered from two prefixes, back in the group's order.
      {{{"AVA_", 3}, {"AVCodec", 20}, {"AV_", 25}, {"AVe", 3}}, "AV:20 AV_:25 other:6"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Names;
    for (const auto& [Stem, Count] : Case.Stems) AddNames(Names, Stem, Count);
    const std::vector<std::string_view> Titles(Names.begin(), Names.end());
    const std::vector<PrefixList> Lists = SplitByPrefix(Titles);
    EXPECT_EQ(Shown(Lists), Case.Lists) << Names.front() << ", " << Names.size() << " names";
    // Every title once, each list in the group's order.
    std::vector<int> Seen(Titles.size());
    for (const PrefixList& List : Lists) {
      EXPECT_TRUE(std::is_sorted(List.Members.begin(), List.Members.end()));
      for (std::uint32_t At : List.Members) {
        ++Seen[At];
        if (!List.Prefix.empty()) {
          EXPECT_EQ(PrefixOf(Titles[At]), List.Prefix);
        }
      }
    }
    if (!Lists.empty()) {
      EXPECT_EQ(std::count(Seen.begin(), Seen.end(), 1), static_cast<long>(Seen.size()));
    }
  }
}

}  // namespace
