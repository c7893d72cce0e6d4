/*
 * Checks how a list file's bytes become file names, by writing each list into a fresh temporary
 * folder and passing its path to Initialize. Accepted lists are read in this process and compared
 * name by name. Lists that must be refused are read in a child process, since a refusal ends the
 * process that asked.
 */
#include "listfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

struct ListCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Names;
};

std::string Repeated(const std::string& Line, int Count) {
  std::string Out;
  for (int i = 0; i < Count; ++i) Out += Line;
  return Out;
}

TEST(ListFileTest, ReadsOneNameALine) {
  const std::string Long(300, 'n');
  // The NUL case gives its length, 11, because a plain literal would stop at the first NUL. Its
  // second line is cut to "x", which is under the two-character minimum, so only "ab" remains.
  const ListCase Cases[] = {
      {"empty file", "", {}},
      {"blank and one-character lines are skipped", "\n\nA\n\r\nab\n\nc\n", {"ab"}},
      {"two characters make the shortest name", "ab\n", {"ab"}},
      {"blanks before and after belong to the name", "  a.c  \r\n", {"  a.c  "}},
      {"a line of blanks is a name", "   \n", {"   "}},
      {"CR LF and LF give the same names", "one.c\r\ntwo.c\r\n", {"one.c", "two.c"}},
      {"LF alone", "one.c\ntwo.c\n", {"one.c", "two.c"}},
      {"text after Ctrl-Z is ignored",
       "one.c\ntw\x1a"
       "o.c\nthree.c\n",
       {"one.c", "tw"}},
      {"a missing final LF loses nothing", "one.c\ntwo.c", {"one.c", "two.c"}},
      {"a long name is one name", Long + "\n", {Long}},
      {"a name ends at a NUL", std::string("ab\0cd\nx\0yz\n", 11), {"ab"}},
      {"the same name twice is kept twice", "a.c\na.c\n", {"a.c", "a.c"}},
  };
  for (const ListCase& Case : Cases) {
    TempDir Dir;
    WriteFile(Dir / "list", Case.Bytes);
    // The old element proves that Initialize replaces what the vector held; appending would leave
    // it in front of the names.
    std::vector<std::string> Names{"left over"};
    std::size_t Count = Initialize((Dir / "list").c_str(), Names);
    EXPECT_EQ(Names, Case.Names) << Case.Name;
    EXPECT_EQ(Count, Case.Names.size()) << Case.Name;
  }
}

TEST(ListFileTest, TakesExactlyOneThousandNames) {
  TempDir Dir;
  // The blank line after the thousandth name must not count towards the limit.
  WriteFile(Dir / "list", Repeated("file.c\r\n", 1000) + "\r\n");
  std::vector<std::string> Names;
  EXPECT_EQ(Initialize((Dir / "list").c_str(), Names), 1000u);
}

TEST(ListFileTest, RefusesWhatItCannotRead) {
  TempDir Dir;
  // One name over the limit, the smallest list that is refused.
  WriteFile(Dir / "long", Repeated("file.c\n", 1001));
  struct FatalCase {
    std::string Path;
    std::string Message;
  };
  const FatalCase Cases[] = {
      {Dir / "long",
       "TALVEN: Too many file names in " + (Dir / "long") + "; the limit is 1000.\r\n"},
      {Dir / "missing", "TALVEN: Can't open file " + (Dir / "missing") + ".\r\n"},
      {Dir.Path, "TALVEN: Can't open file " + Dir.Path + ".\r\n"},
  };
  for (const FatalCase& Case : Cases) {
    Outcome Result = RunInChild([&] {
      std::vector<std::string> Names;
      Initialize(Case.Path.c_str(), Names);
    });
    EXPECT_EQ(Result.Status, 1) << Case.Path;
    EXPECT_EQ(Result.Stdout, Case.Message);
  }
}

}  // namespace
