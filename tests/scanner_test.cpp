#include "scanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "test_util.h"
#include "textio.h"

namespace {

// One line per entry: the kind, the title in brackets, then each text line
// after a '|'.
std::string Describe(const GlossaryObject& Result) {
  std::string Out;
  for (const GlossaryEntry& Entry : Result.Glossary) {
    Out += Entry.RecType;
    Out += std::string("[") + Entry.Title + "]";
    ForEachTextLine(Entry, [&](std::string_view Line) { (Out += "|") += Line; });
    Out += "\n";
  }
  EXPECT_EQ(Result.GlossaryCount, Result.Glossary.size());
  return Out;
}

std::vector<std::size_t> FormFeedLinesOf(const GlossaryEntry& Entry) {
  std::vector<std::size_t> Lines;
  ForEachFormFeedLine(Entry, [&](std::size_t Line) { Lines.push_back(Line); });
  return Lines;
}

// Scans Names in the folder Dir, so messages show the names as listed.
GlossaryObject ScanIn(const std::string& Dir, const std::vector<std::string>& Names,
                      std::string* Printed = nullptr) {
  std::filesystem::path Saved = std::filesystem::current_path();
  std::filesystem::current_path(Dir);
  GlossaryObject Result;
  std::string Output = CaptureOutput([&] { Result = Process(Names.size(), Names); });
  std::filesystem::current_path(Saved);
  if (Printed) *Printed = Output;
  return Result;
}

std::string WithCrLf(const std::string& Text) {
  std::string Out;
  for (char c : Text) Out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return Out;
}

TEST(ScannerTest, WorkedExample) {
  std::string Printed;
  GlossaryObject Result = ScanIn(Fixture("util"), {"UTIL.SRC", "LATER.SRC"}, &Printed);
  EXPECT_EQ(Describe(Result),
            "M[Utility routines]|Small routines shared by the other modules.\n"
            "F[CountWords ]|Counts the words of a line.||Returns the count.\n");
  // The echoed lines keep their CR LF, so text mode gives CR CR LF.
  EXPECT_EQ(Printed,
            "TALVEN Warning: Ignoring invalid header at line 10 in file UTIL.SRC:\r\n"
            "/*DATA */\r\r\n\r\n"
            "TALVEN: Unexpected end of file at line 13 in file UTIL.SRC\r\n"
            "The block starts at line 11 with the following text:\r\n"
            "/*DATA Limits*/\r\r\n\r\n");
  EXPECT_EQ(Result.Glossary[0].FileName, "UTIL.SRC");
}

struct LineCase {
  const char* Name;
  std::string Source;  // LF line ends
  std::string Entries;
  std::string Printed;  // with the CR LF of standard output
};

// Each case's source, scanned alone, gives its entries and its messages.
void ExpectScans(std::span<const LineCase> Cases) {
  for (const LineCase& Case : Cases) {
    TempDir Dir;
    WriteFile(Dir / "s.c", Case.Source);
    std::string Printed;
    GlossaryObject Result = ScanIn(Dir.Path, {"s.c"}, &Printed);
    EXPECT_EQ(Describe(Result), Case.Entries) << Case.Name;
    EXPECT_EQ(Printed, Case.Printed) << Case.Name;
  }
}

TEST(ScannerTest, SyntaxRules) {
  const std::string Text97(97, 't');
  const std::string Text500(500, 'u');
  const std::string Title120(120, 'v');
  const LineCase Cases[] = {
      {"module wins over an earlier function keyword", "/*FUNCTION f /*MODULE m*/\n/*END\n",
       "M[m]\n", ""},
      {"module wins over a later function keyword", "/*MODULE m /*FUNCTION f*/\n/*END\n",
       "M[m /*FUNCTION f]\n", ""},
      {"function wins over data", "/*DATA d /*FUNCTION f*/\n/*END\n", "F[f]\n", ""},
      {"text before the keyword", "int Count; /*DATA Count*/\nx\n/*END*/\n", "D[Count]|x\n", ""},
      {"lower case or no blank opens nothing", "/*module m*/\n/*FUNCTIONf*/\n/*Data d*/\n", "", ""},
      {"an end line may open the next block", "/*DATA a*/\nt\n/*END /*DATA b*/\nu\n/*END\n",
       "D[a]|t\nD[b]|u\n", ""},
      {"a stray end line is ignored", "/*END*/\ncode\n", "", ""},
      {"a blank before */ stays in the title", "/*DATA x */\n/*END\n", "D[x ]\n", ""},
      {"a one-character title", "/*DATA x*/\n/*END\n", "D[x]\n", ""},
      {"a title of no characters", "a\n/*DATA */\nt\n/*END\n", "",
       "TALVEN Warning: Ignoring invalid header at line 2 in file s.c:\r\n/*DATA */\r\n\r\n"},
      {"an invalid header on the end line", "/*DATA x*/\n/*END /*DATA */\n", "D[x]\n",
       "TALVEN Warning: Ignoring invalid header at line 2 in file s.c:\r\n/*END /*DATA */\r\n\r\n"},
      {"a valid header as the last line", "code\n/*DATA x*/\n", "",
       "TALVEN: Unexpected end of file at line 3 in file s.c\r\n"
       "The block starts at line 2 with the following text:\r\n/*DATA x*/\r\n\r\n"},
      {"a header without a line end as the last line", "/*DATA Last*/", "",
       "TALVEN: Unexpected end of file at line 2 in file s.c\r\n"
       "The block starts at line 1 with the following text:\r\n/*DATA Last*/\r\n"},
      {"a keyword inside a block", "/*MODULE m*/\nt\n/*FUNCTION f*/\n/*END\n/*DATA d*/\n/*END\n",
       "",
       "TALVEN: Improperly nested block at line 3 in file s.c\r\n"
       "The block starts at line 1 with the following text:\r\n/*MODULE m*/\r\n\r\n"},
      {"an empty text line", "/*DATA x*/\n\n/*END\n", "D[x]|\n", ""},
      {"a 97-character text line", "/*DATA x*/\n" + Text97 + "\n/*END\n", "D[x]|" + Text97 + "\n",
       ""},
      {"a 500-character text line", "/*DATA x*/\n" + Text500 + "\n/*END\n",
       "D[x]|" + Text500 + "\n", ""},
      {"a title keeps its first 100 characters", "/*DATA " + Title120 + "*/\n/*END\n",
       "D[" + Title120.substr(0, 100) + "]\n", ""},
      {"a NUL ends a header's content", std::string("/*DATA abcd\0*/\n/*END\n", 21), "D[ab]\n", ""},
      {"a NUL ends a text line", std::string("/*DATA x*/\nab\0/*MODULE c*/\n/*END\n", 33),
       "D[x]|ab\n", ""},
      {"a NUL ends a plain text line", std::string("/*DATA x*/\nab\0cd\r\nef\n/*END\n", 27),
       "D[x]|ab|ef\n", ""},
      {"a NUL before the title ends the echoed line too", std::string("/*DATA \0xyz*/\n", 14), "",
       "TALVEN Warning: Ignoring invalid header at line 1 in file s.c:\r\n/*DATA \r\n"},
      {"a text line holding only a keyword's prefix", "/*DATA x*/\n/* comment */\n/*END\n",
       "D[x]|/* comment */\n", ""},
      {"text lines that begin like the end marker",
       "/*DATA x*/\n/*EN\n/*ENUM kinds */\n/*ENd\n/*END\n", "D[x]|/*EN|/*ENUM kinds */|/*ENd\n",
       ""},
      {"blocks after an error are not read", "/*DATA x*/\n/*DATA y*/\n/*END\n/*DATA z*/\n/*END\n",
       "",
       "TALVEN: Improperly nested block at line 2 in file s.c\r\n"
       "The block starts at line 1 with the following text:\r\n/*DATA x*/\r\n\r\n"},
  };
  ExpectScans(Cases);
}

// A title ends at the first "*/" after its keyword, whatever follows on the
// line; without one, the line less its last two characters, as before.
TEST(ScannerTest, TitleEndsAtItsClose) {
  const std::string Title120(120, 'v');
  const LineCase Cases[] = {
      {"code after the comment", "/*FUNCTION main*/ int main(void)\n/*END\n", "F[main]\n", ""},
      {"blanks after the close", "/*DATA Name*/   \n/*END\n", "D[Name]\n", ""},
      {"a blank before the close stays", "/*DATA Name */ x\n/*END\n", "D[Name ]\n", ""},
      {"the first close of several", "/*DATA a*/b*/\n/*END\n", "D[a]\n", ""},
      {"a close right after the keyword, code behind it", "/*FUNCTION */ int f(void)\n/*END\n", "",
       "TALVEN Warning: Ignoring invalid header at line 1 in file s.c:\r\n"
       "/*FUNCTION */ int f(void)\r\n\r\n"},
      {"no close: all but the last two characters", "/*DATA Title  \n/*END\n", "D[Title]\n", ""},
      {"no close, three characters", "/*DATA abc\n/*END\n", "D[a]\n", ""},
      {"no close, two characters: no title", "/*DATA ab\n", "",
       "TALVEN Warning: Ignoring invalid header at line 1 in file s.c:\r\n/*DATA ab\r\n\r\n"},
      {"a close before the keyword does not count", "x */ /*DATA t*/\n/*END\n", "D[t]\n", ""},
      {"a long title up to its close keeps 100", "/*DATA " + Title120 + "*/ code\n/*END\n",
       "D[" + Title120.substr(0, 100) + "]\n", ""},
  };
  ExpectScans(Cases);
}

// Text lines longer than the buffer: what stands past its first fill, a
// NUL, a comment, a CR, a form feed or a keyword, counts as in a short line.
TEST(ScannerTest, LongTextLinesAreLookedAtWhole) {
  const std::string Wide(2 * kStreamBufferSize + 7, 'w');
  TempDir Dir;
  WriteFile(Dir / "s.c", "/*DATA d*/\r\n" + Wide + std::string("\0cut\r\n", 6) + Wide +
                             "/* note */\r\n" + Wide + "\r\r\n" + Wide + "\f\n/*END\r\n");
  GlossaryObject Result = ScanIn(Dir.Path, {"s.c"});
  EXPECT_EQ(Describe(Result),
            "D[d]|" + Wide + "|" + Wide + "/* note */|" + Wide + "\r|" + Wide + "\f\n");
  ASSERT_EQ(Result.Glossary.size(), 1u);
  EXPECT_EQ(FormFeedLinesOf(Result.Glossary[0]), std::vector<std::size_t>{3});

  WriteFile(Dir / "n.c", "/*DATA e*/\n" + Wide + "\n" + Wide + "/*MODULE m*/\n/*END\n");
  std::string Printed;
  EXPECT_EQ(Describe(ScanIn(Dir.Path, {"n.c"}, &Printed)), "");
  EXPECT_EQ(Printed,
            "TALVEN: Improperly nested block at line 3 in file n.c\r\n"
            "The block starts at line 1 with the following text:\r\n/*DATA e*/\r\n\r\n");
}

// A form feed breaks the page wherever it stands in a text line, one that
// also holds "/*" (and so is looked at for markers) too; the lines that
// hold one are noted by number.
TEST(ScannerTest, FormFeedsAreNotedOnEveryTextLine) {
  TempDir Dir;
  for (const char* Line : {"page\f break", "page\f /* break", "/* page\f break */"}) {
    WriteFile(Dir / "s.c", std::string("/*DATA d*/\r\n") + Line + "\r\nplain\r\n" + Line + "\r\n" +
                               Line + "\r\n/*END\r\n");
    GlossaryObject Result = ScanIn(Dir.Path, {"s.c"});
    ASSERT_EQ(Result.Glossary.size(), 1u) << Line;
    EXPECT_EQ(FormFeedLinesOf(Result.Glossary[0]), (std::vector<std::size_t>{0, 2, 3})) << Line;
  }
}

// A first line longer than two buffers that ends in a header is echoed
// whole in the warning, as read from its start.
TEST(ScannerTest, LongLineEndingInAHeaderIsEchoedWhole) {
  TempDir Dir;
  const std::string Long(2 * kStreamBufferSize + 100, 'x');
  WriteFile(Dir / "s.c", Long + "/*DATA */\r\n/*DATA ok*/\r\n/*END\r\n");
  std::string Printed;
  EXPECT_EQ(Describe(ScanIn(Dir.Path, {"s.c"}, &Printed)), "D[ok]\n");
  EXPECT_TRUE(
      SameBytes(Printed, "TALVEN Warning: Ignoring invalid header at line 1 in file s.c:\r\n" +
                             Long + "/*DATA */\r\r\n\r\n"));
}

TEST(ScannerTest, LfAndCrLfGiveTheSameGlossary) {
  const std::string Source =
      "/*MODULE Parser*/\nReads tokens.\n\n  Indented.\n/*END*/\n"
      "x = 1; /*FUNCTION Parse */\n/*END*/\n/*DATA T*/\nend\n/*END";
  TempDir Dir;
  WriteFile(Dir / "lf.c", Source);
  WriteFile(Dir / "crlf.c", WithCrLf(Source));
  std::string Lf = Describe(ScanIn(Dir.Path, {"lf.c"}));
  EXPECT_EQ(Lf, "M[Parser]|Reads tokens.||  Indented.\nF[Parse ]\nD[T]|end\n");
  EXPECT_EQ(Describe(ScanIn(Dir.Path, {"crlf.c"})), Lf);
}

TEST(ScannerTest, BlockErrorEndsTheScanOfLaterFiles) {
  TempDir Dir;
  WriteFile(Dir / "one.c", "/*DATA One*/\n/*END\n");
  WriteFile(Dir / "two.c", "/*DATA Two*/\n/*END\n/*DATA Broken*/\n");
  std::string Printed;
  // three.c does not exist: it is never opened, so it draws no message.
  GlossaryObject Result = ScanIn(Dir.Path, {"one.c", "two.c", "three.c"}, &Printed);
  EXPECT_EQ(Describe(Result), "D[One]\nD[Two]\n");
  EXPECT_EQ(Result.Glossary[1].FileName, "two.c");
  EXPECT_NE(Printed.find("Unexpected end of file at line 4 in file two.c"), std::string::npos);
}

TEST(ScannerTest, EmptyAndReadOnlyFilesAndNoFiles) {
  TempDir Dir;
  WriteFile(Dir / "empty.c", "");
  WriteFile(Dir / "ro.c", "/*DATA Ro*/\n/*END\n");
  std::filesystem::permissions(Dir / "ro.c", std::filesystem::perms::owner_read);
  std::string Printed;
  EXPECT_EQ(Describe(ScanIn(Dir.Path, {"empty.c", "ro.c"}, &Printed)), "D[Ro]\n");
  EXPECT_EQ(Printed, "");
  EXPECT_EQ(Describe(ScanIn(Dir.Path, {})), "");
}

// Headers placed so that the read buffer's end cuts them at every point,
// and lines longer than the buffer: the line numbers and entries stay right.
TEST(ScannerTest, BufferEndsChangeNothing) {
  for (std::size_t Before = kStreamBufferSize - 14; Before <= kStreamBufferSize + 2; ++Before) {
    std::string Filler;
    int Lines = 0;
    while (Filler.size() + 60 < Before) {
      Filler += std::string(49, 'f') + " /* x */\r\n";
      ++Lines;
    }
    Filler += std::string(Before - Filler.size() - 2, 'g') + "\r\n";
    ++Lines;
    ASSERT_EQ(Filler.size(), Before);
    TempDir Dir;
    WriteFile(Dir / "s.c", Filler + "/*DATA */\r\n/*FUNCTION Fn*/\r\nt\r\n/*END\r\n");
    std::string Printed;
    EXPECT_EQ(Describe(ScanIn(Dir.Path, {"s.c"}, &Printed)), "F[Fn]|t\n") << Before;
    EXPECT_EQ(Printed, "TALVEN Warning: Ignoring invalid header at line " +
                           std::to_string(Lines + 1) + " in file s.c:\r\n/*DATA */\r\r\n\r\n")
        << Before;
  }
  const std::string Wide(3 * kStreamBufferSize, 'w');
  TempDir Dir;
  WriteFile(Dir / "wide.c",
            Wide + "\n" + Wide + " /*MODULE Late*/\n" + Wide + "\n/*END\n/*DATA \n");
  std::string Printed;
  EXPECT_EQ(Describe(ScanIn(Dir.Path, {"wide.c"}, &Printed)), "M[Late]|" + Wide + "\n");
  EXPECT_EQ(Printed,
            "TALVEN Warning: Ignoring invalid header at line 5 in file wide.c:\r\n/*DATA \r\n\r\n");
  // Lines longer than the buffer, full of what may begin a keyword, so that
  // buffer ends cut such starts: the keyword at the end of one is found, and
  // its header line echoed whole.
  for (const std::string& Lookalike :
       {std::string("/*D"), std::string("/*FUNCTIO"), std::string("/")}) {
    std::string Long;
    while (Long.size() < 3 * kStreamBufferSize) Long += Lookalike;
    WriteFile(Dir / "like.c", Long + "\n" + Long + "/*DATA */\n" + Long + "/*DATA Tail*/\n/*END\n");
    EXPECT_EQ(Describe(ScanIn(Dir.Path, {"like.c"}, &Printed)), "D[Tail]\n") << Lookalike;
    EXPECT_EQ(Printed, "TALVEN Warning: Ignoring invalid header at line 2 in file like.c:\r\n" +
                           Long + "/*DATA */\r\n\r\n")
        << Lookalike;
  }
}

std::string Blocks(int Count) {
  std::string Out;
  for (int i = 0; i < Count; ++i) Out += "/*DATA t*/\n/*END\n";
  return Out;
}

TEST(ScannerTest, TenThousandBlocksAndNoMore) {
  TempDir Dir;
  WriteFile(Dir / "full.c", Blocks(10000));
  WriteFile(Dir / "over.c", "/*DATA a*/\n/*END\n");
  EXPECT_EQ(ScanIn(Dir.Path, {"full.c"}).GlossaryCount, 10000u);

  std::filesystem::path Saved = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path);
  Outcome Result = RunInChild([] { Process(2, {"full.c", "over.c"}); });
  std::filesystem::current_path(Saved);
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Stdout,
            "TALVEN: Too many blocks; the limit is 10000 (line 1 in file over.c).\r\n");
}

