#include "keywordscan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The plain definition: the first place where a keyword starts, or where
// the end of the text cuts off the start of one.
std::size_t Reference(std::string_view Text, long long& LineFeeds) {
  LineFeeds = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    std::string_view Rest = Text.substr(i);
    for (std::string_view Keyword : {kModuleKeyword, kFunctionKeyword, kDataKeyword}) {
      if (Rest.starts_with(Keyword) ||
          (Rest.size() < Keyword.size() && Keyword.starts_with(Rest))) {
        return i;
      }
    }
    LineFeeds += Text[i] == '\n';
  }
  return std::string_view::npos;
}

void ExpectAgrees(const std::string& Text) {
  long long Expected = -1;
  long long Got = -1;
  std::size_t Want = Reference(Text, Expected);
  EXPECT_EQ(FindKeyword(Text, Got), Want) << Text;
  EXPECT_EQ(Got, Expected) << Text;
}

TEST(KeywordScanTest, FindsTheFirstKeywordAndCountsLinesBeforeIt) {
  const std::string Code = "int x; /* a comment */\n  y = a / b;\n/*\n";
  const char* Cases[] = {
      "",
      "\n\n\n",
      "/*DATA x*/\n",
      "/*MODULE y",
      "/*FUNCTIONx",  // no blank: no keyword
      "/*Data x*/\n/*DATA y*/",
      "/*FUNCTION",  // cut off at the end: may be one
      "abc /*F",     // the same
      "abc /*Fx",    // cannot be one
      "/*M/*DATA z*/",
  };
  for (const char* Tail : Cases) {
    // The same text at every offset within and after the 16-byte steps.
    for (std::size_t Pad = 0; Pad < 40; ++Pad) ExpectAgrees(std::string(Pad, '\n') + Tail);
    for (int Copies = 0; Copies < 6; ++Copies) {
      std::string Text;
      for (int i = 0; i < Copies; ++i) Text += Code;
      ExpectAgrees(Text + Tail);
      ExpectAgrees(Text + Tail + Code);
    }
  }
}

TEST(KeywordScanTest, AgreesWithThePlainSearchOnRandomText) {
  std::mt19937 Random(99);
  const std::string Pieces[] = {
      "/",       "*",         "\n",          "M",        "D", "F", "/*",   "/*M",
      "/*DATA ", "/*MODULE ", "/*FUNCTION ", "UNCTION ", "x", " ", "\r\n", std::string(1, '\0')};
  for (int Round = 0; Round < 3000; ++Round) {
    std::string Text;
    std::size_t Length = Random() % 120;
    while (Text.size() < Length) {
      // Keywords are rare, as in real sources.
      std::size_t Pick = Random() % 100 < 97 ? Random() % 6 + 10 : Random() % 10;
      Text += Pieces[Pick];
    }
    ExpectAgrees(Text);
  }
}

}  // namespace
