#include "textreport.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "declarationrows.h"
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

// One pass over the report: the model, for each of its entries whether
// its names are plain, and what the pass records.
struct TextPass {
  int Number;
  TextStream& OutputFile;
  const ReportModel& Model;
  std::vector<bool> PlainNames;
  bool ShownTitles = false;
  std::int64_t* Pages = nullptr;  // the counting pass's, in report order
  TextPlaces* Places = nullptr;   // the writing pass's
};

TextPass StartPass(int Number, TextStream& OutputFile, const ReportModel& Model) {
  TextPass Result{Number, OutputFile, Model, {}};
  Result.PlainNames.reserve(Model.Entries.size());
  for (const ModelEntry& Each : Model.Entries) {
    Result.PlainNames.push_back(Plain(Each.Entry->Title) && Plain(Each.Entry->FileName));
  }
  return Result;
}

std::size_t PositionOf(const TextPass& P, const ModelEntry& Each) {
  return static_cast<std::size_t>(&Each - P.Model.Entries.data());
}

std::string_view TitleOf(const TextPass& P, const ModelEntry& Each) {
  return P.ShownTitles ? Each.Title : std::string_view(Each.Entry->Title);
}

void WriteContentsLine(const TextPass& P, const ModelEntry& Each) {
  TextStream& OutputFile = P.OutputFile;
  if (P.Places) P.Places->Contents.push_back(OutputPosition(OutputFile));
  bool PlainLine = P.PlainNames[PositionOf(P, Each)];
  // The counting pass looks at no plain line, only counts it.
  if (P.Number == kCountingPass && PlainLine) {
    WritePlainLine(P.Number, OutputFile, {});
    return;
  }
  long long Page = Each.Page;
  std::string_view Title = TitleOf(P, Each);
  char Number[24];
  if (Each.Kind->FileInLabel) {
    std::string_view Short = Each.LabelFile;
    // Three blanks and the page number stand beside the name and title.
    const char* Dots = Leader(Short.size() + Title.size() + 3 + kPageNumberWidth);
    if (PlainLine) {
      WritePlainLine(
          P.Number, OutputFile,
          {Short, " ", Title, " ", Dots, " ", FormatDecimal(Number, Page, kPageNumberWidth)});
    } else {
      WriteOutput(P.Number, nullptr, OutputFile, "%s %s %s %5lld\n", std::string(Short).c_str(),
                  std::string(Title).c_str(), Dots, Page);
    }
  } else {
    // Two blanks and the page number stand beside the title, so the leader
    // fills the line to its 80th column.
    const char* Dots = Leader(Title.size() + 2 + kPageNumberWidth);
    if (PlainLine) {
      WritePlainLine(P.Number, OutputFile,
                     {Title, " ", Dots, " ", FormatDecimal(Number, Page, kPageNumberWidth)});
    } else {
      WriteOutput(P.Number, nullptr, OutputFile, "%s %s %5lld\n", std::string(Title).c_str(), Dots,
                  Page);
    }
  }
}

void WriteContents(const TextPass& P) {
  WriteCentred(P.Number, P.OutputFile, "Table of Contents");
  ForEachKind(
      P.Model,
      [&](const KindRun& Run) {
        WriteOutput(P.Number, nullptr, P.OutputFile, "\n\n%s\n\n", Run.Kind->Heading);
      },
      [&](const ModelEntry& Each) { WriteContentsLine(P, Each); });
}

void WriteHead(const TextPass& P, const ModelEntry& Each) {
  TextStream& OutputFile = P.OutputFile;
  const GlossaryEntry& Entry = *Each.Entry;
  if (P.Places) P.Places->Heads.push_back(OutputPosition(OutputFile));
  const std::size_t Position = PositionOf(P, Each);
  std::int64_t* Page = P.Pages ? &P.Pages[Position] : nullptr;
  if (!P.PlainNames[Position]) {
    WriteOutput(P.Number, Page, OutputFile, "%s%s (%s)\n", kSeparator,
                std::string(TitleOf(P, Each)).c_str(), Entry.FileName.c_str());
  } else if (P.Number == kCountingPass) {
    WritePlainLine(P.Number, OutputFile, {}, Page);
  } else {
    WritePlainLine(P.Number, OutputFile, {kSeparator, TitleOf(P, Each), " (", Entry.FileName, ")"},
                   Page);
  }
}

