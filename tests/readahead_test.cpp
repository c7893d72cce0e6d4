#include "readahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "message.h"
#include "scanner.h"
#include "test_util.h"
#include "textio.h"

namespace {

// Everything a scan leaves: what it printed, then each entry and its texts,
// each message noted and each file read, so that two scans compare whole.
std::string ScanAll(const std::vector<std::string>& Names, std::size_t MaxEntries) {
  std::vector<FileIdentity> Read;
  GlossaryObject Result = Process(Names.size(), Names, MaxEntries, &Read);
  std::string Out = "--\n";
  for (const GlossaryEntry& Entry : Result.Glossary) {
    Out += std::string(1, Entry.RecType) + Entry.Title + " " + Entry.FileName + ":" +
           std::to_string(Entry.LineNumber) + " " + std::to_string(Entry.TextLines) + " ff" +
           std::to_string(Entry.FormFeedLines.size());
    ForEachTextLine(Entry, [&](std::string_view Line) { (Out += "|") += Line; });
    Out += "\n";
  }
  for (const RunMessage& Message : RunMessages()) {
    Out += std::string(Message.Text) + " " + Message.FileName + ":" +
           std::to_string(Message.LineNumber) + "/" + std::to_string(Message.BlockLine) + " " +
           Message.SourceLine + "\n";
  }
  for (const FileIdentity& File : Read) Out += std::to_string(File.Inode) + " ";
  return Out;
}

// The whole scan of Names in Dir with Threads threads, in a child: a fatal
// stop ends it there, with its message.
Outcome ScanWith(const char* Threads, const std::string& Dir, const std::vector<std::string>& Names,
                 std::size_t MaxEntries = kMaxGlossaryEntries) {
  return RunInChild([&] {
    setenv("TALVEN_THREADS", Threads, 1);
    std::filesystem::current_path(Dir);
    WriteText(Messages(), ScanAll(Names, MaxEntries));
  });
}

// Source i of a generated list: blocks of each kind, a warning now and
// then, a form feed, an empty file.
std::string Source(int i) {
  if (i % 11 == 5) return "";
  std::string Text = "int x" + std::to_string(i) + ";\r\n";
  for (int k = 0; k < i % 4 + 1; ++k) {
    const char* Kind = k % 3 == 0 ? "FUNCTION" : k % 3 == 1 ? "DATA" : "MODULE";
    Text += std::string("/*") + Kind + " T" + std::to_string(i) + "_" + std::to_string(k) +
            "*/\r\nline of " + std::to_string(i) + "\r\n";
    if (i % 7 == 3) Text += "a form\ffeed\r\n";
    Text += "/*END*/\r\ncode;\r\n";
    if (i % 5 == 2) Text += "/*DATA */\r\n";
  }
  return Text;
}

struct ListCase {
  const char* What;
  int Files;
  int BadAt;      // -1: none; else this file's last block has no end
  int MissingAt;  // -1: none; else this name leads to nothing
  int RepeatOf;   // -1: none; else every name after the first ten is this one's
  std::size_t MaxEntries;
  int LongAt;  // -1: none; else this file is too long to read ahead
};

std::vector<std::string> MakeList(const TempDir& Dir, const ListCase& C) {
  std::vector<std::string> Names;
  for (int i = 0; i < C.Files; ++i) {
    std::string Name = "s" + std::to_string(i) + ".c";
    if (C.RepeatOf >= 0 && i >= 10) Name = "s" + std::to_string(C.RepeatOf) + ".c";
    if (i == C.MissingAt) Name = "missing.c";
    Names.push_back(Name);
    if (FileExists(Dir / Name) || i == C.MissingAt) continue;
    std::string Text = Source(i);
    if (i == C.LongAt)
      Text += std::string(kMostAheadFileBytes, 'x') + "\r\n/*DATA Long*/\r\n/*END\r\n";
    if (i == C.BadAt) Text += "/*FUNCTION Open*/\r\nnever ended\r\n";
    WriteFile(Dir / Name, Text);
  }
  return Names;
}

// Each list scanned with 2 and 8 threads gives what one thread gives: the
// same messages in the same order, entries, texts and exit status.
TEST(ReadAheadTest, AnyNumberOfThreadsScansAsOne) {
  const ListCase Cases[] = {
      {"plain", 60, -1, -1, -1, kMaxGlossaryEntries, -1},
      {"block error in the middle", 60, 23, 40, -1, kMaxGlossaryEntries, -1},
      {"limit reached in the middle", 60, -1, -1, -1, 50, -1},
      {"missing file in the middle", 60, -1, 31, -1, kMaxGlossaryEntries, -1},
      {"one file named many times", 60, -1, -1, 3, kMaxGlossaryEntries, -1},
      {"a file too long to read ahead", 12, -1, -1, -1, kMaxGlossaryEntries, 4},
  };
  for (const ListCase& C : Cases) {
    TempDir Dir;
    const std::vector<std::string> Names = MakeList(Dir, C);
    const Outcome One = ScanWith("1", Dir.Path, Names, C.MaxEntries);
    EXPECT_FALSE(One.Stdout.empty()) << C.What;
    for (const char* Threads : {"2", "8"}) {
      const Outcome Many = ScanWith(Threads, Dir.Path, Names, C.MaxEntries);
      EXPECT_EQ(Many.Status, One.Status) << C.What << ", " << Threads;
      EXPECT_EQ(Many.Stdout, One.Stdout) << C.What << ", " << Threads;
    }
  }
}

// What each case stops at: the checks above would pass if all stopped
// nowhere.
TEST(ReadAheadTest, TheCasesStopWhereTheyShould) {
  struct Stop {
    ListCase List;
    int Status;
    const char* Printed;
    const char* NotPrinted;
  };
  const Stop Stops[] = {
      {{"block error", 60, 23, 40, -1, kMaxGlossaryEntries, -1},
       0,
       "TALVEN: Unexpected end of file at line",
       "missing.c"},
      {{"limit", 60, -1, -1, -1, 50, -1}, 1, "TALVEN: Too many blocks; the limit is 50", "--"},
      {{"missing", 60, -1, 31, -1, kMaxGlossaryEntries, -1},
       1,
       "TALVEN: Can't open file missing.c.",
       "s32.c"},
  };
  for (const Stop& S : Stops) {
    TempDir Dir;
    const Outcome Got = ScanWith("8", Dir.Path, MakeList(Dir, S.List), S.List.MaxEntries);
    EXPECT_EQ(Got.Status, S.Status) << S.List.What;
    EXPECT_NE(Got.Stdout.find(S.Printed), std::string::npos) << S.List.What;
    EXPECT_EQ(Got.Stdout.find(S.NotPrinted), std::string::npos) << S.List.What;
    // Warnings of the files before the stop are printed, in order.
    EXPECT_LT(Got.Stdout.find("in file s2.c"), Got.Stdout.find("in file s7.c")) << S.List.What;
  }
}

// A FIFO among the files is opened once, in its turn: no reader ahead,
// and nothing that starts the disk on files soon to be read, opens it. Had
// one done so, its writer would have been let go early, and the turn would
// wait for a writer that never comes (the alarm ends that).
TEST(ReadAheadTest, APipeAmongTheFilesIsOpenedOnlyInItsTurn) {
  TempDir Dir;
  std::vector<std::string> Names = MakeList(Dir, {"pipe", 30, -1, -1, -1, kMaxGlossaryEntries, -1});
  ASSERT_EQ(mkfifo((Dir / "pipe.c").c_str(), 0600), 0);
  Names[12] = "pipe.c";
  std::string Scanned[2];
  const char* Threads[] = {"1", "8"};
  for (int k = 0; k < 2; ++k) {
    const Outcome Got = RunInChild([&] {
      alarm(20);
      setenv("TALVEN_THREADS", Threads[k], 1);
      std::filesystem::current_path(Dir.Path);
      std::thread Writer([] {
        int Fd = open("pipe.c", O_WRONLY);
        const std::string Source = "/*MODULE Piped*/\r\nthrough a pipe\r\n/*END\r\n";
        if (write(Fd, Source.data(), Source.size()) != static_cast<ssize_t>(Source.size())) {
          std::abort();
        }
        close(Fd);
      });
      const std::string All = ScanAll(Names, kMaxGlossaryEntries);
      Writer.join();
      WriteText(Messages(), All);
    });
    EXPECT_EQ(Got.Status, 0) << Threads[k];
    EXPECT_NE(Got.Stdout.find("MPiped pipe.c:1"), std::string::npos) << Threads[k];
    Scanned[k] = Got.Stdout;
  }
  EXPECT_EQ(Scanned[1], Scanned[0]);
}

TEST(ReadAheadTest, ThreadsFromTheEnvironment) {
  struct Case {
    const char* Given;
    std::size_t Threads;  // 0: the processors'
  };
  const Case Cases[] = {{"1", 1},   {"3", 3},  {"0", 0},      {"", 0},
                        {"two", 0}, {"4x", 0}, {"99999", 256}};
  unsetenv("TALVEN_THREADS");
  const std::size_t Processors = ReadAheadThreads();
  EXPECT_GE(Processors, 1u);
  for (const Case& C : Cases) {
    setenv("TALVEN_THREADS", C.Given, 1);
    EXPECT_EQ(ReadAheadThreads(), C.Threads == 0 ? Processors : C.Threads) << C.Given;
  }
  unsetenv("TALVEN_THREADS");
}

// The report, its messages and exit status are the same bytes whatever
// the number of threads, for each format the fixtures make.
TEST(ReadAheadTest, ReportsAreTheSameWithAnyNumberOfThreads) {
  TempDir Dir;
  ListCase C = {"report", 40, 30, -1, -1, kMaxGlossaryEntries, -1};
  std::string List;
  for (const std::string& Name : MakeList(Dir, C)) List += Name + "\r\n";
  WriteFile(Dir / "list", List);
  for (const char* Report : {"r.txt", "r.json", "r.md"}) {
    std::string Bytes[3];
    Outcome Runs[3];
    const char* Threads[] = {"1", "2", "8"};
    for (int k = 0; k < 3; ++k) {
      TalvenOptions Options;
      Options.Setup = [&] { setenv("TALVEN_THREADS", Threads[k], 1); };
      Runs[k] = RunTalven({"list", Report}, Dir.Path, Options);
      Bytes[k] = ReadFile(Dir / Report);
    }
    EXPECT_NE(Runs[0].Stdout.find("Unexpected end of file"), std::string::npos);
    for (int k = 1; k < 3; ++k) {
      EXPECT_EQ(Runs[k].Status, Runs[0].Status) << Report << Threads[k];
      EXPECT_EQ(Runs[k].Stdout, Runs[0].Stdout) << Report << Threads[k];
      EXPECT_EQ(Bytes[k], Bytes[0]) << Report << Threads[k];
    }
  }
}

}  // namespace

