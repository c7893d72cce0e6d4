#include "markdownreport.h"

#include <algorithm>

#include "declarationmarks.h"
#include "encoding.h"
#include "htmlreport.h"  // AppendEscaped, for a declaration's <pre>
#include "pagepaths.h"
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

// Where links land on the folder's pages: each entry's page and the
// anchor a forge makes of its heading, from the page being written.
struct PageLinks {
  std::vector<std::uint32_t> PartOf;  // by entry: its page in PartPath
  std::vector<std::string> AnchorOf;  // by entry
  std::vector<std::string> PartPath;  // each page's path in the folder
  std::string_view From;              // the page being written
};

// Where a link to the entry at Position leads: its id in the single
// report, its page and heading's anchor in a folder.
void AppendTarget(std::string& Out, const ReportModel& Model, const PageLinks* Links,
                  std::size_t Position) {
  if (!Links) {
    Out.append("#").append(Model.Entries[Position].Id);
    return;
  }
  const std::string& To = Links->PartPath[Links->PartOf[Position]];
  if (To != Links->From) Out.append(RelativeLink(Links->From, To));
  Out.append("#").append(Links->AnchorOf[Position]);
}

// "](target)" for a link to the entry at Position.
void LinkTo(ReportBuffer& Md, const ReportModel& Model, const PageLinks* Links,
            std::size_t Position) {
  Md.Raw("](");
  AppendTarget(Md.Out, Model, Links, Position);
  Md.Raw(")");
}

std::size_t PositionOf(const ReportModel& Model, const ModelEntry& Each) {
  return static_cast<std::size_t>(&Each - Model.Entries.data());
}

// One line of the contents, as the text report has it: a module with its
// file's short name.
void WriteContentsLine(ReportBuffer& Md, const ReportModel& Model, const ModelEntry& Each,
                       const PageLinks* Links) {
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
  LinkTo(Md, Model, Links, PositionOf(Model, Each));
  Md.Raw("\n");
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
        WriteContentsLine(Md, Model, Each, nullptr);
        Md.MaybeFlush();
      });
}

// The declaration as C in a fenced block, which a forge colours, each of
// its lines a line of the block.
void WriteFencedDeclaration(ReportBuffer& Md, std::string_view Declaration) {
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

// The declaration as HTML's <pre>, which a forge shows as a code block
// (uncoloured) but which, unlike a fence, holds links and anchors: each
// member's anchor, the HTML's id, on its name in its line, and each word
// that names another entry a link to it. Nothing in it is Markdown, and
// its text is escaped as HTML, so no line of it can end it. The number of
// links it holds.
std::size_t WriteLinkedDeclaration(ReportBuffer& Md, const ReportModel& Model,
                                   const PageLinks* Links,
                                   const std::vector<std::string_view>& Lines,
                                   const std::vector<DeclarationMark>& Marks) {
  std::size_t Count = 0;
  auto Mark = Marks.begin();
  Md.Raw("\n<pre><code>");
  for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
    if (Line > 0) Md.Raw("\n");
    std::size_t Plain = 0;
    for (; Mark != Marks.end() && Mark->Line == Line; ++Mark) {
      AppendEscaped(Md.Out, Lines[Line].substr(Plain, Mark->At - Plain));
      const std::string_view Name = Lines[Line].substr(Mark->At, Mark->Length);
      if (Mark->Id) {
        Md.Raw("<a id=\"");
        Md.Raw(*Mark->Id);
        Md.Raw("\" name=\"");
        Md.Raw(*Mark->Id);
        Md.Raw("\"></a>");
        Md.Raw(Name);
      } else {
        Md.Raw("<a href=\"");
        std::string Target;
        AppendTarget(Target, Model, Links, Mark->Target);
        AppendEscaped(Md.Out, Target);
        Md.Raw("\">");
        Md.Raw(Name);
        Md.Raw("</a>");
        ++Count;
      }
      Plain = Mark->At + Mark->Length;
    }
    AppendEscaped(Md.Out, Lines[Line].substr(Plain));
  }
  Md.Raw("</code></pre>\n");
  return Count;
}

