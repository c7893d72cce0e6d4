#include "declarationmarks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "declared_entries.h"
#include "order.h"

namespace {

// An entry whose declaration, Text, stands in Declared where that is not
// empty (another listed file than its own), with Members (name, line) and
// the parameters named Parameters.
GlossaryEntry Declared(char RecType, const char* Title, const char* File, std::string Text,
                       std::vector<std::pair<std::string, std::int64_t>> Members = {},
                       std::vector<std::string> Parameters = {}, std::string DeclaredIn = "") {
  GlossaryEntry Entry = Block(RecType, Title, File, 1);
  auto Detail = std::make_shared<DeclarationDetail>();
  Detail->Kind = Members.empty() ? "prototype" : "struct";
  for (auto& [Name, Line] : Members) Detail->Members.push_back({Name, "field", Line, ""});
  for (std::string& Name : Parameters) Detail->Parameters.push_back({Name, "int"});
  Detail->Text = std::move(Text);
  Detail->Line = 10;
  Detail->FileName = std::move(DeclaredIn);
  Entry.Detail = std::move(Detail);
  return Entry;
}

// The declaration of the entry titled Title in File as marked: a link as
// [word>id], a member's id as {id:word}.
std::string Marked(const ReportModel& Model, const char* Title, const char* File) {
  std::uint32_t Position = 0;
  while (std::string_view(Model.Entries[Position].Entry->Title) != Title ||
         Model.Entries[Position].Entry->FileName != File) {
    ++Position;
  }
  const std::vector<std::string_view> Lines =
      DeclarationLines(DeclarationText(*Model.Entries[Position].Entry));
  const std::vector<DeclarationMark> Marks =
      DeclarationMarks(Model, DeclarationTargetsOf(Model), Position, Lines);
  std::string Out;
  auto Mark = Marks.begin();
  for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
    if (Line > 0) Out += "\n";
    std::size_t Plain = 0;
    for (; Mark != Marks.end() && Mark->Line == Line; ++Mark) {
      Out.append(Lines[Line].substr(Plain, Mark->At - Plain));
      const std::string Word(Lines[Line].substr(Mark->At, Mark->Length));
      Out += Mark->Id ? "{" + *Mark->Id + ":" + Word + "}"
                      : "[" + Word + ">" + Model.Entries[Mark->Target].Id + "]";
      Plain = Mark->At + Mark->Length;
    }
    Out.append(Lines[Line].substr(Plain));
  }
  return Out;
}

