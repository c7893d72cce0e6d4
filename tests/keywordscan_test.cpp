#include "keywordscan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The plain definition: the first place where a keyword starts, or where
// the end of the text cuts off the start of one.
std::size_t Reference(std::string_view Text, std::int64_t& LineFeeds) {
  LineFeeds = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    std::string_view Rest = Text.substr(i);
    for (std::string_view Keyword : {"/*MODULE ", "/*FUNCTION ", "/*DATA "}) {
      if (Rest.starts_with(Keyword) ||
          (Rest.size() < Keyword.size() && Keyword.starts_with(Rest))) {
        return i;
      }
    }
    LineFeeds += Text[i] == '\n';
  }
  return std::string_view::npos;
}

using Search = std::size_t (*)(std::string_view, std::int64_t&);

// Every search this processor can run.
std::vector<std::pair<const char*, Search>> Searches() {
  std::vector<std::pair<const char*, Search>> Out = {{"FindKeyword", FindKeyword},
                                                     {"portable", FindKeywordPortable}};
#if defined(__x86_64__)
  if (HasAvx2Search()) Out.emplace_back("AVX2", FindKeywordAvx2);
#endif
  return Out;
}

void ExpectAgrees(const std::string& Text) {
  std::int64_t Expected = -1;
  std::size_t Want = Reference(Text, Expected);
  for (const auto& [Name, Find] : Searches()) {
    std::int64_t Got = -1;
    EXPECT_EQ(Find(Text, Got), Want) << Name << ": " << Text;
    EXPECT_EQ(Got, Expected) << Name << ": " << Text;
  }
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
      // Begin like a keyword, some with a blank where one would end.
      "/*MODULES x*/\n",
      "/*Mxxxxxx */",
      "/*DAT  x*/",
      "/*FUNCTIONAL x*/",
      "/*Make sure*/ /*DATAbase*/ /*FUNCTION z*/",
  };
  for (const char* Tail : Cases) {
    // The same text at every offset within and after two 32-byte steps.
    for (std::size_t Pad = 0; Pad < 80; ++Pad) ExpectAgrees(std::string(Pad, '\n') + Tail);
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

// The byte lanes that count line feeds are emptied every 255 steps of 16 or
// 32 bytes: counts on either side of each emptying, and many thousand.
TEST(KeywordScanTest, CountsManyThousandLineFeeds) {
  std::vector<std::size_t> Counts = {5000, 20000, 70000};
  for (std::size_t Step : {16u, 32u}) {
    for (std::size_t Emptyings : {1u, 2u}) {
      for (int Off = -33; Off <= 33; ++Off) {
        Counts.push_back(Emptyings * 255 * Step + static_cast<std::size_t>(Off));
      }
    }
  }
  for (std::size_t Count : Counts) {
    for (const char* Tail : {"/*DATA x*/\n", "no keyword"}) {
      std::string Text(Count, '\n');
      Text += Tail;
      for (const auto& [Name, Find] : Searches()) {
        std::int64_t Got = -1;
        std::size_t At = Find(Text, Got);
        EXPECT_EQ(Got, static_cast<std::int64_t>(Count)) << Name << ", " << Count << " line feeds";
        EXPECT_EQ(At, Tail[0] == '/' ? Count : std::string::npos) << Name;
      }
    }
  }
}

}  // namespace