// The entry's declaration, after where it stands where that is another
// file than the entry's: with something to link or an anchor to hold, as
// <pre>, else fenced. The number of links it holds.
std::size_t WriteDeclaration(ReportBuffer& Md, const ReportModel& Model,
                             const DeclarationTargets& Declared, const PageLinks* Links,
                             std::uint32_t Position) {
  const GlossaryEntry& Entry = *Model.Entries[Position].Entry;
  if (!Entry.Detail->FileName.empty()) {
    std::string Place(AsUtf8(Entry.Detail->FileName, Md.Scratch));
    Place.append(":").append(std::to_string(DeclarationLine(Entry)));
    Md.Raw("\nDeclared in ");
    AppendCodeSpan(Md.Out, Place);
    Md.Raw("\n");
  }
  const std::string_view Text = LinesAsUtf8(DeclarationText(Entry), Md.Scratch);
  const std::vector<std::string_view> Lines = DeclarationLines(Text);
  const std::vector<DeclarationMark> Marks = DeclarationMarks(Model, Declared, Position, Lines);
  if (Marks.empty()) {
    WriteFencedDeclaration(Md, Text);
    return 0;
  }
  return WriteLinkedDeclaration(Md, Model, Links, Lines, Marks);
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
void WriteEntryLink(ReportBuffer& Md, const ReportModel& Model, std::uint32_t Position,
                    const PageLinks* Links) {
  Md.Raw("[");
  AppendCodeSpan(Md.Out, AsUtf8(Model.Entries[Position].Title, Md.Scratch));
  LinkTo(Md, Model, Links, Position);
}

// Under a module's text, the data and then the functions of its file,
// each kind a paragraph of links, as in the HTML.
void WriteFileEntries(ReportBuffer& Md, const ReportModel& Model, const ModelFile& File,
                      const PageLinks* Links) {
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
    WriteEntryLink(Md, Model, Position, Links);
    Md.MaybeFlush();
  }
  if (Kind) Md.Raw("\n");
}

// The entry, and the number of links its declaration holds.
std::size_t WriteEntry(ReportBuffer& Md, const ReportModel& Model,
                       const DeclarationTargets& Declared, const ModelEntry& Each,
                       const PageLinks* Links = nullptr) {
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
  if (ToModule) LinkTo(Md, Model, Links, File.Module);
  Md.Raw("\n");
  std::size_t Linked = 0;
  if (!DeclarationText(Entry).empty()) {
    Linked = WriteDeclaration(Md, Model, Declared, Links,
                              static_cast<std::uint32_t>(PositionOf(Model, Each)));
  }
  WriteText(Md, Entry);
  if (Entry.RecType == kModuleRecord) WriteFileEntries(Md, Model, File, Links);
  return Linked;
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
  const DeclarationTargets Declared = DeclarationTargetsOf(Model);
  ForEachKind(
      Model,
      [&](const KindRun& Run) {
        Md.Raw("\n## ");
        Md.Raw(Run.Kind->SectionTitle);
        Md.Raw("\n");
      },
      [&](const ModelEntry& Each) {
        WriteEntry(Md, Model, Declared, Each);
        Md.MaybeFlush();
      });
  Md.Flush();
}

