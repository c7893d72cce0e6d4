// The whole run on input nobody wrote for it: each case ends with a clear
// message or a sound report, and leaves every input as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "report_folder.h"
#include "test_util.h"
#include "textio.h"

namespace {

// What every report holds: a form feed at its end, and no line feed
// without its carriage return.
void ExpectWellFormed(const std::string& Report, const std::string& Name) {
  ASSERT_FALSE(Report.empty()) << Name;
  EXPECT_EQ(Report.back(), '\f') << Name;
  EXPECT_EQ(CountOf(Report, "\n"), CountOf(Report, "\r\n")) << Name;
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
       [](const std::string& R) { EXPECT_EQ(CountOf(R, "  >>t (same.c)"), 1000u); }},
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
      EXPECT_TRUE(SameBytes(ReadFile(Dir / Name), Bytes))
          << Case.Name << ": " << Name << " changed";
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
  int Uid = OrdinaryUser();
  TempDir Dir;
  WriteFile(Dir / "ok.c", "/*DATA */\r\n");
  WriteFile(Dir / "secret.c", "/*DATA s*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "ok.c\r\nsecret.c\r\n");
  std::filesystem::create_directory(Dir / "out");
  chmod((Dir / "out").c_str(), 0777);
  chmod((Dir / "ok.c").c_str(), 0644);
  chmod((Dir / "list").c_str(), 0644);
  chmod((Dir / "secret.c").c_str(), 0);
  Outcome Run =
      RunTalven({"list", "out/report"}, Dir.Path, {.Uid = Uid, .Program = ReachableTalven(Dir)});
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

void MakeSparse(const std::string& Path, const std::string& Head, std::uintmax_t Zeros,
                const std::string& Tail) {
  WriteFile(Path, Head);
  std::filesystem::resize_file(Path, Head.size() + Zeros);
  std::ofstream(Path, std::ios::binary | std::ios::app) << Tail;
}

// A read that fails is no end of the file: the run stops with the system's
// word for it before the report is opened, whatever was being read.
TEST(BadInputTest, ReadErrorsEndTheRun) {
  struct Case {
    const char* Name;
    std::string ListName;
    std::string List;
    std::string FailRead;  // the shim's PATH@OFFSET, the folder's path before it
    std::string Message;
  };
  const std::string Source = "/*DATA */\r\n" + ManyBlocks(3000, 3).substr(11);
  const Case Cases[] = {
      {"the list file is /proc/self/mem", "/proc/self/mem", "", "",
       "TALVEN: Can't read file /proc/self/mem: Input/output error.\r\n"},
      {"a source is /proc/self/mem", "list", "s.c\r\n/proc/self/mem\r\n", "",
       kWarning + "TALVEN: Can't read file /proc/self/mem: Input/output error.\r\n"},
      {"a source fails inside a block", "list", "s.c\r\n", "/s.c@100000",
       kWarning + "TALVEN: Can't read file s.c: Input/output error.\r\n"},
      {"a source fails between blocks", "list", "s.c\r\n", "/s.c@11",
       kWarning + "TALVEN: Can't read file s.c: Input/output error.\r\n"},
      {"the list fails after its first name", "list", "s.c\r\ns.c\r\n", "/list@5",
       "TALVEN: Can't read file list: Input/output error.\r\n"},
  };
  for (const Case& C : Cases) {
    TempDir Dir;
    WriteFile(Dir / "s.c", Source);
    WriteFile(Dir / "list", C.List);
    WriteFile(Dir / "report", kOldReport);
    const auto Before = Listing(Dir.Path);
    const std::string Fail =
        C.FailRead.empty() ? "" : std::filesystem::canonical(Dir.Path).string() + C.FailRead;
    for (const char* Strict : {"--strict", "--"}) {
      Outcome Run = RunTalven({Strict, C.ListName, "report"}, Dir.Path, {.Setup = [Fail] {
                                if (!Fail.empty()) PreloadIoFailure("TALVEN_FAIL_READ", Fail);
                              }});
      EXPECT_EQ(Run.Status, 1) << C.Name;
      EXPECT_TRUE(SameBytes(Run.Stdout, C.Message)) << C.Name;
      EXPECT_TRUE(Listing(Dir.Path) == Before) << C.Name << ": the report changed";
    }
  }
}

// Standard input as a source after another source: the stream closed
// before it never takes descriptor 0 with it.
TEST(BadInputTest, StandardInputAfterAnotherSource) {
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*DATA a*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\n/dev/stdin\r\n");
  Outcome Run = RunTalven({"list", "report"}, Dir.Path, {.Setup = [] {
                            int Pipe[2];
                            if (pipe(Pipe) != 0) _exit(125);
                            const char Block[] = "/*FUNCTION Piped*/\r\nin\r\n/*END\r\n";
                            if (write(Pipe[1], Block, sizeof Block - 1) < 0) _exit(125);
                            close(Pipe[1]);
                            dup2(Pipe[0], STDIN_FILENO);
                            close(Pipe[0]);
                          }});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout, "");
  EXPECT_NE(ReadFile(Dir / "report").find("  >>Piped (/dev/stdin)\r\nin\r\n"), std::string::npos);
}

TEST(BadInputTest, RunningOutOfMemoryIsAMessage) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  ReportFolder Folder("/*DATA */\r\n");
  const TempDir& Dir = Folder.Dir;
  MakeSparse(Dir / "huge.c", "/*DATA Big*/\r\n", 150u << 20, "\r\n/*END\r\n");
  WriteFile(Dir / "list", "s.c\r\nhuge.c\r\n");
  Outcome Run =
      RunTalven({"list", "report"}, Dir.Path, {.Setup = [] { LimitTo(RLIMIT_AS, 100u << 20); }});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Stdout, kWarning + "out of memory\r\n");
  EXPECT_EQ(ReadFile(Dir / "report"), kOldReport);
}

