#include "manreport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "declared_entries.h"
#include "listfile.h"
#include "order.h"
#include "scanner.h"
#include "test_util.h"

namespace {

// A list's sources scanned from their own folder, as a run reads them,
// and their model.
struct Scanned {
  GlossaryObject Glossary;
  ReportModel Model;
};

void Scan(Scanned& Into, const std::string& Folder, const std::string& List) {
  const std::string Before = std::filesystem::current_path();
  ASSERT_EQ(chdir(Folder.c_str()), 0);
  std::vector<std::string> Names;
  CaptureOutput([&] {
    const std::size_t Count = Initialize(List.c_str(), Names, kMaxFileNames);
    Into.Glossary = Process(Count, Names);
  });
  ASSERT_EQ(chdir(Before.c_str()), 0);
  const std::vector<GlossaryEntry>& Glossary = Into.Glossary.Glossary;
  Into.Model = MakeReportModel(Glossary, ReportOrder(Glossary), false);
}

ReportSettings Settings(std::string Title = "The \"man\" fixture") {
  ReportSettings Result;
  Result.Format = ReportFormat::kMan;
  Result.DocumentTitle = std::move(Title);
  Result.Date = 1700000000;  // 2023-11-14
  return Result;
}

// Every page, each after a line naming it: what a golden compares.
std::string Listed(const FolderPages& Pages) {
  std::string Out;
  for (const FolderPage& Page : Pages) Out += "==> " + Page.Path + " <==\n" + Page.Bytes;
  return Out;
}

// The pages in a man folder of Dir, as the folder's writer leaves them.
void WritePages(const FolderPages& Pages, const std::string& Dir) {
  for (const FolderPage& Page : Pages) {
    std::filesystem::create_directories(std::filesystem::path(Dir + "/" + Page.Path).parent_path());
    WriteFile(Dir + "/" + Page.Path, Page.Bytes);
  }
}

std::string Quoted(const std::string& Path) { return "'" + Path + "'"; }

// What mandoc's checker and man's renderer say of the page at Path: both
// nothing but the page, or the reasons why not. man renders as a UTF-8
// terminal would: in the POSIX locale a bare system starts in, groff's
// ASCII device has no glyph for U+FFFD and warns of it.
void ExpectCleanPage(const std::string& Path) {
  const Outcome Lint = RunCommand("mandoc -Tlint " + Quoted(Path) + " 2>&1");
  EXPECT_EQ(Lint.Status, 0) << Path;
  EXPECT_EQ(Lint.Stdout, "") << Path;
  const std::string Man = "LC_ALL=C.UTF-8 MANWIDTH=80 man ";
  const Outcome Shown = RunCommand(Man + "--warnings -l " + Quoted(Path) + " 2>&1 >/dev/null; " +
                                   Man + "-l " + Quoted(Path));
  EXPECT_EQ(Shown.Status, 0) << Path;
  EXPECT_NE(Shown.Stdout.find("NAME"), std::string::npos) << Path << ":\n" << Shown.Stdout;
  EXPECT_EQ(Shown.Stdout.find("warning"), std::string::npos) << Path << ":\n" << Shown.Stdout;
}

bool HaveManTools() { return HaveTool("mandoc") && HaveTool("man"); }

// Page names: an identifier is itself, for its first entry, a function's
// before a datum's; everything else made from its title or a module's
// file, distinct in every section (a module's after the functions' and
// the data's), the same from run to run.
TEST(ManReportTest, PageNames) {
  std::vector<GlossaryEntry> Glossary;
  for (const auto& [Kind, Title, File] : std::vector<std::tuple<char, std::string, std::string>>{
           {kFunctionRecord, "Dup", "a.c"},
           {kFunctionRecord, "Dup", "b.c"},
           {kFunctionRecord, "Dup-2", "a.c"},
           {kDataRecord, "x y", "a.c"},
           {kDataRecord, "x/y", "a.c"},
           {kDataRecord, ".f", "a.c"},
           {kDataRecord, "_f", "a.c"},
           {kFunctionRecord, "operator+", "a.c"},
           {kModuleRecord, "Mod", "sub/m.c"},
           {kModuleRecord, "Mod", "m.c"},
           {kModuleRecord, "Other", "m.c"},
           {kModuleRecord, "Dup", "./Dup"},
           {kDataRecord, "Shared", "s.h"},
           {kFunctionRecord, "Shared", "s.h"},
           {kModuleRecord, "Shared", "Shared"},
           {kDataRecord, "Made", "s.h"},
           {kFunctionRecord, "made name", "s.h"},
           {kModuleRecord, "Made", "made name"},
       })
    Glossary.push_back(Block(Kind, Title, File));
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary), false);
  std::vector<std::string> Names;
  for (const ManPageName& Page : ManPageNames(Model))
    Names.push_back(Page.Name + "." + Page.Section);
  // Report order: data, functions, modules, each by title.
  const std::vector<std::string> Expected = {
      "_f-2.3",  "Made.3",        "Shared-2.3", "_f.3",     "x_y.3",       "x_y-2.3",
      "Dup.3",   "Dup-2.3",       "Dup-2-2.3",  "Shared.3", "made_name.3", "operator+.3",
      "Dup-3.7", "made_name-2.7", "sub_m.c.7",  "m.c.7",    "m.c-2.7",     "Shared-3.7"};
  EXPECT_EQ(Names, Expected);
}

