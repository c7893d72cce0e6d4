// The run sequence end to end: the built binary, its standard output, its
// exit status and the files around it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "test_util.h"

namespace {

std::size_t FilesIn(const std::string& Dir) {
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Dir)) ++Count;
  return Count;
}

TEST(RunTest, TooFewArgumentsPrintUsage) {
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{}, std::vector<std::string>{"list"}}) {
    TempDir Dir;
    Outcome Run = RunTalven(Args, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Stdout, "Usage: talven listfile outputfile\r\n");
    EXPECT_EQ(FilesIn(Dir.Path), 0u) << "nothing created";
  }
}

TEST(RunTest, ArgumentsAfterTheSecondAreIgnored) {
  TempDir Dir;
  WriteFile(Dir / "s.c", "/*DATA x*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "s.c\r\n");
  Outcome Two = RunTalven({"list", "two.rpt"}, Dir.Path);
  Outcome Three = RunTalven({"list", "three.rpt", "extra.rpt"}, Dir.Path);
  EXPECT_EQ(Two.Status, 0);
  EXPECT_EQ(Three.Status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "three.rpt"), ReadFile(Dir / "two.rpt")));
  EXPECT_FALSE(FileExists(Dir / "extra.rpt"));
}

TEST(RunTest, MissingListFileLeavesTheReportAlone) {
  TempDir Dir;
  WriteFile(Dir / "old.rpt", "previous report\r\n");
  Outcome Run = RunTalven({"missing.lst", "old.rpt"}, Dir.Path);
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Stdout, "TALVEN: Can't open file missing.lst.\r\n");
  EXPECT_EQ(ReadFile(Dir / "old.rpt"), "previous report\r\n");
}

TEST(RunTest, MissingSourceStopsBeforeTheReport) {
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*DATA */\r\n");
  WriteFile(Dir / "b.c", "/*DATA ok*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\nb.c\r\nnone.c\r\n");
  Outcome Run = RunTalven({"list", "out.rpt"}, Dir.Path);
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Stdout,
            "TALVEN Warning: Ignoring invalid header at line 1 in file a.c:\r\n/*DATA */\r\r\n\r\n"
            "TALVEN: Can't open file none.c.\r\n");
  EXPECT_FALSE(FileExists(Dir / "out.rpt"));
}

TEST(RunTest, WorkedExampleReportsWhatWasFound) {
  TempDir Dir;
  std::filesystem::copy_file(Fixture("util/UTIL.SRC"), Dir / "UTIL.SRC");
  std::filesystem::copy_file(Fixture("util/list.lst"), Dir / "list.lst");
  Outcome Run = RunTalven({"list.lst", "util.rpt"}, Dir.Path);
  EXPECT_EQ(Run.Status, 0) << "block errors do not change the exit status";
  EXPECT_EQ(Run.Stdout,
            "TALVEN Warning: Ignoring invalid header at line 10 in file UTIL.SRC:\r\n"
            "/*DATA */\r\r\n\r\n"
            "TALVEN: Unexpected end of file at line 13 in file UTIL.SRC\r\n"
            "The block starts at line 11 with the following text:\r\n"
            "/*DATA Limits*/\r\r\n\r\n");
  std::string Report = ReadFile(Dir / "util.rpt");
  EXPECT_NE(Report.find("  >>CountWords  (UTIL.SRC)\r\nCounts the words of a line.\r\n\r\nReturns "
                        "the count.\r\n"),
            std::string::npos);
  EXPECT_NE(Report.find("  >>Utility routines (UTIL.SRC)\r\n"), std::string::npos);
  EXPECT_EQ(Report.find("Limits"), std::string::npos);
}

