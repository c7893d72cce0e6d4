#include "roff.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "encoding.h"

namespace {

// The bytes that are not written as they are: roff's escape and minus,
// the quote of an argument, controls and tab, and every byte past ASCII.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 256; ++c) {
    Table[static_cast<std::size_t>(c)] = c < 0x20 || c >= 0x7F || c == '\\' || c == '-' || c == '"';
  }
  return Table;
}();

// A character past ASCII as its code point: man and mandoc read it so in
// any locale, and no byte of it can be taken for roff.
void AppendCodePointEscape(std::string& Out, std::uint32_t Value) {
  Out.append("\\[u");
  const char* Digits = "0123456789ABCDEF";
  int Shift = Value > 0xFFFF ? (Value > 0xFFFFF ? 20 : 16) : 12;
  for (; Shift >= 0; Shift -= 4) Out.push_back(Digits[(Value >> Shift) & 15]);
  Out.push_back(']');
}

// One special byte's character at Text[At], appended as roff shows it;
// returns its length. Argument: the '"' that would end a quoted argument.
std::size_t AppendSpecial(std::string& Out, std::string_view Text, std::size_t At, RoffLine& Line,
                          bool Fill, bool Argument) {
  const char c = Text[At];
  const std::size_t Replaced = ReplacedLength(Text, At);
  if (Replaced) {
    AppendCodePointEscape(Out, 0xFFFD);
    return Replaced;
  }
  if (c == '\\') {
    Out.append("\\e");
  } else if (c == '-') {
    Out.append("\\-");
  } else if (c == '"') {
    Out.append(Argument ? "\\(dq" : "\"");
  } else if (c == '\t') {
    Out.push_back(Fill ? ' ' : '\t');
  } else if (c == '\r') {
    return 1;  // as the other formats' code blocks drop it
  } else if (c == '\f' || c == '\n') {
    if (Fill) {
      Out.push_back(' ');
    } else {
      EndRoffLine(Out, Line);
      return 1;
    }
  } else {
    const CodePoint Char = FirstCodePoint(Text.substr(At));
    AppendCodePointEscape(Out, Char.Value);
    Line.Last = 'x';
    Line.Start = false;
    return Char.Length;
  }
  Line.Last = Out.back();
  Line.Start = false;
  return 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\n'; }

// How many bytes the word of Text from At takes once escaped.
std::size_t WordWidth(std::string_view Text, std::size_t At) {
  std::size_t Width = 0;
  while (At < Text.size() && !IsBlank(Text[At])) {
    const char c = Text[At];
    if (!kSpecialBytes[static_cast<unsigned char>(c)]) {
      ++Width;
      ++At;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      Width += c == '"' ? 4 : 2;
      ++At;
    } else {
      Width += 9;  // \[uXXXXX] at most
      At += std::max<std::size_t>(1, ReplacedLength(Text, At));
      while (At < Text.size() && (static_cast<unsigned char>(Text[At]) & 0xC0) == 0x80) ++At;
    }
  }
  return Width;
}

// A blank of filled text: a line end where the next word would take the
// line past 80 bytes, the blanks before it dropped (roff would drop them,
// and a checker finds fault with them), unless they are all the line has.
void AppendFilledBlank(std::string& Out, std::string_view Text, std::size_t At, RoffLine& Line) {
  constexpr std::size_t kMostLine = 80;
  const std::size_t Column = Out.size() - Line.Begin;
  if (!Line.Start && Column + 1 + WordWidth(Text, At + 1) > kMostLine) {
    std::size_t End = Out.size();
    while (End > Line.Begin && Out[End - 1] == ' ') --End;
    if (End > Line.Begin) {
      Out.resize(End);
      Out.push_back('\n');
      Line = {};
      return;
    }
  }
  Out.push_back(' ');
  Line.Last = ' ';
  Line.Start = false;
}

void AppendEscaped(std::string& Out, std::string_view Text, RoffLine& Line, bool Fill,
                   bool Argument) {
  std::size_t At = 0;
  while (At < Text.size()) {
    if (Line.Start) Line.Begin = Out.size();
    if (Line.Start && !Argument && (Text[At] == '.' || Text[At] == '\'')) Out.append("\\&");
    const bool Wraps = Fill && !Argument;
    if (Wraps && IsBlank(Text[At])) {
      AppendFilledBlank(Out, Text, At, Line);
      ++At;
      continue;
    }
    std::size_t Plain = At;
    while (Plain < Text.size() && !kSpecialBytes[static_cast<unsigned char>(Text[Plain])] &&
           !(Wraps && Text[Plain] == ' '))
      ++Plain;
    if (Plain > At) {
      Out.append(Text, At, Plain - At);
      Line.Last = Text[Plain - 1];
      Line.Start = false;
      At = Plain;
      continue;
    }
    At += AppendSpecial(Out, Text, At, Line, Fill, Argument);
  }
}

}  // namespace

void AppendRoffText(std::string& Out, std::string_view Text, RoffLine& Line, bool Fill) {
  AppendEscaped(Out, Text, Line, Fill, false);
}

void EndRoffLine(std::string& Out, RoffLine& Line) {
  if (Line.Last == ' ' || Line.Last == '\t') Out.append("\\&");
  Out.push_back('\n');
  Line = {};
}

void AppendRoffLine(std::string& Out, std::string_view Line, bool Fill) {
  std::string Scratch;
  RoffLine State;
  AppendRoffText(Out, AsUtf8(Line, Scratch), State, Fill);
  EndRoffLine(Out, State);
}

void AppendRoffArgument(std::string& Out, std::string_view Text) {
  std::string Scratch;
  RoffLine State;
  State.Start = false;
  Out.push_back('"');
  AppendEscaped(Out, AsUtf8(Text, Scratch), State, true, true);
  Out.push_back('"');
}