TEST(ManReportTest, MadeNames) {
  const std::pair<std::string, std::string> Cases[] = {
      {"operator+", "operator+"},
      {"Parser & lexer", "Parser_lexer"},
      {"../src/./a.c", "src_._a.c"},
      {"/usr/include/zlib.h", "usr_include_zlib.h"},
      {".hidden", "_hidden"},
      {"-rf", "_rf"},
      {"a//b", "a_b"},
      {"caf\xC3\xA9", "caf_"},
      {"<script>", "_script_"},
      {"", "_"},
      {"/", "_"},
      {std::string(300, 'a'), std::string(200, 'a')},
  };
  for (const auto& [Text, Name] : Cases) EXPECT_EQ(MadePageName(Text), Name) << Text;
}

// SOURCE_DATE_EPOCH where it is a number of seconds, else the newest
// source's time.
TEST(ManReportTest, TheDateOfThePages) {
  auto Modified = [](std::vector<long long> Times) {
    std::vector<FileIdentity> Files(Times.size());
    for (std::size_t i = 0; i < Times.size(); ++i) Files[i].Modified = Times[i];
    return Files;
  };
  const struct {
    const char* Epoch;
    std::vector<long long> Times;
    std::int64_t Date;
  } Cases[] = {
      {"86400", {5, 9}, 86400},
      {nullptr, {5, 9, 7}, 9},
      {"", {3}, 3},
      {"12a", {4}, 4},
      {"-1", {4}, 4},
      {"99999999999999999999", {1}, 1},
      {"253402300799", {}, 253402300799},
      {nullptr, {}, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(PagesDate(C.Epoch, Modified(C.Times)), C.Date) << (C.Epoch ? C.Epoch : "unset");
  EXPECT_EQ(ManDate(0), "1970-01-01");
  EXPECT_EQ(ManDate(1700000000), "2023-11-14");
  EXPECT_EQ(ManDate(253402300799), "9999-12-31");
}

// The fixture's pages byte for byte, each through mandoc's checker and
// man's renderer.
TEST(ManReportTest, TheFixturesPages) {
  Scanned Man;
  Scan(Man, Fixture("man"), "man.lst");
  const FolderPages Pages = ManPages(Man.Model, Settings());
  EXPECT_TRUE(SameBytes(Listed(Pages), ReadFile(Fixture("man/expected.pages"))));
  if (!HaveManTools()) GTEST_SKIP() << "mandoc or man-db is not installed";
  TempDir Dir;
  WritePages(Pages, Dir.Path);
  for (const FolderPage& Page : Pages) ExpectCleanPage(Dir / Page.Path);
}

// mandoc's checker, where there is no man to render them: nothing to say
// of any page the fixture makes, one by one or as the single page.
TEST(ManReportTest, MandocFindsNothingToSayOfTheFixturesPages) {
  if (!HaveTool("mandoc")) GTEST_SKIP() << "mandoc is not installed: its lint was not run";
  Scanned Man;
  Scan(Man, Fixture("man"), "man.lst");
  TempDir Dir;
  const FolderPages Pages = ManPages(Man.Model, Settings());
  WritePages(Pages, Dir.Path);
  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, (Dir / "ref.3").c_str()));
  WriteManReport(Out, Man.Model, Settings());
  ASSERT_TRUE(CloseStream(Out));
  std::string Files = Quoted(Dir / "ref.3");
  for (const FolderPage& Page : Pages) Files += " " + Quoted(Dir / Page.Path);
  const Outcome Lint = RunCommand("mandoc -Tlint " + Files + " 2>&1");
  EXPECT_EQ(Lint.Status, 0);
  EXPECT_EQ(Lint.Stdout, "");
}

