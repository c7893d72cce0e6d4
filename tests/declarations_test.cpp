/*
 * Checks how a documented name's declaration is taken out of its source file, and which functions
 * and variables are warned of for having no block. The first tests hand lines in memory to
 * DeclarationOf and check the text it returns and where it cuts. The next ones go through real
 * files: a FileIdentity is recorded first, as the scan would, and FindDeclarations then reads by
 * it and puts the text in the glossary entry. Files, tags and identities go side by side, one
 * element per listed file at the same index, so their order must agree.
 */
#include "declarations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "declared_entries.h"
#include "message.h"
#include "test_util.h"
#include "textio.h"

namespace {

// Scope and ScopeKind stay as SourceTag sets them; a test that needs a class member fills them in
// afterwards.
SourceTag Tagged(const char* Name, std::int64_t Line, const char* Kind, bool FileScope) {
  SourceTag Tag;
  Tag.Name = Name;
  Tag.LineNumber = Line;
  Tag.Kind = Kind;
  Tag.FileScope = FileScope;
  return Tag;
}

// The file Name leads to, as the scan records it.
FileIdentity AsScanned(const std::string& Name) {
  // The identity is taken from the opened stream, so it describes the file that was read and not
  // what the name leads to later. A failed open is only an EXPECT: ASSERT returns without a value,
  // which a function with a result can't do.
  TextStream Scanned;
  EXPECT_TRUE(OpenForReading(Scanned, Name.c_str(), false)) << Name;
  const FileIdentity Read = Scanned.File;
  CloseStream(Scanned);
  return Read;
}

// The cases differ in where a declaration starts and ends. A function's ends at the parenthesis
// that closes its parameters, an extern's or a typedef's at its ';', a variable's before its '=',
// a type's after the name that follows its brace, a macro's at its last continued line.
TEST(DeclarationsTest, TheDeclaratorAsWritten) {
  // 510 characters in all. It has to stay longer than kDeclarationLength, or the case that uses it
  // would compare the whole line and no longer test the cut.
  const std::string Long = "int many(" + std::string(500, 'x') + ")";
  const struct {
    const char* Name;
    // The lines before the tag's, in file order, so the last is the nearest. They are searched
    // backwards to the end of whatever came before: a ';', a directive or a comment.
    std::vector<std::string_view> Above;
    // Starts with the line the tag is on and may run past the declaration, which must find its own
    // end.
    std::vector<std::string_view> Lines;
    std::string_view Tag;
    std::string_view Kind;
    // A string and not a view, since one case builds it with substr, whose temporary would be gone
    // before the loop reads it.
    std::string Declaration;
  } Cases[] = {
      {"one line", {}, {"int f(void) { return 1; }"}, "f", "function", "int f(void)"},
      {"lines joined",
       {"#endif"},
       {"int proto(int a,\r", "          char *b);"},
       "proto",
       "function",
       "int proto(int a, char *b)"},
      {"a K&R definition",
       {},
       {"int krfunc(a, b)", "int a; char *b;", "{"},
       "krfunc",
       "function",
       "int krfunc(a, b)"},
      {"a function that returns a function pointer",
       {},
       {"void (*signal(int sig, void (*h)(int)))(int);"},
       "signal",
       "function",
       "void (*signal(int sig, void (*h)(int)))(int)"},
      {"the return type and export macros on the line above",
       {"/*END*/", "#endif", "U_CAPI UCollator* U_EXPORT2"},
       {"ucol_open(const char *loc, UErrorCode *status);"},
       "ucol_open",
       "function",
       "U_CAPI UCollator* U_EXPORT2 ucol_open(const char *loc, UErrorCode *status)"},
      {"lines above, back to the end of what came before",
       {"int before(void);", "static av_always_inline", "av_const unsigned short"},
       {"av_bswap16(uint16_t x)", "{"},
       "av_bswap16",
       "function",
       "static av_always_inline av_const unsigned short av_bswap16(uint16_t x)"},
      {"after a comment on its own line",
       {},
       {"/* doc */ int f(int a)"},
       "f",
       "function",
       "int f(int a)"},
      {"parentheses in a comment and a string",
       {},
       {"int foo(int a, /* see (note */", "        char c = ')', const char *s /* \")\" */);"},
       "foo",
       "function",
       "int foo(int a, /* see (note */ char c = ')', const char *s /* \")\" */)"},
      {"the name in its return type's word",
       {},
       {"int fint(int x)"},
       "fint",
       "function",
       "int fint(int x)"},
      {"never closed", {}, {"int open(int a,", "  int b"}, "open", "function", "int open(int a,"},
      {"a variable", {"int x;"}, {"\tint counter = 0;  "}, "counter", "variable", "int counter"},
      {"a macro and its continuation lines, as lines, their backslashes as written",
       {},
       {"  #define MAX(a, b) \\  ", "  ((a) > \\\r", "   (b))", "int after;"},
       "MAX",
       "macro",
       "#define MAX(a, b) \\\n  ((a) > \\\n   (b))"},
      {"a macro that the end of the file cuts",
       {},
       {"#define CUT(a) \\", "  (a) + \\"},
       "CUT",
       "macro",
       "#define CUT(a) \\\n  (a) + \\"},
      {"cut to its length", {}, {Long}, "many", "function", Long.substr(0, kDeclarationLength)},
      {"an extern through its ';'",
       {"#include <x.h>", "extern const AVClass"},
       {"    ff_class[3]; int after;"},
       "ff_class",
       "externvar",
       "extern const AVClass ff_class[3];"},
      {"a variable to its initializer, an '=' in its array bound's parentheses aside",
       {},
       {"static const char *names[sizeof(\"a=b\")] = {", "  \"x\",", "};"},
       "names",
       "variable",
       "static const char *names[sizeof(\"a=b\")]"},
      {"a typedef of a function pointer over two lines",
       {},
       {"typedef void (*av_log_cb)(void *avcl, int level,",
        "                          const char *fmt);"},
       "av_log_cb",
       "typedef",
       "typedef void (*av_log_cb)(void *avcl, int level, const char *fmt);"},
      {"a struct, its lines as they stand, through the name after its brace",
       {"/* The frame. */"},
       {"typedef struct AVFrame {", "    int width;  ///< wide\r", "\tint height; /* } */",
        "} AVFrame; int after;"},
       "AVFrame",
       "struct",
       "typedef struct AVFrame {\n    int width;  ///< wide\n\tint height; /* } */\n} AVFrame;"},
      {"a struct without a name of its own",
       {},
       {"int x; typedef struct {", "  int a;", "} Anon;"},
       "__anon0b8855dc0208",
       "struct",
       "typedef struct {\n  int a;\n} Anon;"},
      {"an enum on one line", {}, {"enum e { A, B };"}, "e", "enum", "enum e { A, B };"},
  };
  for (const auto& C : Cases) {
    // The line count and the shown count are left at their defaults here; the cases of long
    // definitions pass them.
    EXPECT_EQ(DeclarationOf(C.Above, C.Lines, C.Tag, C.Kind), C.Declaration) << C.Name;
  }
}

// A type's or a macro's definition is shown whole up to 2000 lines and
// 256 KB: past either, it ends at a line's end with a line of its own that
// says how many lines it leaves out, where ctags tells how many it has.
TEST(DeclarationsTest, ALongDefinitionIsCutAtALinesEnd) {
  constexpr std::size_t Most = kMostDefinitionLines;
  // Filled completely before Enum takes views of it. Adding a member later could move the strings
  // and leave those views dangling.
  std::vector<std::string> Members;
  for (std::size_t k = 0; k < Most + 400; ++k) Members.push_back("    m" + std::to_string(k) + ",");
  auto Enum = [&](std::size_t Count) {  // "enum big {", Count members, "};"
    std::vector<std::string_view> Lines = {"enum big {"};
    for (std::size_t k = 0; k < Count; ++k) Lines.push_back(Members[k]);
    Lines.push_back("};");
    return Lines;
  };
  std::size_t Shown = 0;
  // The opening and closing lines count too: 1998 members and these two make exactly 2000 lines,
  // so nothing is cut and the last member is m1997.
  const std::vector<std::string_view> AtBound = Enum(Most - 2);
  const std::string Whole =
      DeclarationOf({}, AtBound, "big", "enum", nullptr, AtBound.size(), &Shown);
  EXPECT_EQ(Shown, Most);
  // Lines are joined by line feeds with none after the last, so 2000 lines hold 1999.
  EXPECT_EQ(CountOf(Whole, "\n"), Most - 1);
  EXPECT_TRUE(Whole.ends_with("\n    m1997,\n};"));
  // 2402 lines, of which the caller reads one past the bound.
  const std::vector<std::string_view> Past = Enum(Most + 400);
  // 2001 lines: the opening one and m0 to m1999. The extra line shows that there is more, while
  // the number left out must come from the count passed along, here 2402.
  const std::vector<std::string_view> Read(Past.begin(), Past.begin() + Most + 1);
  const struct {
    const char* What;
    std::vector<std::string_view> Above;
    // Counts the lines from the tag's on, without those above it. Alone, 2402 less 2000 shown
    // leaves 402. With "typedef" above, 2403 less 2000 leaves 403, and the last member shown moves
    // back from m1998 to m1997. Zero means not known, and the cut then gives no number.
    std::size_t InAll;
    std::string End;
    std::size_t Shown;
  } Cases[] = {
      {"its count known", {}, Past.size(), "\n    m1998,\n\xE2\x80\xA6 402 lines left out", Most},
      {"a line above it counted",
       {"typedef"},
       Past.size(),
       "\n    m1997,\n\xE2\x80\xA6 403 lines left out",
       Most},
      {"its count not known", {}, 0, "\n    m1998,\n\xE2\x80\xA6", Most},
  };
  for (const auto& C : Cases) {
    const std::string Cut = DeclarationOf(C.Above, Read, "big", "enum", nullptr, C.InAll, &Shown);
    EXPECT_TRUE(Cut.ends_with(C.End)) << C.What << ": " << Cut.substr(Cut.size() - 60);
    // 2000 lines shown and one for the cut make 2001 lines, thus 2000 line feeds.
    EXPECT_EQ(CountOf(Cut, "\n"), Most) << C.What << ": the lines shown and the cut's";
    EXPECT_EQ(Shown, C.Shown) << C.What;
  }
  // One line past the bound: one line left out.
  const std::vector<std::string_view> OneMore = Enum(Most - 1);
  EXPECT_TRUE(DeclarationOf({}, OneMore, "big", "enum", nullptr, OneMore.size())
                  .ends_with("\n    m1998,\n\xE2\x80\xA6 1 line left out"));
  // Long lines: cut before 256 KB, at a line's end.
  const std::string Wide = "    int " + std::string(1000, 'w') + ";";
  std::vector<std::string_view> WideLines = {"struct wide {"};
  for (int k = 0; k < 300; ++k) WideLines.push_back(Wide);
  WideLines.push_back("};");
  const std::string Cut =
      DeclarationOf({}, WideLines, "wide", "struct", nullptr, WideLines.size(), &Shown);
  // The bound holds for the whole result, the line that tells of the cut included.
  EXPECT_LE(Cut.size(), kMostDefinitionBytes);
  EXPECT_GT(Shown, 250u);
  std::string Expected = "struct wide {";
  // Shown counts the opening line as well, so Shown - 1 wide lines follow it.
  for (std::size_t k = 1; k < Shown; ++k) Expected += "\n" + Wide;
  Expected += "\n\xE2\x80\xA6 " + std::to_string(WideLines.size() - Shown) + " lines left out";
  // Compared inside EXPECT_TRUE, so a failure doesn't print two strings of a quarter megabyte.
  EXPECT_TRUE(Cut == Expected);
  // One line longer than the bound: what fits of it, never half a
  // character.
  std::string Huge = "struct h { ";
  for (int k = 0; k < 150000; ++k) Huge += "\xC3\xA9";
  // The view points into a temporary that lives until the end of this statement, which is enough
  // because the result is a string of its own.
  const std::string Part = DeclarationOf({}, {Huge + " };"}, "h", "struct");
  ASSERT_TRUE(Part.ends_with("\n\xE2\x80\xA6"));
  // Takes off the line feed and the three bytes of the ellipsis.
  const std::string Kept = Part.substr(0, Part.size() - 4);
  EXPECT_LE(Part.size(), kMostDefinitionBytes);
  // With no line's end to cut at, the text must still come close to the bound instead of being
  // dropped whole.
  EXPECT_GT(Kept.size(), kMostDefinitionBytes - 100);
  EXPECT_TRUE(Huge.starts_with(Kept) && Kept.size() % 2 == 1) << "a whole character last";
}

// A macro keeps its lines whole, 30 of them as one, and is cut as a type
// is past the bound.
TEST(DeclarationsTest, AMacroKeepsItsLines) {
  std::vector<std::string> Lines = {"#define TABLE(X) \\"};
  for (int k = 0; k < 2100; ++k) Lines.push_back("    X(entry" + std::to_string(k) + ") \\");
  Lines.push_back("    X(last)");
  const std::vector<std::string_view> Thirty(Lines.begin(), Lines.begin() + 30);
  std::vector<std::string_view> Closed = Thirty;
  // The first line without a backslash, so it ends the macro; "int after;" must not appear in the
  // result.
  Closed.push_back("    X(last)");
  Closed.push_back("int after;");
  std::string Expected;
  for (std::string_view Line : Thirty) Expected.append(Line).append("\n");
  EXPECT_TRUE(DeclarationOf({}, Closed, "TABLE", "macro", nullptr, 31) == Expected + "    X(last)");
  const std::vector<std::string_view> Read(Lines.begin(), Lines.begin() + kMostDefinitionLines + 1);
  std::size_t Shown = 0;
  const std::string Cut = DeclarationOf({}, Read, "TABLE", "macro", nullptr, Lines.size(), &Shown);
  EXPECT_EQ(Shown, kMostDefinitionLines);
  EXPECT_TRUE(Cut.ends_with("\n    X(entry1998) \\\n\xE2\x80\xA6 102 lines left out"));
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
         // Removed first, as mkfifo fails where the name exists. Opening a FIFO to read normally
         // waits for a writer, so a plain open would hang the test here.
         std::filesystem::remove(Source);
         mkfifo(Source.c_str(), 0600);
       },
       "its name leads to another file than was read"},
      {"a link to /dev/zero in its place",
       [&] {
         // /dev/zero never ends and never gives a line feed, so reading a line from it would not
         // come back.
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
    // The case before may have left a FIFO or a link to /dev/zero under this name, and writing
    // through it would block or leave no source file.
    std::filesystem::remove(Source);
    WriteFile(Source, Text);
    const FileIdentity Read = AsScanned(Source);
    // A change within the same clock tick is still a change.
    usleep(10000);
    C.Change();
    // Made anew for each case, because FindDeclarations stores what it finds in the entry.
    std::vector<GlossaryEntry> Glossary = {Block(kFunctionRecord, "proto", Source, 1)};
    std::vector<std::vector<SourceTag>> Tags = {{Tagged("proto", 3, "prototype", false)}};
    const std::string Printed =
        CaptureOutput([&] { FindDeclarations(Glossary, {Source}, Tags, {Read}); });
    ForgetRunMessages();
    if (C.Expected.empty()) {
      EXPECT_EQ(Printed, "") << C.What;
      EXPECT_EQ(DeclarationText(Glossary[0]), "int proto(int a, char *b)") << C.What;
    } else {
      // The edit only adds a line after proto, whose own lines are unchanged, and the file is
      // refused all the same: its tags may no longer fit its lines. A refusal leaves the entry
      // without a declaration.
      EXPECT_EQ(Printed, Warning + C.Expected + ".\r\n") << C.What;
      EXPECT_EQ(DeclarationText(Glossary[0]), "") << C.What;
    }
  }
  ForgetRunMessages();
}

