#include "ctags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "test_util.h"

namespace {

TEST(CtagsTest, ADeadlineThatGrowsWithTheSources) {
  const struct {
    const char* Setting;
    long long Bytes;
    bool Valid;
    long long Seconds;
  } Cases[] = {
      {nullptr, 0, true, 10},
      {nullptr, 156'000'000, true, 26},
      {nullptr, 10'000'001, true, 12},
      {"", 0, true, 10},
      {"3", 999'999'999, true, 3},
      {"0", 0, false, 0},
      {"-1", 0, false, 0},
      {"5s", 0, false, 0},
      {" 5", 0, false, 0},
      {"99999999999999999999", 0, false, 0},
  };
  for (const auto& C : Cases) {
    long long Seconds = 0;
    ASSERT_EQ(CtagsSeconds(C.Setting, C.Bytes, Seconds), C.Valid) << (C.Setting ? C.Setting : "-");
    if (C.Valid) {
      EXPECT_EQ(Seconds, C.Seconds) << C.Bytes;
    }
  }
}

}  // namespace

// The whole road, with the real Universal Ctags and with stand-ins for it
// that misbehave: every way it can go wrong is said, and nothing of ctags's
// is left in $TMPDIR or among the processes.
namespace {

std::size_t LinesOf(const std::string& Text) {
  return static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\n'));
}

// a.c documents foo and leaves undocumented_thing at line 7 undocumented.
constexpr char kSource[] =
    "#if 0\r\n/*FUNCTION foo*/\r\nReturns one.\r\n/*END*/\r\n#endif\r\n"
    "int foo(void) { return 1; }\r\nint undocumented_thing(void) { return 2; }\r\n";

std::string Warned(const std::string& Name, const std::string& Function = "undocumented_thing") {
  return "TALVEN Warning: No block for function " + Function + " at line 7 in file " + Name +
         ".\r\n";
}

// kSource with its undocumented function named Function: one name is
// warned of once, however many files hold it.
std::string SourceOf(const std::string& Function) {
  std::string Source = kSource;
  return Source.replace(Source.find("undocumented_thing"), 18, Function);
}

// The real ctags, found before a test puts a stand-in first on PATH.
const std::string& RealCtags() {
  static const std::string Path = [] {
    std::string Found = RunCommand("command -v ctags").Stdout;
    while (!Found.empty() && Found.back() == '\n') Found.pop_back();
    if (!RunCommand("'" + Found + "' --version 2>/dev/null").Stdout.starts_with("Universal Ctags"))
      Found.clear();
    return Found;
  }();
  return Path;
}

#define NEED_UNIVERSAL_CTAGS() \
  if (RealCtags().empty()) GTEST_SKIP() << "universal-ctags is not installed"

// Whether Pid runs: one that has ended but was not reaped (by an init
// that reaps nothing, where talven could not be the subreaper) does not.
bool Running(long Pid) {
  if (kill(static_cast<pid_t>(Pid), 0) != 0) return false;
  const std::string Stat = ReadFile("/proc/" + std::to_string(Pid) + "/stat");
  const std::size_t Name = Stat.rfind(')');
  return Name == std::string::npos || Stat.compare(Name + 2, 1, "Z") != 0;
}

// A project folder: the sources, bin/ for a stand-in, tmp/ as the run's
// TMPDIR, and pids, where stand-ins write the processes they start.
struct Project {
  Project() {
    std::filesystem::create_directory(Dir / "bin");
    std::filesystem::create_directory(Dir / "tmp");
    WriteFile(Dir / "a.c", kSource);
    WriteFile(Dir / "list", "a.c\r\n");
    WriteFile(Dir / "pids", "");
  }
  // bin/ctags: answers --version as Universal Ctags does (or with
  // Version), else runs Body, a shell script; $REAL is the real ctags.
  void StandIn(const std::string& Body,
               const std::string& Version =
                   "Universal Ctags 5.9.0, Copyright (C) 2015\n"
                   "  Optional compiled features: +wildcards, +json, +interactive\n") {
    WriteFile(Dir / "bin/ctags", "#!/bin/sh\nREAL='" + RealCtags() +
                                     "'\nif [ \"$1\" = --version ]; then printf '%s' '" + Version +
                                     "'; exit 0; fi\n" + Body + "\n");
    chmod((Dir / "bin/ctags").c_str(), 0755);
  }
  // The environment of a run: bin/ first on PATH, TMPDIR tmp/.
  TalvenOptions Options(std::function<void()> More = nullptr) const {
    const std::string Bin = Dir / "bin", Tmp = Dir / "tmp", Pids = Dir / "pids";
    return {.Setup = [=] {
      setenv("PATH", (Bin + ":" + getenv("PATH")).c_str(), 1);
      setenv("TMPDIR", Tmp.c_str(), 1);
      setenv("PIDS", Pids.c_str(), 1);
      if (More) More();
    }};
  }
  // Nothing left: $TMPDIR empty, every process a stand-in started gone.
  void ExpectNothingLeft(const std::string& Case) const {
    EXPECT_TRUE(std::filesystem::is_empty(Dir / "tmp"))
        << Case << ": " << Listing(Dir / "tmp").size();
    std::istringstream Pids(ReadFile(Dir / "pids"));
    for (long Pid; Pids >> Pid;) {
      EXPECT_FALSE(Running(Pid)) << Case << ": process " << Pid << " lives on";
    }
    WriteFile(Dir / "pids", "");
  }
  TempDir Dir;
};

}  // namespace