// SYNOPSIS's #include: below the first --include-root that holds the
// header, each given as any option may be and as often as wanted; else
// the header as listed.
TEST(ManReportTest, IncludeRootsOfARun) {
  const std::string Here = Fixture("man");
  const struct {
    std::vector<std::string> Options;
    std::string Include;
  } Cases[] = {
      {{}, "lib/parse.h"},
      {{"--include-root=lib"}, "parse.h"},
      {{"--include-root", "lib"}, "parse.h"},
      {{"--inc=.", "--include-root=lib"}, "lib/parse.h"},
      {{"--include-root=lib", "--inc", "."}, "parse.h"},
      {{"--include-root=nowhere", "--include-root=util.c"}, "lib/parse.h"},
      {{"--include-root=" + Here + "/lib/../lib/"}, "parse.h"},
  };
  TempDir Dir;
  int Run = 0;
  for (const auto& C : Cases) {
    const std::string Folder = Dir / std::to_string(++Run);
    std::vector<std::string> Args = {"--format=man"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    Args.insert(Args.end(), {"man.lst", Folder + "/"});
    const Outcome Made = RunTalven(Args, Here);
    ASSERT_EQ(Made.Status, 0) << ::testing::PrintToString(Args) << Made.Stdout;
    for (const char* Page : {"man3/ReadToken.3", "man7/lib_parse.h.7"}) {
      EXPECT_NE(
          ReadFile(Folder + "/" + Page).find(".SH SYNOPSIS\n.nf\n#include <" + C.Include + ">\n"),
          std::string::npos)
          << Page << " of " << ::testing::PrintToString(Args);
    }
  }
}

// A declaration found in another listed file than its entry's: that
// header is the one to include, where it is a header.
TEST(ManReportTest, TheHeaderADeclarationStandsIn) {
  TempDir Dir;
  std::filesystem::create_directories(Dir / "inc/sys");
  WriteFile(Dir / "inc/sys/types.h", "struct Frame { int w; };\n");
  auto DeclaredIn = [](GlossaryEntry Entry, std::string FileName) {
    DeclarationDetail Detail = *Entry.Detail;
    Detail.FileName = std::move(FileName);
    Entry.Detail = std::make_shared<const DeclarationDetail>(std::move(Detail));
    return Entry;
  };
  const DetailParts Struct = {"struct", "", {}, {}};
  const std::vector<GlossaryEntry> Glossary = {
      DeclaredIn(DeclaredEntry(kDataRecord, "Frame", "frame.c", 1, "struct Frame;", Struct),
                 Dir / "inc/sys/types.h"),
      DeclaredIn(DeclaredEntry(kDataRecord, "Own", "api.h", 1, "struct Own;", Struct), ""),
      DeclaredIn(DeclaredEntry(kDataRecord, "Impl", "api.h", 5, "struct Impl;", Struct), "impl.c"),
      DeclaredIn(DeclaredEntry(kDataRecord, "Other", "api.h", 9, "struct Other;", Struct),
                 "./other.h"),
      DeclaredIn(DeclaredEntry(kDataRecord, "Code", "code.c", 1, "struct Code;", Struct), "x.c"),
  };
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary), false);
  std::string Listed;  // the path as roff shows it
  for (char c : Dir / "inc/sys/types.h")
    Listed += c == '-' ? std::string("\\-") : std::string(1, c);
  for (const bool Rooted : {false, true}) {
    ReportSettings Rules = Settings();
    if (Rooted) Rules.IncludeRoots = {Dir / "inc"};
    std::map<std::string, std::string> Synopses;
    for (const FolderPage& Page : ManPages(Model, Rules)) {
      const std::size_t Start = Page.Bytes.find(".SH SYNOPSIS\n.nf\n");
      const std::size_t End = Page.Bytes.find('\n', Start + 17);
      Synopses[Page.Path] =
          Start == std::string::npos ? "" : Page.Bytes.substr(Start + 17, End - Start - 17);
    }
    const std::map<std::string, std::string> Expected = {
        {"man3/Frame.3", Rooted ? "#include <sys/types.h>" : "#include <" + Listed + ">"},
        {"man3/Own.3", "#include <api.h>"},
        {"man3/Impl.3", "#include <api.h>"},
        {"man3/Other.3", "#include <other.h>"},
        {"man3/Code.3", "struct Code;"},
    };
    EXPECT_EQ(Synopses, Expected) << (Rooted ? "rooted" : "as listed");
  }
}