// However long a line of the source, a few KB of it are read into memory.
TEST(DeclarationsTest, ALongLineIsReadPast) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more than any limit";
  TempDir Dir;
  const std::string Source = Dir / "long.c";
  // A line of 100 MB whose parenthesis is never closed, so no end of the declaration comes before
  // the line's own.
  WriteFile(Source, "/*FUNCTION proto*/\n/*END*/\nint proto(int a, " + std::string(100 << 20, 'x') +
                        "\nint after;\n");
  const FileIdentity Read = AsScanned(Source);
  std::vector<GlossaryEntry> Glossary = {Block(kFunctionRecord, "proto", Source)};
  std::vector<std::vector<SourceTag>> Tags = {{Tagged("proto", 3, "prototype", false)}};
  // In a child, since the lowered limit would otherwise hold for every test that follows.
  Outcome Run = RunInChild([&] {
    // Room for 32 MB more than the test has now: a third of the line.
    long Pages = 0;
    // The first number in statm is the size of the address space in pages, the same measure that
    // RLIMIT_AS limits.
    std::ifstream("/proc/self/statm") >> Pages;
    const rlim_t Room = static_cast<rlim_t>(Pages * sysconf(_SC_PAGESIZE)) + (32 << 20);
    struct rlimit Limit = {Room, Room};
    setrlimit(RLIMIT_AS, &Limit);
    FindDeclarations(Glossary, {Source}, Tags, {Read});
    // Checked in the child, where the entry was filled in; the parent learns of it by the exit
    // status alone.
    if (!DeclarationText(Glossary[0]).starts_with("int proto(int a, xxx")) EndProcess(3);
  });
  EXPECT_EQ(Run.Status, 0) << Run.Stdout;
}

}  // namespace

