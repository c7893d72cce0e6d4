// Entries made by hand for the tests of what reads the glossary: plain
// blocks, and entries as --declarations leaves them, so that what each
// format makes of a declaration is tested without ctags.
#ifndef TALVEN_TESTS_DECLARED_ENTRIES_H_
#define TALVEN_TESTS_DECLARED_ENTRIES_H_

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "glossary.h"

// The block of Title at Line of File, its title cut as the scan cuts it,
// its text Lines added at the end of the text store.
inline GlossaryEntry Block(char RecType, std::string_view Title, std::string File = "f.c",
                           std::int64_t Line = 0, const std::vector<std::string>& Lines = {}) {
  GlossaryEntry Entry;
  Entry.RecType = RecType;
  Entry.FileName = std::move(File);
  Title.copy(Entry.Title, kTitleKeyLength);
  Entry.LineNumber = Line;
  Entry.TextStart = StoredSize();
  for (const std::string& Text : Lines) AddTextLine(Entry, Text);
  return Entry;
}

// A declaration's detail but its text and line, which DeclaredEntry adds.
struct DetailParts {
  std::string Kind, Returns;
  std::vector<DeclaredParameter> Parameters;
  std::vector<DeclaredMember> Members;
  std::string FileName = {};  // where it stands in another file than the entry's
};

inline GlossaryEntry DeclaredEntry(char RecType, const char* Title, const char* FileName,
                                   std::int64_t Line, std::string Declaration, DetailParts Parts) {
  GlossaryEntry Entry =
      Block(RecType, Title, FileName, Line, {std::string("About ") + Title + "."});
  DeclarationDetail Detail;
  Detail.Kind = std::move(Parts.Kind);
  Detail.Returns = std::move(Parts.Returns);
  Detail.Parameters = std::move(Parts.Parameters);
  Detail.Members = std::move(Parts.Members);
  Detail.FileName = std::move(Parts.FileName);
  Detail.Text = std::move(Declaration);
  Detail.Line = Line + 2;
  Entry.Detail = std::make_shared<const DeclarationDetail>(std::move(Detail));
  return Entry;
}

// A struct whose body keeps its lines, one of them Windows-1252, two
// members on one, one of a name given twice, one with a doc, and one past
// where the body is cut; a second struct of its title; an enum with a CR
// and a control in its lines; a function with its parameters, whose type
// is the first struct's, and a prototype with none, declared in another
// file than its entry's; a class whose title and member are no
// identifiers, and a member without a name. Their declarations start two
// lines below their headers.
inline std::vector<GlossaryEntry> DeclaredEntries() {
  std::vector<GlossaryEntry> Entries;
  Entries.push_back(
      DeclaredEntry(kDataRecord, "Frame", "frame.h", 8,
                    "typedef struct Frame {\n\tint width, height;  /* <px> & \"dots\" */\n"
                    "\tchar *name;  /* caf\xE9 */\n\tint x; union { int x; } u;\n\xE2\x80\xA6",
                    {"struct",
                     "",
                     {},
                     {{"width", "field", 11, "int width, height;"},
                      {"height", "field", 11, "int width, height;"},
                      {"name", "field", 12, "char *name;", "its name, caf\xE9 \"quoted\""},
                      {"x", "field", 13, "int x;"},
                      {"x", "field", 13, "union { int x; }"},
                      {"u", "field", 13, "union { int x; } u;"},
                      {"late", "field", 40, "int late;"}}}));
  Entries.push_back(DeclaredEntry(kDataRecord, "Frame", "other.h", 1,
                                  "struct Frame {\n  long width;\n}",
                                  {"struct", "", {}, {{"width", "field", 4, "long width;"}}}));
  Entries.push_back(DeclaredEntry(
      kDataRecord, "Color", "frame.h", 18, "enum Color {\r\n  RED = 1,  /* \x07 */\n  GREEN\n}",
      {"enum", "", {}, {{"RED", "value", 21, "RED = 1,"}, {"GREEN", "value", 22, "GREEN"}}}));
  Entries.push_back(DeclaredEntry(
      kFunctionRecord, "frame_new", "frame.h", 28,
      "Frame *frame_new(int width, const char *name, ...)",
      {"function", "Frame *", {{"width", "int"}, {"name", "const char *"}, {"", "..."}}, {}}));
  Entries.push_back(DeclaredEntry(kFunctionRecord, "frame_count", "frame.h", 38,
                                  "int frame_count(void)",
                                  {"prototype", "int", {}, {}, "types/<frame>.h"}));
  Entries.push_back(DeclaredEntry(
      kDataRecord, "Odd<T>", "odd.h", 48, "class Odd<T> {\n  bool operator<(const Odd&);\n}",
      {"class",
       "",
       {},
       {{"operator<", "method", 51, "bool operator<(const Odd&); \x01\"\\"},
        {"", "field", 52, ""}}}));
  return Entries;
}

#endif  // TALVEN_TESTS_DECLARED_ENTRIES_H_