TEST(RunTest, ReportThatCannotBeCreated) {
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*DATA */\r\n");
  WriteFile(Dir / "list", "a.c\r\n");
  for (const std::string& Name : {std::string("no/such/dir/r.rpt"), Dir.Path}) {
    Outcome Run = RunTalven({"list", Name}, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    // A folder is no file for the text report to be written to.
    const std::string Refusal =
        Name == Dir.Path ? "TALVEN: Report file " + Name +
                               " is a folder; the text format writes one file (a folder takes "
                               "markdown or man).\r\n"
                         : "TALVEN: Can't open file " + Name + ".\r\n";
    EXPECT_EQ(
        Run.Stdout,
        "TALVEN Warning: Ignoring invalid header at line 1 in file a.c:\r\n/*DATA */\r\r\n\r\n" +
            Refusal);
  }
}

TEST(RunTest, EmptyListWritesAnEmptyReport) {
  TempDir Dir;
  WriteFile(Dir / "list", "");
  Outcome Run = RunTalven({"list", "r.rpt"}, Dir.Path);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(ReadFile(Dir / "r.rpt"), std::string(31, ' ') + "Table of Contents\r\n\r\n\f");
}

// The help text, byte for byte: a user reads it, and scripts may too.
TEST(RunTest, HelpText) {
  TempDir Dir;
  Outcome Run = RunTalven({"--help"}, Dir.Path);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(SameBytes(Run.Stdout, ReadFile(Fixture("help.txt"))));
}

// Options stand anywhere up to "--"; "-" is standard input as the list and
// standard output as the report, and then every message goes to standard
// error, so standard output holds the report alone.
TEST(RunTest, Options) {
  const std::string Usage = "Usage: talven listfile outputfile\r\n";
  const std::string Warning =
      "TALVEN Warning: Ignoring invalid header at line 1 in file bad.c:\r\n/*DATA */\r\r\n\r\n";
  const std::string Version = "talven " TALVEN_VERSION
                              "\nCopyright (C) 2026 talven developers.\n"
                              "License MIT: <https://opensource.org/licenses/MIT>.\n"
                              "This is free software: you are free to change and redistribute it.\n"
                              "There is NO WARRANTY, to the extent permitted by law.\n";
  auto Unknown = [](const std::string& Option) {
    return "TALVEN: Unknown option " + Option + " (try talven --help).\r\n";
  };
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Stdout;  // "HELP" for the help text; "REPORT" for the report of s.c
    std::string Stderr;
    std::vector<std::string> Made;
    std::string Stdin = "";
  };
  const Case Cases[] = {
      {{"--help"}, 0, "HELP", "", {}},
      {{"--help", "list", "r.rpt"}, 0, "HELP", "", {}},
      {{"list", "r.rpt", "--help"}, 0, "HELP", "", {}},
      {{"--strict", "--help"}, 0, "HELP", "", {}},
      {{"--version"}, 0, Version, "", {}},
      {{"--version", "--help"}, 0, Version, "", {}},
      {{"list", "r.rpt", "--version"}, 0, Version, "", {}},
      {{"list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--strict", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--strict", "warn.lst", "r.rpt"}, 2, Warning, "", {"r.rpt"}},
      {{"warn.lst", "r.rpt", "--strict"}, 2, Warning, "", {"r.rpt"}},
      {{"warn.lst", "--strict", "r.rpt"}, 2, Warning, "", {"r.rpt"}},
      {{"warn.lst", "r.rpt"}, 0, Warning, "", {"r.rpt"}},
      {{"--strict", "--strict", "warn.lst", "r.rpt"}, 2, Warning, "", {"r.rpt"}},
      {{"warn.lst", "r.rpt", "--", "--strict"}, 0, Warning, "", {"r.rpt"}},
      {{"--strict", "warn.lst", "/dev/full"},
       255,
       Warning + "TALVEN: Can't write file /dev/full: No space left on device.\r\n",
       "",
       {}},
      {{"--strict", "missing", "r.rpt"}, 1, "TALVEN: Can't open file missing.\r\n", "", {}},
      {{"--", "--help", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--", "--", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--", "list", "-x"}, 0, "", "", {"-x"}},
      {{"list", "--", "--help"}, 0, "", "", {"--help"}},
      {{"list", "r.rpt", "third"}, 0, "", "", {"r.rpt"}},
      {{"-x", "r.rpt"}, 1, Unknown("-x"), "", {}},
      {{"--helpful", "list", "r.rpt"}, 1, Unknown("--helpful"), "", {}},
      {{"list", "r.rpt", "--bogus"}, 1, Unknown("--bogus"), "", {}},
      {{"-h"}, 0, "HELP", "", {}},
      {{"list", "-h", "r.rpt"}, 0, "HELP", "", {}},
      {{"-V"}, 0, Version, "", {}},
      {{"--he"}, 0, "HELP", "", {}},
      {{"--v", "--help"}, 0, Version, "", {}},
      {{"-Vh"}, 0, Version, "", {}},
      {{"-hx"}, 0, "HELP", "", {}},
      {{"-xh"}, 1, Unknown("-xh"), "", {}},
      {{"--strict=yes", "list", "r.rpt"}, 1, Unknown("--strict=yes"), "", {}},
      {{"--", "-h", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--no", "--st", "--decl", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--format"}, 1, "TALVEN: Option --format needs a value.\r\n", "", {}},
      {{"list", "r.rpt", "--title"}, 1, "TALVEN: Option --title needs a value.\r\n", "", {}},
      {{"list", "r.rpt", "--pap"}, 1, "TALVEN: Option --paper needs a value.\r\n", "", {}},
      {{"list", "r.rpt", "--include-root"},
       1,
       "TALVEN: Option --include-root needs a value.\r\n",
       "",
       {}},
      {{"--i=a", "--include-root", "b", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--title", "--strict", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--title", "T", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--format", "text", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--format", "list", "r.rpt"},
       1,
       "TALVEN: Unknown format list (text, html, pdf, markdown, json or man).\r\n",
       "",
       {}},
      {{"--format=text", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"list", "r.rpt", "--format=docx"},
       1,
       "TALVEN: Unknown format docx (text, html, pdf, markdown, json or man).\r\n",
       "",
       {}},
      {{"--format=TEXT", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--format=.md", "list", "r.rpt"},
       1,
       "TALVEN: Unknown format .md (text, html, pdf, markdown, json or man).\r\n",
       "",
       {}},
      {{"--paper=a4", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--paper=letter", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--paper", "A4", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--paper=Letter", "list", "r.rpt"}, 0, "", "", {"r.rpt"}},
      {{"--paper=a5", "list", "r.rpt"},
       1,
       "TALVEN: Unknown paper size a5 (a4 or letter).\r\n",
       "",
       {}},
      {{"--strict", "list"}, 1, Usage, "", {}},
      {{"--"}, 1, Usage, "", {}},
      {{"--", "list"}, 1, Usage, "", {}},
      {{"-", "r.rpt"}, 0, "", "", {"r.rpt"}, "s.c\n"},
      {{"list", "-"}, 0, "REPORT", "", {}},
      {{"-", "-"}, 0, "REPORT", "", {}, "s.c\r\n"},
      {{"--strict", "warn.lst", "-"}, 2, "WARNREPORT", Warning, {}},
      {{"warn.lst", "/dev/stdout"}, 0, "WARNREPORT", Warning, {}},
      {{"warn.lst", "-", "--bogus"}, 1, "", Unknown("--bogus"), {}},
      {{"-", "-"}, 1, "", "TALVEN: Can't open file missing.\r\n", {}, "missing\n"},
  };
  TempDir Golden;
  WriteFile(Golden / "s.c", "/*DATA x*/\r\n/*END\r\n");
  WriteFile(Golden / "bad.c", "/*DATA */\r\n");
  WriteFile(Golden / "list", "s.c\r\n");
  WriteFile(Golden / "warn.lst", "bad.c\r\n");
  ASSERT_EQ(RunTalven({"list", "s.rpt"}, Golden.Path).Status, 0);
  ASSERT_EQ(RunTalven({"warn.lst", "w.rpt"}, Golden.Path).Status, 0);
  const std::string Report = ReadFile(Golden / "s.rpt"), WarnReport = ReadFile(Golden / "w.rpt");
  const std::string Help = ReadFile(Fixture("help.txt"));
  for (const Case& C : Cases) {
    // --declarations runs ctags for every format: without it, that case
    // would say so instead.
    const bool Declares = std::find(C.Args.begin(), C.Args.end(), "--decl") != C.Args.end();
    if (Declares && !HaveUniversalCtags()) continue;
    TempDir Dir;
    WriteFile(Dir / "s.c", "/*DATA x*/\r\n/*END\r\n");
    WriteFile(Dir / "bad.c", "/*DATA */\r\n");
    for (const char* List : {"list", "--help", "--", "-", "-x", "-h"})
      WriteFile(Dir / List, "s.c\r\n");
    WriteFile(Dir / "warn.lst", "bad.c\r\n");
    WriteFile(Dir / "stdin", C.Stdin);
    std::set<std::string> Names;
    for (const auto& [Name, Bytes] : Listing(Dir.Path)) Names.insert(Name);
    Names.insert(C.Made.begin(), C.Made.end());
    const std::string Stdin = Dir / "stdin";
    Outcome Run = RunTalven(C.Args, Dir.Path, {.Setup = [Stdin] {
                              int Fd = open(Stdin.c_str(), O_RDONLY);
                              dup2(Fd, STDIN_FILENO);
                              close(Fd);
                            }});
    std::string Name = ::testing::PrintToString(C.Args);
    EXPECT_EQ(Run.Status, C.Status) << Name;
    const std::string Expected = C.Stdout == "HELP"         ? Help
                                 : C.Stdout == "REPORT"     ? Report
                                 : C.Stdout == "WARNREPORT" ? WarnReport
                                                            : C.Stdout;
    EXPECT_TRUE(SameBytes(Run.Stdout, Expected)) << Name;
    EXPECT_EQ(Run.Stderr, C.Stderr) << Name;
    for (const std::string& Made : C.Made) {
      EXPECT_TRUE(FileExists(Dir / Made) && ReadFile(Dir / Made).ends_with("\f")) << Name;
    }
    std::set<std::string> After;
    for (const auto& [File, Bytes] : Listing(Dir.Path)) After.insert(File);
    EXPECT_EQ(After, Names) << Name << ": no other file made";
  }
}

// The format: --format says it, else the report's name (its extension, case
// ignored); "-" and other names are text. The last --format counts.
TEST(RunTest, FormatChosenByOptionOrName) {
  struct Case {
    std::vector<std::string> Args;
    const char* Report;
    const char* Format;
  };
  const Case Cases[] = {
      {{"list", "r.rpt"}, "r.rpt", "text"},
      {{"list", "r.html"}, "r.html", "html"},
      {{"list", "R.HTM"}, "R.HTM", "html"},
      {{"list", "r.Pdf"}, "r.Pdf", "pdf"},
      {{"list", "r.pdf.txt"}, "r.pdf.txt", "text"},
      {{"list", ".pdf"}, ".pdf", "pdf"},
      {{"list", "html"}, "html", "text"},
      {{"--format=text", "list", "r.pdf"}, "r.pdf", "text"},
      {{"list", "r.rpt", "--format=html"}, "r.rpt", "html"},
      {{"--format=pdf", "list", "r"}, "r", "pdf"},
      {{"--format=pdf", "--format=html", "list", "r"}, "r", "html"},
      {{"--format=html", "--format=text", "list", "r.html"}, "r.html", "text"},
      {{"--format=text", "list", "--format=pdf", "r.html"}, "r.html", "pdf"},
      {{"--paper=letter", "list", "r.html"}, "r.html", "html"},
      {{"list", "REFERENCE.md"}, "REFERENCE.md", "markdown"},
      {{"list", "r.Markdown"}, "r.Markdown", "markdown"},
      {{"list", "r.json"}, "r.json", "json"},
      {{"--format=json", "list", "r.md"}, "r.md", "json"},
      {{"--format=markdown", "list", "r"}, "r", "markdown"},
      {{"--format", "HTML", "list", "r"}, "r", "html"},
      {{"--format=PDF", "list", "r"}, "r", "pdf"},
      {{"--format=md", "list", "r"}, "r", "markdown"},
      {{"--form=MarkDown", "list", "r.json"}, "r.json", "markdown"},
      {{"--format=htm", "list", "r"}, "r", "html"},
      {{"--f", "json", "list", "r"}, "r", "json"},
      {{"list", "--format", "pdf", "r", "--format", "JSON"}, "r", "json"},
  };
  for (const Case& C : Cases) {
    // --declarations runs ctags for every format: without it, that case
    // would say so instead.
    const bool Declares = std::find(C.Args.begin(), C.Args.end(), "--decl") != C.Args.end();
    if (Declares && !HaveUniversalCtags()) continue;
    TempDir Dir;
    WriteFile(Dir / "s.c", "/*DATA x*/\r\n/*END\r\n");
    WriteFile(Dir / "list", "s.c\r\n");
    Outcome Run = RunTalven(C.Args, Dir.Path);
    std::string Name = ::testing::PrintToString(C.Args);
    ASSERT_EQ(Run.Status, 0) << Name << Run.Stdout;
    std::string Bytes = ReadFile(Dir / C.Report);
    std::string Format = Bytes.starts_with("%PDF-")                       ? "pdf"
                         : Bytes.starts_with("<!DOCTYPE html>\n")         ? "html"
                         : Bytes.starts_with("# ")                        ? "markdown"
                         : Bytes.starts_with("{\n  \"format\": \"talven") ? "json"
                         : Bytes.ends_with("\f")                          ? "text"
                                                                          : "?";
    EXPECT_EQ(Format, C.Format) << Name;
  }
  // On standard output too, the option decides.
  TempDir Dir;
  WriteFile(Dir / "s.c", "/*DATA x*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "s.c\r\n");
  EXPECT_TRUE(RunTalven({"--format=html", "list", "-"}, Dir.Path).Stdout.starts_with("<!DOCTYPE"));
  EXPECT_TRUE(RunTalven({"list", "-"}, Dir.Path).Stdout.ends_with("\f"));
}

// What scripts read: the help's usage line names every option, and both
// texts end their lines in LF alone.
TEST(RunTest, HelpAndVersionForScripts) {
  const std::string Help = ReadFile(Fixture("help.txt"));
  EXPECT_EQ(Help.find('\r'), std::string::npos);
  // The usage's two lines, the options and the names.
  std::string Usage = Help.substr(0, Help.find("\n\n"));
  for (const char* Option :
       {"--strict", "--format=FORMAT", "--paper=SIZE", "--title=TEXT", "--no-limits",
        "--declarations", "--undocumented", "[--]", "listfile"}) {
    EXPECT_NE(Usage.find(Option), std::string::npos) << Option;
  }
  TempDir Dir;
  Outcome Run = RunTalven({"--version"}, Dir.Path);
  EXPECT_EQ(Run.Stdout.substr(0, Run.Stdout.find('\n')), "talven " TALVEN_VERSION);
}

// A help or version text that did not reach standard output is a failure,
// said on standard error, as a script reading it needs to know.
TEST(RunTest, HelpAndVersionThatCannotBeWritten) {
  // Under the emulator the tests may run the program with.
  const char* Runner = std::getenv("TALVEN_TEST_RUNNER");
  const std::string Program = (Runner ? std::string(Runner) + " " : "") + TALVEN_BINARY;
  for (const char* Option : {"--help", "-V"}) {
    const Outcome Full = RunCommand(Program + " " + Option + " 2>&1 >/dev/full");
    EXPECT_EQ(Full.Status, 1) << Option;
    EXPECT_EQ(Full.Stdout, "TALVEN: Can't write file -: No space left on device.\r\n") << Option;
    const Outcome Closed = RunCommand(Program + " " + Option + " 2>&1 >&-");
    EXPECT_EQ(Closed.Status, 1) << Option;
    EXPECT_EQ(Closed.Stdout, "TALVEN: Can't write file -: Bad file descriptor.\r\n") << Option;
  }
}

}  // namespace

// Past the limits, a list of 1001 names and sources of 10001 blocks stop
// the run with their messages; with --no-limits they are a report like
// any other.
TEST(RunTest, NoLimitsLiftsTheLimits) {
  TempDir Dir;
  WriteFile(Dir / "one.c", "/*DATA One*/\r\nx\r\n/*END\r\n");
  std::string Names, Blocks;
  for (int i = 0; i < 1001; ++i) Names += "one.c\r\n";
  for (int i = 0; i < 10001; ++i) Blocks += "/*FUNCTION F" + std::to_string(i) + "*/\r\n/*END\r\n";
  WriteFile(Dir / "names", Names);
  WriteFile(Dir / "many.c", Blocks);
  WriteFile(Dir / "blocks", "many.c\r\n");
  struct Case {
    const char* List;
    std::string Message;
    std::string Head;  // a head line of the report
    std::size_t Heads;
  };
  const Case Cases[] = {
      {"names", "TALVEN: Too many file names in names; the limit is 1000.\r\n", "  >>One (one.c)",
       1001},
      {"blocks", "TALVEN: Too many blocks; the limit is 10000 (line 20001 in file many.c).\r\n",
       "  >>F10000 (many.c)", 10001},
  };
  for (const Case& C : Cases) {
    WriteFile(Dir / "report", "old");
    Outcome Limited = RunTalven({C.List, "report"}, Dir.Path);
    EXPECT_EQ(Limited.Status, 1) << C.List;
    EXPECT_EQ(Limited.Stdout, C.Message) << C.List;
    EXPECT_EQ(ReadFile(Dir / "report"), "old") << C.List;
    Outcome Lifted = RunTalven({"--no-limits", C.List, "report"}, Dir.Path);
    EXPECT_EQ(Lifted.Status, 0) << C.List;
    EXPECT_EQ(Lifted.Stdout, "") << C.List;
    const std::string Report = ReadFile(Dir / "report");
    EXPECT_EQ(CountOf(Report, "\r\n  >>"), C.Heads) << C.List;
    EXPECT_NE(Report.find(C.Head), std::string::npos) << C.List;
  }
}

// A page number of more than five digits takes the room it needs, in the
// contents and in the page headers.
TEST(RunTest, PageNumbersWidenPastFiveDigits) {
  TempDir Dir;
  // 100,000 pages of 60 lines, then an entry after them.
  std::string Source = "/*DATA First*/\r\n";
  Source.reserve(12100000);
  for (int i = 0; i < 6000000; ++i) Source += "\r\n";
  Source += "/*END\r\n/*DATA Second*/\r\nx\r\n/*END\r\n";
  WriteFile(Dir / "long.c", Source);
  WriteFile(Dir / "list", "long.c\r\n");
  ASSERT_EQ(RunTalven({"list", "report"}, Dir.Path).Status, 0);
  const std::string Report = ReadFile(Dir / "report");
  const std::size_t Contents = Report.find("\r\nSecond ");
  ASSERT_NE(Contents, std::string::npos);
  const std::string Line =
      Report.substr(Contents + 2, Report.find("\r\n", Contents + 2) - Contents - 2);
  const std::string Number = Line.substr(Line.find_last_of(' ') + 1);
  EXPECT_EQ(Number.size(), 6u) << Line;
  EXPECT_NE(Report.find("Page " + Number + " of " + Number + "\r\n"), std::string::npos)
      << "the last page's header";
}

namespace {

// The declarations fixture in Dir, with a second source and one whose name
// ctags would read as an option, were it given as it stands.
void MakeDeclarationsProject(const TempDir& Dir) {
  std::filesystem::copy_file(Fixture("declarations/decls.c"), Dir / "decls.c");
  WriteFile(Dir / "second.c", "int second_one(void) { return 2; }\r\n");
  WriteFile(Dir / "--options=x.c", "double option_like(double x) { return x; }\r\n");
  WriteFile(Dir / "list", "decls.c\r\nsecond.c\r\n--options=x.c\r\n");
}

}  // namespace

// Each function's and datum's declaration, where its title names one in
// its own file, in every format: the text report and the PDF print it
// under the head line.
TEST(RunTest, DeclarationsWhereTheyShow) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  MakeDeclarationsProject(Dir);
  for (const char* Report : {"r.html", "r.md", "r.json", "r.rpt", "r.pdf"}) {
    ASSERT_EQ(RunTalven({"--declarations", "list", Report}, Dir.Path).Status, 0) << Report;
    std::filesystem::rename(Dir / Report, Dir / (std::string("with-") + Report));
    ASSERT_EQ(RunTalven({"list", Report}, Dir.Path).Status, 0) << Report;
  }
  EXPECT_NE(ReadFile(Dir / "with-r.pdf"), ReadFile(Dir / "r.pdf"));
  const std::string Html = ReadFile(Dir / "with-r.html"), Markdown = ReadFile(Dir / "with-r.md"),
                    Json = ReadFile(Dir / "with-r.json"), Text = ReadFile(Dir / "with-r.rpt");
  // A declaration's row stands four columns in, as no other line of these.
  const auto Rows = [](const std::string& Report) {
    std::size_t Count = 0;
    for (std::size_t At = Report.find("\r\n    "); At != std::string::npos;
         At = Report.find("\r\n    ", At + 1))
      Count += Report[At + 6] != ' ';
    return Count;
  };
  EXPECT_EQ(Rows(ReadFile(Dir / "r.rpt")), 0u) << "none without the option";
  const struct {
    const char* Title;
    std::string Declaration;
    std::string Html;      // as the HTML escapes it
    std::string Markdown;  // a <pre> where it holds an anchor; else fenced
    int Line;
  } Found[] = {
      {"MAX", "#define MAX(a, b) ((a) > (b) ? (a) : (b))",
       "#define MAX(a, b) ((a) &gt; (b) ? (a) : (b))", "", 17},
      {"counter", "int counter", "int counter", "", 33},
      {"point_t", "typedef struct point { int x; } point_t;",
       "typedef struct point { int <span id=\"point_t.x\">x</span>; } point_t;",
       "\n<pre><code>typedef struct point { int <a id=\"point_t.x\" name=\"point_t.x\"></a>x; } "
       "point_t;</code></pre>\n",
       40},
      {"krfunc", "int krfunc(a, b)", "int krfunc(a, b)", "", 24},
      {"proto", "int proto(int a, char *b)", "int proto(int a, char *b)", "", 7},
  };
  for (const auto& F : Found) {
    EXPECT_NE(
        Html.find("</span></h3>\n<pre class=\"declaration\"><code>" + F.Html + "</code></pre>"),
        std::string::npos)
        << F.Title;
    const std::string InMarkdown =
        F.Markdown.empty() ? "```c\n" + F.Declaration + "\n```\n" : F.Markdown;
    EXPECT_NE(Markdown.find(InMarkdown), std::string::npos) << F.Title;
    EXPECT_NE(Text.find(" (decls.c)\r\n    " + F.Declaration + "\r\n\r\n"), std::string::npos)
        << F.Title;
    EXPECT_NE(Json.find("\n        \"text\": \"" + F.Declaration +
                        "\",\n        \"line\": " + std::to_string(F.Line) + ","),
              std::string::npos)
        << F.Title;
  }
  EXPECT_EQ(CountOf(Json, "\"declaration\""), 5u) << "none for the title that names nothing";
  EXPECT_EQ(CountOf(Html, "class=\"declaration\"><code>"), 5u);
  EXPECT_EQ(Rows(Text), 5u);
}

// A warning for each function and variable with external linkage that no
// block documents, in list order then line order; static ones are no
// one's business but their file's. --strict makes a build fail on them.
TEST(RunTest, UndocumentedDefinitionsAreWarnings) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  MakeDeclarationsProject(Dir);
  const std::string Warnings =
      "TALVEN Warning: No block for function undocumented_one at line 50 in file decls.c.\r\n"
      "TALVEN Warning: No block for variable undocumented_var at line 51 in file decls.c.\r\n"
      "TALVEN Warning: No block for function second_one at line 1 in file second.c.\r\n"
      "TALVEN Warning: No block for function option_like at line 1 in file --options=x.c.\r\n";
  Outcome Run = RunTalven({"--undocumented", "list", "/dev/null"}, Dir.Path);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(SameBytes(Run.Stdout, Warnings));
  Outcome Strict = RunTalven({"--strict", "--undocumented", "--", "list", "/dev/null"}, Dir.Path);
  EXPECT_EQ(Strict.Status, 2);
  EXPECT_EQ(Strict.Stdout, Warnings);
  // Documented everywhere: nothing to say, and --strict is content.
  WriteFile(Dir / "list", "decls.c\r\n");
  WriteFile(Dir / "more.c",
            "/*FUNCTION undocumented_one*/\r\n/*END\r\n/*DATA undocumented_var*/\r\n/*END\r\n");
  WriteFile(Dir / "list", "decls.c\r\nmore.c\r\n");
  Outcome Quiet = RunTalven({"--strict", "--undocumented", "list", "/dev/null"}, Dir.Path);
  EXPECT_EQ(Quiet.Status, 0);
  EXPECT_EQ(Quiet.Stdout, "");
}

// A declaration from its start: the return type and the export and
// attribute macros on the lines above the name are part of it.
TEST(RunTest, DeclarationsFromTheirStart) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  WriteFile(Dir / "h.h",
            "#if 0\n/*FUNCTION ucol_open*/\nOpens a collator.\n/*END*/\n#endif\n"
            "U_CAPI UCollator* U_EXPORT2\nucol_open(const char *loc, UErrorCode *status);\n\n"
            "/*FUNCTION av_bswap16*/ /*\nSwaps.\n*//*END*/\n"
            "static av_always_inline av_const unsigned short\nav_bswap16(unsigned short x)\n"
            "{\n  return x;\n}\n");
  WriteFile(Dir / "list", "h.h\n");
  ASSERT_EQ(RunTalven({"--declarations", "list", "r.json"}, Dir.Path).Status, 0);
  const std::string Json = ReadFile(Dir / "r.json");
  for (const char* Declaration :
       {"\"text\": \"U_CAPI UCollator* U_EXPORT2 ucol_open(const char *loc, UErrorCode "
        "*status)\",\n        \"line\": 6",
        "\"text\": \"static av_always_inline av_const unsigned short av_bswap16(unsigned short "
        "x)\",\n        \"line\": 12"}) {
    EXPECT_NE(Json.find(Declaration), std::string::npos) << Declaration << "\n" << Json;
  }
}

// A library's API: a header's prototypes and externs count, once a name
// with its definition in a source; static ones, macros after static
// included, do not, nor what a block's text holds (a block not under
// #if 0, whose example ctags reads as code).
TEST(RunTest, UndocumentedCountsTheApi) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  WriteFile(Dir / "api.h",
            "#ifndef API_H\n#define API_H\nint api_open(const char *name);\n"
            "extern int api_count;\nstatic int api_local(void);\n"
            "static __attribute__((always_inline)) inline int\napi_inline(void) { return 1; }\n"
            "#endif\n");
  WriteFile(
      Dir / "api.c",
      "#include \"api.h\"\n/*FUNCTION api_close*/\nCloses it. Example:\n"
      "  int status = api_open(\"x\");\n  extern int example_count;\n/*END*/\n"
      "int api_close(void) { return 0; }\nint api_open(const char *name) { return name != 0; }\n"
      "int api_count;\nint api_more;\n");
  WriteFile(Dir / "list", "api.h\napi.c\n");
  Outcome Run = RunTalven({"--strict", "--undocumented", "list", "/dev/null"}, Dir.Path);
  EXPECT_EQ(Run.Status, 2);
  EXPECT_TRUE(
      SameBytes(Run.Stdout,
                "TALVEN Warning: No block for function api_open at line 3 in file api.h.\r\n"
                "TALVEN Warning: No block for variable api_count at line 4 in file api.h.\r\n"
                "TALVEN Warning: No block for variable api_more at line 10 in file api.c.\r\n"));
}

// A small library as a real one is written: export macros and return
// types above the names, static inline functions behind attribute macros,
// a prototype-only header beside its source, a struct with trailing member
// comments, an enum, a union with a macro before its name, a forward
// typedef before its type's definition, a continued macro, a function that
// returns a function pointer, a comment holding '(' among parameters, a
// block not under #if 0 whose example looks like code, a C++ header with a
// forward declaration, a constructor and an operator= = default, and a C
// header with a member named class. Its declarations, their detail and
// warnings, byte for byte; the JSON as its schema says.
TEST(RunTest, ALibrarysDeclarationsAndWarnings) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  const std::string Library = Fixture("declarations/library");
  for (const char* Name : {"api.h", "api.c", "widget.h", "legacy.h", "list"}) {
    std::filesystem::copy_file(Library + "/" + Name, Dir / Name);
  }
  Outcome Run = RunTalven({"--declarations", "--undocumented", "list", "r.json"}, Dir.Path);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(SameBytes(Run.Stdout, ReadFile(Library + "/expected.out")));
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "r.json"), ReadFile(Library + "/expected.json")));
  ASSERT_EQ(RunTalven({"--declarations", "list", "r.md"}, Dir.Path).Status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "r.md"), ReadFile(Library + "/expected.md")));
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  Outcome Valid = RunCommand(
      "python3 -c 'import json, sys, jsonschema; "
      "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))' '" +
      Dir / "r.json" + "' '" + TALVEN_SOURCE_DIR + "/doc/talven-report.schema.json' 2>&1");
  if (Valid.Stdout.find("No module named") != std::string::npos) {
    GTEST_SKIP() << "python3-jsonschema is not installed";
  }
  EXPECT_EQ(Valid.Status, 0) << Valid.Stdout;
}