// A word of a declaration that another data or function entry has for
// its title leads to it, as C reads the words: none in a comment or a
// string, the entry's own name, a member's or a parameter's, or a member
// of something else; struct X to "struct X" where there is one.
TEST(DeclarationMarksTest, WordsThatNameEntries) {
  std::vector<GlossaryEntry> Glossary = {
      Block(kDataRecord, "AVFrame", "frame.h", 1),
      Block(kDataRecord, "struct AVPacket", "packet.h", 1),
      Block(kDataRecord, "AVPacket", "packet.h", 5),
      Block(kDataRecord, "Color", "color.h", 1),
      Block(kFunctionRecord, "av_free", "mem.h", 1),
      Block(kDataRecord, "width", "w.h", 1),
      Block(kModuleRecord, "Module", "frame.h", 1),
      Declared(kFunctionRecord, "av_frame_alloc", "frame.h", "AVFrame *av_frame_alloc(void)"),
      Declared(kFunctionRecord, "quiet", "frame.h",
               "void quiet(AVFrame *f /* an AVFrame */, const char *s = \"AVFrame\",\n"
               "           char c = 'AVFrame', int Module, long width)",
               {}, {"f", "s", "c", "Module", "width"}),
      Declared(kFunctionRecord, "keyworded", "packet.h",
               "void keyworded(struct AVPacket *a, AVPacket *b, enum Color c, union Color u)"),
      Declared(kDataRecord, "FREE_ALL", "mem.h",
               "#define FREE_ALL(x) \\\n  av_free((x)->av_free); av_free(x.AVFrame); \\\n"
               "  av_free(0x1e5 + L\"AVFrame\")"),
      Declared(kDataRecord, "list", "list.h",
               "typedef struct list {\n  struct list *list;\n  AVFrame *next, *AVFrame;\n} list;",
               {{"list", 11}, {"next", 12}, {"AVFrame", 12}}),
  };
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  const struct {
    const char* Title;
    const char* File;
    std::string Marked;
  } Cases[] = {
      {"av_frame_alloc", "frame.h", "[AVFrame>d-AVFrame] *av_frame_alloc(void)"},
      {"quiet", "frame.h",
       "void quiet([AVFrame>d-AVFrame] *f /* an AVFrame */, const char *s = \"AVFrame\",\n"
       "           char c = 'AVFrame', int Module, long width)"},
      {"keyworded", "packet.h",
       "void keyworded(struct [AVPacket>d-struct.20AVPacket] *a, [AVPacket>d-AVPacket] *b, "
       "enum [Color>d-Color] c, union [Color>d-Color] u)"},
      {"FREE_ALL", "mem.h",
       "#define FREE_ALL(x) \\\n  [av_free>f-av_free]((x)->av_free); "
       "[av_free>f-av_free](x.AVFrame); "
       "\\\n  [av_free>f-av_free](0x1e5 + L\"AVFrame\")"},
      {"list", "list.h",
       "typedef struct list {\n  struct list *{list.list:list};\n"
       "  [AVFrame>d-AVFrame] *{list.next:next}, *{list.AVFrame:AVFrame};\n} list;"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Marked(Model, C.Title, C.File), C.Marked) << C.Title;
  }
}

// Of the entries of one title, a word leads to the one in the file its
// declaration stands in (its own, or the one it was found in), else to the
// first in report order, never to the entry itself.
TEST(DeclarationMarksTest, WhichOfSeveralEntries) {
  std::vector<GlossaryEntry> Glossary = {
      Declared(kDataRecord, "Frame", "a.h", "struct Frame { int x; }"),
      Declared(kDataRecord, "Frame", "b.h", "struct Frame { struct Frame *Frame; }"),
      Declared(kFunctionRecord, "in_b", "b.h", "Frame *in_b(void)"),
      Declared(kFunctionRecord, "in_c", "c.h", "Frame *in_c(void)"),
      Declared(kFunctionRecord, "from_b", "c.h", "Frame *from_b(void)", {}, {}, "b.h"),
  };
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  EXPECT_EQ(Marked(Model, "in_b", "b.h"), "[Frame>d-Frame~2] *in_b(void)");
  EXPECT_EQ(Marked(Model, "in_c", "c.h"), "[Frame>d-Frame] *in_c(void)");
  EXPECT_EQ(Marked(Model, "from_b", "c.h"), "[Frame>d-Frame~2] *from_b(void)");
  EXPECT_EQ(Marked(Model, "Frame", "a.h"), "struct Frame { int x; }");
  EXPECT_EQ(Marked(Model, "Frame", "b.h"), "struct Frame { struct Frame *Frame; }")
      << "its own name, wherever it stands";
}

// A member's id stands on its line, on its name as a word outside
// comments; where the line does not show it, at the line's start.
TEST(DeclarationMarksTest, MembersOnTheirLines) {
  std::vector<GlossaryEntry> Glossary = {
      Declared(kDataRecord, "S", "s.h",
               "struct S {\n  int a; /* b */ int b;\n  /* c */\n\xE2\x80\xA6 2 lines left out",
               {{"a", 11}, {"b", 11}, {"c", 12}, {"gone", 14}, {"before", 3}}),
  };
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary));
  EXPECT_EQ(Marked(Model, "S", "s.h"),
            "{S.before:}struct S {\n  int {S.a:a}; /* b */ int {S.b:b};\n{S.c:}  /* c */\n"
            "{S.gone:}\xE2\x80\xA6 2 lines left out");
}

}  // namespace