// Memory running out in a reader ahead ends no run: the reader leaves the
// file to the scan in its turn. Elsewhere it still ends the run.
TEST(ReadAheadTest, MemoryRunningOutInAReaderAheadEndsNothing) {
  bool Thrown = false;
  std::thread Reader([&] {
    ThrowWhenMemoryRunsOut();
    try {
      OutOfMemory();  // as the allocator's handler and the text store call it
    } catch (const std::bad_alloc&) {
      Thrown = true;
    }
  });
  Reader.join();
  EXPECT_TRUE(Thrown);
  EXPECT_EXIT(OutOfMemory(), testing::ExitedWithCode(1), "");
}

// Under a low limit of open files the readers take none the run needs:
// whatever one thread does under the limit, eight do the same.
TEST(ReadAheadTest, ALowOpenFilesLimitLeavesTheRunItsDescriptors) {
  TempDir Dir;
  ListCase C = {"limit", 200, -1, -1, -1, kMaxGlossaryEntries, -1};
  std::string List;
  for (const std::string& Name : MakeList(Dir, C)) List += Name + "\r\n";
  WriteFile(Dir / "list", List);
  auto Limited = [&](const char* Threads, rlim_t Limit, const char* Report) {
    return RunTalven({"list", Report}, Dir.Path, {.Setup = [Threads, Limit] {
                       setenv("TALVEN_THREADS", Threads, 1);
                       struct rlimit Low = {Limit, Limit};
                       setrlimit(RLIMIT_NOFILE, &Low);
                     }});
  };
  bool Written = false;
  for (rlim_t Limit : {6u, 8u, 10u, 12u, 16u, 24u}) {
    const Outcome One = Limited("1", Limit, "r.txt");
    const std::string OneReport = One.Status == 0 ? ReadFile(Dir / "r.txt") : "";
    const Outcome Eight = Limited("8", Limit, "r.txt");
    EXPECT_EQ(Eight.Status, One.Status) << Limit;
    EXPECT_TRUE(Eight.Stdout == One.Stdout) << Limit;
    if (One.Status == 0) {
      Written = true;
      EXPECT_TRUE(ReadFile(Dir / "r.txt") == OneReport) << Limit;
    }
  }
  EXPECT_TRUE(Written) << "no limit tried lets the report be written";
}