// Names ctags cannot take as they are reach it as links, or through a
// descriptor of talven's; what cannot reach it at all is said.
TEST(CtagsTest, HostileNamesAreCheckedOrSaid) {
  NEED_UNIVERSAL_CTAGS();
  Project P;
  const std::string Source = P.Dir / "a.c";
  // Standard input (or descriptor 5) the file, as the shell opens it.
  auto From = [Source](int Fd, bool Unlinked, bool Decoy = false) {
    return [=] {
      std::string Path = Source;
      if (Unlinked) {
        Path += ".gone";
        std::filesystem::copy_file(Source, Path);
      }
      if (Decoy) WriteFile(Path + " (deleted)", "int decoy(void) { return 0; }\n");
      int Opened = open(Path.c_str(), O_RDONLY);
      if (Opened != Fd) {
        dup2(Opened, Fd);
        close(Opened);
      }
      if (Unlinked) unlink(Path.c_str());
    };
  };
  const struct Case {
    std::string Name;
    std::function<void()> Setup;
    std::string Expected;
  } Cases[] = {
      {"lat\xE9.c", nullptr, Warned("lat\xE9.c")},
      {"y.c ", nullptr, Warned("y.c ")},  // beside a y.c that is another file
      {" lead.c", nullptr, Warned(" lead.c")},
      {"-dash.c", nullptr, Warned("-dash.c")},
      {"--options=x.c", nullptr, Warned("--options=x.c")},
      {"/dev/stdin", From(0, false), Warned("/dev/stdin")},
      {"/proc/self/fd/0", From(0, false), Warned("/proc/self/fd/0")},
      {"/dev/fd/5", From(5, false), Warned("/dev/fd/5")},
      {"/dev/stdin", From(0, true), Warned("/dev/stdin")},  // a file with no name left
      // ... and another file named as the gone one shows in /proc
      {"/dev/stdin", From(0, true, true), Warned("/dev/stdin")},
      {"/dev/null", nullptr,
       "TALVEN Warning: No declarations for file /dev/null: it is a device, not a regular "
       "file.\r\n"},
  };
  WriteFile(P.Dir / "y.c", "int decoy(void) { return 0; }\r\n");
  for (const Case& C : Cases) {
    if (!C.Name.starts_with('/')) std::filesystem::copy_file(P.Dir / "a.c", P.Dir / C.Name);
    WriteFile(P.Dir / "list", C.Name + "\n");
    Outcome Run = RunTalven({"--strict", "--undocumented", "--", "list", "r.json"}, P.Dir.Path,
                            P.Options(C.Setup));
    EXPECT_EQ(Run.Status, 2) << C.Name;
    EXPECT_TRUE(SameBytes(Run.Stdout, C.Expected)) << C.Name;
    P.ExpectNothingLeft(C.Name);
  }
  // The warning is one of the report's messages, as its schema says.
  const std::string Json = ReadFile(P.Dir / "r.json");
  EXPECT_NE(
      Json.find("\"message\": \"No declarations for file\",\n      \"file\": \"/dev/null\",\n"
                "      \"line\": 0,\n      \"source\": \"it is a device, not a regular file\""),
      std::string::npos)
      << Json;
  Outcome Valid = RunCommand(
      "python3 -c 'import json, sys, jsonschema; "
      "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))' '" +
      P.Dir / "r.json" + "' '" + TALVEN_SOURCE_DIR + "/doc/talven-report.schema.json' 2>&1");
  if (HaveTool("python3") && Valid.Stdout.find("No module named") == std::string::npos) {
    EXPECT_EQ(Valid.Status, 0) << Valid.Stdout;
  }
  // A FIFO can be read once, by the scan.
  ASSERT_EQ(mkfifo((P.Dir / "fifo.c").c_str(), 0600), 0);
  WriteFile(P.Dir / "list", "fifo.c\n");
  pid_t Writer = fork();
  if (Writer == 0) {
    int Fd = open((P.Dir / "fifo.c").c_str(), O_WRONLY);
    _exit(Fd >= 0 && write(Fd, kSource, sizeof kSource - 1) > 0 ? 0 : 1);
  }
  Outcome Run =
      RunTalven({"--strict", "--undocumented", "list", "/dev/null"}, P.Dir.Path, P.Options());
  waitpid(Writer, nullptr, 0);
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Stdout,
            "TALVEN Warning: No declarations for file fifo.c: it is a pipe, which can be read only "
            "once.\r\n");
  P.ExpectNothingLeft("fifo");
}

