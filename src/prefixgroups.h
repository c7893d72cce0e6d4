// How a long contents group is split: C libraries name their parts by a
// prefix of their names (av_, avcodec_, ucol_; AV in AVFrame), which is
// what a reader scans a list of them for.
#ifndef TALVEN_PREFIXGROUPS_H_
#define TALVEN_PREFIXGROUPS_H_

#include <cstdint>
#include <string_view>
#include <vector>

// A group of more than this many titles is split by their prefixes.
constexpr std::size_t kSplitAbove = 50;
// A prefix of fewer titles than this is no list of its own.
constexpr std::size_t kPrefixAtLeast = 5;
// No list a reader scrolls holds more titles than this: a longer one is
// split again by the next part of its names, or cut into runs.
constexpr std::size_t kListAtMost = 100;

// Title's prefix: the part through the first '_' after its first
// character ("av_" of "av_malloc"), else the capitals before the one that
// starts a lower-case word ("AV" of "AVFrame"); empty where it has neither.
std::string_view PrefixOf(std::string_view Title);

// The part of Title past a prefix of Shared bytes: through the next '_'
// after the byte that follows it ("av_frame_" of "av_frame_alloc" past
// "av_"); PrefixOf for Shared 0; empty where it has none.
std::string_view NextPartOf(std::string_view Title, std::size_t Shared);

// One list of a split group: its prefix (empty for the other of its
// level), the positions of its titles in the group, in the group's order,
// and, past kListAtMost titles, the lists it is split into in turn. A run
// of a list whose names share no further part has Last set: it is labelled
// by the distinguishing starts of its first name (Prefix) and last (Last).
struct PrefixList {
  std::string_view Prefix, Last;
  std::vector<std::uint32_t> Members;
  std::vector<PrefixList> Parts;
};

// The lists a group of Titles (in report order) is split into: one per
// prefix of at least kPrefixAtLeast titles, in byte order of the prefixes,
// then the other, where any title is left; each past kListAtMost titles
// split again. Empty where the group is not split: it has at most
// kSplitAbove titles, or at most kListAtMost that would be one list.
std::vector<PrefixList> SplitByPrefix(const std::vector<std::string_view>& Titles);

#endif  // TALVEN_PREFIXGROUPS_H_
