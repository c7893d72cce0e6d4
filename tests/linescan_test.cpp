#include "linescan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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

}  // namespace