// A ctags that hangs, fails, lies or leaves something running is a failure
// with its reason, before the report is opened; never a run that checked
// nothing.
TEST(CtagsTest, StandInsThatMisbehave) {
  NEED_UNIVERSAL_CTAGS();
  Project P;
  const std::string Bin = P.Dir / "bin";
  const std::string Cannot = "TALVEN: Can't run ctags for --undocumented (universal-ctags): ";
  const struct Case {
    const char* What;
    std::string Body;
    int Status;
    std::string Expected;
    std::string Version =
        "Universal Ctags 5.9.0\n  Optional compiled features: +json, +interactive\n";
  } Cases[] = {
      {"never ends", "echo $$ >>\"$PIDS\"\nexec sleep 1000", 1,
       Cannot + "it did not finish in 1 seconds.\r\n"},
      {"exits 0 with nothing", "exit 0", 1, Cannot + "it said nothing of file a.c.\r\n"},
      {"malformed JSON", "echo '{\"_type\": \"tag\", \"name\": '", 1,
       Cannot + "it wrote a line that is none of Universal Ctags's JSON.\r\n"},
      {"closes its output early", "exec >&-\nsleep 0.2\nexit 0", 1,
       Cannot + "it said nothing of file a.c.\r\n"},
      {"cut within a line", "\"$REAL\" \"$@\" | head -c 30", 1,
       Cannot + "its output ends within a line.\r\n"},
      {"dies by a signal", "kill -SEGV $$", 1, Cannot + "it was ended by Segmentation fault.\r\n"},
      {"fails, saying why", "echo 'ctags: cannot parse the moon' >&2\nexit 1", 1,
       Cannot + "cannot parse the moon.\r\n"},
      {"forks a child that lives on", "sleep 1000 &\necho $! >>\"$PIDS\"\nexec \"$REAL\" \"$@\"", 2,
       Warned("a.c")},
      {"Exuberant Ctags", "exit 0", 1,
       Cannot + Bin + "/ctags is Exuberant Ctags 5.8, not Universal Ctags with JSON output.\r\n",
       "Exuberant Ctags 5.8, Copyright (C) 1996-2009 Darren Hiebert\n"},
      {"no JSON", "exit 0", 1,
       Cannot + Bin + "/ctags is Universal Ctags 5.9.0, built without JSON output.\r\n",
       "Universal Ctags 5.9.0\n  Optional compiled features: +wildcards\n"},
      {"no version at all", "exit 0", 1,
       Cannot + Bin +
           "/ctags is not Universal Ctags with JSON output: its --version said nothing.\r\n",
       ""},
  };
  for (const Case& C : Cases) {
    WriteFile(P.Dir / "report.html", "old");
    P.StandIn(C.Body, C.Version);
    Outcome Run = RunTalven({"--strict", "--undocumented", "list", "report.html"}, P.Dir.Path,
                            P.Options([&C] {
                              // Only the one that never ends meets its deadline.
                              if (C.Status == 1) setenv("TALVEN_CTAGS_TIMEOUT", "1", 1);
                            }));
    EXPECT_EQ(Run.Status, C.Status) << C.What;
    EXPECT_TRUE(SameBytes(Run.Stdout, C.Expected)) << C.What;
    if (C.Status == 1) {
      EXPECT_TRUE(ReadFile(P.Dir / "report.html") == "old") << C.What << ": the old report kept";
    }
    P.ExpectNothingLeft(C.What);
  }
}