// A library's headers as such libraries write them: export macros with
// the type as their argument and calling conventions, defined under #if
// branches in a types header; deprecations with a message and with a
// name; a BEGIN_DECL line without a semicolon; callback members behind a
// macro; a declaring macro; types declared in the other header, one
// titled "struct NAME"; and blocks under #if 0 whose text holds an
// apostrophe, a lone quote and a lone brace. Every declaration is found
// and named by its own name, its returns the C type and its macros
// beside it; the undocumented function after its macros is warned of by
// its own name, the macro's use is not.
TEST(RunTest, DeclarationsAsLibrariesWriteThem) {
  if (!HaveUniversalCtags()) GTEST_SKIP() << "universal-ctags is not installed";
  TempDir Dir;
  const std::string Library = Fixture("declarations/macros");
  for (const char* Name : {"api.h", "types.h", "list"}) {
    std::filesystem::copy_file(Library + "/" + Name, Dir / Name);
  }
  Outcome Run = RunTalven({"--declarations", "--undocumented", "list", "expected.json"}, Dir.Path);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(SameBytes(Run.Stdout, ReadFile(Library + "/expected.out")));
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "expected.json"), ReadFile(Library + "/expected.json")));
  // The same declarations in print, in the page and on a forge.
  for (const char* Report : {"expected.rpt", "expected.html", "expected.md"}) {
    Outcome Shown = RunTalven({"--declarations", "list", Report}, Dir.Path);
    EXPECT_EQ(Shown.Status, 0) << Report;
    EXPECT_TRUE(SameBytes(ReadFile(Dir / Report), ReadFile(Library + "/" + Report))) << Report;
  }
}