// man finds each page by its name in the folder MANPATH gives, and shows
// the page of that name.
TEST(ManReportTest, ManFindsThePagesByName) {
  if (!HaveManTools()) GTEST_SKIP() << "mandoc or man-db is not installed";
  Scanned Man;
  Scan(Man, Fixture("man"), "man.lst");
  TempDir Dir;
  // The pages as the run writes them to a folder, and as ManPages makes them.
  const std::string Folder = Dir / "ref";
  Outcome Run =
      RunTalven({"--format=man", "--title=The \"man\" fixture", "man.lst", Folder + "/"},
                Fixture("man"), {.Setup = [] { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }});
  ASSERT_EQ(Run.Status, 0) << Run.Stdout;
  auto Written = Listing(Folder);
  EXPECT_EQ(Written.erase(".talven-manifest"), 1u);
  std::map<std::string, std::string> Made;
  for (const FolderPage& Page : ManPages(Man.Model, Settings())) Made[Page.Path] = Page.Bytes;
  EXPECT_EQ(Written.size(), Made.size());
  for (const auto& [Path, Bytes] : Made) EXPECT_EQ(Written[Path], Bytes) << Path;
  const std::pair<std::string, std::string> Cases[] = {
      {"ReadToken", "man3/ReadToken.3"},
      {"3 Dup", "man3/Dup.3"},
      {"Dup-2", "man3/Dup-2.3"},
      {"operator+", "man3/operator+.3"},
      {"7 lib_parse.h", "man7/lib_parse.h.7"},
      {"odd_name.c-2", "man7/odd_name.c-2.7"},
  };
  for (const auto& [Name, Path] : Cases) {
    const std::string Env = "MANPATH=" + Quoted(Folder) + " MANWIDTH=80 ";
    EXPECT_EQ(RunCommand(Env + "man -w " + Name).Stdout, Folder + "/" + Path + "\n") << Name;
    const Outcome Shown = RunCommand(Env + "man " + Name + " 2>&1");
    EXPECT_EQ(Shown.Status, 0) << Name << ": " << Shown.Stdout;
    EXPECT_NE(Shown.Stdout.find("NAME"), std::string::npos) << Name << ": " << Shown.Stdout;
  }
}

// Hostile titles, file names and texts, and declarations of every sort:
// no page that mandoc or man finds fault with.
TEST(ManReportTest, HostileAndDeclaredEntriesMakeCleanPages) {
  TempDir Dir;
  CopyHostileFixture(Dir.Path);
  Scanned Hostile;
  Scan(Hostile, Dir.Path, "hostile.lst");
  FolderPages Pages = ManPages(Hostile.Model, Settings("A \\fBhostile\\fR \"project\""));
  ASSERT_GT(Pages.size(), 5u);
  const std::vector<GlossaryEntry> Declared = DeclaredEntries();
  const ReportModel Model = MakeReportModel(Declared, ReportOrder(Declared), false);
  const FolderPages DeclaredPages = ManPages(Model, Settings());
  std::string Frame;
  for (const FolderPage& Page : DeclaredPages) {
    if (Page.Path == "man3/Frame.3") Frame = Page.Bytes;
  }
  EXPECT_NE(Frame.find(".SH SYNOPSIS\n.nf\n#include <frame.h>\n\ntypedef struct Frame {\n"),
            std::string::npos)
      << Frame;
  EXPECT_NE(Frame.find("\tchar *name;  /* caf\\[u00E9] */\n"), std::string::npos) << Frame;
  std::set<std::string> Paths;
  for (FolderPage& Page : Pages) Paths.insert(Page.Path);
  for (const FolderPage& Page : DeclaredPages) {
    if (Paths.insert(Page.Path).second) Pages.push_back(Page);
  }
  if (!HaveManTools()) GTEST_SKIP() << "mandoc or man-db is not installed";
  TempDir Out;
  WritePages(Pages, Out.Path);
  for (const FolderPage& Page : Pages) ExpectCleanPage(Out / Page.Path);
}

