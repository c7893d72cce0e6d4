#include "ctagsinput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Blanked in pieces cut anywhere, lines 2 to 3 and 5: the same bytes as
// blanked whole, the line feeds and every other line as they were.
TEST(CtagsInputTest, ABlocksTextIsBlankedWhereverPiecesEnd) {
  const std::string Source = "int a;\r\nIt's \"so\r\n{ here\n\nx\n#endif\n";
  const std::string Expected = "int a;\r\n         \n      \n\n \n#endif\n";
  const std::vector<LineRange> Blank = {{2, 3}, {5, 5}};
  for (std::size_t Cut = 0; Cut <= Source.size(); ++Cut) {
    std::string Bytes = Source;
    std::int64_t Line = 1;
    std::size_t Next = 0;
    BlankBlockText(Bytes.data(), Cut, Line, Blank, Next);
    BlankBlockText(Bytes.data() + Cut, Bytes.size() - Cut, Line, Blank, Next);
    EXPECT_EQ(Bytes, Expected) << "cut at " << Cut;
  }
  // Nothing to blank, and a range past the end: untouched.
  std::string Bytes = Source;
  std::int64_t Line = 1;
  std::size_t Next = 0;
  BlankBlockText(Bytes.data(), Bytes.size(), Line, {{40, 41}}, Next);
  EXPECT_EQ(Bytes, Source);
}

// Each piece ends with a logical line, whatever the reads give: a #define
// continued across a piece's end reaches Take whole, and every line is
// numbered as the file numbers it, past a line too long to keep.
TEST(CtagsInputTest, PiecesOfWholeLines) {
  TempDir Dir;
  std::string Source(1 << 20, 'x');
  Source.back() = '\n';
  Source += "#define ACROSS \\\n  __cdecl\n";
  Source += std::string(5 << 20, '\\') + "\n";  // one logical line of 5 MB
  Source += "y\n\\\nz\n#define LAST\n";
  WriteFile(Dir / "s.c", Source);
  const int Fd = open((Dir / "s.c").c_str(), O_RDONLY);
  ASSERT_GE(Fd, 0);
  std::string Seen;
  std::int64_t Lines = 1;
  std::vector<std::int64_t> Defines;
  std::string Buffer;
  ASSERT_TRUE(ReadWholeLines(Fd, Buffer, {}, [&](std::string_view Bytes, std::int64_t First) {
    EXPECT_GE(First, Lines) << "a piece's first line: on, past what is passed over";
    EXPECT_TRUE(Bytes.ends_with("\n")) << "a piece of whole lines";
    for (std::size_t At = Bytes.find("#define"); At != std::string_view::npos;
         At = Bytes.find("#define", At + 1)) {
      Defines.push_back(First + std::count(Bytes.begin(), Bytes.begin() + At, '\n'));
      if (Bytes.substr(At).starts_with("#define ACROSS")) {
        EXPECT_NE(Bytes.find("__cdecl", At), std::string_view::npos)
            << "its continued line with it";
      }
    }
    Lines = First + std::count(Bytes.begin(), Bytes.end(), '\n');
  }));
  close(Fd);
  EXPECT_EQ(Defines, (std::vector<std::int64_t>{2, 8}));
  EXPECT_EQ(Lines, 9);
}

// What a piece holds of a block's text is blanked, wherever the reads
// end.
TEST(CtagsInputTest, PiecesHaveTheirBlocksTextBlanked) {
  TempDir Dir;
  std::string Source(3 << 20, ' ');
  Source.back() = '\n';
  Source += "/*DATA X*/\n#define INBLOCK\nIt's\n/*END*/\n#define AFTER\n";
  WriteFile(Dir / "s.c", Source);
  const int Fd = open((Dir / "s.c").c_str(), O_RDONLY);
  ASSERT_GE(Fd, 0);
  std::string Buffer, Seen;
  ASSERT_TRUE(ReadWholeLines(Fd, Buffer, {{3, 4}},
                             [&](std::string_view Bytes, std::int64_t) { Seen.append(Bytes); }));
  close(Fd);
  EXPECT_EQ(Seen.size(), Source.size());
  EXPECT_TRUE(Seen.ends_with("\n/*DATA X*/\n               \n    \n/*END*/\n#define AFTER\n"));
}

}  // namespace
