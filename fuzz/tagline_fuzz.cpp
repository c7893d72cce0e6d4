// ctags's output bytes -> tags: what a hostile or broken ctags may write.
#include <cstdlib>
#include <string>
#include <string_view>

#include "declarations.h"
#include "encoding.h"
#include "tagline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  SourceTag Tag;
  std::string Path;
  while (!Bytes.empty()) {
    const std::size_t End = std::min(Bytes.find('\n'), Bytes.size());
    const std::string_view Line = Bytes.substr(0, End);
    Bytes.remove_prefix(std::min(End + 1, Bytes.size()));
    if (ParseTagLine(Line, Tag, Path) != TagLine::kTag) continue;
    // A tag names a path and stands on a line a file can have; its text is
    // no longer than the line it came from.
    if (Path.empty() || Tag.LineNumber < 1 || Tag.LineNumber > (std::int64_t{1} << 53)) {
      std::abort();
    }
    if (Tag.Name.size() + Path.size() + Tag.Kind.size() > Line.size()) std::abort();
    // What a declaring macro's use is told by: read in bounded time.
    NamesAParameter(Tag.Signature);
    // Escapes undone give valid UTF-8 where the line was.
    if (IsValidUtf8(Line) && (!IsValidUtf8(Tag.Name) || !IsValidUtf8(Path))) {
      // A lone half of a pair (\ud800) is no character: allowed through as
      // its three bytes, as a path may hold any bytes.
      if (Line.find("\\ud") == std::string_view::npos &&
          Line.find("\\uD") == std::string_view::npos)
        std::abort();
    }
  }
  return 0;
}