// Ctrl-C and a hangup reach talven's process group, SIGTERM talven alone:
// each ends ctags's processes and removes their files before the run ends
// as the signal ends it; so does a fatal stop of talven's own.
TEST(CtagsTest, EveryEndingEndsCtags) {
  NEED_UNIVERSAL_CTAGS();
  Project P;
  P.StandIn("echo $$ >>\"$PIDS\"\nsleep 1000 &\necho $! >>\"$PIDS\"\nwait");
  WriteFile(P.Dir / "report", "old report");
  for (int Signal : {SIGINT, SIGHUP, SIGTERM}) {
    RunningTalven Run;
    StartTalven(Run, {"--undocumented", "list", "report"}, P.Dir.Path,
                P.Options([] { setpgid(0, 0); }));
    // Both of the stand-in's processes are running.
    for (int Waited = 0; Waited < 10000 && LinesOf(ReadFile(P.Dir / "pids")) < 2; Waited += 10) {
      usleep(10000);
    }
    ASSERT_EQ(LinesOf(ReadFile(P.Dir / "pids")), 2u) << strsignal(Signal);
    kill(Signal == SIGTERM ? Run.Pid : -Run.Pid, Signal);
    Outcome Ended = FinishTalven(Run);
    EXPECT_EQ(Ended.Status, -Signal) << strsignal(Signal);
    EXPECT_EQ(ReadFile(P.Dir / "report"), "old report") << strsignal(Signal);
    P.ExpectNothingLeft(strsignal(Signal));
  }
  // A failure of talven's own, mid-ctags: a source that is missing.
  WriteFile(P.Dir / "list", "a.c\nmissing.c\n");
  Outcome Missing = RunTalven({"--undocumented", "list", "report"}, P.Dir.Path, P.Options());
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(Missing.Stdout, "TALVEN: Can't open file missing.c.\r\n");
  EXPECT_EQ(ReadFile(P.Dir / "report"), "old report");
  P.ExpectNothingLeft("a missing source");
}

