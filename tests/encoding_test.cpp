#include "encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

constexpr char kR[] = "\xEF\xBF\xBD";  // U+FFFD

TEST(EncodingTest, WellFormedUtf8) {
  struct Case {
    std::string Text;
    bool Valid;
  };
  const Case Cases[] = {
      {"", true},
      {"plain ASCII, longer than eight bytes", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // é € U+1F600
      {"\xEF\xBF\xBF \xF4\x8F\xBF\xBF", true},              // U+FFFF, U+10FFFF
      {"caf\xE9", false},                                   // Latin-1
      {"\x80 stray continuation", false},
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xF0\x80\x80\xAF", false},  // overlong, four bytes
      {"\xF0\x8F\xBF\xBF", false},  // overlong, the last below U+10000
      {"\xF0\x90\x80\x80", true},   // U+10000
      {"\xF0\x90\x80\x41", false},  // the fourth byte no continuation
      {"\xF0\x90\x41\x80", false},  // nor the third
      {"\xE2\x82\x41", false},
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"cut \xE2\x82", false},  // sequence cut by the line's end
      {"\xC3 \xA9", false},
      {"12345678\xC3\xA9", true},  // right after an ASCII word
  };
  for (const Case& C : Cases) EXPECT_EQ(IsValidUtf8(C.Text), C.Valid) << C.Text;
}

TEST(EncodingTest, InvalidLinesAreReadAsWindows1252) {
  std::string Scratch;
  const std::string Valid = "na\xC3\xAFve";
  EXPECT_EQ(AsUtf8(Valid, Scratch).data(), Valid.data()) << "a valid line is not copied";
  const std::pair<std::string, std::string> Cases[] = {
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x93quoted\x94 \x96 dash", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x93 dash"},
      {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: C1
      // One bad byte makes the whole line Windows-1252, good sequences too.
      {"\xC3\xA9 and \xE9", "\xC3\x83\xC2\xA9 and \xC3\xA9"},
  };
  for (const auto& [Line, Utf8] : Cases) EXPECT_EQ(AsUtf8(Line, Scratch), Utf8) << Line;
}

// Lines are read each on its own: a Windows-1252 line beside UTF-8 ones
// leaves them as they are, and an empty line stays.
TEST(EncodingTest, EachOfSeveralLinesIsReadOnItsOwn) {
  std::string Scratch;
  const std::pair<std::string, std::string> Cases[] = {
      {"caf\xC3\xA9\nfine", "caf\xC3\xA9\nfine"},
      {"caf\xE9\n\xE2\x80\xA6", "caf\xC3\xA9\n\xE2\x80\xA6"},
      {"\n\xC3\xA9 \xE9\n\n\x93\n", "\n\xC3\x83\xC2\xA9 \xC3\xA9\n\n\xE2\x80\x9C\n"},
  };
  for (const auto& [Text, Utf8] : Cases) EXPECT_EQ(LinesAsUtf8(Text, Scratch), Utf8) << Text;
}