// ctags that cannot be run, or fails, ends the run with what went wrong
// before the report is opened; it is never taken for a source without
// definitions.
TEST(RunTest, CtagsMissingOrFailing) {
  TempDir Dir;
  MakeDeclarationsProject(Dir);
  WriteFile(Dir / "report.html", "old");
  std::filesystem::create_directory(Dir / "bin");
  WriteFile(Dir / "bin/ctags",
            "#!/bin/sh\n[ \"$1\" = --version ] && echo 'Universal Ctags 5.9.0 +json +interactive' "
            "&& exit 0\n"
            "echo 'ctags: Notice: No options will be read' >&2\n"
            "echo 'ctags: cannot parse the moon' >&2\nexit 1\n");
  chmod((Dir / "bin/ctags").c_str(), 0755);
  const std::string Bin = Dir / "bin";
  struct Case {
    const char* Option;
    std::string Path;
    std::string Reason;
  };
  const Case Cases[] = {
      {"--declarations", "", "No such file or directory"},
      {"--undocumented", "", "No such file or directory"},
      {"--declarations", Bin, "cannot parse the moon"},
  };
  for (const Case& C : Cases) {
    const std::string Path = C.Path;
    Outcome Run = RunTalven({C.Option, "list", "report.html"}, Dir.Path,
                            {.Setup = [Path] { setenv("PATH", Path.c_str(), 1); }});
    EXPECT_EQ(Run.Status, 1) << C.Option << " " << C.Path;
    EXPECT_EQ(Run.Stdout, std::string("TALVEN: Can't run ctags for ") + C.Option +
                              " (universal-ctags): " + C.Reason + ".\r\n")
        << C.Path;
    EXPECT_EQ(ReadFile(Dir / "report.html"), "old");
  }
}