// What ctags reads and writes is its own business only in its own folder:
// a TMPDIR that cannot be used is said as such; an empty one is /tmp, for
// ctags too; a read error is no "no tags".
TEST(CtagsTest, ItsFolderAndItsOutput) {
  NEED_UNIVERSAL_CTAGS();
  Project P;
  const std::string Cannot = "TALVEN: Can't run ctags for --undocumented (universal-ctags): ";
  Outcome Missing = RunTalven({"--undocumented", "list", "/dev/null"}, P.Dir.Path,
                              P.Options([] { setenv("TMPDIR", "/nonexistent", 1); }));
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(
      Missing.Stdout,
      Cannot + "can't make a folder in TMPDIR (/nonexistent): No such file or directory.\r\n");
  const std::string Seen = P.Dir / "seen";
  P.StandIn("echo \"$TMPDIR\" >'" + Seen + "'\nexec \"$REAL\" \"$@\"");
  Outcome Empty = RunTalven({"--undocumented", "list", "/dev/null"}, P.Dir.Path,
                            P.Options([] { setenv("TMPDIR", "", 1); }));
  EXPECT_EQ(Empty.Stdout, Warned("a.c"));
  const std::string Folder = ReadFile(Seen);
  EXPECT_TRUE(Folder.starts_with("/tmp/talven-")) << Folder;
  EXPECT_FALSE(FileExists(Folder.substr(0, Folder.size() - 1))) << Folder;
  // A full TMPDIR: said as such, and nothing of talven's left in it.
  LoopMount Full("ext4");
  if (Full.Mounted) {
    FillLeaving(Full.Path, 0);
    const std::string Path = Full.Path;
    Outcome NoRoom = RunTalven({"--undocumented", "list", "/dev/null"}, P.Dir.Path,
                               P.Options([Path] { setenv("TMPDIR", Path.c_str(), 1); }));
    EXPECT_EQ(NoRoom.Status, 1);
    // Whether the folder or a file in it is what found no room.
    EXPECT_TRUE(NoRoom.Stdout == Cannot + "can't make a folder in TMPDIR (" + Path +
                                     "): No space left on device.\r\n" ||
                NoRoom.Stdout ==
                    Cannot + "can't write in TMPDIR (" + Path + "): No space left on device.\r\n")
        << NoRoom.Stdout;
    std::set<std::string> Left;
    for (const auto& Entry : std::filesystem::directory_iterator(Path)) {
      Left.insert(Entry.path().filename());
    }
    EXPECT_EQ(Left, (std::set<std::string>{"filler", "lost+found"}));
  } else {
    std::cout << "a full TMPDIR is not tried: " << Full.Why << "\n";
  }
  // A TMPDIR whose own path ctags would read amiss, and a name it would.
  const std::string Odd = P.Dir / "tmp/odd \xE9 ";
  std::filesystem::create_directory(Odd);
  WriteFile(P.Dir / "lat\xE9.c", SourceOf("other_thing"));
  WriteFile(P.Dir / "list", "lat\xE9.c\na.c\n");
  Outcome OddFolder = RunTalven({"--undocumented", "list", "/dev/null"}, P.Dir.Path,
                                P.Options([Odd] { setenv("TMPDIR", Odd.c_str(), 1); }));
  EXPECT_EQ(OddFolder.Stdout, Warned("lat\xE9.c", "other_thing") + Warned("a.c"));
  EXPECT_TRUE(std::filesystem::is_empty(Odd));
  std::filesystem::remove(Odd);
  WriteFile(P.Dir / "list", "a.c\n");
  std::filesystem::remove(P.Dir / "bin/ctags");
  Outcome Failed = RunTalven({"--undocumented", "list", "/dev/null"}, P.Dir.Path,
                             P.Options([] { PreloadIoFailure("TALVEN_FAIL_READ", "pipe:@0"); }));
  EXPECT_EQ(Failed.Status, 1);
  EXPECT_EQ(Failed.Stdout, Cannot + "can't read its output: Input/output error.\r\n");
  P.ExpectNothingLeft("read error");
  Outcome Unset = RunTalven({"--undocumented", "list", "/dev/null"}, P.Dir.Path,
                            P.Options([] { setenv("TALVEN_CTAGS_TIMEOUT", "soon", 1); }));
  EXPECT_EQ(Unset.Status, 1);
  EXPECT_EQ(Unset.Stdout,
            "TALVEN: TALVEN_CTAGS_TIMEOUT is soon, not a whole number of seconds.\r\n");
}

