// Any bytes -> every keyword search, the line scan and the copy of plain
// lines, each checked against
// a plain byte-by-byte reading of what it must find. The searches are
// chosen by the processor at run time, so without this a machine with AVX2
// would never fuzz the SSE2 one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "keywordscan.h"
#include "linescan.h"

namespace {

// A keyword starts at At, or as much of one as Window still holds.
bool KeywordOrItsStartAt(std::string_view Window, std::size_t At) {
  std::string_view Rest = Window.substr(At);
  for (const Keyword& Word : kKeywords) {
    if (Rest.starts_with(Word.Text) || Word.Text.starts_with(Rest)) return true;
  }
  return false;
}

// Where each search must stop for every start: the windows share their
// end, so where a keyword may be cut off is the same for all of them.
struct Reference {
  std::vector<bool> Stops;              // a keyword, or its cut-off start, at i
  std::vector<std::int64_t> LineFeeds;  // line feeds before i
};

Reference ReadByteByByte(std::string_view Bytes) {
  Reference Out{std::vector<bool>(Bytes.size()), std::vector<std::int64_t>(Bytes.size() + 1)};
  for (std::size_t i = 0; i < Bytes.size(); ++i) {
    Out.Stops[i] = KeywordOrItsStartAt(Bytes, i);
    Out.LineFeeds[i + 1] = Out.LineFeeds[i] + (Bytes[i] == '\n');
  }
  return Out;
}

void CheckSearch(const Reference& Expected, std::string_view Bytes, std::size_t Skip,
                 std::size_t (*Search)(std::string_view, std::int64_t&)) {
  std::size_t Stop = Skip;
  while (Stop < Bytes.size() && !Expected.Stops[Stop]) ++Stop;
  std::int64_t Feeds = -1;
  std::size_t Found = Search(Bytes.substr(Skip), Feeds);
  std::size_t Want = Stop == Bytes.size() ? std::string_view::npos : Stop - Skip;
  if (Found != Want || Feeds != Expected.LineFeeds[Stop] - Expected.LineFeeds[Skip]) std::abort();
}

void CheckLineScan(std::string_view Text) {
  std::size_t Length = Text.find('\n');
  if (Length == std::string_view::npos) Length = Text.size();
  std::string_view Line = Text.substr(0, Length);
  auto First = [&](char C) { return std::min(Line.find(C), Length); };
  LineFacts Facts = ScanLine(Text);
  if (Facts.Length != Length || Facts.FirstNul != First('\0') || Facts.FirstSlash != First('/') ||
      Facts.FirstFormFeed != First('\f')) {
    std::abort();
  }
}

// The plain lines copied are the lines before the first that holds a NUL,
// a form feed or "/*", each without its line end, ended by a NUL.
void CheckPlainLines(std::string_view Text) {
  std::string Want;
  std::size_t Taken = 0, Count = 0;
  for (std::size_t Lf; (Lf = Text.find('\n', Taken)) != std::string_view::npos; Taken = Lf + 1) {
    std::string_view Line = Text.substr(Taken, Lf - Taken);
    if (Line.find('\0') != Line.npos || Line.find('\f') != Line.npos ||
        Line.find("/*") != Line.npos)
      break;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    Want.append(Line).push_back('\0');
    ++Count;
  }
  std::vector<char> Out(Text.size() + kPlainLinesSlack);
  PlainLines Done = CopyPlainLines(Text, Out.data());
  if (Done.Taken != Taken || Done.Count != Count ||
      std::string_view(Out.data(), Done.Stored) != Want) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  // Every start within the first vector widths, so that each byte meets the
  // wide loops' lanes and tails at every offset.
  const Reference Expected = ReadByteByByte(Bytes);
  for (std::size_t Skip = 0; Skip <= std::min<std::size_t>(Size, 32); ++Skip) {
    CheckSearch(Expected, Bytes, Skip, FindKeywordPortable);
#if defined(__x86_64__)
    if (HasAvx2Search()) CheckSearch(Expected, Bytes, Skip, FindKeywordAvx2);
#endif
    CheckSearch(Expected, Bytes, Skip, FindKeyword);
    CheckLineScan(Bytes.substr(Skip));
    CheckPlainLines(Bytes.substr(Skip));
  }
  return 0;
}
