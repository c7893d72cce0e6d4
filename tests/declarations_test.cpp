#include "declarations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "message.h"
#include "test_util.h"
#include "textio.h"

namespace {

TEST(DeclarationsTest, TheDeclaratorAsWritten) {
  const std::string Long = "int many(" + std::string(500, 'x') + ")";
  const struct {
    const char* Name;
    std::vector<std::string_view> Lines;
    std::string_view Tag;
    bool Function;
    std::string Declaration;
  } Cases[] = {
      {"one line", {"int f(void) { return 1; }"}, "f", true, "int f(void)"},
      {"lines joined",
       {"int proto(int a,\r", "          char *b);"},
       "proto",
       true,
       "int proto(int a, char *b)"},
      {"a K&R definition",
       {"int krfunc(a, b)", "int a; char *b;", "{"},
       "krfunc",
       true,
       "int krfunc(a, b)"},
      {"parentheses inside",
       {"void (*signal(int sig, void (*h)(int)))(int);"},
       "signal",
       true,
       "void (*signal(int sig, void (*h)(int))"},
      {"the name in its return type's word", {"int fint(int x)"}, "fint", true, "int fint(int x)"},
      {"never closed", {"int open(int a,", "  int b"}, "open", true, "int open(int a,"},
      {"a variable", {"\tint counter = 0;  "}, "counter", false, "int counter = 0;"},
      {"a macro", {"#define MAX(a, b) \\", "  ((a) > (b))"}, "MAX", false, "#define MAX(a, b) \\"},
      {"cut to its length", {Long}, "many", true, Long.substr(0, kDeclarationLength)},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(DeclarationOf(C.Lines, C.Tag, C.Function), C.Declaration) << C.Name;
  }
}

// The declaration comes from the file the scan read, whatever its name
// leads to afterwards: a FIFO in its place is not waited on, /dev/zero not
// read, an edit not taken for what was documented; each is said.
TEST(DeclarationsTest, FromTheFileTheScanRead) {
  TempDir Dir;
  const std::string Source = Dir / "d.c";
  const std::string Text = "/*FUNCTION proto*/\n/*END*/\nint proto(int a,\n          char *b);\n";
  const std::string Warning = "TALVEN Warning: No declarations for file " + Source + ": ";
  const struct {
    const char* What;
    std::function<void()> Change;
    std::string Expected;  // the warning's reason, or empty for the declaration
  } Cases[] = {
      {"unchanged", [] {}, ""},
      {"a FIFO in its place",
       [&] {
         std::filesystem::remove(Source);
         mkfifo(Source.c_str(), 0600);
       },
       "its name leads to another file than was read"},
      {"a link to /dev/zero in its place",
       [&] {
         std::filesystem::remove(Source);
         std::filesystem::create_symlink("/dev/zero", Source);
       },
       "its name leads to another file than was read"},
      {"edited in place", [&] { WriteFile(Source, Text + "int more;\n"); },
       "it changed after it was read"},
      {"gone", [&] { std::filesystem::remove(Source); },
       "it can no longer be opened: No such file or directory"},
  };
  for (const auto& C : Cases) {
    std::filesystem::remove(Source);
    WriteFile(Source, Text);
    TextStream Scanned;
    ASSERT_TRUE(OpenForReading(Scanned, Source.c_str(), false));
    const FileIdentity Read = Scanned.File;
    CloseStream(Scanned);
    // A change within the same clock tick is still a change.
    usleep(10000);
    C.Change();
    std::vector<GlossaryEntry> Glossary(1);
    Glossary[0].RecType = kFunctionRecord;
    std::strcpy(Glossary[0].Title, "proto");
    Glossary[0].FileName = Source;
    Glossary[0].LineNumber = 1;
    const std::vector<std::vector<SourceTag>> Tags = {{{"proto", 3, "prototype", false}}};
    const std::string Printed =
        CaptureOutput([&] { FindDeclarations(Glossary, {Source}, Tags, {Read}); });
    if (C.Expected.empty()) {
      EXPECT_EQ(Printed, "") << C.What;
      EXPECT_EQ(Glossary[0].Declaration, "int proto(int a, char *b)") << C.What;
    } else {
      EXPECT_EQ(Printed, Warning + C.Expected + ".\r\n") << C.What;
      EXPECT_EQ(Glossary[0].Declaration, "") << C.What;
    }
  }
  ForgetRunMessages();
}

// However long a line of the source, a few KB of it are read into memory.
TEST(DeclarationsTest, ALongLineIsReadPast) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more than any limit";
  TempDir Dir;
  const std::string Source = Dir / "long.c";
  WriteFile(Source, "/*FUNCTION proto*/\n/*END*/\nint proto(int a, " + std::string(100 << 20, 'x') +
                        "\nint after;\n");
  TextStream Scanned;
  ASSERT_TRUE(OpenForReading(Scanned, Source.c_str(), false));
  const FileIdentity Read = Scanned.File;
  CloseStream(Scanned);
  std::vector<GlossaryEntry> Glossary(1);
  Glossary[0].RecType = kFunctionRecord;
  std::strcpy(Glossary[0].Title, "proto");
  Glossary[0].FileName = Source;
  const std::vector<std::vector<SourceTag>> Tags = {{{"proto", 3, "prototype", false}}};
  Outcome Run = RunInChild([&] {
    // Room for 32 MB more than the test has now: a third of the line.
    long Pages = 0;
    std::ifstream("/proc/self/statm") >> Pages;
    const rlim_t Room = static_cast<rlim_t>(Pages * sysconf(_SC_PAGESIZE)) + (32 << 20);
    struct rlimit Limit = {Room, Room};
    setrlimit(RLIMIT_AS, &Limit);
    FindDeclarations(Glossary, {Source}, Tags, {Read});
    if (!Glossary[0].Declaration.starts_with("int proto(int a, xxx")) EndProcess(3);
  });
  EXPECT_EQ(Run.Status, 0) << Run.Stdout;
}

}  // namespace
