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

TEST(PrefixGroupsTest, NextPartOfATitle) {
  const struct {
    const char* Title;
    std::size_t Shared;
    const char* Part;
  } Cases[] = {
      {"av_frame_alloc", 3, "av_frame_"},
      {"av_frame_side_data_free", 9, "av_frame_side_"},
      {"av_malloc", 3, ""},
      {"av__x", 3, ""},  // the '_' must come past the byte after the prefix
      {"av__x_y", 3, "av__x_"},
      {"av_", 3, ""},
      {"AVCodec_x", 2, "AVCodec_"},
      {"AVFrame", 2, ""},
      {"AVFrame", 0, "AV"},  // the first level is the prefix
      {"ucol_open", 0, "ucol_"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(NextPartOf(Case.Title, Case.Shared), Case.Part) << Case.Title << " " << Case.Shared;
}

// Each list as "prefix:count", the other as "other:count", a run as
// "first~last:count", a list split again with its parts in brackets.
std::string Shown(const std::vector<PrefixList>& Lists) {
  std::string Out;
  for (const PrefixList& List : Lists) {
    if (!Out.empty()) Out += " ";
    Out += List.Prefix.empty() ? "other" : std::string(List.Prefix);
    if (!List.Last.empty()) Out += "~" + std::string(List.Last);
    Out += ":" + std::to_string(List.Members.size());
    if (!List.Parts.empty()) Out += "[" + Shown(List.Parts) + "]";
  }
  return Out;
}

// Lists split Members (positions in Titles, in order) into: each a part of
// them in order, each once; no list a reader scrolls longer than
// kListAtMost; a prefix list's names all start with its prefix, a run's
// between its first and last starts.
void ExpectSound(const std::vector<std::string_view>& Titles,
                 const std::vector<std::uint32_t>& Members, const std::vector<PrefixList>& Lists) {
  std::vector<std::uint32_t> Seen;
  for (const PrefixList& List : Lists) {
    EXPECT_TRUE(std::is_sorted(List.Members.begin(), List.Members.end()));
    Seen.insert(Seen.end(), List.Members.begin(), List.Members.end());
    if (List.Parts.empty()) {
      EXPECT_LE(List.Members.size(), kListAtMost) << List.Prefix;
    } else {
      ExpectSound(Titles, List.Members, List.Parts);
    }
    for (std::uint32_t At : List.Members) {
      if (!List.Last.empty()) {
        EXPECT_GE(Titles[At].substr(0, List.Prefix.size()), List.Prefix);
        EXPECT_LE(Titles[At].substr(0, List.Last.size()), List.Last);
      } else if (!List.Prefix.empty()) {
        EXPECT_TRUE(Titles[At].starts_with(List.Prefix)) << Titles[At];
      }
    }
  }
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(Seen, Members);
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
      // Past 100 a list is split again by the next part of its names.
      {{{"av_", 60}, {"av_dict_", 4}, {"av_frame_", 60}, {"avcodec_", 20}},
       "av_:124[av_frame_:60 other:64] avcodec_:20"},
      // A part all names share is no list: the parts under it are.
      {{{"av_frame_", 50}, {"av_frame_side_", 60}}, "av_frame_side_:60 other:50"},
      {{{"av_", 30}, {"av_x_", 101}}, "av_x_:101[av_x_a~av_x_bx:50 av_x_by~av_x_d:51] other:30"},
      // Names that share no further part: runs of at most 100, as even as
      // they go, each from its first name's start to its last's.
      {{{"av_", 150}}, "av_a~av_cw:75 av_cx~av_f:75"},
      {{{"alpha", 101}}, "alphaa~alphabx:50 alphaby~alphad:51"},
      {{{"a", 3}, {"alpha", 120}, {"av_", 30}},
       "av_:30 other:123[aa~alphacf:61 alphacg~alphae:62]"},
      {{{"u_", 301}}, "u_a~u_cw:75 u_cx~u_ft:75 u_fu~u_iq:75 u_ir~u_l:76"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Names;
    for (const auto& [Stem, Count] : Case.Stems) AddNames(Names, Stem, Count);
    ASSERT_TRUE(std::is_sorted(Names.begin(), Names.end())) << Names.front();
    const std::vector<std::string_view> Titles(Names.begin(), Names.end());
    const std::vector<PrefixList> Lists = SplitByPrefix(Titles);
    EXPECT_EQ(Shown(Lists), Case.Lists) << Names.front() << ", " << Names.size() << " names";
    std::vector<std::uint32_t> All(Titles.size());
    for (std::uint32_t i = 0; i < All.size(); ++i) All[i] = i;
    if (!Lists.empty()) ExpectSound(Titles, All, Lists);
  }
}

}  // namespace