namespace {

constexpr std::size_t kPageLimit = 400000;

// What a forge shows of escaped Markdown: the escapes and the comments
// before '@' taken out again.
std::string Visible(std::string_view Escaped) {
  std::string Shown;
  for (std::size_t At = 0; At < Escaped.size(); ++At) {
    if (Escaped.substr(At).starts_with("<!-- -->")) {
      At += 7;
    } else if (Escaped[At] == '\\' && At + 1 < Escaped.size()) {
      Shown += Escaped[++At];
    } else {
      Shown += Escaped[At];
    }
  }
  return Shown;
}

std::string EscapedText(std::string_view Text) {
  std::string Scratch, Out;
  AppendMarkdownEscaped(Out, AsUtf8(Text, Scratch));
  return Out;
}

// The text of an entry's heading as a forge reads it for its anchor: the
// title, a blank, the place.
std::string HeadingText(const ModelEntry& Each) {
  std::string Scratch, Place;
  std::string Text = Visible(EscapedText(Each.Title)) + " ";
  AppendLiteral(Text, AsUtf8(Each.Entry->FileName, Scratch), true);
  return Text + ":" + std::to_string(Each.Entry->LineNumber);
}

struct FilePage {
  std::uint32_t File = 0;
  int Part = 1;  // 2 and on: a continuation
  std::vector<std::uint32_t> Entries;
};

std::string PageTitle(const ReportModel& Model, const FilePage& Page) {
  std::string Title = EscapedText(Model.Entries[Page.Entries.front()].Entry->FileName);
  if (Page.Part > 1) Title += " \\(part " + std::to_string(Page.Part) + "\\)";
  return Title;
}

// The headings of a page in order, each with its anchor: the title, each
// kind's section, each entry.
void AnchorPage(const ReportModel& Model, const FilePage& Page, PageLinks& Links) {
  HeadingAnchors Anchors;
  NextAnchor(Anchors, Visible(PageTitle(Model, Page)));
  const KindTexts* Kind = nullptr;
  for (std::uint32_t Position : Page.Entries) {
    const ModelEntry& Each = Model.Entries[Position];
    if (Each.Kind != Kind) NextAnchor(Anchors, (Kind = Each.Kind)->SectionTitle);
    Links.AnchorOf[Position] = NextAnchor(Anchors, HeadingText(Each));
  }
}

// Each file's entries in report order, cut into pages of at most
// kPageLimit bytes: an entry's size as the single report writes it, with
// room for its links to lead to another page.
std::vector<FilePage> CutIntoPages(const ReportModel& Model, const DeclarationTargets& Declared,
                                   ReportBuffer& Md) {
  std::vector<std::vector<std::uint32_t>> ByFile(Model.Files.size());
  for (std::uint32_t i = 0; i < Model.Entries.size(); ++i) {
    ByFile[Model.Entries[i].File].push_back(i);
  }
  std::vector<FilePage> Pages;
  for (std::uint32_t File = 0; File < ByFile.size(); ++File) {
    if (ByFile[File].empty()) continue;
    const std::size_t Links = 2 * Model.Entries[ByFile[File].front()].Entry->FileName.size() + 64;
    std::size_t Size = 3 * Links;  // title and the links between pages
    Pages.push_back({File, 1, {}});
    for (std::uint32_t Position : ByFile[File]) {
      Md.Out.clear();
      const std::size_t Linked = WriteEntry(Md, Model, Declared, Model.Entries[Position]);
      // A module links to each of its file's entries.
      const bool Module = Model.Entries[Position].Entry->RecType == kModuleRecord;
      const std::size_t Own =
          Md.Out.size() + Links * (1 + Linked + (Module ? Model.Files[File].Entries.size() : 0));
      if (!Pages.back().Entries.empty() && Size + Own > kPageLimit) {
        Pages.push_back({File, Pages.back().Part + 1, {}});
        Size = 3 * Links;
      }
      Pages.back().Entries.push_back(Position);
      Size += Own;
    }
  }
  return Pages;
}

void WriteNavigation(ReportBuffer& Md, const PageLinks& Links, std::size_t Page,
                     const std::vector<FilePage>& Pages, bool Before) {
  const std::size_t Other = Before ? Page - 1 : Page + 1;
  Md.Raw(Before ? "\nContinued from [part " : "\nContinued in [part ");
  Md.Number(Pages[Other].Part);
  Md.Raw("](");
  Md.Raw(RelativeLink(Links.From, Links.PartPath[Other]));
  Md.Raw(")\n");
}

std::string FilePageBytes(ReportBuffer& Md, const ReportModel& Model,
                          const DeclarationTargets& Declared, PageLinks& Links,
                          const std::vector<FilePage>& Pages, std::size_t Page) {
  const FilePage& This = Pages[Page];
  Links.From = Links.PartPath[Page];
  Md.Out.clear();
  Md.Raw("# ");
  Md.Raw(PageTitle(Model, This));
  Md.Raw("\n\n[Contents](");
  Md.Raw(RelativeLink(Links.From, "README.md"));
  Md.Raw(")\n");
  if (This.Part > 1) WriteNavigation(Md, Links, Page, Pages, true);
  const KindTexts* Kind = nullptr;
  for (std::uint32_t Position : This.Entries) {
    const ModelEntry& Each = Model.Entries[Position];
    if (Each.Kind != Kind) {
      Md.Raw("\n## ");
      Md.Raw((Kind = Each.Kind)->SectionTitle);
      Md.Raw("\n");
    }
    WriteEntry(Md, Model, Declared, Each, &Links);
  }
  const bool Continued = Page + 1 < Pages.size() && Pages[Page + 1].Part > 1;
  if (Continued) WriteNavigation(Md, Links, Page, Pages, false);
  return std::move(Md.Out);
}

// The contents, each line a link into a page, on as many pages as keep
// under the limit: README.md, then README-2.md...
void AddContentsPages(FolderPages& Out, ReportBuffer& Md, const ReportModel& Model,
                      PageLinks& Links, PageNames& Names, std::string_view Title) {
  const std::string Heading = "# " + EscapedText(Title);
  std::vector<std::string> Parts;
  auto Start = [&] {
    Md.Out.clear();
    Md.Raw(Heading);
    if (!Parts.empty()) Md.Raw(" \\(part " + std::to_string(Parts.size() + 1) + "\\)");
    Md.Raw("\n\n**Table of Contents**\n");
  };
  Links.From = "README.md";
  Start();
  ForEachKind(
      Model,
      [&](const KindRun& Run) {
        Md.Raw("\n**");
        Md.Raw(Run.Kind->Heading);
        Md.Raw("**\n\n");
      },
      [&](const ModelEntry& Each) {
        if (Md.Out.size() > kPageLimit - 4096) {
          Parts.push_back(std::move(Md.Out));
          Start();
          Md.Raw("\n");
        }
        WriteContentsLine(Md, Model, Each, &Links);
      });
  Parts.push_back(std::move(Md.Out));
  std::string Previous = "README.md";
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    const std::string Path =
        i == 0 ? Previous : TakePageName(Names, "README-" + std::to_string(i + 1) + ".md", ".md");
    if (i > 0) {
      Out.back().Bytes += "\nContinued in [part " + std::to_string(i + 1) + "](" +
                          RelativeLink(Previous, Path) + ")\n";
    }
    Out.push_back({Path, std::move(Parts[i])});
    Previous = Path;
  }
}

}  // namespace

