#include "writeout.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

namespace {

PageState State;

// A place in a formatted text: a piece and an offset within it.
struct Place {
  int Piece = 0;
  std::size_t Offset = 0;
};

// The first line feed or form feed of Piece from From on, or npos.
std::size_t FirstControl(std::string_view Piece, std::size_t From) {
  std::string_view Rest = Piece.substr(From);
  const void* Lf = std::memchr(Rest.data(), '\n', Rest.size());
  std::size_t Stop =
      Lf ? static_cast<std::size_t>(static_cast<const char*>(Lf) - Rest.data()) : Rest.size();
  const void* Ff = std::memchr(Rest.data(), '\f', Stop);
  if (Ff) return From + static_cast<std::size_t>(static_cast<const char*>(Ff) - Rest.data());
  return Lf ? From + Stop : std::string_view::npos;
}

// The first line feed or form feed of Text at or after From, or the end.
Place NextControl(const FormattedText& Text, Place From) {
  for (; From.Piece < Text.Count; ++From.Piece, From.Offset = 0) {
    std::size_t At = FirstControl(Text.Pieces[From.Piece], From.Offset);
    if (At != std::string_view::npos) return {From.Piece, At};
  }
  return {Text.Count, 0};
}

Place After(Place At) { return {At.Piece, At.Offset + 1}; }

// Writes the text from From up to, not including, To: with line feeds as
// they are, or, where it is known to hold none, as plain bytes.
void WriteSpan(TextStream& OutputFile, const FormattedText& Text, Place From, Place To,
               bool Plain = false) {
  for (int p = From.Piece; p <= To.Piece && p < Text.Count; ++p) {
    std::string_view Piece = Text.Pieces[p];
    std::size_t Begin = p == From.Piece ? From.Offset : 0;
    std::size_t End = p == To.Piece ? To.Offset : Piece.size();
    if (End <= Begin) continue;
    if (Plain) {
      WritePlain(OutputFile, Piece.substr(Begin, End - Begin));
    } else {
      WriteBytes(OutputFile, Piece.data() + Begin, End - Begin);
    }
  }
}

// A page break. The writing pass opens the new page with an empty line, the
// header right-aligned in 78 columns, the rest of the call's text (from
// Rest on) and one more line feed; past the report's last page, at its
// closing form feed, it writes nothing more.
void WritePageBreak(int Pass, TextStream& OutputFile, const FormattedText& Text, Place Rest) {
  State.LineCount = 2;
  ++State.PageNumber;
  if (Pass == kCountingPass) {
    State.HighPageNumber = State.PageNumber;
    return;
  }
  if (State.PageNumber >= State.HighPageNumber) return;
  FormattedText Header;
  static_assert(kPageNumberWidth == 5, "the header's format says 5");
  FormatPieces(Header, "Page %5lld of %5lld", static_cast<long long>(State.PageNumber),
               static_cast<long long>(State.HighPageNumber - 1));
  std::size_t Length = 0;
  for (int p = 0; p < Header.Count; ++p) Length += Header.Pieces[p].size();
  static const std::string kBlanks(kHeaderWidth, ' ');
  WriteBytes(OutputFile, "\n", 1);
  if (Length < kHeaderWidth) WriteBytes(OutputFile, kBlanks.data(), kHeaderWidth - Length);
  WriteSpan(OutputFile, Header, {}, {Header.Count, 0});
  WriteBytes(OutputFile, "\n", 1);
  WriteSpan(OutputFile, Text, Rest, {Text.Count, 0});
  WriteBytes(OutputFile, "\n", 1);
}

}  // namespace

void WriteOutput(int Pass, std::int64_t* EntryPage, TextStream& OutputFile,
                 const char* FormatString, ...) {
  if (Pass != State.OldPass) {
    // Both passes start alike, so they break pages at the same places.
    State.PageNumber = 1;
    State.LineCount = 2;
    State.OldPass = Pass;
  }
  FormattedText Text;
  va_list Args;
  va_start(Args, FormatString);
  FormatPieces(Text, FormatString, Args);
  va_end(Args);

  if (Pass == kCountingPass && EntryPage && *EntryPage == 0) *EntryPage = State.PageNumber;
  // The writing pass writes as the scan goes: the text up to each line
  // feed the scan finds, then the line end.
  bool Writing = Pass != kCountingPass;
  Place Written;
  Place At = NextControl(Text, {});
  for (; At.Piece < Text.Count; At = NextControl(Text, After(At))) {
    bool LineFeed = Text.Pieces[At.Piece][At.Offset] == '\n';
    if (LineFeed && State.LineCount <= State.PageLength) {
      ++State.LineCount;
      if (Writing) {
        WriteSpan(OutputFile, Text, Written, At, true);
        WriteLine(OutputFile, {}, '\n');
        Written = After(At);
      }
      continue;
    }
    // A page break ends the scan: the rest of the call's text goes into the
    // next page's header block uncounted, in both passes alike. A line feed
    // past the page's limit is written as the form feed that breaks it.
    if (Writing) {
      WriteSpan(OutputFile, Text, Written, At, true);
      WriteLine(OutputFile, {}, '\f');
    }
    WritePageBreak(Pass, OutputFile, Text, After(At));
    break;
  }
  if (At.Piece == Text.Count && Writing) WriteSpan(OutputFile, Text, Written, At, true);
  if (Pass != kCountingPass && Pass != kWritingPass) {
    Fatal("Illegal pass number: %d\n", Pass);
  }
}

