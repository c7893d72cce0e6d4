#include "writeout.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

namespace {

PageState State;

// A line feed past the page's limit becomes a form feed: a page break.
void WritePageBreak(int Pass, TextStream& OutputFile, std::string_view Rest) {
  State.LineCount = 2;
  ++State.PageNumber;
  if (Pass == kCountingPass) {
    State.HighPageNumber = State.PageNumber;
    return;
  }
  if (State.PageNumber >= State.HighPageNumber) return;  // the report's closing form feed
  static std::string Header;
  FormatTo(Header, "Page %5lld of %5lld", static_cast<long long>(State.PageNumber),
           static_cast<long long>(State.HighPageNumber - 1));
  // An empty line, the header right-aligned in 78 columns, the rest of the
  // call's text and one more line feed.
  constexpr std::size_t kHeaderWidth = 78;
  static const std::string kBlanks(kHeaderWidth, ' ');
  WriteBytes(OutputFile, "\n", 1);
  if (Header.size() < kHeaderWidth)
    WriteBytes(OutputFile, kBlanks.data(), kHeaderWidth - Header.size());
  WriteText(OutputFile, Header);
  WriteBytes(OutputFile, "\n", 1);
  WriteBytes(OutputFile, Rest.data(), Rest.size());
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
  static std::string Line;
  va_list Args;
  va_start(Args, FormatString);
  FormatText(Line, FormatString, Args);
  va_end(Args);

  if (Pass == kCountingPass && ThisEntry && ThisEntry->PageNumber == 0) {
    ThisEntry->PageNumber = State.PageNumber;
  }
  std::string_view Text(Line);
  bool Broke = false;
  // Formatted from strings, the text holds no NUL before its end.
  for (const char* At = std::strpbrk(Line.c_str(), "\n\f"); At; At = std::strpbrk(At + 1, "\n\f")) {
    std::size_t i = static_cast<std::size_t>(At - Line.c_str());
    if (Line[i] == '\n') {
      if (State.LineCount <= State.PageLength) {
        ++State.LineCount;
        continue;
      }
      Line[i] = '\f';
    }
    // A page break ends the scan: the rest of the call's text goes into the
    // next page's header block uncounted, in both passes alike.
    if (Pass != kCountingPass) WriteBytes(OutputFile, Line.data(), i + 1);
    WritePageBreak(Pass, OutputFile, Text.substr(i + 1));
    Broke = true;
    break;
  }
  if (!Broke && Pass != kCountingPass) WriteText(OutputFile, Line);
  if (Pass != kCountingPass && Pass != kWritingPass) {
    Fatal("Illegal pass number: %d\n", Pass);
  }
}

const PageState& CurrentPageState() { return State; }

void ResetWriter(const PageState& Start) { State = Start; }