// Few descriptors, or the standard ones closed: the run is the same. 100
// sources under a limit of 32 descriptors need each one back; with standard
// input closed the report takes descriptor 0.
// Built up by appends: GCC 12 takes "s" + std::to_string(i) for an
// overlapping copy (a false -Wrestrict).
std::string SourceName(int i) { return std::string("s").append(std::to_string(i)).append(".c"); }

TEST(BadInputTest, FewOrClosedDescriptors) {
  std::string List;
  for (int i = 0; i < 100; ++i) List.append(SourceName(i)).append("\r\n");
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    bool Printed;  // standard output still reaches the file
  };
  const Case Cases[] = {
      {"32 descriptors", [] { LimitTo(RLIMIT_NOFILE, 32); }, true},
      {"standard input closed", [] { close(STDIN_FILENO); }, true},
      {"standard output closed", [] { close(STDOUT_FILENO); }, false},
      {"both closed",
       [] {
         close(STDIN_FILENO);
         close(STDOUT_FILENO);
       },
       false},
  };
  TempDir Reference;
  for (int i = 0; i < 100; ++i) {
    WriteFile(Reference / SourceName(i),
              "/*DATA */\r\n/*FUNCTION F" + std::to_string(i) + "*/\r\nt\r\n/*END\r\n");
  }
  WriteFile(Reference / "list", List);
  Outcome Plain = RunTalven({"list", "report"}, Reference.Path);
  ASSERT_EQ(Plain.Status, 0);
  const std::string Golden = ReadFile(Reference / "report");
  for (const Case& C : Cases) {
    std::filesystem::remove(Reference / "report");
    Outcome Run = RunTalven({"list", "report"}, Reference.Path, {.Setup = C.Setup});
    EXPECT_EQ(Run.Status, 0) << C.Name;
    EXPECT_EQ(Run.Stdout, C.Printed ? Plain.Stdout : "") << C.Name;
    EXPECT_TRUE(SameBytes(ReadFile(Reference / "report"), Golden)) << C.Name;
    EXPECT_EQ(Listing(Reference.Path).size(), 102u) << C.Name << ": nothing left behind";
  }
}

// A line without a keyword is passed over, not kept: 300 MB of it run in
// far less memory, and the lines after it are counted right.
TEST(BadInputTest, LongLineWithoutKeywordCostsNoMemory) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  TempDir Dir;
  MakeSparse(Dir / "huge.c", "", 300u << 20, "\r\n/*DATA */\r\n/*DATA After*/\r\nx\r\n/*END\r\n");
  WriteFile(Dir / "list", "huge.c\r\n");
  Outcome Run =
      RunTalven({"list", "report"}, Dir.Path, {.Setup = [] { LimitTo(RLIMIT_AS, 64u << 20); }});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout,
            "TALVEN Warning: Ignoring invalid header at line 2 in file huge.c:\r\n/*DATA "
            "*/\r\r\n\r\n");
  EXPECT_NE(ReadFile(Dir / "report").find("  >>After (huge.c)\r\nx\r\n"), std::string::npos);
}

// A block's text grows where it is, never copied to larger room: a 100 MB
// text line fits in 120 MB of address space, where a copy grown by doubling
// would need 192 MB, old and new room at once, at its last step. The limit
// refuses even the store's own doubling to 128 MB, so it grows by less.
TEST(BadInputTest, LargeBlockNeedsItsRoomOnce) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  TempDir Dir;
  MakeSparse(Dir / "large.c", "/*FUNCTION Large*/\r\nkept", 100u << 20,
             "\r\n/*END*/\r\n/*DATA After*/\r\n/*END*/\r\n");
  WriteFile(Dir / "list", "large.c\r\n");
  Outcome Run =
      RunTalven({"list", "report"}, Dir.Path, {.Setup = [] { LimitTo(RLIMIT_AS, 120u << 20); }});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout, "");
  std::string Report = ReadFile(Dir / "report");
  EXPECT_NE(Report.find("  >>Large (large.c)\r\nkept\r\n\r\n"), std::string::npos);
  EXPECT_NE(Report.find("  >>After (large.c)\r\n"), std::string::npos);
}

}  // namespace