// What NAME says: the text's first sentence, at most 80 bytes, cut at a
// word with a mark, between characters, with no blank at its end.
TEST(ManReportTest, FirstSentences) {
  std::string Words;
  for (int i = 0; i < 30; ++i) Words += "word ";
  const std::string Accents = [] {
    std::string Text;
    for (int i = 0; i < 50; ++i) Text += "\xC3\xA9";
    return Text;
  }();
  const std::string Cjk = "ab" + [] {
    std::string Text;
    for (int i = 0; i < 30; ++i) Text += "\xE8\xAA\x9E";
    return Text;
  }();
  const std::string Eighty = std::string(79, 'x') + ".";
  const struct {
    std::vector<std::string> Lines;
    std::string Sentence;
  } Cases[] = {
      {{"Returns the next token. Then more."}, "Returns the next token."},
      {{"Ends in a period."}, "Ends in a period."},
      {{"No period at all"}, "No period at all"},
      {{"e.g.this stays, as does 1.5 and x.y. But not this."},
       "e.g.this stays, as does 1.5 and x.y."},
      {{"A sentence that goes on", "  onto the next\tline.  And ends."},
       "A sentence that goes on onto the next line."},
      {{"Its paragraph ends", " \t", "before this."}, "Its paragraph ends"},
      {{"Blanks   \t inside  ", "and at ends.  "}, "Blanks inside and at ends."},
      {{"", " \t", "\f", "After blank lines."}, "After blank lines."},
      {{Eighty + " Next."}, Eighty},
      {{Eighty.substr(1) + "y."}, Eighty.substr(0, 77) + "..."},
      // Longer than 80: at the last blank that leaves room for the mark.
      {{Words}, "word word word word word word word word word word word word word word word..."},
      {{std::string(70, 'a') + " bcdefgh ij"}, std::string(70, 'a') + "..."},
      {{std::string(76, 'a') + " b. c"}, std::string(76, 'a') + " b."},
      // No blank before the 77th byte: within the word.
      {{std::string(200, 'x')}, std::string(77, 'x') + "..."},
      {{std::string(80, 'x'), "more."}, std::string(77, 'x') + "..."},
      {{"a " + std::string(100, 'x')}, "a..."},
      // Never within a character: two bytes each, three from the third.
      {{Accents}, Accents.substr(0, 76) + "..."},
      {{Cjk}, Cjk.substr(0, 77) + "..."},
      {{Cjk.substr(1)}, Cjk.substr(1, 76) + "..."},
      // A Windows-1252 line, read as the other formats read it.
      {{"caf\xE9 au lait. Or not."}, "caf\xC3\xA9 au lait."},
      {{}, ""},
      {{"", "  ", "\f"}, ""},
  };
  for (const auto& C : Cases) {
    const GlossaryEntry Entry = Block(kFunctionRecord, "f", "f.c", 1, C.Lines);
    const std::string Sentence = FirstSentence(Entry);
    EXPECT_EQ(Sentence, C.Sentence) << ::testing::PrintToString(C.Lines);
    EXPECT_LE(Sentence.size(), 80u);
  }
}

// NAME: the title and the first sentence, else the kind; filled text,
// cut at blanks before it passes 80 bytes.
TEST(ManReportTest, NameLines) {
  std::string Words;
  for (int i = 0; i < 30; ++i) Words += "word ";
  std::string Cjk;
  for (int i = 0; i < 40; ++i) Cjk += "\xE8\xAA\x9E";
  std::string CjkRoff;
  for (int i = 0; i < 33; ++i) CjkRoff += "\\[u8A9E]";
  const struct {
    std::string Title;
    std::vector<std::string> Lines;
    std::string Name;
  } Cases[] = {
      {"f", {"", " \t ", "  \tfirst words  ", "second"}, "f \\- first words second\n"},
      {"g", {}, "g \\- function\n"},
      {".dot", {"-x \\y"}, "\\&.dot \\- \\-x \\ey\n"},
      {Cjk, {"About it."}, CjkRoff + "\n\\- About it.\n"},
      {"h",
       {Words},
       "h \\- word word word word word word word word word word word word word word\n"
       "word...\n"},
  };
  for (const auto& C : Cases) {
    std::vector<GlossaryEntry> Glossary = {Block(kFunctionRecord, C.Title, "f.c", 1, C.Lines)};
    const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary), false);
    const std::string Page = ManPages(Model, Settings())[0].Bytes;
    const std::size_t Start = Page.find(".SH NAME\n") + 9;
    EXPECT_EQ(Page.substr(Start, Page.find(".SH", Start) - Start), C.Name) << C.Title;
  }
}