FolderPages MarkdownPages(const ReportModel& Model, std::string_view Title, TextStream& Unused) {
  ReportBuffer Md(Unused);
  Md.Holds = true;
  const DeclarationTargets Declared = DeclarationTargetsOf(Model);
  const std::vector<FilePage> Pages = CutIntoPages(Model, Declared, Md);
  PageLinks Links;
  Links.PartOf.resize(Model.Entries.size());
  Links.AnchorOf.resize(Model.Entries.size());
  PageNames Names;
  TakePageName(Names, "README.md", ".md");
  for (std::size_t Page = 0; Page < Pages.size(); ++Page) {
    const FilePage& This = Pages[Page];
    std::string Path = InsideFolder(Model.Entries[This.Entries.front()].Entry->FileName);
    // Appended, not "-" + ..., which GCC 12 at -O3 warns of falsely.
    if (This.Part > 1) Path.append(1, '-').append(std::to_string(This.Part));
    Links.PartPath.push_back(TakePageName(Names, Path + ".md", ".md"));
    for (std::uint32_t Position : This.Entries)
      Links.PartOf[Position] = static_cast<std::uint32_t>(Page);
    AnchorPage(Model, This, Links);
  }
  FolderPages Out;
  AddContentsPages(Out, Md, Model, Links, Names, Title);
  for (std::size_t Page = 0; Page < Pages.size(); ++Page) {
    Out.push_back({Links.PartPath[Page], FilePageBytes(Md, Model, Declared, Links, Pages, Page)});
  }
  return Out;
}