// ctags runs only where what it finds shows, every format's declarations
// among it (the text report and the PDF print them too), and looks no
// further than the scan: after a block error, no later file and no later
// line is warned of.
TEST(CtagsTest, OnlyWhereItMatters) {
  NEED_UNIVERSAL_CTAGS();
  Project P;
  P.StandIn("echo 'ctags: cannot parse the moon' >&2\nexit 1");
  for (const char* Report : {"r.rpt", "r.pdf"}) {
    Outcome Run = RunTalven({"--declarations", "list", Report}, P.Dir.Path, P.Options());
    EXPECT_EQ(Run.Status, 1) << Report << ": " << Run.Stdout;
    EXPECT_EQ(Run.Stdout,
              "TALVEN: Can't run ctags for --declarations (universal-ctags): cannot parse the "
              "moon.\r\n")
        << Report;
    Outcome Plain = RunTalven({"list", Report}, P.Dir.Path, P.Options());
    EXPECT_EQ(Plain.Status, 0) << Report << ": " << Plain.Stdout;
  }
  std::filesystem::remove(P.Dir / "bin/ctags");
  WriteFile(P.Dir / "a.c",
            "int early(void) { return 0; }\r\n/*FUNCTION foo*/\r\n/*DATA x*/\r\n/*END*/\r\n"
            "int foo(void) { return 1; }\r\nint after(void) { return 3; }\r\n");
  WriteFile(P.Dir / "b.c", "int later(void) { return 2; }\r\n");
  WriteFile(P.Dir / "list", "a.c\r\nb.c\r\n");
  Outcome Run = RunTalven({"--undocumented", "list", "/dev/null"}, P.Dir.Path, P.Options());
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout.find("No block for function foo"), std::string::npos) << Run.Stdout;
  EXPECT_EQ(Run.Stdout.find("after"), std::string::npos) << Run.Stdout;
  EXPECT_EQ(Run.Stdout.find("later"), std::string::npos) << Run.Stdout;
  EXPECT_NE(Run.Stdout.find("No block for function early at line 1 in file a.c"), std::string::npos)
      << Run.Stdout;
}

// Few descriptors: fewer processes and readers, the same result.
TEST(CtagsTest, ALowOpenFilesLimit) {
  NEED_UNIVERSAL_CTAGS();
  Project P;
  std::string List, Expected;
  for (int i = 0; i < 200; ++i) {
    const std::string Name = "s" + std::to_string(100 + i) + ".c";
    WriteFile(P.Dir / Name, SourceOf("thing_" + std::to_string(i)));
    List += Name + "\n";
    Expected += Warned(Name, "thing_" + std::to_string(i));
  }
  WriteFile(P.Dir / "list", List);
  Outcome Run =
      RunTalven({"--undocumented", "--declarations", "list", "r.html"}, P.Dir.Path, P.Options([] {
        struct rlimit Limit = {16, 16};
        setrlimit(RLIMIT_NOFILE, &Limit);
      }));
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(SameBytes(Run.Stdout, Expected));
  EXPECT_NE(ReadFile(P.Dir / "r.html").find("int foo(void)"), std::string::npos);
  P.ExpectNothingLeft("limit");
}

// The sources are read for their macros by several threads, each a share
// of the list: the report and the messages are those of one thread, a
// macro's first definition in list order the one that counts.
TEST(CtagsTest, ThreadsLearnTheMacrosOneWould) {
  NEED_UNIVERSAL_CTAGS();
  Project P;
  std::string List;
  for (int i = 0; i < 300; ++i) {
    const std::string N = std::to_string(i);
    std::string Source;
    // The same macro twice, as its own argument first, then as a pointer
    // to it: where the first counts, f_N returns int.
    if (i == 40) Source += "#define PICK(type) extern type\n";
    if (i == 250) Source += "#define PICK(type) (*type)\n";
    Source += "#define API_" + N + " __attribute__((visibility(\"default\")))\n";
    Source += "#if 0\n/*FUNCTION f_" + N + "*/\nIt's documented.\n/*END*/\n#endif\n";
    Source += "API_" + N + " PICK(int) f_" + N + "(void);\n";
    Source += "API_" + N + " int g_" + N + "(void);\n";
    const std::string Name = "s" + N + ".h";
    WriteFile(P.Dir / Name, Source);
    List += Name + "\n";
  }
  WriteFile(P.Dir / "list", List);
  std::string Reports[2], Messages[2];
  for (int k = 0; k < 2; ++k) {
    const char* Threads = k == 0 ? "1" : "8";
    Outcome Run = RunTalven({"--declarations", "--undocumented", "list", "r.json"}, P.Dir.Path,
                            P.Options([Threads] { setenv("TALVEN_THREADS", Threads, 1); }));
    EXPECT_EQ(Run.Status, 0) << Threads;
    Reports[k] = ReadFile(P.Dir / "r.json");
    Messages[k] = Run.Stdout;
  }
  EXPECT_TRUE(SameBytes(Reports[1], Reports[0]));
  EXPECT_TRUE(SameBytes(Messages[1], Messages[0]));
  EXPECT_EQ(LinesOf(Messages[0]), 300u) << "g_N, each by its own name";
  EXPECT_NE(Reports[0].find("\"text\": \"API_299 PICK(int) f_299(void)\",\n        \"line\": 7,\n"
                            "        \"kind\": \"prototype\",\n        \"returns\": \"int\""),
            std::string::npos)
      << Reports[0].substr(0, 2000);
  P.ExpectNothingLeft("threads");
}

