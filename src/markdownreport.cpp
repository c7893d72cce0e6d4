#include "markdownreport.h"

#include <algorithm>

#include "encoding.h"
#include "reportbuffer.h"

namespace {

bool IsAsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// The longest run of backticks in Text.
std::size_t LongestBacktickRun(std::string_view Text) {
  std::size_t Longest = 0, Run = 0;
  for (char c : Text) {
    Run = c == '`' ? Run + 1 : 0;
    Longest = std::max(Longest, Run);
  }
  return Longest;
}

// Appends Text with what a code span or block could not hold as it is
// made safe, as the HTML makes it: what the reports replace as U+FFFD, and
// LF, CR and form feed as well, but in a code block (not Inline) a form
// feed kept and a CR, which would end the line there, dropped.
void AppendLiteral(std::string& Out, std::string_view Text, bool Inline) {
  std::size_t Plain = 0;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    auto Byte = static_cast<unsigned char>(Text[At]);
    if (Byte == '\t' || !MayStartReplaced(Byte)) continue;
    const std::size_t Replaced = ReplacedLength(Text, At);
    const bool Own = Byte == '\r' || Byte == '\n' || (Byte == '\f' && Inline);
    if (!Replaced && !Own) continue;
    Out.append(Text, Plain, At - Plain);
    if (Byte != '\r' || Inline) AppendReplacement(Out);
    if (Replaced > 1) At += Replaced - 1;
    Plain = At + 1;
  }
  Out.append(Text, Plain, std::string_view::npos);
}

// Text of the report, UTF-8 or not, escaped for a heading or a link.
void Escaped(ReportBuffer& Md, std::string_view Text) {
  AppendMarkdownEscaped(Md.Out, AsUtf8(Text, Md.Scratch));
}

void WriteContents(ReportBuffer& Md, const ReportModel& Model) {
  Md.Raw("**Table of Contents**\n");
  ForEachKind(
      Model,
      [&](const KindRun& Run) {
        Md.Raw("\n**");
        Md.Raw(Run.Kind->Heading);
        Md.Raw("**\n\n");
      },
      [&](const ModelEntry& Each) {
        // As the text report has it: a module with its file's short name.
        Md.Raw("- [");
        if (Each.Kind->FileInLabel) {
          Escaped(Md, Each.LabelFile);
          Md.Raw(" ");
        }
        Escaped(Md, Each.Title);
        // A title its kind has more than once tells its entries apart by
        // file, and by line where they share one, as the HTML's does.
        if (Each.TitleRepeats) {
          Md.Raw(" \\(");
          Escaped(Md, Each.Entry->FileName);
          if (Each.FileRepeats) {
            Md.Raw(":");
            Md.Number(Each.Entry->LineNumber);
          }
          Md.Raw("\\)");
        }
        Md.Raw("](#");
        Md.Raw(Each.Id);
        Md.Raw(")\n");
        Md.MaybeFlush();
      });
}

// Each member's anchor, with the HTML's id, on a line of its own before
// the declaration's block: inside it an anchor would show as text.
void WriteMemberAnchors(ReportBuffer& Md, const std::vector<std::string>& Ids) {
  bool First = true;
  for (const std::string& Id : Ids) {
    if (Id.empty()) continue;
    Md.Raw(First ? "\n<a id=\"" : "<a id=\"");
    First = false;
    Md.Raw(Id);
    Md.Raw("\" name=\"");
    Md.Raw(Id);
    Md.Raw("\"></a>\n");
  }
}

// The declaration as C, which a forge colours, each of its lines a line
// of the block.
void WriteDeclaration(ReportBuffer& Md, std::string_view Declaration) {
  Declaration = LinesAsUtf8(Declaration, Md.Scratch);
  const std::string Fence(std::max<std::size_t>(3, LongestBacktickRun(Declaration) + 1), '`');
  Md.Raw("\n");
  Md.Raw(Fence);
  Md.Raw("c\n");
  for (std::size_t Start = 0; Start <= Declaration.size();) {
    const std::size_t End = std::min(Declaration.find('\n', Start), Declaration.size());
    AppendLiteral(Md.Out, Declaration.substr(Start, End - Start), false);
    Md.Raw("\n");
    Start = End + 1;
  }
  Md.Raw(Fence);
  Md.Raw("\n");
}

// The text lines, as written, in a fenced block.
void WriteText(ReportBuffer& Md, const GlossaryEntry& Entry) {
  if (Entry.TextLines == 0) return;
  const std::string Fence = FenceFor(Entry);
  Md.Raw("\n");
  Md.Raw(Fence);
  Md.Raw("text\n");
  ForEachTextLine(Entry, [&](std::string_view Line) {
    Md.InPieces(AsUtf8(Line, Md.Scratch),
                [](std::string& Out, std::string_view Piece) { AppendLiteral(Out, Piece, false); });
    Md.Raw("\n");
  });
  Md.Raw(Fence);
  Md.Raw("\n");
}

// A link to an entry, its title as code.
void WriteEntryLink(ReportBuffer& Md, const ModelEntry& Each) {
  Md.Raw("[");
  AppendCodeSpan(Md.Out, AsUtf8(Each.Title, Md.Scratch));
  Md.Raw("](#");
  Md.Raw(Each.Id);
  Md.Raw(")");
}

