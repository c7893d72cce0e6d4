#include "reportmodel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "declared_entries.h"
#include "order.h"

namespace {

GlossaryEntry Entry(char RecType, const std::string& Title, const std::string& File = "f.c",
                    std::int64_t Line = 1) {
  GlossaryEntry Result;
  Result.RecType = RecType;
  Result.FileName = File;
  Result.LineNumber = Line;
  std::strncpy(Result.Title, Title.c_str(), kTitleKeyLength);
  return Result;
}

// What the model holds of each entry, by its record number.
template <typename Field>
std::vector<Field> ByRecNum(const ReportModel& Model, Field ModelEntry::*Member) {
  std::vector<Field> Out(Model.Entries.size());
  for (const ModelEntry& Each : Model.Entries) Out[Each.RecNum] = Each.*Member;
  return Out;
}

// A C identifier is its own id; every other byte is '.' and two hex
// digits, '.' too, so that no title's id is another's; repeats are
// numbered in report order.
TEST(ReportModelTest, IdsAreUniqueAndStable) {
  const struct {
    char RecType;
    const char* Title;
    const char* Id;
  } Cases[] = {
      {kFunctionRecord, "avcodec_send_packet", "f-avcodec_send_packet"},
      {kFunctionRecord, "main", "f-main"},
      {kFunctionRecord, "main", "f-main~2"},
      {kFunctionRecord, "main", "f-main~3"},
      {kFunctionRecord, "main~2", "f-main.7E2"},
      {kFunctionRecord, "main.7E2", "f-main.2E7E2"},
      {kFunctionRecord, "a b", "f-a.20b"},
      {kFunctionRecord, "a_20b", "f-a_20b"},
      {kFunctionRecord, "x.y-z", "f-x.2Ey-z"},
      {kFunctionRecord, "operator+", "f-operator.2B"},
      {kFunctionRecord, "caf\xC3\xA9", "f-caf.C3.A9"},
      {kFunctionRecord, "2d", "f-2d"},
      {kDataRecord, "main", "d-main"},
      {kModuleRecord, "Parser & lexer", "m-Parser.20.26.20lexer"},
  };
  std::vector<GlossaryEntry> Glossary;
  for (const auto& C : Cases) Glossary.push_back(Entry(C.RecType, C.Title));
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  const std::vector<std::string> Ids = ByRecNum(Model, &ModelEntry::Id);
  for (std::size_t i = 0; i < std::size(Cases); ++i)
    EXPECT_EQ(Ids[i], Cases[i].Id) << Cases[i].Title;
  EXPECT_EQ(std::set<std::string>(Ids.begin(), Ids.end()).size(), Ids.size());
  EXPECT_EQ(ByRecNum(MakeReportModel(Glossary, ReportOrder(Glossary)), &ModelEntry::Id), Ids);
}

// A member's id is its entry's title and its name, each as an entry's id
// writes a title; one taken already, by an entry or a member before it in
// report order, is given to none.
TEST(ReportModelTest, MemberIdsAreUnique) {
  std::vector<GlossaryEntry> Glossary = DeclaredEntries();
  Glossary.push_back(Entry(kDataRecord, "a.b"));
  Glossary.push_back(DeclaredEntry(kDataRecord, "d-a", "f.c", 1, "struct d-a { int x; }",
                                   {"struct", "", {}, {{"2Eb", "field", 3, ""}}}));
  const std::pair<std::size_t, std::vector<std::string>> Cases[] = {
      {0, {"Frame.width", "Frame.height", "Frame.name", "Frame.x", "", "Frame.u", "Frame.late"}},
      {1, {""}},  // the second Frame's width, the first's id
      {2, {"Color.RED", "Color.GREEN"}},
      {3, {}},
      {5, {"Odd.3CT.3E.operator.3C", ""}},  // and no id for no name
      {6, {}},
      {7, {""}},  // "d-a.2Eb" is the id of the entry a.b
  };
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  EXPECT_EQ(ByRecNum(Model, &ModelEntry::Id)[6], "d-a.2Eb");
  const std::vector<std::vector<std::string>> Members = ByRecNum(Model, &ModelEntry::MemberIds);
  for (const auto& [RecNum, Wanted] : Cases) EXPECT_EQ(Members[RecNum], Wanted) << RecNum;
}

// An entry's title is its display title, its kind the table's, and a
// module's contents label its file's short name; the entries stand in
// report order.
TEST(ReportModelTest, TitlesKindsAndLabels) {
  std::vector<GlossaryEntry> Glossary = {
      Entry(kModuleRecord, "Parser", "C:\\SRC\\PARSE.C"),
      Entry(kFunctionRecord, "parse", "C:\\SRC\\PARSE.C"),
      Entry(kDataRecord, std::string(99, 'x') + "\xC3", "d.c"),  // cut in a character
  };
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  const struct {
    std::uint32_t RecNum;
    std::string Title;
    const char *Name, *Plural;
    char Letter;
    std::string LabelFile;
  } Wanted[] = {
      {2, std::string(99, 'x'), "data", "data", 'd', ""},
      {1, "parse", "function", "functions", 'f', ""},
      {0, "Parser", "module", "modules", 'm', "PARSE.C"},
  };
  ASSERT_EQ(Model.Entries.size(), std::size(Wanted));
  for (std::size_t i = 0; i < std::size(Wanted); ++i) {
    const ModelEntry& Each = Model.Entries[i];
    EXPECT_EQ(Each.RecNum, Wanted[i].RecNum) << i;
    EXPECT_EQ(Each.Entry, &Glossary[Wanted[i].RecNum]) << i;
    EXPECT_EQ(Each.Title, Wanted[i].Title) << i;
    EXPECT_STREQ(Each.Kind->Name, Wanted[i].Name) << i;
    EXPECT_STREQ(Each.Kind->Plural, Wanted[i].Plural) << i;
    EXPECT_EQ(Each.Kind->IdLetter, Wanted[i].Letter) << i;
    EXPECT_EQ(Each.Kind, &TextsOf(Each.Entry->RecType)) << i;
    EXPECT_EQ(Each.LabelFile, Wanted[i].LabelFile) << i;
    EXPECT_EQ(Each.Id[0], Wanted[i].Letter) << i;
    EXPECT_EQ(Each.Page, 0) << "not counted yet";
  }
  EXPECT_EQ(Model.Pages, 0);
}

// A title repeats where another entry of its kind has it; where one of
// those is in its file too, its line tells them apart.
TEST(ReportModelTest, RepeatsOfATitle) {
  const struct {
    char RecType;
    const char* Title;
    const char* File;
    bool TitleRepeats, FileRepeats;
  } Cases[] = {
      {kFunctionRecord, "init", "a.c", true, true},
      {kFunctionRecord, "init", "a.c", true, true},
      {kFunctionRecord, "init", "b.c", true, false},
      {kFunctionRecord, "initx", "a.c", false, false},
      {kDataRecord, "init", "a.c", false, false},
      {kModuleRecord, "once", "c.c", false, false},
  };
  std::vector<GlossaryEntry> Glossary;
  for (const auto& C : Cases) Glossary.push_back(Entry(C.RecType, C.Title, C.File));
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  const std::vector<bool> Titles = ByRecNum(Model, &ModelEntry::TitleRepeats);
  const std::vector<bool> Files = ByRecNum(Model, &ModelEntry::FileRepeats);
  for (std::size_t i = 0; i < std::size(Cases); ++i) {
    EXPECT_EQ(Titles[i], Cases[i].TitleRepeats) << i;
    EXPECT_EQ(Files[i], Cases[i].FileRepeats) << i;
  }
}

// The walk of the kinds: each run begun, its entries, ended, in report
// order; a kind without entries has no run, and no entries no walk.
TEST(ReportModelTest, KindsRunInReportOrder) {
  const struct {
    std::vector<std::pair<char, const char*>> Entries;
    std::string Walk;
  } Cases[] = {
      {{}, ""},
      {{{kFunctionRecord, "b"}}, "<f b>"},
      {{{kModuleRecord, "m"}, {kDataRecord, "y"}, {kFunctionRecord, "f"}, {kDataRecord, "x"}},
       "<d x y><f f><m m>"},
      {{{kModuleRecord, "m"}, {kDataRecord, "x"}}, "<d x><m m>"},
  };
  for (const auto& C : Cases) {
    std::vector<GlossaryEntry> Glossary;
    for (const auto& [RecType, Title] : C.Entries) Glossary.push_back(Entry(RecType, Title));
    const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
    std::string Walk;
    std::size_t Seen = 0;
    ForEachKind(
        Model,
        [&](const KindRun& Run) {
          EXPECT_EQ(Run.Begin, Seen);
          EXPECT_LT(Run.Begin, Run.End);
          (Walk += "<") += Run.Kind->IdLetter;
        },
        [&](const ModelEntry& Each) {
          EXPECT_EQ(&Each, &Model.Entries[Seen++]);
          (Walk += " ") += Each.Title;
        },
        [&](const KindRun& Run) {
          EXPECT_EQ(Run.End, Seen);
          Walk += ">";
        });
    EXPECT_EQ(Walk, C.Walk);
    EXPECT_EQ(Seen, Model.Entries.size());
  }
}

// Each file, by its name as the list gives it, leads to its first module
// in report order, and holds its data and functions in report order.
TEST(ReportModelTest, FilesTheirModulesAndEntries) {
  const struct {
    char RecType;
    const char* Title;
    const char* File;
    const char* Module;   // its file's first module's title; "" for none
    const char* Entries;  // its file's data and functions, in report order
  } Cases[] = {
      {kFunctionRecord, "open", "a.c", "Alpha", "count open"},
      {kModuleRecord, "Beta", "a.c", "Alpha", "count open"},
      {kModuleRecord, "Alpha", "a.c", "Alpha", "count open"},
      {kDataRecord, "count", "a.c", "Alpha", "count open"},
      {kFunctionRecord, "close", "dir/a.c", "", "close"},
      {kFunctionRecord, "read", "A.C", "", "read"},
      {kModuleRecord, "Gamma", "g.c", "Gamma", ""},
  };
  std::vector<GlossaryEntry> Glossary;
  for (const auto& C : Cases) Glossary.push_back(Entry(C.RecType, C.Title, C.File));
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  const std::vector<std::uint32_t> Files = ByRecNum(Model, &ModelEntry::File);
  std::set<std::uint32_t> Distinct(Files.begin(), Files.end());
  EXPECT_EQ(Distinct.size(), 4u);
  EXPECT_EQ(Model.Files.size(), 4u);
  for (std::size_t i = 0; i < std::size(Cases); ++i) {
    const ModelFile& File = Model.Files.at(Files[i]);
    EXPECT_EQ(File.Module == kNoModule ? "" : Model.Entries[File.Module].Title,
              std::string_view(Cases[i].Module))
        << i;
    std::string Entries;
    for (std::uint32_t Position : File.Entries) {
      if (!Entries.empty()) Entries += " ";
      Entries += Model.Entries.at(Position).Title;
      EXPECT_EQ(Model.Entries[Position].File, Files[i]) << i;
    }
    EXPECT_EQ(Entries, Cases[i].Entries) << i;
  }
}

}  // namespace