// What talven keeps of ctags's output follows the report, not the output:
// a 1000-file project with many definitions that matter to neither option,
// and a ctags that writes hundreds of megabytes, peak within twice the run
// without the options.
TEST(CtagsTest, MemoryFollowsTheReport) {
  NEED_UNIVERSAL_CTAGS();
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's own memory is the most of it";
  Project P;
  std::string List, Expected;
  for (int i = 0; i < 1000; ++i) {
    const std::string N = std::to_string(i);
    std::string Source = "#if 0\n/*FUNCTION f_" + N + "*/\nDocumented.\n/*END*/\n#endif\n" +
                         "int f_" + N + "(int a) { return a; }\nint undocumented_" + N +
                         "(void) { return 0; }\nstruct s_" + N + " {";
    for (int k = 0; k < 40; ++k) Source += " int m" + std::to_string(k) + ";";
    Source += " };\nenum e_" + N + " {";
    for (int k = 0; k < 30; ++k) Source += " E" + N + "_" + std::to_string(k) + ",";
    Source += " };\n";
    for (int k = 0; k < 10; ++k) Source += "#define M" + N + "_" + std::to_string(k) + " 0\n";
    for (int k = 0; k < 5; ++k) {
      Source += "static int st" + N + "_" + std::to_string(k) + "(void) { return 0; }\n";
    }
    const std::string Name = "src" + std::to_string(i % 10) + "/s" + N + ".c";
    std::filesystem::create_directories(P.Dir / ("src" + std::to_string(i % 10)));
    WriteFile(P.Dir / Name, Source);
    List += Name + "\n";
  }
  WriteFile(P.Dir / "list", List);
  const std::string Peak = P.Dir / "peak";
  auto PeakOf = [&](const std::vector<std::string>& Args) {
    Outcome Run = RunTalven(Args, P.Dir.Path, P.Options([Peak] {
      PreloadIoFailure("TALVEN_PEAK_FILE", Peak);
      setenv("TALVEN_CTAGS_TIMEOUT", "300", 1);
    }));
    EXPECT_EQ(Run.Status, 0) << Run.Stdout.substr(0, 300);
    return std::stol(ReadFile(Peak));
  };
  const long Without = PeakOf({"list", "r.html"});
  const long With = PeakOf({"--declarations", "--undocumented", "list", "r.html"});
  EXPECT_LE(With, 2 * Without) << "KiB";
  EXPECT_NE(ReadFile(P.Dir / "r.html").find("int f_999(int a)"), std::string::npos);
  // One process of the run that tags floods first (the one that makes
  // the folder), then tags as the others do.
  P.StandIn(
      "mkdir \"$PIDS.flood\" 2>/dev/null || exec \"$REAL\" \"$@\"\n"
      "yes '{\"_type\": \"tag\", \"name\": \"f_1\", \"path\": \"/nowhere.c\", \"line\": 1, "
      "\"kind\": \"member\"}' | head -n 3500000\nexec \"$REAL\" \"$@\"");
  const long Flooded = PeakOf({"--declarations", "list", "r.html"});
  EXPECT_TRUE(std::filesystem::is_directory(P.Dir / "pids.flood")) << "no process flooded";
  EXPECT_LE(Flooded, 2 * Without) << "KiB";
  P.ExpectNothingLeft("memory");
}