// A library's API is its headers: prototypes and externs count, a name
// declared there and defined in a source is one item, warned of at its
// first place; static ones do not count, whatever macros follow static;
// the lines of a block's own text are none that ctags reads.
TEST(DeclarationsTest, WhatHasNoBlock) {
  TempDir Dir;
  const std::string Header = Dir / "api.h", Source = Dir / "api.c";
  WriteFile(Header,
            "#ifndef API_H\n#define API_H\nint api_open(const char *name);\nint "
            "api_close(void);\nextern int api_count;\nstatic int api_static(void);\n#define "
            "API_MAX 10\nstatic inline __attribute__((always_inline)) int\napi_inline(void) { "
            "return 1; }\n#endif\n");
  // The index is the line number, so element 0 is never written and the tags below can be matched
  // to the text directly.
  std::vector<std::string> Lines(32, "");
  Lines[10] = "int api_open(const char *name) { return name != 0; }";
  Lines[20] = "/*FUNCTION api_close*/";
  Lines[22] = "  int status = api_open(\"x\");";
  Lines[23] = "  void example(void);";
  Lines[25] = "/*END*/";
  Lines[26] = "int after_block(void) { return 0; }";
  Lines[30] = "int api_count;";
  Lines[31] = "int local_helper(void) { return 0; }";
  std::string Text;
  for (std::size_t k = 1; k < Lines.size(); ++k) Text += Lines[k] + "\n";
  WriteFile(Source, Text);
  // The header is listed twice on purpose: its items must still be warned of once.
  const std::vector<std::string> Files = {Header, Source, Header};
  std::vector<FileIdentity> Read;
  for (const std::string& File : Files) Read.push_back(AsScanned(File));
  // The block stands in the source and the prototype in the header; the name alone makes api_close
  // documented, wherever it is declared.
  std::vector<GlossaryEntry> Glossary = {Block(kFunctionRecord, "api_close", Source, 20)};
  Glossary[0].TextLines = 4;  // its text: lines 21 to 24
  std::vector<std::vector<SourceTag>> Tags = {
      {Tagged("api_open", 3, "prototype", false), Tagged("api_close", 4, "prototype", false),
       Tagged("api_count", 5, "externvar", false),
       Tagged("api_static", 6, "prototype", false),  // ctags gives no file scope to these
       Tagged("API_MAX", 7, "macro", false), Tagged("api_inline", 9, "function", false)},
      {Tagged("api_open", 10, "function", false), Tagged("after_block", 26, "function", false),
       // C's name, C++'s operator, a class's method.
       Tagged("operator_count", 27, "function", false), Tagged("operator =", 28, "function", false),
       Tagged("width", 29, "prototype", false), Tagged("api_count", 30, "variable", false),
       Tagged("local_helper", 31, "function", true)},
      {},
  };
  // Element 4 is width, which becomes a method of a class and so draws no warning.
  Tags[1][4].Scope = "ui::Widget";
  Tags[1][4].ScopeKind = "class";
  Tags[2] = Tags[0];
  // ctags never sees the block's text: its example code is no tag.
  const BlankLines Blank = BlockTextLines(Glossary, Files);
  ASSERT_EQ(Blank.size(), 3u);
  EXPECT_TRUE(Blank[0].empty() && Blank[2].empty());
  ASSERT_EQ(Blank[1].size(), 1u);
  // Both ends are included: the text starts on the line after the block's own, 20 + 1, and its
  // four lines end at 20 + 4.
  EXPECT_EQ(Blank[1][0].First, 21);
  EXPECT_EQ(Blank[1][0].Last, 24);
  // What the run keeps of them: the function or variable, by its name
  // and line.
  const TagInterest Interest = InterestOf(Glossary, false, true);
  std::vector<UndocumentedTags> Found(Tags.size());
  for (std::size_t i = 0; i < Tags.size(); ++i) {
    for (const SourceTag& Tag : Tags[i]) {
      // The uses are bits that can be combined, so the one wanted is masked out before the
      // comparison.
      if ((UseOf(Interest, Tag) & TagUse::kUndocumented) != TagUse::kNone) {
        // The last argument decides whether the warning says "function" or "variable". Neither it
        // nor the name tells that api_static and api_inline are static: their tags have no file
        // scope, so this must come from the source lines, for api_inline from the line above its
        // tag.
        Found[i].Add(Tag.Name, Tag.LineNumber, Tag.Kind == "function" || Tag.Kind == "prototype");
      }
    }
  }
  const std::string Printed =
      CaptureOutput([&] { WarnUndocumented(Glossary, Files, Found, Read); });
  EXPECT_TRUE(SameBytes(
      Printed,
      "TALVEN Warning: No block for function api_open at line 3 in file " + Header +
          ".\r\nTALVEN Warning: No block for variable api_count at line 5 in file " + Header +
          ".\r\nTALVEN Warning: No block for function after_block at line 26 in file " + Source +
          ".\r\nTALVEN Warning: No block for function operator_count at line 27 in file " + Source +
          ".\r\n"));
  ForgetRunMessages();
}

