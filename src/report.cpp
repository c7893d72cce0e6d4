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
// stable, so sorting by title and then by kind gives all three.
std::vector<std::uint32_t> ReportOrder(const std::vector<GlossaryEntry>& Glossary) {
  std::size_t Count = Glossary.size();
  std::vector<const char*> PtrArray(Count);
  std::vector<std::uint32_t> RecNums(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    PtrArray[i] = Glossary[i].Title;
    RecNums[i] = static_cast<std::uint32_t>(i);
  }
  // Past the longest title every key byte is zero and changes no order.
  std::size_t KeyLength = 0;
  for (const GlossaryEntry& Entry : Glossary)
    KeyLength = std::max(KeyLength, std::strlen(Entry.Title));
  Megasort(PtrArray.data(), RecNums.data(), KeyLength, Count);
  for (std::size_t i = 0; i < Count; ++i) PtrArray[i] = &Glossary[RecNums[i]].RecType;
  Megasort(PtrArray.data(), RecNums.data(), 1, Count);
  return RecNums;
}

void WriteCentred(int Pass, TextStream& OutputFile, const char* Heading) {
  std::string TempLine = Heading;
  WriteOutput(Pass, nullptr, OutputFile, "%s\n\n", CenterLine(TempLine, kPageWidth).c_str());
}

void WriteContents(int Pass, TextStream& OutputFile, const std::vector<GlossaryEntry>& Glossary,
                   const std::vector<std::uint32_t>& RecNums) {
  WriteCentred(Pass, OutputFile, "Table of Contents");
  char OldRecType = 0;
  for (std::uint32_t CurrentRec : RecNums) {
    const GlossaryEntry& Entry = Glossary[CurrentRec];
    if (Entry.RecType != OldRecType) {
      WriteOutput(Pass, nullptr, OutputFile, "%s", TextsOf(Entry.RecType).Heading);
    }
    long long Page = Entry.PageNumber;
    std::size_t TitleLength = std::strlen(Entry.Title);
    if (Entry.RecType == kModuleRecord) {
      std::string Short = ShortFileName(Entry.FileName);
      // Three blanks and the page number stand beside the name and title.
      WriteOutput(Pass, nullptr, OutputFile, "%s %s %s %5lld\n", Short.c_str(), Entry.Title,
                  Leader(Short.size() + TitleLength + 3 + kPageNumberWidth), Page);
    } else {
      // Two blanks and the page number stand beside the title, so the leader
      // fills the line to its 80th column.
      WriteOutput(Pass, nullptr, OutputFile, "%s %s %5lld\n", Entry.Title,
                  Leader(TitleLength + 2 + kPageNumberWidth), Page);
    }
    OldRecType = Entry.RecType;
  }
}

void WriteSections(int Pass, TextStream& OutputFile, std::vector<GlossaryEntry>& Glossary,
                   const std::vector<std::uint32_t>& RecNums) {
  char OldRecType = 0;
  for (std::uint32_t CurrentRec : RecNums) {
    GlossaryEntry& Entry = Glossary[CurrentRec];
    if (Entry.RecType != OldRecType) {
      WriteOutput(Pass, nullptr, OutputFile, "\f\n");
      WriteCentred(Pass, OutputFile, TextsOf(Entry.RecType).SectionTitle);
    }
    WriteOutput(Pass, &Entry, OutputFile, "%s%s (%s)\n", kSeparator, Entry.Title,
                Entry.FileName.c_str());
    ForEachTextLine(Entry, [&](std::string_view Text) {
      if (Entry.TextHasFormFeed) {
        WriteOutput(Pass, nullptr, OutputFile, "%s\n", Text.data());
      } else {
        WritePlainLine(Pass, OutputFile, Text);
      }
    });
    WriteOutput(Pass, nullptr, OutputFile, "\n");
    OldRecType = Entry.RecType;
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
  std::vector<std::uint32_t> RecNums = ReportOrder(Glossary);
  // The counting pass sends exactly what the writing pass sends, the table
  // of contents included, so the pages it records are the pages written.
  for (int Pass : {kCountingPass, kWritingPass}) {
    WriteContents(Pass, OutputFile, Glossary, RecNums);
    WriteSections(Pass, OutputFile, Glossary, RecNums);
    WriteOutput(Pass, nullptr, OutputFile, "\f");
  }
  return CloseReport(Report) ? 0 : 255;
}

std::string& CenterLine(std::string& Line, std::size_t Length) {
  if (Line.size() < Length) Line.insert(0, (Length - Line.size()) / 2, ' ');
  return Line;
}

std::string ShortFileName(const std::string& FileName) {
  std::size_t Separator = FileName.find_last_of(":\\");
  return Separator == std::string::npos ? FileName : FileName.substr(Separator + 1);
}