// A line longer than the read buffer is passed over in pieces and read
// again from its start where it holds a header after all, from a file as
// from a pipe, which keeps the pieces aside: the header is found wherever
// it stands, across the buffer's end too, and the lines after are counted
// right.
TEST(BadInputTest, LongLinesFromFilesAndPipes) {
  const std::size_t Buffer = kReadCapacity;
  struct Case {
    const char* Name;
    std::string Source;
    std::string Head;  // a head line the report holds
    int WarningLine = 4;
  };
  // After the long line: text, an end, a warning, then a block.
  auto Then = [](const std::string& Line) {
    return Line + "\r\nx\r\n/*END\r\n/*DATA */\r\n/*DATA After*/\r\ny\r\n/*END\r\n";
  };
  std::vector<Case> Cases = {
      {"a long line, then a header",
       Then(std::string(3 * Buffer + 7, 'l') + "\r\n/*FUNCTION Next*/"), "  >>Next (s.c)\r\nx\r\n",
       5},
      {"a long line ending in a header", Then(std::string(3 * Buffer + 100, 'l') + "/*DATA Tail*/"),
       "  >>Tail (s.c)\r\nx\r\n"},
  };
  for (std::size_t Before : {1u, 3u, 5u, 10u, 13u}) {
    Cases.push_back({"a header across the buffer's end",
                     Then(std::string(Buffer - Before, 's') + "/*DATA Across*/"),
                     "  >>Across (s.c)\r\nx\r\n"});
  }
  for (const Case& C : Cases) {
    for (bool Piped : {false, true}) {
      TempDir Dir;
      WriteFile(Dir / "list", "s.c\r\n");
      // The pipe's writer a process of its own, not a thread: under
      // qemu-user a fork beside a thread can hang.
      pid_t Writer = -1;
      if (Piped) {
        ASSERT_EQ(mkfifo((Dir / "s.c").c_str(), 0600), 0);
        std::fflush(nullptr);
        Writer = fork();
        if (Writer == 0) {
          int Fd = open((Dir / "s.c").c_str(), O_WRONLY);
          for (std::size_t At = 0; At < C.Source.size();) {
            ssize_t Put = write(Fd, C.Source.data() + At, C.Source.size() - At);
            if (Put <= 0) break;
            At += static_cast<std::size_t>(Put);
          }
          _exit(0);
        }
      } else {
        WriteFile(Dir / "s.c", C.Source);
      }
      Outcome Run = RunTalven({"list", "report"}, Dir.Path);
      if (Writer > 0) waitpid(Writer, nullptr, 0);
      const std::string Where = C.Name + std::string(Piped ? ", piped" : "");
      EXPECT_EQ(Run.Status, 0) << Where;
      EXPECT_EQ(Run.Stdout.substr(0, 300), "TALVEN Warning: Ignoring invalid header at line " +
                                               std::to_string(C.WarningLine) +
                                               " in file s.c:\r\n/*DATA */\r\r\n\r\n")
          << Where;
      EXPECT_NE(ReadFile(Dir / "report").find(C.Head), std::string::npos) << Where;
    }
  }
}

// A pipe's long line costs disk, not memory: 200 MB of it in 64 MB of
// address space; and a source that never ends, /dev/zero, fills the folder
// of temporary files, not memory, and then ends the run with a message.
TEST(BadInputTest, LongLineFromAPipeCostsNoMemory) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  TempDir Dir;
  ASSERT_EQ(mkfifo((Dir / "pipe.c").c_str(), 0600), 0);
  WriteFile(Dir / "list", "pipe.c\r\n");
  std::thread Writer([&] {
    int Fd = open((Dir / "pipe.c").c_str(), O_WRONLY);
    const std::string Piece(1 << 20, 'p');
    for (int i = 0; i < 200; ++i) {
      if (write(Fd, Piece.data(), Piece.size()) != static_cast<ssize_t>(Piece.size())) break;
    }
    const std::string Block = "\r\n/*DATA After*/\r\nx\r\n/*END\r\n";
    if (write(Fd, Block.data(), Block.size()) < 0) ADD_FAILURE() << "the pipe closed early";
    close(Fd);
  });
  Outcome Run =
      RunTalven({"list", "report"}, Dir.Path, {.Setup = [] { LimitTo(RLIMIT_AS, 64u << 20); }});
  Writer.join();
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout, "");
  EXPECT_NE(ReadFile(Dir / "report").find("  >>After (pipe.c)\r\nx\r\n"), std::string::npos);

  LoopMount Small("ext4");
  if (!Small.Mounted) GTEST_SKIP() << Small.Why;
  WriteFile(Dir / "list", "/dev/zero\r\n");
  WriteFile(Dir / "report", kOldReport);
  Outcome Zero = RunTalven({"list", "report"}, Dir.Path, {.Setup = [&Small] {
                             setenv("TMPDIR", Small.Path.c_str(), 1);
                             LimitTo(RLIMIT_AS, 64u << 20);
                           }});
  EXPECT_EQ(Zero.Status, 1);
  EXPECT_EQ(Zero.Stdout, "TALVEN: Can't read file /dev/zero: No space left on device.\r\n");
  EXPECT_EQ(ReadFile(Dir / "report"), kOldReport);
  EXPECT_TRUE(Listing(Small.Path).empty()) << "nothing kept aside is left";
}