// A SEE ALSO of long names, one or two to a line, which groff could not
// spread to the margin; and none broken by a hyphen.
TEST(ManReportTest, LongNamesInSeeAlso) {
  std::vector<GlossaryEntry> Glossary = {Block(kModuleRecord, "M", "m.h", 1, {"The module."})};
  for (std::size_t i = 0; i < 30; ++i) {
    const std::string Title = "LONG_NAME_" + std::to_string(i) + std::string(30 + i * 7 % 15, 'X');
    Glossary.push_back(
        Block(kFunctionRecord, Title, "m.h", static_cast<std::int64_t>(10 + i), {"A function."}));
  }
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary), false);
  const FolderPages Pages = ManPages(Model, Settings());
  ASSERT_EQ(Pages.back().Path, "man7/m.h.7");
  if (!HaveManTools()) GTEST_SKIP() << "mandoc or man-db is not installed";
  TempDir Dir;
  WritePages(Pages, Dir.Path);
  ExpectCleanPage(Dir / Pages.back().Path);
  const Outcome Shown =
      RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + Quoted(Dir / Pages.back().Path));
  for (const GlossaryEntry& Entry : Glossary) {
    if (Entry.RecType != kFunctionRecord) continue;
    EXPECT_NE(Shown.Stdout.find(std::string(Entry.Title) + "(3)"), std::string::npos)
        << Shown.Stdout;
  }
}

// One page of every entry, for man -l: the fixture byte for byte, and its
// bytes the same from run to run, dated by SOURCE_DATE_EPOCH or else by
// the newest source.
TEST(ManReportTest, TheSinglePageAndItsDate) {
  TempDir Dir;
  for (const char* Name : {"man.lst", "lib/parse.h", "util.c", "odd name.c"}) {
    std::filesystem::create_directories(std::filesystem::path(Dir / Name).parent_path());
    std::filesystem::copy_file(Fixture("man") + "/" + Name, Dir / Name);
  }
  TalvenOptions Epoch;
  Epoch.Setup = [] { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); };
  const std::vector<std::string> Args = {"--format=man", "--title=The \"man\" fixture", "man.lst",
                                         "ref.3"};
  ASSERT_EQ(RunTalven(Args, Dir.Path, Epoch).Status, 0);
  const std::string Page = ReadFile(Dir / "ref.3");
  EXPECT_TRUE(SameBytes(Page, ReadFile(Fixture("man/expected.3"))));
  // Without it: the newest source's day, whatever the list's.
  const struct timespec Times[2] = {{0, UTIME_OMIT}, {86400 * 3 + 5, 0}};
  for (const char* Name : {"lib/parse.h", "util.c", "odd name.c"}) {
    struct timespec Older[2] = {{0, UTIME_OMIT}, {86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (Dir / Name).c_str(), Older, 0), 0);
  }
  ASSERT_EQ(utimensat(AT_FDCWD, (Dir / "util.c").c_str(), Times, 0), 0);
  TalvenOptions NoEpoch;
  NoEpoch.Setup = [] { unsetenv("SOURCE_DATE_EPOCH"); };
  ASSERT_EQ(RunTalven(Args, Dir.Path, NoEpoch).Status, 0);
  const std::string Dated = ReadFile(Dir / "ref.3");
  EXPECT_TRUE(Dated.starts_with(".TH THE_MAN_FIXTURE 3 1970-01-04 "));
  ASSERT_EQ(RunTalven(Args, Dir.Path, NoEpoch).Status, 0);
  EXPECT_EQ(ReadFile(Dir / "ref.3"), Dated);
  // A title of nothing, and blank titles and texts.
  std::vector<GlossaryEntry> Blank = {Block(kDataRecord, "  ", "f.c", 1, {" ", "\f"}),
                                      Block(kModuleRecord, " x", " ", 2, {})};
  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, (Dir / "blank.3").c_str()));
  WriteManReport(Out, MakeReportModel(Blank, ReportOrder(Blank), false), Settings(""));
  ASSERT_TRUE(CloseStream(Out));
  const FolderPages BlankPages =
      ManPages(MakeReportModel(Blank, ReportOrder(Blank), false), Settings(""));
  if (!HaveManTools()) GTEST_SKIP() << "mandoc or man-db is not installed";
  ExpectCleanPage(Dir / "ref.3");
  ExpectCleanPage(Dir / "blank.3");
  WritePages(BlankPages, Dir.Path);
  for (const FolderPage& Each : BlankPages) ExpectCleanPage(Dir / Each.Path);
}

}  // namespace