// Every byte from 0x80 to 0x9F, as the WHATWG table of Windows-1252 gives
// it (the five it leaves undefined as the C1 control of the same value).
TEST(EncodingTest, Windows1252HighBytes) {
  const std::uint32_t Expected[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string Scratch;
  for (int Byte = 0x80; Byte <= 0x9F; ++Byte) {
    std::string Line(1, static_cast<char>(Byte));
    CodePoint Char = FirstCodePoint(AsUtf8(Line, Scratch));
    EXPECT_EQ(Char.Value, Expected[Byte - 0x80]) << std::hex << Byte;
  }
  // The dashes by name, as they are most often met.
  EXPECT_EQ(AsUtf8("\x96\x97", Scratch), "\xE2\x80\x93\xE2\x80\x94");
}

TEST(EncodingTest, BackToWindows1252WhereItHasAPlace) {
  struct Case {
    std::string Utf8;
    bool Fits;
    std::string Bytes;
  };
  const Case Cases[] = {
      {"plain", true, "plain"},
      {"caf\xC3\xA9 \xC3\xBF \xC2\xA0", true, "caf\xE9 \xFF \xA0"},
      {"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xB8", true, "\x80 \x93q\x94 \x9F"},
      {"\xCE\xB1 alpha", false, ""},
      {"\xC2\x81 a C1 control", false, ""},
      {"\xE2\x86\x92 arrow", false, ""},
  };
  std::string Out;
  for (const Case& C : Cases) {
    EXPECT_EQ(ToWindows1252(C.Utf8, Out), C.Fits) << C.Utf8;
    if (C.Fits) {
      EXPECT_EQ(Out, C.Bytes) << C.Utf8;
    }
  }
}

TEST(EncodingTest, CodePointsBothWays) {
  for (std::uint32_t Value : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    std::string Text;
    AppendCodePoint(Text, Value);
    ASSERT_TRUE(IsValidUtf8(Text)) << Value;
    CodePoint Back = FirstCodePoint(Text);
    EXPECT_EQ(Back.Value, Value);
    EXPECT_EQ(Back.Length, Text.size());
  }
}

// What no report shows as it is, and its neighbours, which stay.
TEST(EncodingTest, WhatTheReportsReplace) {
  const std::pair<std::string, std::size_t> Cases[] = {
      {"\x01", 1},
      {"\x1B[31m", 1},
      {"\x1F", 1},
      {"\x7F", 1},
      {"\xC2\x80", 2},
      {"\xC2\x85", 2},
      {"\xC2\x9F", 2},
      {"\xE2\x80\xAA", 3},
      {"\xE2\x80\xAE", 3},
      {"\xE2\x81\xA6", 3},
      {"\xE2\x81\xA9", 3},
      {"\t", 0},
      {"\n", 0},
      {"\r", 0},
      {"\f", 0},
      {" ", 0},
      {"~", 0},
      {"\xC2\xA0", 0},
      {"\xE2\x80\x8E", 0},
      {"\xE2\x80\xA9", 0},
      {"\xE2\x80\xAF", 0},
      {"\xE2\x81\xA5", 0},
      {"\xE2\x81\xAA", 0},
      {"\xE2\x80\x94", 0},
      {"\xC3\xA9", 0},
      {"\xF0\x9F\x98\x80", 0},
  };
  for (const auto& [Text, Length] : Cases) {
    EXPECT_EQ(ReplacedLength("a" + Text + "b", 1), Length) << Text;
    EXPECT_EQ(ReplacedLength(Text, 0), Length) << Text;
    if (Length > 0) {
      EXPECT_TRUE(MayStartReplaced(static_cast<unsigned char>(Text[0]))) << Text;
    }
  }
}

// A long text is escaped piece by piece: no piece ends inside a
// character, unless no character starts within its length.
TEST(EncodingTest, PiecesEndBetweenCharacters) {
  const std::string Text = "ab\xE2\x80\xAE\xC2\x85\xF0\x9F\x98\x80";
  EXPECT_EQ(CharacterStart(Text, 1), 1u);
  EXPECT_EQ(CharacterStart(Text, 4), 2u);
  EXPECT_EQ(CharacterStart(Text, 6), 5u);
  EXPECT_EQ(CharacterStart(Text, 10), 7u);
  EXPECT_EQ(CharacterStart(Text, 99), Text.size());
  for (std::size_t Most = 1; Most <= Text.size() + 1; ++Most) {
    std::string_view Rest = Text;
    std::string Joined;
    while (!Rest.empty()) {
      std::string_view Piece = TakePiece(Rest, Most);
      ASSERT_FALSE(Piece.empty());
      EXPECT_LE(Piece.size(), Most);
      if (Most >= 4) {
        EXPECT_TRUE(IsValidUtf8(Piece)) << Most << ": " << Piece;
      }
      Joined.append(Piece);
    }
    EXPECT_EQ(Joined, Text) << Most;
  }
}

// The text between Open and the Close after it in Text, split at LF.
std::vector<std::string> LinesBetween(const std::string& Text, const std::string& Open,
                                      const std::string& Close, const std::string& Separator) {
  std::vector<std::string> Lines;
  std::size_t At = Text.find(Open);
  if (At == std::string::npos) return Lines;
  At += Open.size();
  const std::size_t End = Text.find(Close, At);
  if (End == std::string::npos) return Lines;
  for (std::size_t Start = At;;) {
    const std::size_t Next = std::min(Text.find(Separator, Start), End);
    Lines.push_back(Text.substr(Start, Next - Start));
    if (Next == End) break;
    Start = Next + Separator.size();
  }
  return Lines;
}

// One policy: a text's lines, a title and a file name holding what no
// report shows as it is come out the same in the HTML, the Markdown and
// the JSON, each such character as U+FFFD, its neighbours as they are.
TEST(EncodingTest, TheHtmlMarkdownAndJsonShowTheSame) {
  const std::string R = kR;
  const std::pair<std::string, std::string> Lines[] = {
      {"del \x7F end", "del " + R + " end"},
      {"nel \xC2\x85 c1 \xC2\x80 \xC2\x9F end", "nel " + R + " c1 " + R + " " + R + " end"},
      {"rlo \xE2\x80\xAE lre \xE2\x80\xAA lri \xE2\x81\xA6 pdi \xE2\x81\xA9 end",
       "rlo " + R + " lre " + R + " lri " + R + " pdi " + R + " end"},
      {"esc \x1B[31m red", "esc " + R + "[31m red"},
      {"bell \x07 bs \x08 vt \x0B end", "bell " + R + " bs " + R + " vt " + R + " end"},
      // Not UTF-8, so Windows-1252: 0x85 is an ellipsis there, 0x81 a C1
      // control.
      {"cp1252 \x85 \x81 \x93q\x94 end",
       "cp1252 \xE2\x80\xA6 " + R + " \xE2\x80\x9Cq\xE2\x80\x9D end"},
      {"kept \xC2\xA0 \xE2\x80\x94 \xE2\x80\x8E \xE2\x80\x8F \xE2\x81\xAA end",
       "kept \xC2\xA0 \xE2\x80\x94 \xE2\x80\x8E \xE2\x80\x8F \xE2\x81\xAA end"},
  };
  const std::string Title = "Del\x7F Nel\xC2\x85 Rlo\xE2\x80\xAE Esc\x1B";
  const std::string ShownTitle = "Del" + R + " Nel" + R + " Rlo" + R + " Esc" + R;
  const std::string File = "x\x1B\xC2\x85\xE2\x81\xA6y.c";
  const std::string ShownFile = "x" + R + R + R + "y.c";
  TempDir Dir;
  std::string Source = "/*DATA " + Title + "*/\n";
  std::vector<std::string> Shown;
  for (const auto& [Line, Show] : Lines) {
    Source += Line + "\n";
    Shown.push_back(Show);
  }
  WriteFile(Dir / File, Source + "/*END\n");
  WriteFile(Dir / "list", File + "\n");
  for (const char* Name : {"ref.html", "ref.md", "ref.json"})
    ASSERT_EQ(RunTalven({"list", Name}, Dir.Path).Status, 0) << Name;
  const std::string Html = ReadFile(Dir / "ref.html");
  const std::string Markdown = ReadFile(Dir / "ref.md");
  const std::string Json = ReadFile(Dir / "ref.json");

  EXPECT_EQ(LinesBetween(Html, "</h3>\n<pre>\n", "</pre>", "\n"), Shown) << "HTML";
  EXPECT_EQ(LinesBetween(Markdown, "```text\n", "\n```", "\n"), Shown) << "Markdown";
  EXPECT_EQ(LinesBetween(Json, "\"text\": [\n        \"", "\"\n      ]", "\",\n        \""), Shown)
      << "JSON";

  EXPECT_NE(Html.find("<h3><code><bdi>" + ShownTitle + "</bdi></code> <span class=\"file\">(<bdi>" +
                      ShownFile + "</bdi>:1)"),
            std::string::npos)
      << Html;
  EXPECT_NE(Markdown.find("></a>" + ShownTitle + " `" + ShownFile + ":1`\n"), std::string::npos)
      << Markdown;
  EXPECT_NE(Json.find("\"title\": \"" + ShownTitle + "\",\n      \"file\": \"" + ShownFile + "\","),
            std::string::npos)
      << Json;
}

}  // namespace

// Eight bytes at a time, and the bytes past the last eight, at every
// start and length: as many as a byte-by-byte count finds.
TEST(EncodingTest, CountLineFeedsCountsEveryOne) {
  std::string Text;
  for (int k = 0; k < 300; ++k)
    Text.push_back(k % 7 == 0 || k % 11 == 3 ? '\n' : static_cast<char>(k));
  Text += std::string(20, '\n') + "\x8A\x0A\x0B\xFF\n";
  for (std::size_t Start = 0; Start < 16; ++Start) {
    for (std::size_t Length = 0; Start + Length <= Text.size(); Length += 1 + Length / 8) {
      const std::string_view Piece = std::string_view(Text).substr(Start, Length);
      EXPECT_EQ(CountLineFeeds(Piece),
                static_cast<std::size_t>(std::count(Piece.begin(), Piece.end(), '\n')))
          << Start << " " << Length;
    }
  }
}