// Lines that fit on a page but not in the room left on this one start the
// next: an entry's head line and its declaration are read together, and a
// struct cut by a page turn has its last members a page away from its
// name. Longer ones start where they are. Both passes decide alike, as
// their page state is the same.
void KeepOnOnePage(const TextPass& P, std::size_t Lines) {
  const PageState& State = CurrentPageState();
  // The line that finds the page full is the last on it.
  const std::int64_t Room = State.PageLength + 2 - State.LineCount;
  const auto Wanted = static_cast<std::int64_t>(Lines);
  if (Wanted > Room && Wanted <= State.PageLength) {
    WriteOutput(P.Number, nullptr, P.OutputFile, "\f");
  }
}

// The declaration's rows, which hold no line feed, form feed or other
// control, and a blank line between them and the entry's text.
void WriteDeclaration(const TextPass& P, const std::vector<std::string>& Rows,
                      const GlossaryEntry& Entry) {
  for (const std::string& Row : Rows) WritePlainLine(P.Number, P.OutputFile, Row);
  if (!Rows.empty() && Entry.TextLines > 0) WritePlainLine(P.Number, P.OutputFile, "");
}

void WriteSections(const TextPass& P) {
  ForEachKind(
      P.Model,
      [&](const KindRun& Run) {
        WriteOutput(P.Number, nullptr, P.OutputFile, "\f\n");
        WriteCentred(P.Number, P.OutputFile, Run.Kind->SectionTitle);
      },
      [&](const ModelEntry& Each) {
        const std::vector<std::string> Declaration = DeclarationRows(*Each.Entry, kPageWidth);
        if (!Declaration.empty()) KeepOnOnePage(P, Declaration.size() + 1);
        WriteHead(P, Each);
        WriteDeclaration(P, Declaration, *Each.Entry);
        WriteTextLines(P.Number, P.OutputFile, *Each.Entry);
        WritePlainLine(P.Number, P.OutputFile, "");
      });
}

// The counting pass sends exactly what the writing pass sends, the table
// of contents included, so the pages it records are the pages written.
void WriteReport(const TextPass& P) {
  WriteContents(P);
  WriteSections(P);
  WriteOutput(P.Number, nullptr, P.OutputFile, "\f");
}

}  // namespace

void CountPages(ReportModel& Model) {
  std::vector<std::int64_t> Pages(Model.Entries.size());
  TextStream Nowhere;  // the counting pass writes nothing
  TextPass Counting = StartPass(kCountingPass, Nowhere, Model);
  Counting.Pages = Pages.data();
  ResetWriter();
  WriteReport(Counting);
  for (std::size_t i = 0; i < Pages.size(); ++i) Model.Entries[i].Page = Pages[i];
  // The report's closing form feed opened a page past its last.
  Model.Pages = CurrentPageState().HighPageNumber - 1;
}

void WriteTextReport(TextStream& OutputFile, const ReportModel& Model, TextPlaces* Places,
                     TextTitles Titles) {
  TextPass Writing = StartPass(kWritingPass, OutputFile, Model);
  Writing.ShownTitles = Titles == TextTitles::kShown;
  Writing.Places = Places;
  PageState Counted;
  Counted.HighPageNumber = Model.Pages + 1;
  ResetWriter(Counted);
  WriteReport(Writing);
}

std::string& CenterLine(std::string& Line, std::size_t Length) {
  if (Line.size() < Length) Line.insert(0, (Length - Line.size()) / 2, ' ');
  return Line;
}
