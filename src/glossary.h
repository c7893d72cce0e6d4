// The glossary: one entry per documentation block, in the order found.
#ifndef TALVEN_GLOSSARY_H_
#define TALVEN_GLOSSARY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textstore.h"

// Record kinds. Their byte values give the report order: data, functions,
// modules.
constexpr char kDataRecord = 'D';
constexpr char kFunctionRecord = 'F';
constexpr char kModuleRecord = 'M';

constexpr std::size_t kTitleSize = 101;  // at most 100 characters and a NUL
constexpr std::size_t kTitleKeyLength = 100;
constexpr std::size_t kMaxGlossaryEntries = 10000;

// What --declarations tells of a declaration beyond its text, for tools.
struct DeclaredParameter {
  std::string Name, Type;  // as ctags reads them; Name empty where none
};
struct DeclaredMember {
  std::string Name;
  std::string Kind;  // "field", "value" (an enumerator's) or "method"
  std::int64_t Line = 0;
  std::string Text;  // its declaration's line, blanks at its ends aside
  // The comment on its line, else just above it, its marks dropped: what
  // the source says of it. Empty for none.
  std::string Doc = {};
};
struct DeclarationDetail {
  // "function", "prototype", "macro", "struct", "union", "enum",
  // "typedef", "variable", "extern" or "class".
  std::string Kind;
  std::string Returns;  // a function's or prototype's C type; empty for none
  std::vector<DeclaredParameter> Parameters;
  std::vector<DeclaredMember> Members;  // a struct's, union's, enum's, class's
  // The declaration of what the title names, as its file writes it (empty
  // for none), and the line it starts on. A struct's, union's, enum's or
  // class's body and a macro's definition keep their lines, each ended by
  // '\n' but the last; a function's are joined by a blank.
  std::string Text;
  std::int64_t Line = 0;
  // The listed file the declaration stands in where that is another than
  // the entry's own (a type declared in a library's types header), as the
  // list names it; empty for the entry's own.
  std::string FileName;
  // The macros that stand beside the type in the declaration's words
  // (export, calling convention, deprecation), as written, in order.
  std::vector<std::string> Attributes;
};

// Its fields are ordered so that few are padded, and what only
// --declarations fills lives in Detail: the glossary holds one for every
// block, all at once.
struct GlossaryEntry {
  // The source file name exactly as the list file gave it.
  std::string FileName;
  // Zero-filled past its NUL: the sort compares all 100 key bytes, and the
  // zero fill makes that the plain byte order, a prefix sorting first.
  char Title[kTitleSize] = {};
  char RecType = 0;
  // The line of its source that holds the block's header, counted from 1.
  std::int64_t LineNumber = 0;
  std::size_t TextLines = 0;
  // The text lines that hold a form feed, which breaks a page where it
  // stands, so that pages are counted without looking at the text: for each
  // such line, the number of lines before it since the one before (or the
  // block's start), seven bits a byte, the high bit on for more. Rarely
  // more than empty; never more than half the bytes of the lines.
  std::string FormFeedLines;
  std::size_t LinesToLastFormFeed = 0;  // the lines up to and with the last
  // With --declarations: its declaration. Null where there is none;
  // shared, as entries are copied.
  std::shared_ptr<const DeclarationDetail> Detail;
  // Where the block's text lines stand in the text store: TextSize bytes
  // from TextStart, the lines in file order, without their line ends, each
  // ended by a NUL (a line holds none of its own, being cut at its first).
  std::size_t TextStart = 0;
  std::size_t TextSize = 0;
};

// The declaration of what Entry's title names (empty for none), and the
// line it starts on (0 for none).
inline std::string_view DeclarationText(const GlossaryEntry& Entry) {
  return Entry.Detail ? std::string_view(Entry.Detail->Text) : std::string_view();
}
inline std::int64_t DeclarationLine(const GlossaryEntry& Entry) {
  return Entry.Detail ? Entry.Detail->Line : 0;
}

// Makes the Length bytes stored from Start Entry's next text line: its text
// runs from TextStart to the end of the store, so it must be the last text
// stored. HasFormFeed tells whether the line holds a form feed.
inline void EndTextLine(GlossaryEntry& Entry, std::size_t Start, std::size_t Length,
                        bool HasFormFeed) {
  EndStoredLine(Start + Length);
  Entry.TextSize = StoredSize() - Entry.TextStart;
  if (HasFormFeed) {
    for (std::size_t Before = Entry.TextLines - Entry.LinesToLastFormFeed;; Before >>= 7) {
      const bool More = Before >= 0x80;
      Entry.FormFeedLines.push_back(static_cast<char>((Before & 0x7f) | (More ? 0x80 : 0)));
      if (!More) break;
    }
    Entry.LinesToLastFormFeed = Entry.TextLines + 1;
  }
  ++Entry.TextLines;
}

// Makes the Count lines last stored, each ended by its NUL and none with a
// form feed, Entry's next text lines.
inline void EndPlainTextLines(GlossaryEntry& Entry, std::size_t Count) {
  Entry.TextSize = StoredSize() - Entry.TextStart;
  Entry.TextLines += Count;
}

inline bool TextHasFormFeed(const GlossaryEntry& Entry) { return !Entry.FormFeedLines.empty(); }

// Calls Visit with the number of each text line of Entry that holds a form
// feed, counted from 0, in order.
template <typename Visitor>
void ForEachFormFeedLine(const GlossaryEntry& Entry, Visitor&& Visit) {
  std::size_t Line = 0;
  std::size_t Before = 0;
  int Shift = 0;
  for (char Byte : Entry.FormFeedLines) {
    Before |= static_cast<std::size_t>(Byte & 0x7f) << Shift;
    Shift += 7;
    if (Byte & 0x80) continue;
    Line += Before;
    Visit(Line);
    ++Line;
    Before = 0;
    Shift = 0;
  }
}

// Adds Line at the end of the store as Entry's next text line.
inline void AddTextLine(GlossaryEntry& Entry, std::string_view Line) {
  const std::size_t Start = StoredSize();
  if (Entry.TextLines == 0) Entry.TextStart = Start;
  AppendToStore(Line);
  EndTextLine(Entry, Start, Line.size(), std::memchr(Line.data(), '\f', Line.size()) != nullptr);
}

// Calls Visit with each text line of Entry, in order, as a string_view
// whose data is NUL-terminated. The last line ends where the text does, so
// a block of one long line is not searched for its end.
template <typename Visitor>
void ForEachTextLine(const GlossaryEntry& Entry, Visitor&& Visit) {
  std::string_view Text = StoredBytes(Entry.TextStart, Entry.TextSize);
  const char* Line = Text.data();
  for (std::size_t k = 0; k < Entry.TextLines; ++k) {
    std::string_view One =
        k + 1 < Entry.TextLines
            ? std::string_view(Line)
            : std::string_view(Line,
                               static_cast<std::size_t>(Text.data() + Text.size() - Line) - 1);
    Visit(One);
    Line += One.size() + 1;
  }
}

struct GlossaryObject {
  std::size_t GlossaryCount = 0;
  // The entries in discovery order: list order of the files, then line
  // order. Never reordered; the report sorts references to them.
  std::vector<GlossaryEntry> Glossary;
};

#endif  // TALVEN_GLOSSARY_H_