namespace {

// Ends a plain line whose text the writing pass has written: its one line
// feed counts, or breaks the page, written as the form feed that breaks it.
// Inline: it ends most lines of a report, in both passes.
[[gnu::always_inline]] inline void EndPlainLine(int Pass, TextStream& OutputFile) {
  bool Breaks = State.LineCount > State.PageLength;
  if (Pass == kWritingPass) WriteLine(OutputFile, {}, Breaks ? '\f' : '\n');
  if (!Breaks) {
    ++State.LineCount;
    return;
  }
  FormattedText Rest;
  WritePageBreak(Pass, OutputFile, Rest, {});
}

// A pass's first call, or one with a pass that ends the run: rare enough for
// the formatted call itself.
bool NeedsFormattedCall(int Pass) {
  return Pass != State.OldPass || (Pass != kCountingPass && Pass != kWritingPass);
}

}  // namespace

void WritePlainLine(int Pass, TextStream& OutputFile,
                    std::initializer_list<std::string_view> Pieces, std::int64_t* EntryPage) {
  if (NeedsFormattedCall(Pass)) {
    std::string Line;
    for (std::string_view Piece : Pieces) Line += Piece;
    return WriteOutput(Pass, EntryPage, OutputFile, "%s\n", Line.c_str());
  }
  if (Pass == kCountingPass && EntryPage && *EntryPage == 0) *EntryPage = State.PageNumber;
  if (Pass == kWritingPass) {
    for (std::string_view Piece : Pieces) WritePlain(OutputFile, Piece);
  }
  EndPlainLine(Pass, OutputFile);
}

namespace {

// What Count plain lines do in the counting pass, a page at a time.
void CountPlainLines(TextStream& OutputFile, std::size_t Count) {
  while (Count > 0) {
    if (State.LineCount > State.PageLength) {
      EndPlainLine(kCountingPass, OutputFile);
      --Count;
      continue;
    }
    const auto Room = static_cast<std::size_t>(State.PageLength - State.LineCount + 1);
    const std::size_t Fitting = std::min(Count, Room);
    State.LineCount += static_cast<std::int64_t>(Fitting);
    Count -= Fitting;
  }
}

// A line with a form feed breaks the page at it, whatever the count; what
// follows the form feed goes uncounted into the next page's header block.
void CountFormFeedLine(TextStream& OutputFile) {
  FormattedText Rest;
  WritePageBreak(kCountingPass, OutputFile, Rest, {});
}

}  // namespace

void WriteTextLines(int Pass, TextStream& OutputFile, const GlossaryEntry& Entry) {
  if (Entry.TextLines == 0) return;
  // A pass's first call, and a form feed written, go through the formatted
  // call, which breaks the page at the form feed.
  if (NeedsFormattedCall(Pass) || (Pass == kWritingPass && TextHasFormFeed(Entry))) {
    ForEachTextLine(Entry, [&](std::string_view Line) {
      WriteOutput(Pass, nullptr, OutputFile, "%s\n", Line.data());
    });
  } else if (Pass == kCountingPass) {
    // Counting looks at no text: the lines' number and where their form
    // feeds stand tell the pages.
    std::size_t Counted = 0;
    ForEachFormFeedLine(Entry, [&](std::size_t Line) {
      CountPlainLines(OutputFile, Line - Counted);
      CountFormFeedLine(OutputFile);
      Counted = Line + 1;
    });
    CountPlainLines(OutputFile, Entry.TextLines - Counted);
  } else {
    ForEachTextLine(Entry, [&](std::string_view Line) {
      WritePlain(OutputFile, Line);
      EndPlainLine(Pass, OutputFile);
    });
  }
}

const PageState& CurrentPageState() { return State; }

void ResetWriter(const PageState& Start) { State = Start; }
