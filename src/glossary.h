// The glossary: one entry per documentation block, in the order found.
#ifndef TALVEN_GLOSSARY_H_
#define TALVEN_GLOSSARY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Record kinds. Their byte values give the report order: data, functions,
// modules.
constexpr char kDataRecord = 'D';
constexpr char kFunctionRecord = 'F';
constexpr char kModuleRecord = 'M';

constexpr std::size_t kTitleSize = 101;  // at most 100 characters and a NUL
constexpr std::size_t kTitleKeyLength = 100;
constexpr std::size_t kMaxGlossaryEntries = 10000;

struct GlossaryEntry {
  char RecType = 0;
  // The source file name exactly as the list file gave it.
  std::string FileName;
  // Zero-filled past its NUL: the sort compares all 100 key bytes, and the
  // zero fill makes that the plain byte order, a prefix sorting first.
  char Title[kTitleSize] = {};
  // The page on which the entry's head line starts; 0 until the counting
  // pass records it.
  std::int64_t PageNumber = 0;
  std::size_t TextLines = 0;
  // Whether a text line holds a form feed, which breaks a page where it
  // stands; the writer passes over other lines without looking at them.
  bool TextHasFormFeed = false;
  // The block's text lines in file order, without their line ends, each
  // ended by a NUL: a line holds none of its own, being cut at its first.
  // One allocation for a whole block.
  std::string Text;
};

// Makes the first Length bytes that Entry.Text holds from Start on its next
// text line; HasFormFeed tells whether they hold a form feed.
inline void EndTextLine(GlossaryEntry& Entry, std::size_t Start, std::size_t Length,
                        bool HasFormFeed) {
  Entry.Text.resize(Start + Length);
  Entry.Text.push_back('\0');
  ++Entry.TextLines;
  if (HasFormFeed) Entry.TextHasFormFeed = true;
}

inline void AddTextLine(GlossaryEntry& Entry, std::string_view Line) {
  std::size_t Start = Entry.Text.size();
  Entry.Text.append(Line);
  EndTextLine(Entry, Start, Line.size(), std::memchr(Line.data(), '\f', Line.size()) != nullptr);
}

// Calls Visit with each text line of Entry, in order, as a string_view
// whose data is NUL-terminated. The last line ends where the text does, so
// a block of one long line is not searched for its end.
template <typename Visitor>
void ForEachTextLine(const GlossaryEntry& Entry, Visitor&& Visit) {
  const char* Line = Entry.Text.c_str();
  const char* End = Line + Entry.Text.size();
  for (std::size_t k = 0; k < Entry.TextLines; ++k) {
    std::string_view Text = k + 1 < Entry.TextLines
                                ? std::string_view(Line)
                                : std::string_view(Line, static_cast<std::size_t>(End - Line) - 1);
    Visit(Text);
    Line += Text.size() + 1;
  }
}

struct GlossaryObject {
  std::size_t GlossaryCount = 0;
  // The entries in discovery order: list order of the files, then line
  // order. Never reordered; the report sorts references to them.
  std::vector<GlossaryEntry> Glossary;
};

#endif  // TALVEN_GLOSSARY_H_