TEST(ScannerTest, SourceThatCannotBeOpenedEndsTheRun) {
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*DATA */\n");
  for (const std::string& Missing : {Dir / "missing.c", Dir.Path}) {
    Outcome Result = RunInChild([&] { Process(2, {Dir / "a.c", Missing}); });
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Stdout, "TALVEN Warning: Ignoring invalid header at line 1 in file " +
                                 (Dir / "a.c") + ":\r\n/*DATA */\r\n\r\nTALVEN: Can't open file " +
                                 Missing + ".\r\n");
  }
}

// Lines outside blocks are counted in bulk, in lanes that are emptied every
// 255 steps of 16 or 32 bytes: the line number of a header after any count
// of blank lines is right, around each emptying and many thousand lines on.
TEST(ScannerTest, LineNumbersAfterManyThousandLines) {
  std::vector<std::size_t> Counts = {5000, 20000};
  for (std::size_t Step : {16u, 32u}) {
    for (int Off = -2; Off <= 2; ++Off)
      Counts.push_back(255 * Step + static_cast<std::size_t>(Off));
  }
  for (std::size_t Blank : Counts) {
    TempDir Dir;
    WriteFile(Dir / "s.c", std::string(Blank, '\n') + "/*DATA */\n");
    std::string Printed;
    ScanIn(Dir.Path, {"s.c"}, &Printed);
    EXPECT_EQ(Printed, "TALVEN Warning: Ignoring invalid header at line " +
                           std::to_string(Blank + 1) + " in file s.c:\r\n/*DATA */\r\n\r\n")
        << Blank << " blank lines";
  }
}

}  // namespace
