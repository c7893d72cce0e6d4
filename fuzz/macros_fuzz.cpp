// Source bytes -> the macros learnt from their #define lines -> what ctags
// is told of them and what a declaration's words show of them: whatever
// the sources define, every option is one line ctags takes as one option.
#include <cstdlib>
#include <string>
#include <string_view>

#include "ctagsinput.h"
#include "declarations.h"
#include "encoding.h"
#include "macros.h"

namespace {

bool IsName(std::string_view Text) {
  if (Text.empty() || (Text.front() >= '0' && Text.front() <= '9')) return false;
  for (char c : Text) {
    if (!IsWordByte(c)) return false;
  }
  return true;
}

// -INAME, -INAME+ or -DNAME(PARAMETERS)=LEAVES, no blank, no control.
void CheckOption(std::string_view Line) {
  if (Line.size() < 3 || Line[0] != '-' || (Line[1] != 'I' && Line[1] != 'D')) std::abort();
  for (char c : Line) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) std::abort();
  }
  std::string_view Rest = Line.substr(2);
  if (Line[1] == 'I') {
    if (Rest.ends_with('+')) Rest.remove_suffix(1);
    if (!IsName(Rest)) std::abort();
    return;
  }
  const std::size_t Equals = Rest.find('=');
  if (Equals == std::string_view::npos) std::abort();
  const std::string_view Head = Rest.substr(0, Equals);
  const std::size_t Open = Head.find('(');
  if (!IsName(Head.substr(0, Open))) std::abort();
  if (Open != std::string_view::npos) {
    // (a,b) or (a,...) or (...): names and commas only.
    if (!Head.ends_with(')')) std::abort();
    std::string_view List = Head.substr(Open + 1, Head.size() - Open - 2);
    while (!List.empty()) {
      const std::size_t Comma = std::min(List.find(','), List.size());
      std::string_view One = List.substr(0, Comma);
      if (Comma == List.size() && One.ends_with("...")) One.remove_suffix(3);
      if (!One.empty() && !IsName(One)) std::abort();
      List.remove_prefix(std::min(Comma + 1, List.size()));
    }
  }
  // What it leaves: its argument, or a pointer to it.
  for (char c : Rest.substr(Equals + 1)) {
    if (!IsWordByte(c) && c != '(' && c != ')' && c != '*') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string Source(reinterpret_cast<const char*>(Data), Size);
  // Its first line's number chooses the lines blanked, as a block's text.
  std::int64_t Line = 1;
  std::size_t Next = 0;
  const std::vector<LineRange> Blank = {{2, 3}};
  BlankBlockText(Source.data(), Source.size(), Line, Blank, Next);
  MacroFacts Facts;
  // In two pieces at a line's end, as a long file is read.
  const std::size_t Cut = Source.find('\n', Source.size() / 2);
  const std::string_view Text = Source;
  if (Cut == std::string_view::npos) {
    CollectDefines(Text, 0, 1, Facts);
  } else {
    CollectDefines(Text.substr(0, Cut + 1), 0, 1, Facts);
    const auto Before = static_cast<std::int64_t>(CountLineFeeds(Text.substr(0, Cut + 1)));
    CollectDefines(Text.substr(Cut + 1), 0, 1 + Before, Facts);
  }
  ResolveMacros(Facts);
  const std::string Options = CtagsMacroOptions(Facts);
  if (!Options.empty() && Options.back() != '\n') std::abort();
  for (std::size_t At = 0; At < Options.size();) {
    const std::size_t End = Options.find('\n', At);
    CheckOption(std::string_view(Options).substr(At, End - At));
    At = End + 1;
  }
  // Every line as a declaration's words: the macros among them are words
  // of them, each no longer than the line.
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t End = std::min(Text.find('\n', At), Text.size());
    const std::string_view Words = Text.substr(At, End - At);
    std::size_t Shown = 0;
    for (const std::string& Macro : MacrosAmong(Facts, Words)) Shown += Macro.size();
    if (Shown > Words.size()) std::abort();
    OpensBlockAlone(Facts, Words);
    NamesAParameter(Words);
    At = End + 1;
  }
  return 0;
}
