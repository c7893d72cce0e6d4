#include "reportbuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"
#include "test_util.h"

namespace {

// A long text in pieces: together they are the text, none is longer than
// asked, and UTF-8 is never cut inside a character, whatever the width of
// the one at the cut.
TEST(NextPieceTest, PiecesLoseNothing) {
  std::string Mixed;
  for (int i = 0; i < 500; ++i) Mixed += "a\xCE\xB1\xE2\x82\xAC\xF0\x9F\x98\x80";
  const struct {
    const char* Name;
    std::string Row;
    bool Utf8;
  } Cases[] = {
      {"UTF-8 of one to four bytes", Mixed, true},
      {"one-byte codes, continuation bytes of UTF-8 among them", std::string(5000, '\x80'), false},
      {"not UTF-8 after all", std::string(5000, '\x80'), true},
  };
  for (const auto& C : Cases) {
    for (std::size_t Most : {1u, 2u, 3u, 7u, 16u, 1000u, 100000u}) {
      std::string_view Rest = C.Row;
      std::string Joined;
      for (int Pieces = 0; !Rest.empty() && Pieces < 100000; ++Pieces) {
        std::string_view Piece = NextPiece(Rest, Most, C.Utf8);
        ASSERT_FALSE(Piece.empty()) << C.Name << ", at most " << Most;
        ASSERT_LE(Piece.size(), Most) << C.Name;
        if (C.Utf8 && Most >= 4 && Piece[0] != '\x80') {
          std::string Scratch;
          EXPECT_EQ(AsUtf8(Piece, Scratch), Piece) << C.Name << ": a piece is whole UTF-8";
        }
        Joined += Piece;
      }
      EXPECT_TRUE(Joined == C.Row) << C.Name << ", at most " << Most;
    }
  }
}

// A line past a piece's size goes to the appender in pieces, each whole
// UTF-8, the buffer written out between them, and the report holds it whole.
TEST(ReportBufferTest, LongTextGoesInPieces) {
  std::string Line;
  // Three bytes a character: no piece's size is a cut between two.
  while (Line.size() < 5 * ReportBuffer::kPiece) Line += "\xE2\x82\xAC";
  TempDir Dir;
  std::vector<std::size_t> Pieces;
  {
    TextStream Out;
    ASSERT_TRUE(OpenForWriting(Out, (Dir / "out").c_str()));
    ReportBuffer Buffer(Out);
    Buffer.Raw("<");
    Buffer.InPieces(Line, [&](std::string& To, std::string_view Piece) {
      std::string Scratch;
      EXPECT_EQ(AsUtf8(Piece, Scratch), Piece) << "a piece is whole UTF-8";
      EXPECT_LE(To.size(), ReportBuffer::kFlushAt) << "written out before the next";
      Pieces.push_back(Piece.size());
      To.append(Piece);
    });
    Buffer.Raw(">");
    Buffer.Flush();
    ASSERT_TRUE(CloseStream(Out));
  }
  EXPECT_EQ(Pieces.size(), 6u);
  for (std::size_t Size : Pieces) {
    EXPECT_LE(Size, ReportBuffer::kPiece);
    EXPECT_EQ(Size % 3, 0u);
  }
  EXPECT_EQ(ReadFile(Dir / "out"), "<" + Line + ">");
}

}  // namespace
