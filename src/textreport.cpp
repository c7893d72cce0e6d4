#include "textreport.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "order.h"
#include "writeout.h"

namespace {

// 80 dots: every leader is a tail of it.
constexpr char kPad[] =
    "................................................................................";
static_assert(sizeof(kPad) == kPageWidth + 1);
constexpr char kSeparator[] = "  >>";
static_assert(kPageNumberWidth == 5, "the contents lines' formats say 5");

const char* Leader(std::size_t LineLength) { return kPad + std::min(LineLength, kPageWidth); }

void WriteCentred(int Pass, TextStream& OutputFile, const char* Heading) {
  std::string TempLine = Heading;
  WriteOutput(Pass, nullptr, OutputFile, "%s\n\n", CenterLine(TempLine, kPageWidth).c_str());
}

// Whether a name holds no line feed and no form feed, which the writer
// must see, so that the lines it stands in can go to it plain.
bool Plain(std::string_view Name) {
  return !std::memchr(Name.data(), '\n', Name.size()) &&
         !std::memchr(Name.data(), '\f', Name.size());
}

// The report order, and for each record number whether its names are plain.
struct Sorted {
  const std::vector<std::uint32_t>& RecNums;
  std::vector<bool> PlainNames;
};

Sorted SortedOrder(const std::vector<GlossaryEntry>& Glossary,
                   const std::vector<std::uint32_t>& Order) {
  Sorted Result{Order, {}};
  Result.PlainNames.reserve(Glossary.size());
  for (const GlossaryEntry& Entry : Glossary) {
    Result.PlainNames.push_back(Plain(Entry.Title) && Plain(Entry.FileName));
  }
  return Result;
}

void WriteContents(int Pass, TextStream& OutputFile, const std::vector<GlossaryEntry>& Glossary,
                   const Sorted& Order, TextPlaces* Places) {
  WriteCentred(Pass, OutputFile, "Table of Contents");
  char OldRecType = 0;
  for (std::uint32_t CurrentRec : Order.RecNums) {
    const GlossaryEntry& Entry = Glossary[CurrentRec];
    if (Entry.RecType != OldRecType) {
      WriteOutput(Pass, nullptr, OutputFile, "\n\n%s\n\n", TextsOf(Entry.RecType).Heading);
    }
    OldRecType = Entry.RecType;
    if (Pass == kWritingPass && Places) Places->Contents.push_back(OutputPosition(OutputFile));
    bool PlainLine = Order.PlainNames[CurrentRec];
    // The counting pass looks at no plain line, only counts it.
    if (Pass == kCountingPass && PlainLine) {
      WritePlainLine(Pass, OutputFile, {});
      continue;
    }
    long long Page = Entry.PageNumber;
    std::string_view Title = Entry.Title;
    char Number[24];
    if (Entry.RecType == kModuleRecord) {
      std::string Short = ShortFileName(Entry.FileName);
      // Three blanks and the page number stand beside the name and title.
      const char* Dots = Leader(Short.size() + Title.size() + 3 + kPageNumberWidth);
      if (PlainLine) {
        WritePlainLine(
            Pass, OutputFile,
            {Short, " ", Title, " ", Dots, " ", FormatDecimal(Number, Page, kPageNumberWidth)});
      } else {
        WriteOutput(Pass, nullptr, OutputFile, "%s %s %s %5lld\n", Short.c_str(), Entry.Title, Dots,
                    Page);
      }
    } else {
      // Two blanks and the page number stand beside the title, so the leader
      // fills the line to its 80th column.
      const char* Dots = Leader(Title.size() + 2 + kPageNumberWidth);
      if (PlainLine) {
        WritePlainLine(Pass, OutputFile,
                       {Title, " ", Dots, " ", FormatDecimal(Number, Page, kPageNumberWidth)});
      } else {
        WriteOutput(Pass, nullptr, OutputFile, "%s %s %5lld\n", Entry.Title, Dots, Page);
      }
    }
  }
}

void WriteSections(int Pass, TextStream& OutputFile, std::vector<GlossaryEntry>& Glossary,
                   const Sorted& Order, TextPlaces* Places) {
  char OldRecType = 0;
  for (std::uint32_t CurrentRec : Order.RecNums) {
    GlossaryEntry& Entry = Glossary[CurrentRec];
    if (Entry.RecType != OldRecType) {
      WriteOutput(Pass, nullptr, OutputFile, "\f\n");
      WriteCentred(Pass, OutputFile, TextsOf(Entry.RecType).SectionTitle);
    }
    OldRecType = Entry.RecType;
    if (Pass == kWritingPass && Places) Places->Heads.push_back(OutputPosition(OutputFile));
    if (!Order.PlainNames[CurrentRec]) {
      WriteOutput(Pass, &Entry, OutputFile, "%s%s (%s)\n", kSeparator, Entry.Title,
                  Entry.FileName.c_str());
    } else if (Pass == kCountingPass) {
      WritePlainLine(Pass, OutputFile, {}, &Entry);
    } else {
      WritePlainLine(Pass, OutputFile, {kSeparator, Entry.Title, " (", Entry.FileName, ")"},
                     &Entry);
    }
    WriteTextLines(Pass, OutputFile, Entry);
    WritePlainLine(Pass, OutputFile, "");
  }
}

}  // namespace

void WriteTextReport(TextStream& OutputFile, std::vector<GlossaryEntry>& Glossary,
                     const std::vector<std::uint32_t>& Order, TextPlaces* Places) {
  const Sorted Names = SortedOrder(Glossary, Order);
  // The counting pass sends exactly what the writing pass sends, the table
  // of contents included, so the pages it records are the pages written.
  for (int Pass : {kCountingPass, kWritingPass}) {
    WriteContents(Pass, OutputFile, Glossary, Names, Places);
    WriteSections(Pass, OutputFile, Glossary, Names, Places);
    WriteOutput(Pass, nullptr, OutputFile, "\f");
  }
}

std::string& CenterLine(std::string& Line, std::size_t Length) {
  if (Line.size() < Length) Line.insert(0, (Length - Line.size()) / 2, ' ');
  return Line;
}
