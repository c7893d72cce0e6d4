#include "writeout.h"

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

// The first line feed or form feed of Text at or after From, or the end.
Place NextControl(const FormattedText& Text, Place From) {
  for (; From.Piece < Text.Count; ++From.Piece, From.Offset = 0) {
    std::string_view Piece = Text.Pieces[From.Piece].substr(From.Offset);
    const void* Lf = std::memchr(Piece.data(), '\n', Piece.size());
    std::size_t Stop =
        Lf ? static_cast<std::size_t>(static_cast<const char*>(Lf) - Piece.data()) : Piece.size();
    const void* Ff = std::memchr(Piece.data(), '\f', Stop);
    if (Ff) Stop = static_cast<std::size_t>(static_cast<const char*>(Ff) - Piece.data());
    if (Lf || Ff) return {From.Piece, From.Offset + Stop};
  }
  return {Text.Count, 0};
}

// Writes the text from From up to, not including, To.
void WriteSpan(TextStream& OutputFile, const FormattedText& Text, Place From, Place To) {
  for (int p = From.Piece; p <= To.Piece && p < Text.Count; ++p) {
    std::string_view Piece = Text.Pieces[p];
    std::size_t Begin = p == From.Piece ? From.Offset : 0;
    std::size_t End = p == To.Piece ? To.Offset : Piece.size();
    if (End > Begin) WriteBytes(OutputFile, Piece.data() + Begin, End - Begin);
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

void WriteOutput(int Pass, GlossaryEntry* ThisEntry, TextStream& OutputFile,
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

  if (Pass == kCountingPass && ThisEntry && ThisEntry->PageNumber == 0) {
    ThisEntry->PageNumber = State.PageNumber;
  }
  Place End = {Text.Count, 0};
  Place At = NextControl(Text, {});
  for (; At.Piece < Text.Count; At = NextControl(Text, {At.Piece, At.Offset + 1})) {
    bool LineFeed = Text.Pieces[At.Piece][At.Offset] == '\n';
    if (LineFeed && State.LineCount <= State.PageLength) {
      ++State.LineCount;
      continue;
    }
    // A page break ends the scan: the rest of the call's text goes into the
    // next page's header block uncounted, in both passes alike. A line feed
    // past the page's limit is written as the form feed that breaks it.
    if (Pass != kCountingPass) {
      WriteSpan(OutputFile, Text, {}, At);
      WriteBytes(OutputFile, "\f", 1);
    }
    WritePageBreak(Pass, OutputFile, Text, {At.Piece, At.Offset + 1});
    break;
  }
  if (At.Piece == Text.Count && Pass != kCountingPass) WriteSpan(OutputFile, Text, {}, End);
  if (Pass != kCountingPass && Pass != kWritingPass) {
    Fatal("Illegal pass number: %d\n", Pass);
  }
}

void WritePlainLine(int Pass, TextStream& OutputFile, std::string_view Line) {
  if (Pass != State.OldPass || (Pass != kCountingPass && Pass != kWritingPass)) {
    return WriteOutput(Pass, nullptr, OutputFile, "%s\n", Line.data());
  }
  // The one line feed, at the end, counts or breaks the page.
  bool Breaks = State.LineCount > State.PageLength;
  if (Pass == kWritingPass) WriteLine(OutputFile, Line, Breaks ? '\f' : '\n');
  if (!Breaks) {
    ++State.LineCount;
    return;
  }
  FormattedText Rest;
  WritePageBreak(Pass, OutputFile, Rest, {});
}

const PageState& CurrentPageState() { return State; }

void ResetWriter(const PageState& Start) { State = Start; }