// Under a module's text, the data and then the functions of its file,
// each kind a paragraph of links, as in the HTML.
void WriteFileEntries(ReportBuffer& Md, const ReportModel& Model, const ModelFile& File) {
  const KindTexts* Kind = nullptr;
  for (std::uint32_t Position : File.Entries) {
    const ModelEntry& Each = Model.Entries[Position];
    if (Each.Kind != Kind) {
      if (Kind) Md.Raw("\n");
      Kind = Each.Kind;
      Md.Raw(Kind->RecType == kDataRecord ? "\nData in this file: " : "\nFunctions in this file: ");
    } else {
      Md.Raw(", ");
    }
    WriteEntryLink(Md, Each);
    Md.MaybeFlush();
  }
  if (Kind) Md.Raw("\n");
}

void WriteEntry(ReportBuffer& Md, const ReportModel& Model, const ModelEntry& Each) {
  const GlossaryEntry& Entry = *Each.Entry;
  const ModelFile& File = Model.Files[Each.File];
  const bool ToModule = File.Module != kNoModule && &Model.Entries[File.Module] != &Each;
  // An anchor of its own that every forge keeps, whatever ids it gives
  // headings: the same id as in the HTML.
  Md.Raw("\n### <a id=\"");
  Md.Raw(Each.Id);
  Md.Raw("\" name=\"");
  Md.Raw(Each.Id);
  Md.Raw("\"></a>");
  Escaped(Md, Each.Title);
  // Its place as editors and compilers name one, a link to its file's
  // module where the file has one.
  std::string Place(AsUtf8(Entry.FileName, Md.Scratch));
  Place.append(":").append(std::to_string(Entry.LineNumber));
  Md.Raw(ToModule ? " [" : " ");
  AppendCodeSpan(Md.Out, Place);
  if (ToModule) {
    Md.Raw("](#");
    Md.Raw(Model.Entries[File.Module].Id);
    Md.Raw(")");
  }
  Md.Raw("\n");
  if (!Entry.Declaration.empty()) {
    WriteMemberAnchors(Md, Each.MemberIds);
    WriteDeclaration(Md, Entry.Declaration);
  }
  WriteText(Md, Entry);
  if (Entry.RecType == kModuleRecord) WriteFileEntries(Md, Model, File);
}

}  // namespace

void AppendMarkdownEscaped(std::string& Out, std::string_view Text) {
  std::size_t Plain = 0;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    char c = Text[At];
    if (IsAsciiPunctuation(c)) {
      Out.append(Text, Plain, At - Plain);
      // GFM links an address (a@b.example) in a heading's text, escaped
      // '@' or not; a comment before it ends the text the address is
      // looked for in, and shows as nothing.
      if (c == '@') Out.append("<!-- -->");
      Out.push_back('\\');
      Out.push_back(c);
      Plain = At + 1;
    } else if (MayStartReplaced(static_cast<unsigned char>(c)) && c != '\t') {
      // A title is one line: LF, CR and form feed have no place in it.
      const std::size_t Replaced = ReplacedLength(Text, At);
      if (!Replaced && static_cast<unsigned char>(c) >= 0x20) continue;
      Out.append(Text, Plain, At - Plain);
      AppendReplacement(Out);
      if (Replaced > 1) At += Replaced - 1;
      Plain = At + 1;
    }
  }
  Out.append(Text, Plain, std::string_view::npos);
}

void AppendCodeSpan(std::string& Out, std::string_view Text) {
  const std::string Ticks(LongestBacktickRun(Text) + 1, '`');
  const bool Padded = !Text.empty() && (Text.front() == '`' || Text.back() == '`' ||
                                        Text.front() == ' ' || Text.back() == ' ');
  Out.append(Ticks);
  if (Padded) Out.push_back(' ');
  AppendLiteral(Out, Text, true);
  if (Padded) Out.push_back(' ');
  Out.append(Ticks);
}

std::string FenceFor(const GlossaryEntry& Entry) {
  // Read as Windows-1252 a line keeps its backticks where they were: the
  // runs are the same in its bytes as in its UTF-8.
  std::size_t Longest = 0;
  ForEachTextLine(
      Entry, [&](std::string_view Line) { Longest = std::max(Longest, LongestBacktickRun(Line)); });
  return std::string(std::max<std::size_t>(3, Longest + 1), '`');
}

void WriteMarkdownReport(TextStream& OutputFile, const ReportModel& Model, std::string_view Title) {
  ReportBuffer Md(OutputFile);
  Md.Raw("# ");
  Escaped(Md, Title);
  Md.Raw("\n\n");
  WriteContents(Md, Model);
  ForEachKind(
      Model,
      [&](const KindRun& Run) {
        Md.Raw("\n## ");
        Md.Raw(Run.Kind->SectionTitle);
        Md.Raw("\n");
      },
      [&](const ModelEntry& Each) {
        WriteEntry(Md, Model, Each);
        Md.MaybeFlush();
      });
  Md.Flush();
}
