#include "linescan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

LineFacts Reference(std::string_view Text) {
  LineFacts Facts;
  Facts.Length = std::min(Text.size(), Text.find('\n'));
  std::string_view Line = Text.substr(0, Facts.Length);
  Facts.FirstNul = std::min(Line.size(), Line.find('\0'));
  Facts.FirstSlash = std::min(Line.size(), Line.find('/'));
  Facts.FirstFormFeed = std::min(Line.size(), Line.find('\f'));
  return Facts;
}

void ExpectAgrees(const std::string& Text) {
  LineFacts Want = Reference(Text), Got = ScanLine(Text);
  EXPECT_EQ(Got.Length, Want.Length) << Text;
  EXPECT_EQ(Got.FirstNul, Want.FirstNul) << Text;
  EXPECT_EQ(Got.FirstSlash, Want.FirstSlash) << Text;
  EXPECT_EQ(Got.FirstFormFeed, Want.FirstFormFeed) << Text;
}

// Each byte that counts, alone or with the others, before and after the
// line feed, at every offset within and across the 16-byte steps.
TEST(LineScanTest, FindsTheLineEndAndTheFirstOfEachByteBeforeIt) {
  const std::string Tails[] = {"",
                               "\n",
                               "/",
                               std::string(1, '\0'),
                               "\f",
                               "a/b\fc",
                               std::string("x\0y/\f\n", 6),
                               "\n/\f",
                               std::string("\n\0", 2),
                               "//\f\f\n\n",
                               "/* text */\r\n/*END*/\r\n"};
  for (const std::string& Tail : Tails) {
    for (std::size_t Pad = 0; Pad < 40; ++Pad) {
      ExpectAgrees(std::string(Pad, 'w') + Tail);
      ExpectAgrees(std::string(Pad, 'w') + Tail + std::string(Pad, 'v'));
    }
  }
}

TEST(LineScanTest, AgreesWithThePlainScanOnRandomText) {
  std::mt19937 Random(7);
  // Other low bytes (a tab, \x01, \x0b) and high ones are no line end,
  // NUL or form feed, however alike they look to the wide steps.
  const char Bytes[] = {'a',  'b',  ' ',  '\r',   '\n',   '/',    '*',
                        '\f', '\0', '\t', '\x01', '\x0b', '\x8c', '\xff'};
  for (int Round = 0; Round < 5000; ++Round) {
    std::string Text(Random() % 100, 'a');
    for (char& C : Text) C = Random() % 8 == 0 ? Bytes[Random() % sizeof Bytes] : 'x';
    ExpectAgrees(Text);
  }
}

// The lines CopyPlainLines must take, read one by one.
struct Copied {
  std::size_t Taken = 0;
  std::size_t Count = 0;
  std::string Stored;
};

Copied PlainLinesOf(std::string_view Text) {
  Copied Want;
  for (std::size_t Lf; (Lf = Text.find('\n', Want.Taken)) != std::string_view::npos;) {
    std::string_view Line = Text.substr(Want.Taken, Lf - Want.Taken);
    if (Line.find('\0') != Line.npos || Line.find('\f') != Line.npos ||
        Line.find("/*") != Line.npos) {
      break;
    }
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    Want.Stored.append(Line).push_back('\0');
    ++Want.Count;
    Want.Taken = Lf + 1;
  }
  return Want;
}

// The copy agrees with the lines read one by one, and writes nothing past
// the room it is given.
void ExpectCopiesPlainLines(const std::string& Text) {
  constexpr char kGuard = '\x5a';
  const std::size_t Room = Text.size() + kPlainLinesSlack;
  std::vector<char> Out(Room + 64, kGuard);
  PlainLines Got = CopyPlainLines(Text, Out.data());
  Copied Want = PlainLinesOf(Text);
  EXPECT_EQ(Got.Taken, Want.Taken) << Text;
  EXPECT_EQ(Got.Count, Want.Count) << Text;
  EXPECT_EQ(std::string(Out.data(), Got.Stored), Want.Stored) << Text;
  EXPECT_EQ(std::count(Out.begin() + static_cast<std::ptrdiff_t>(Room), Out.end(), kGuard), 64)
      << Text;
}

// Lines of many lengths, CR LF and LF, each stop (a NUL, a form feed, a
// "/*", split across steps too) at every offset, and a last line the text
// cuts off.
TEST(LineScanTest, CopiesThePlainLinesBeforeTheFirstThatNeedsALook) {
  const std::string Stops[] = {
      "", std::string(1, '\0'), "\f", "/*", "/*END*/", "/ *", "*/", "/", "a/b", "\r\r", "\t\x0b"};
  for (const std::string& Stop : Stops) {
    for (std::size_t Pad = 0; Pad < 40; ++Pad) {
      std::string Text;
      for (std::size_t Line = 0; Line < 6; ++Line) {
        Text += std::string((Pad * (Line + 3)) % 37, 'w') + (Line % 2 ? "\r\n" : "\n");
      }
      ExpectCopiesPlainLines(Text + std::string(Pad, 'x') + Stop + "y\r\nmore\r\n");
      ExpectCopiesPlainLines(Text + std::string(Pad, 'x') + Stop);
    }
  }
}

TEST(LineScanTest, CopiesPlainLinesAsTheyAreReadOneByOne) {
  std::mt19937 Random(11);
  const char Bytes[] = {'\n', '\n', '\r', '/', '*', '\f', '\0', '\t', '\x8c'};
  for (int Round = 0; Round < 5000; ++Round) {
    std::string Text(Random() % 300, 'a');
    for (char& C : Text) C = Random() % 12 == 0 ? Bytes[Random() % sizeof Bytes] : 'x';
    ExpectCopiesPlainLines(Text);
  }
}

}  // namespace