// A parameter list names a parameter after its type where a function's
// does; a declaring macro's arguments do not.
TEST(DeclarationsTest, ParametersNamedAsAFunctionNamesThem) {
  // One argument must hold both a type and a name. "int,counter" has them in two arguments,
  // "unsigned long long" is all type, and the word after "struct" is the type's tag, so "struct
  // list_head" needs a further word such as "head". A ']' without its '[' gives false, even after
  // "int a".
  const struct {
    const char* Signature;
    bool Named;
  } Cases[] = {
      {"(struct platform_device * ofdev,int input,int speed)", true},
      {"(FILE * stream)", true},
      {"(void (* callback)(int),void * data)", true},
      {"(char name[16])", true},
      {"(const char * const * argv)", true},
      {"(int,char *)", false},
      {"(void)", false},
      {"()", false},
      {"(read,unsigned int,fd,char __user *,buf,size_t,count)", false},
      {"(read,unsigned int,fd,char *,buf,size_t,count)", false},
      {"(int,counter)", false},
      {"(setup_module)", false},
      {"(1,png_uint_32,png_access_version_number,(void))", false},
      {"(unsigned long long)", false},
      {"(struct list_head)", false},
      {"(const struct list_head,int)", false},
      {"(const struct list_head * head)", true},
      {"(int a])", false},
      {"(])", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(NamesAParameter(C.Signature), C.Named) << C.Signature;
}
