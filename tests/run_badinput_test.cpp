// The whole run on input nobody wrote for it: each case ends with a clear
// message or a sound report, and leaves every input as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "test_util.h"

namespace {

std::size_t Occurrences(const std::string& Text, const std::string& Part) {
  std::size_t Count = 0;
  for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
    ++Count;
  return Count;
}

// What every report holds: a form feed at its end, and no line feed
// without its carriage return.
void ExpectWellFormed(const std::string& Report, const std::string& Name) {
  ASSERT_FALSE(Report.empty()) << Name;
  EXPECT_EQ(Report.back(), '\f') << Name;
  EXPECT_EQ(Occurrences(Report, "\n"), Occurrences(Report, "\r\n")) << Name;
}

// A string literal's bytes, NULs included.
template <std::size_t N>
std::string Bytes(const char (&Literal)[N]) {
  return std::string(Literal, N - 1);
}

std::string Binary(std::size_t Size) {
  std::string Out(Size, '\0');
  std::uint32_t State = 12345;
  for (char& c : Out) {
    State = State * 1103515245u + 12345u;
    c = static_cast<char>(State >> 24);
  }
  return Out;
}

struct BadInputCase {
  const char* Name;
  std::map<std::string, std::string> Files;
  std::string List;
  int Status;
  std::string Stdout;
  std::function<void(const std::string& Report)> CheckReport;
};

TEST(BadInputTest, EndsWithAMessageOrASoundReport) {
  const std::string Mega(1 << 20, 'm');
  std::string Binaries = Binary(64 << 10);
  Binaries.insert(30000, "\r\n/*DATA bin*/\r\nafter\r\n/*END*/\r\n");
  const std::string Block = "/*DATA t*/\r\nx\r\n/*END*/\r\n";
  std::string Thousand;
  for (int i = 0; i < 1000; ++i) Thousand += "same.c\r\n";
  const BadInputCase Cases[] = {
      {"a binary file as a source",
       {{"binary.dat", Binaries}},
       "binary.dat\r\n",
       0,
       "",
       [](const std::string& R) {
         EXPECT_NE(R.find("  >>bin (binary.dat)\r\nafter\r\n"), std::string::npos);
       }},
      {"NUL bytes end lines' contents",
       {{"nul.c", Bytes("/*DATA abcd\0*/zz\r\n\0/*MODULE x*/\r\nkept\0lost\r\n/*END\r\n")}},
       "nul.c\r\n",
       0,
       "",
       [](const std::string& R) {
         EXPECT_NE(R.find("  >>ab (nul.c)\r\n\r\nkept\r\n\r\n"), std::string::npos);
         EXPECT_EQ(R.find("lost"), std::string::npos);
       }},
      {"a 50 MB source with no line end",
       {{"huge.c", std::string(50u << 20, 'h')}},
       "huge.c\r\n",
       0,
       "",
       [](const std::string& R) {
         EXPECT_EQ(R, std::string(31, ' ') + "Table of Contents\r\n\r\n\f");
       }},
      {"a 1 MB line inside a block",
       {{"wide.c", "/*FUNCTION Wide*/\r\n" + Mega + "\r\n/*END\r\n"}},
       "wide.c\r\n",
       0,
       "",
       [&](const std::string& R) {
         EXPECT_NE(R.find("  >>Wide (wide.c)\r\n" + Mega + "\r\n\r\n"), std::string::npos);
       }},
      {"CR-only line ends make one line",
       {{"mac.c", "/*DATA a*/\rtext\r/*END\r"}},
       "mac.c\r\n",
       0,
       "TALVEN: Unexpected end of file at line 2 in file mac.c\r\n"
       "The block starts at line 1 with the following text:\r\n/*DATA a*/\rtext\r/*END\r\r\n",
       nullptr},
      {"Ctrl-Z in a source is an ordinary byte",
       {{"z.c",
         "/*DATA z*/\r\nbefore\x1a"
         "after\r\n/*END\r\n/*DATA y*/\r\n/*END\r\n"}},
       "z.c\r\n",
       0,
       "",
       [](const std::string& R) {
         EXPECT_NE(R.find("before\x1a"
                          "after\r\n"),
                   std::string::npos);
         EXPECT_NE(R.find("  >>y (z.c)"), std::string::npos);
       }},
      {"the same file listed 1000 times",
       {{"same.c", Block}},
       Thousand,
       0,
       "",
       [](const std::string& R) { EXPECT_EQ(Occurrences(R, "  >>t (same.c)"), 1000u); }},
      {"names are values, never formats",
       {{"a b.c", "/*DATA */\r\n" + Block},
        {"q'uo\"te.c", "/*DATA */\r\n" + Block},
        {"star*.c", Block},
        {"%s%n%d.c", "/*DATA */\r\n" + Block},
        {"\xe9t\xe9.c", Block}},
       "a b.c\r\nq'uo\"te.c\r\nstar*.c\r\n%s%n%d.c\r\n\xe9t\xe9.c\r\n",
       0,
       "TALVEN Warning: Ignoring invalid header at line 1 in file a b.c:\r\n/*DATA */\r\r\n\r\n"
       "TALVEN Warning: Ignoring invalid header at line 1 in file q'uo\"te.c:\r\n/*DATA "
       "*/\r\r\n\r\n"
       "TALVEN Warning: Ignoring invalid header at line 1 in file %s%n%d.c:\r\n/*DATA */\r\r\n\r\n",
       [](const std::string& R) {
         for (const char* Name : {"a b.c", "q'uo\"te.c", "star*.c", "%s%n%d.c", "\xe9t\xe9.c"}) {
           EXPECT_NE(R.find(std::string("  >>t (") + Name + ")\r\n"), std::string::npos) << Name;
         }
       }},
      {"titles are values, never formats",
       {{"f.c", "/*FUNCTION %s%n%5d \xff*/\r\n%n%s\r\n/*END\r\n"}},
       "f.c\r\n",
       0,
       "",
       [](const std::string& R) {
         EXPECT_NE(R.find("  >>%s%n%5d \xff (f.c)\r\n%n%s\r\n"), std::string::npos);
       }},
      {"a source that is /dev/null",
       {},
       "/dev/null\r\n",
       0,
       "",
       [](const std::string& R) {
         EXPECT_EQ(R, std::string(31, ' ') + "Table of Contents\r\n\r\n\f");
       }},
  };
  for (const BadInputCase& Case : Cases) {
    TempDir Dir;
    for (const auto& [Name, Bytes] : Case.Files) WriteFile(Dir / Name, Bytes);
    WriteFile(Dir / "list", Case.List);
    Outcome Run = RunTalven({"list", "report"}, Dir.Path);
    EXPECT_EQ(Run.Status, Case.Status) << Case.Name;
    EXPECT_EQ(Run.Stdout, Case.Stdout) << Case.Name;
    std::string Report = ReadFile(Dir / "report");
    ExpectWellFormed(Report, Case.Name);
    if (Case.CheckReport) Case.CheckReport(Report);
    for (const auto& [Name, Bytes] : Case.Files) {
      EXPECT_TRUE(ReadFile(Dir / Name) == Bytes) << Case.Name << ": " << Name << " changed";
    }
    EXPECT_EQ(ReadFile(Dir / "list"), Case.List) << Case.Name;
  }
}

TEST(BadInputTest, ReadsASourceFromAPipe) {
  TempDir Dir;
  ASSERT_EQ(mkfifo((Dir / "pipe.c").c_str(), 0600), 0);
  WriteFile(Dir / "list", "pipe.c\r\n");
  std::thread Writer([&] {
    int Fd = open((Dir / "pipe.c").c_str(), O_WRONLY);
    const std::string Source = "/*MODULE Piped*/\r\nthrough a pipe\r\n/*END\r\n";
    EXPECT_EQ(write(Fd, Source.data(), Source.size()), static_cast<ssize_t>(Source.size()));
    close(Fd);
  });
  Outcome Run = RunTalven({"list", "report"}, Dir.Path);
  Writer.join();
  EXPECT_EQ(Run.Status, 0);
  EXPECT_NE(ReadFile(Dir / "report").find("  >>Piped (pipe.c)\r\nthrough a pipe\r\n"),
            std::string::npos);
}

TEST(BadInputTest, SourceThatCannotBeRead) {
  // As root every file can be read, so the run drops to an ordinary user.
  const int Nobody = 65534;
  int Uid = geteuid() == 0 ? Nobody : -1;
  TempDir Dir;
  WriteFile(Dir / "ok.c", "/*DATA */\r\n");
  WriteFile(Dir / "secret.c", "/*DATA s*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "ok.c\r\nsecret.c\r\n");
  std::filesystem::create_directory(Dir / "out");
  chmod(Dir.Path.c_str(), 0755);
  chmod((Dir / "out").c_str(), 0777);
  chmod((Dir / "ok.c").c_str(), 0644);
  chmod((Dir / "list").c_str(), 0644);
  chmod((Dir / "secret.c").c_str(), 0);
  // A copy of the binary here, where that user can reach it: the build
  // folder may be closed to others.
  std::filesystem::copy_file(TALVEN_BINARY, Dir / "talven");
  chmod((Dir / "talven").c_str(), 0755);
  Outcome Run = RunTalven({"list", "out/report"}, Dir.Path, Uid, Dir / "talven");
  if (Run.Status == 126) GTEST_SKIP() << "cannot run as an ordinary user here";
  if (Uid == -1 && access((Dir / "secret.c").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user can read a file without read rights";
  }
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Stdout,
            "TALVEN Warning: Ignoring invalid header at line 1 in file ok.c:\r\n/*DATA */\r\r\n\r\n"
            "TALVEN: Can't open file secret.c.\r\n");
  EXPECT_FALSE(FileExists(Dir / "out/report"));
}

}  // namespace
