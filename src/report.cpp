#include "report.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "megasort.h"
#include "message.h"
#include "reportfile.h"
#include "textio.h"
#include "writeout.h"

namespace {

// 80 dots: every leader is a tail of it.
constexpr char kPad[] =
    "................................................................................";
static_assert(sizeof(kPad) == kPageWidth + 1);
constexpr char kSeparator[] = "  >>";
static_assert(kPageNumberWidth == 5, "the contents lines' formats say 5");

struct KindTexts {
  char RecType;
  const char* Heading;
  const char* SectionTitle;
};

constexpr KindTexts kKinds[] = {
    {kDataRecord, "\n\nData Descriptions\n\n", "Global Data Description Report"},
    {kFunctionRecord, "\n\nFunction Descriptions\n\n", "Function Description Report"},
    {kModuleRecord, "\n\nModule Descriptions\n\n", "Module Description Report"},
};

const KindTexts& TextsOf(char RecType) {
  for (const KindTexts& Kind : kKinds) {
    if (Kind.RecType == RecType) return Kind;
  }
  return kKinds[0];  // the scanner makes no other kind
}

const char* Leader(std::size_t LineLength) { return kPad + std::min(LineLength, kPageWidth); }

// Report order: kind, then title, then discovery order. Both sorts are
// stable, so sorting by title and then by kind gives all three. The sort
// reads every key once for each of its bytes, so it is given copies side by
// side rather than the keys in their entries, hundreds of bytes apart.
std::vector<std::uint32_t> ReportOrder(const std::vector<GlossaryEntry>& Glossary) {
  std::size_t Count = Glossary.size();
  // Past the longest title every key byte is zero and changes no order.
  std::size_t KeyLength = 0;
  for (const GlossaryEntry& Entry : Glossary)
    KeyLength = std::max(KeyLength, std::strlen(Entry.Title));
  std::vector<char> Titles(Count * KeyLength);
  std::vector<const char*> PtrArray(Count);
  std::vector<std::uint32_t> RecNums(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    char* Key = Titles.data() + i * KeyLength;
    std::memcpy(Key, Glossary[i].Title, KeyLength);
    PtrArray[i] = Key;
    RecNums[i] = static_cast<std::uint32_t>(i);
  }
  Megasort(PtrArray.data(), RecNums.data(), KeyLength, Count);
  std::vector<char> Kinds(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    Kinds[i] = Glossary[RecNums[i]].RecType;
    PtrArray[i] = &Kinds[i];
  }
  Megasort(PtrArray.data(), RecNums.data(), 1, Count);
  return RecNums;
}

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
  std::vector<std::uint32_t> RecNums;
  std::vector<bool> PlainNames;
};

Sorted SortedOrder(const std::vector<GlossaryEntry>& Glossary) {
  Sorted Result{ReportOrder(Glossary), {}};
  Result.PlainNames.reserve(Glossary.size());
  for (const GlossaryEntry& Entry : Glossary) {
    Result.PlainNames.push_back(Plain(Entry.Title) && Plain(Entry.FileName));
  }
  return Result;
}

void WriteContents(int Pass, TextStream& OutputFile, const std::vector<GlossaryEntry>& Glossary,
                   const Sorted& Order) {
  WriteCentred(Pass, OutputFile, "Table of Contents");
  char OldRecType = 0;
  for (std::uint32_t CurrentRec : Order.RecNums) {
    const GlossaryEntry& Entry = Glossary[CurrentRec];
    if (Entry.RecType != OldRecType) {
      WriteOutput(Pass, nullptr, OutputFile, "%s", TextsOf(Entry.RecType).Heading);
    }
    OldRecType = Entry.RecType;
    long long Page = Entry.PageNumber;
    std::string_view Title = Entry.Title;
    bool PlainLine = Order.PlainNames[CurrentRec];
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
                   const Sorted& Order) {
  char OldRecType = 0;
  for (std::uint32_t CurrentRec : Order.RecNums) {
    GlossaryEntry& Entry = Glossary[CurrentRec];
    if (Entry.RecType != OldRecType) {
      WriteOutput(Pass, nullptr, OutputFile, "\f\n");
      WriteCentred(Pass, OutputFile, TextsOf(Entry.RecType).SectionTitle);
    }
    OldRecType = Entry.RecType;
    if (Order.PlainNames[CurrentRec]) {
      WritePlainLine(Pass, OutputFile, {kSeparator, Entry.Title, " (", Entry.FileName, ")"},
                     &Entry);
    } else {
      WriteOutput(Pass, &Entry, OutputFile, "%s%s (%s)\n", kSeparator, Entry.Title,
                  Entry.FileName.c_str());
    }
    if (Entry.TextHasFormFeed) {
      ForEachTextLine(Entry, [&](std::string_view Text) {
        WriteOutput(Pass, nullptr, OutputFile, "%s\n", Text.data());
      });
    } else {
      WriteTextLines(Pass, OutputFile, Entry);
    }
    WritePlainLine(Pass, OutputFile, "");
  }
}

}  // namespace

int Terminate(const char* OutputFileName, GlossaryObject GlossaryArg,
              const std::vector<std::string>& InputNames) {
  ReportFile Report;
  switch (OpenReport(Report, OutputFileName, InputNames)) {
    case ReportOpening::kOpened:
      break;
    case ReportOpening::kCannotOpen:
      CannotOpen(OutputFileName);
    case ReportOpening::kIsAnInput:
      Fatal("TALVEN: Report file %s is also an input file.\n", OutputFileName);
  }
  TextStream& OutputFile = ReportStream(Report);
  std::vector<GlossaryEntry>& Glossary = GlossaryArg.Glossary;
  const Sorted Order = SortedOrder(Glossary);
  // The counting pass sends exactly what the writing pass sends, the table
  // of contents included, so the pages it records are the pages written.
  for (int Pass : {kCountingPass, kWritingPass}) {
    WriteContents(Pass, OutputFile, Glossary, Order);
    WriteSections(Pass, OutputFile, Glossary, Order);
    WriteOutput(Pass, nullptr, OutputFile, "\f");
  }
  switch (CloseReport(Report, InputNames)) {
    case ReportClosing::kClosed:
      return 0;
    case ReportClosing::kIsAnInput:
      Fatal("TALVEN: Report file %s is also an input file.\n", OutputFileName);
    case ReportClosing::kFailed:
      break;
  }
  PrintCannotWrite(OutputFileName, Report.ErrorNumber);
  return 255;
}

std::string& CenterLine(std::string& Line, std::size_t Length) {
  if (Line.size() < Length) Line.insert(0, (Length - Line.size()) / 2, ' ');
  return Line;
}

std::string ShortFileName(const std::string& FileName) {
  std::size_t Separator = FileName.find_last_of(":\\");
  return Separator == std::string::npos ? FileName : FileName.substr(Separator + 1);
}