// Every format goes through the same safe replace: a file-size limit met
// half way through leaves the old report as it was, whatever the format,
// and says so.
TEST(RunTest, EveryFormatKeepsTheOldReportOnAFailedWrite) {
  TempDir Dir;
  std::string Source;
  for (int i = 0; i < 400; ++i) {
    Source += "/*FUNCTION Entry" + std::to_string(i) + "*/\r\n";
    for (int k = 0; k < 5; ++k) Source += "a text line of the entry, long enough to fill pages\r\n";
    Source += "/*END\r\n";
  }
  WriteFile(Dir / "s.c", Source);
  WriteFile(Dir / "list", "s.c\r\n");
  for (const char* Format : {"text", "html", "pdf", "markdown", "json", "man"}) {
    WriteFile(Dir / "report", "old report");
    Outcome Run =
        RunTalven({"--format=" + std::string(Format), "list", "report"}, Dir.Path, {.Setup = [] {
                    struct rlimit Limit = {20000, 20000};
                    setrlimit(RLIMIT_FSIZE, &Limit);
                  }});
    EXPECT_EQ(Run.Status, 255) << Format;
    EXPECT_EQ(Run.Stdout, "TALVEN: Can't write file report: File too large.\r\n") << Format;
    EXPECT_EQ(ReadFile(Dir / "report"), "old report") << Format;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path),
                            std::filesystem::directory_iterator()),
              3)
        << Format << ": s.c, list and report, nothing else";
  }
}
