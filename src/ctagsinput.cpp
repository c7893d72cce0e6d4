#include "ctagsinput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "encoding.h"

namespace {

constexpr std::size_t kPiece = std::size_t{64} << 10;
// A logical line longer than this holds no #define worth reading.
constexpr std::size_t kMostKept = std::size_t{4} << 20;

// Just past the last line feed of Bytes that ends a logical line, one that
// no backslash continues; 0 for none.
std::size_t LastLogicalEnd(std::string_view Bytes) {
  for (std::size_t End = Bytes.size(); End > 0;) {
    const std::size_t Feed = Bytes.rfind('\n', End - 1);
    if (Feed == std::string_view::npos) return 0;
    std::size_t Last = Feed;
    if (Last > 0 && Bytes[Last - 1] == '\r') --Last;
    if (Last == 0 || Bytes[Last - 1] != '\\') return Feed + 1;
    End = Feed;
  }
  return 0;
}

// Just past the first line feed of Bytes that ends a logical line; 0 for
// none.
std::size_t FirstLogicalEnd(std::string_view Bytes) {
  for (std::size_t Feed = Bytes.find('\n'); Feed != std::string_view::npos;
       Feed = Bytes.find('\n', Feed + 1)) {
    std::size_t Last = Feed;
    if (Last > 0 && Bytes[Last - 1] == '\r') --Last;
    if (Last == 0 || Bytes[Last - 1] != '\\') return Feed + 1;
  }
  return 0;
}

std::int64_t FeedsIn(std::string_view Bytes) {
  return static_cast<std::int64_t>(CountLineFeeds(Bytes));
}

}  // namespace

void BlankBlockText(char* Bytes, std::size_t Size, std::int64_t& Line,
                    const std::vector<LineRange>& Blank, std::size_t& Next) {
  std::size_t At = 0;
  while (At < Size) {
    while (Next < Blank.size() && Blank[Next].Last < Line) ++Next;
    if (Next == Blank.size()) return;
    const void* Found = std::memchr(Bytes + At, '\n', Size - At);
    const std::size_t End =
        Found ? static_cast<std::size_t>(static_cast<const char*>(Found) - Bytes) : Size;
    if (Line >= Blank[Next].First) std::memset(Bytes + At, ' ', End - At);
    if (!Found) return;
    At = End + 1;
    ++Line;
  }
}

bool ReadWholeLines(int Fd, std::string& Buffer, const std::vector<LineRange>& Blank,
                    const std::function<void(std::string_view, std::int64_t)>& Take) {
  std::size_t Kept = 0;
  std::int64_t Line = 1;
  std::int64_t Blanking = 1;  // the line BlankBlockText has reached
  std::size_t NextBlank = 0;
  bool Passing = false;  // within a logical line too long to keep
  for (;;) {
    // Grown once, never cut: a thousand small files fill it once.
    if (Buffer.size() < Kept + kPiece) Buffer.resize(Kept + kPiece);
    const ssize_t Got = read(Fd, Buffer.data() + Kept, kPiece);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) return false;
    const std::size_t Have = Kept + static_cast<std::size_t>(Got);
    BlankBlockText(Buffer.data() + Kept, static_cast<std::size_t>(Got), Blanking, Blank, NextBlank);
    std::string_view Bytes(Buffer.data(), Have);
    std::size_t End = Got == 0 ? Have : LastLogicalEnd(Bytes);
    if (End == 0 && Have > kMostKept) {
      // No end in sight: what is kept is passed over, its lines counted.
      Line += FeedsIn(Bytes);
      Kept = 0;
      Passing = true;
      continue;
    }
    std::size_t Start = 0;
    if (Passing && End > 0) {
      // The rest of the long line, to its end, is passed over too.
      Start = FirstLogicalEnd(Bytes.substr(0, End));
      if (Start == 0) Start = End;  // it runs to the file's end
      Line += FeedsIn(Bytes.substr(0, Start));
      Passing = false;
    }
    if (End > Start) {
      Take(Bytes.substr(Start, End - Start), Line);
      Line += FeedsIn(Bytes.substr(Start, End - Start));
    }
    if (Got == 0) return true;
    Kept = Have - End;
    std::memmove(Buffer.data(), Buffer.data() + End, Kept);
  }
}
