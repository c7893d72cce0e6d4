#include "manreport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_set>

#include "encoding.h"
#include "htmlreport.h"
#include "includeroots.h"
#include "order.h"
#include "reportbuffer.h"
#include "roff.h"
#include "textlinks.h"

namespace {

constexpr std::size_t kMostNameBytes = 200;  // with "-N.3", well within a file name's 255

bool KeptInName(char c) { return IsWordByte(c) || c == '.' || c == '+' || c == '-'; }

// Strips every mix of these prefixes, so "/../a.c" and "./a.c" both give "a.c". The dot of
// ".profile" stays, since no slash follows it.
std::string_view WithoutLeadingDots(std::string_view Text) {
  for (;;) {
    if (Text.starts_with('/')) {
      Text.remove_prefix(1);
    } else if (Text.starts_with("./")) {
      Text.remove_prefix(2);
    } else if (Text.starts_with("../")) {
      Text.remove_prefix(3);
    } else {
      return Text;
    }
  }
}

// What .TH names the page: man's own convention of capitals, which no
// checker of pages takes for a mistake.
void AppendPageTitle(std::string& Out, std::string_view Name) {
  for (char c : Name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Roff may set a bare '-' as a typographic hyphen; "\-" keeps it the character a reader types
    // or searches for.
    if (c == '-') Out.push_back('\\');
    Out.push_back(c);
  }
}

void AppendHead(std::string& Out, std::string_view Name, char Section,
                const ReportSettings& Settings) {
  Out.append(".TH ");
  AppendPageTitle(Out, Name);
  Out.push_back(' ');
  Out.push_back(Section);
  Out.append(" ");
  Out.append(ManDate(Settings.Date));
  Out.push_back(' ');
  AppendRoffArgument(Out, Settings.DocumentTitle);
  // What is filled is names and paths, which a hyphen would break.
  Out.append("\n.nh\n");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string_view Trimmed(std::string_view Line) {
  while (!Line.empty() && IsBlank(Line.front())) Line.remove_prefix(1);
  while (!Line.empty() && IsBlank(Line.back())) Line.remove_suffix(1);
  return Line;
}

// The most of a sentence NAME gives: whatis and apropos show it on one
// line.
constexpr std::size_t kMostSentenceBytes = 80;
constexpr std::string_view kCutMark = "...";

// Whether Paragraph holds enough to tell whether its first sentence is
// longer than NAME takes: a byte past that, no blank (which a paragraph
// need not go on after).
bool HoldsEnough(const std::string& Paragraph) {
  return Paragraph.size() > kMostSentenceBytes && Paragraph.back() != ' ';
}

// Appends Line to the paragraph read so far, each run of blanks one blank,
// until it holds enough.
void AppendWords(std::string& Paragraph, std::string_view Line) {
  if (!Paragraph.empty()) Paragraph.push_back(' ');
  for (std::size_t i = 0; i < Line.size() && !HoldsEnough(Paragraph); ++i) {
    if (!IsBlank(Line[i])) {
      Paragraph.push_back(Line[i]);
    } else if (Paragraph.back() != ' ') {
      Paragraph.push_back(' ');
    }
  }
}

// What NAME says of an entry: its first sentence, else its kind.
std::string Description(const ModelEntry& Each) {
  const std::string Sentence = FirstSentence(*Each.Entry);
  return Sentence.empty() ? std::string(Each.Kind->Name) : Sentence;
}

void AppendNameLine(std::string& Out, std::string_view Title, std::string_view About) {
  std::string Scratch;
  RoffLine Line;
  AppendRoffText(Out, AsUtf8(Title, Scratch), Line, true);
  // A long title leaves the rest to the next line, as filled text may.
  const std::size_t Column = Line.Start ? 0 : Out.size() - Line.Begin;
  Out.append(Column > 60 ? "\n\\- " : " \\- ");
  Line.Start = false;
  Line.Begin = Out.rfind('\n') + 1;
  AppendRoffText(Out, About, Line, true);
  EndRoffLine(Out, Line);
}

// A source that C programs include: what SYNOPSIS tells them to.
bool IsHeader(std::string_view FileName) {
  for (std::string_view Ending : {".h", ".hh", ".hpp", ".hxx"}) {
    if (FileName.size() < Ending.size()) continue;
    std::string_view Tail = FileName.substr(FileName.size() - Ending.size());
    bool Same = true;
    for (std::size_t i = 0; i < Tail.size(); ++i) {
      // Only ASCII capitals are folded: 'H' is 72, and 72 + 32 is 'h', so "LIST.H" counts as a
      // header.
      const char c = Tail[i] >= 'A' && Tail[i] <= 'Z' ? static_cast<char>(Tail[i] + 32) : Tail[i];
      Same = Same && c == Ending[i];
    }
    if (Same) return true;
  }
  return false;
}

// The header a C program includes for Entry: the one its declaration
// stands in where that is another listed file, else its own; empty where
// that is no header.
std::string_view HeaderOf(const GlossaryEntry& Entry) {
  if (Entry.Detail && IsHeader(Entry.Detail->FileName)) return Entry.Detail->FileName;
  return IsHeader(Entry.FileName) ? std::string_view(Entry.FileName) : std::string_view();
}

void AppendSynopsis(std::string& Out, const GlossaryEntry& Entry, IncludeRoots& Roots) {
  const std::string_view Header = HeaderOf(Entry);
  if (Header.empty() && DeclarationText(Entry).empty()) return;
  Out.append(".SH SYNOPSIS\n.nf\n");
  if (!Header.empty()) {
    const std::string& Name = IncludeName(Roots, std::string(Header));
    AppendRoffLine(Out, "#include <" + Name + ">");
  }
  if (!DeclarationText(Entry).empty()) {
    if (!Header.empty()) Out.push_back('\n');
    std::string Scratch;
    const std::string_view Lines = LinesAsUtf8(DeclarationText(Entry), Scratch);
    for (std::size_t Start = 0; Start <= Lines.size();) {
      const std::size_t End = std::min(Lines.find('\n', Start), Lines.size());
      RoffLine Line;
      AppendRoffText(Out, Lines.substr(Start, End - Start), Line);
      EndRoffLine(Out, Line);
      Start = End + 1;
    }
  }
  Out.append(".fi\n");
}

// The text as written, each line piece by piece: a 100 MB line is never
// copied whole once more.
template <typename Flusher>
void AppendText(std::string& Out, std::string& Scratch, const GlossaryEntry& Entry,
                Flusher&& Flush) {
  if (Entry.TextLines == 0) return;
  Out.append(".nf\n");
  ForEachTextLine(Entry, [&](std::string_view Raw) {
    std::string_view Text = AsUtf8(Raw, Scratch);
    // One RoffLine serves all pieces of a line, so that a later piece is not taken for the start
    // of a line, where roff reads '.' and '\'' as the beginning of a request.
    RoffLine Line;
    while (!Text.empty()) {
      AppendRoffText(Out, NextPiece(Text, ReportBuffer::kPiece, true), Line);
      Flush();
    }
    EndRoffLine(Out, Line);
  });
  Out.append(".fi\n");
}

// The pages an entry's page points to, each once: the entries its text
// names, in the order it names them, then its module, or for a module the
// data and functions of its file.
struct SeeAlso {
  // Both are references, so the model and the targets must outlive this struct.
  const ReportModel& Model;
  const LinkTargets& Targets;
  std::vector<std::uint32_t> SeenOn;  // by entry: the page it was last listed on, plus one
  std::vector<std::uint32_t> Found;
};

void AddSeen(SeeAlso& Links, std::uint32_t Target, std::uint32_t Self) {
  // kNoEntry is ruled out first, as it is no index into SeenOn. Marking with Self + 1 saves
  // clearing SeenOn between pages: page 4 leaves 5, which means nothing to page 5, looking for 6.
  // The initial 0 matches no page.
  if (Target == kNoEntry || Target == Self || Links.SeenOn[Target] == Self + 1) return;
  Links.SeenOn[Target] = Self + 1;
  Links.Found.push_back(Target);
}

void FindLinks(SeeAlso& Links, std::string_view Text, std::uint32_t Self) {
  std::size_t At = 0;
  while (At < Text.size()) {
    if (!IsWordByte(Text[At])) {
      ++At;
      continue;
    }
    // An address's words are the address's, as in the HTML.
    if (Text[At] == 'h' || Text[At] == 'H') {
      const std::size_t Length = AddressLength(Text.substr(At));
      if (Length > 0) {
        At += Length;
        continue;
      }
    }
    std::size_t End = At;
    while (End < Text.size() && IsWordByte(Text[End])) ++End;
    const std::string_view Word = Text.substr(At, End - At);
    const std::vector<std::uint32_t>* Candidates = Links.Targets.Find(Word);
    // Being a known name is not enough: the word must also pass as code, judged with the byte that
    // follows it, NUL at the end of the text.
    if (Candidates && LooksLikeCode(Word, End < Text.size() ? Text[End] : '\0'))
      AddSeen(Links, LinkedEntry(*Candidates, Links.Model, Self), Self);
    At = End;
  }
}

void FindSeeAlso(SeeAlso& Links, std::uint32_t Self, std::string& Scratch) {
  Links.Found.clear();
  const ModelEntry& Each = Links.Model.Entries[Self];
  // Without targets no word could match, so the pass over the text is saved.
  if (!Links.Targets.Entries.empty()) {
    ForEachTextLine(*Each.Entry,
                    [&](std::string_view Line) { FindLinks(Links, AsUtf8(Line, Scratch), Self); });
  }
  const ModelFile& File = Links.Model.Files[Each.File];
  // These come after the links from the text, so an entry already named there keeps its earlier
  // place and is not listed twice. AddSeen also drops the module itself, should its file's list
  // hold it.
  if (Each.Entry->RecType != kModuleRecord) {
    if (File.Module != kNoModule) AddSeen(Links, File.Module, Self);
  } else {
    for (std::uint32_t Position : File.Entries) AddSeen(Links, Position, Self);
  }
}

void AppendSeeAlso(std::string& Out, const std::vector<std::uint32_t>& Found,
                   const std::vector<ManPageName>& Names) {
  if (Found.empty()) return;
  // Not adjusted: a line of two long page names cannot be spread to the
  // margin, which groff warns of.
  Out.append(".SH \"SEE ALSO\"\n.na\n");
  for (std::size_t i = 0; i < Found.size(); ++i) {
    const ManPageName& Page = Names[Found[i]];
    Out.append(".BR ");
    for (char c : Page.Name) {
      if (c == '-') Out.push_back('\\');
      Out.push_back(c);
    }
    Out.append(" (").push_back(Page.Section);
    Out.append(i + 1 < Found.size() ? "),\n" : ")\n");
  }
  Out.append(".ad\n");
}

void AppendPlace(std::string& Out, const GlossaryEntry& Entry) {
  AppendRoffLine(Out, Entry.FileName + ":" + std::to_string(Entry.LineNumber), true);
}

std::string EntryPage(const ReportModel& Model, const ReportSettings& Settings,
                      const std::vector<ManPageName>& Names, SeeAlso& Links, IncludeRoots& Roots,
                      std::uint32_t Self, std::string& Scratch) {
  const ModelEntry& Each = Model.Entries[Self];
  const GlossaryEntry& Entry = *Each.Entry;
  std::string Out;
  AppendHead(Out, Names[Self].Name, Names[Self].Section, Settings);
  Out.append(".SH NAME\n");
  AppendNameLine(Out, Each.Title, Description(Each));
  AppendSynopsis(Out, Entry, Roots);
  if (Entry.TextLines > 0) {
    Out.append(".SH DESCRIPTION\n");
    AppendText(Out, Scratch, Entry, [] {});
  }
  FindSeeAlso(Links, Self, Scratch);
  AppendSeeAlso(Out, Links.Found, Names);
  Out.append(".SH FILES\n");
  AppendPlace(Out, Entry);
  return Out;
}

// The single page's entry: its title, its place, its declaration, its text.
void WriteEntry(ReportBuffer& Man, const ModelEntry& Each) {
  const GlossaryEntry& Entry = *Each.Entry;
  Man.Raw(".SS ");
  AppendRoffArgument(Man.Out, Each.Title);
  Man.Raw("\n");
  AppendPlace(Man.Out, Entry);
  if (!DeclarationText(Entry).empty()) {
    Man.Raw(".PP\n.nf\n");
    std::string Scratch;
    const std::string_view Lines = LinesAsUtf8(DeclarationText(Entry), Scratch);
    for (std::size_t Start = 0; Start <= Lines.size();) {
      const std::size_t End = std::min(Lines.find('\n', Start), Lines.size());
      RoffLine Line;
      AppendRoffText(Man.Out, Lines.substr(Start, End - Start), Line);
      EndRoffLine(Man.Out, Line);
      Start = End + 1;
    }
    Man.Raw(".fi\n");
  }
  if (Entry.TextLines > 0) Man.Raw(".PP\n");
  AppendText(Man.Out, Man.Scratch, Entry, [&] { Man.MaybeFlush(); });
}

}  // namespace

std::string FirstSentence(const GlossaryEntry& Entry) {
  std::string Paragraph;
  std::string Scratch;
  bool Ended = false;
  ForEachTextLine(Entry, [&](std::string_view Raw) {
    if (Ended) return;
    const std::string_view Line = Trimmed(AsUtf8(Raw, Scratch));
    if (Line.empty()) {
      Ended = !Paragraph.empty();
    } else {
      AppendWords(Paragraph, Line);
      Ended = HoldsEnough(Paragraph);
    }
  });
  std::string_view Sentence = Paragraph;
  const std::size_t Stop = Sentence.find(". ");
  if (Stop != std::string_view::npos) Sentence = Sentence.substr(0, Stop + 1);
  Sentence = Trimmed(Sentence);
  if (Sentence.size() <= kMostSentenceBytes) return std::string(Sentence);
  // At the last blank that leaves room for the mark, else within a word
  // where no blank does, but never within a character.
  const std::size_t Room = kMostSentenceBytes - kCutMark.size();
  const std::size_t Blank = Sentence.rfind(' ', Room);
  const std::size_t Cut = Blank != std::string_view::npos ? Blank : CharacterStart(Sentence, Room);
  return std::string(Trimmed(Sentence.substr(0, Cut))).append(kCutMark);
}

// Makes a file name of any text: "../src//a b.c" loses its "../", then each run of other bytes
// becomes one '_', giving "src_a_b.c". Different texts can give the same name; ManPageNames tells
// them apart.
std::string MadePageName(std::string_view Text) {
  Text = WithoutLeadingDots(Text);
  std::string Name;
  for (char c : Text) {
    if (Name.size() >= kMostNameBytes) break;
    if (KeptInName(c)) {
      // A leading '.' would hide the file and a leading '-' would read as an option to a command,
      // so "-x" becomes "_x".
      Name.push_back(Name.empty() && (c == '.' || c == '-') ? '_' : c);
    } else if (Name.empty() || Name.back() != '_') {
      Name.push_back('_');
    }
  }
  // Text that is empty, or only prefixes such as "../", still needs a file name.
  return Name.empty() ? "_" : Name;
}

std::vector<ManPageName> ManPageNames(const ReportModel& Model) {
  std::vector<ManPageName> Names(Model.Entries.size());
  for (std::size_t i = 0; i < Model.Entries.size(); ++i)
    Names[i].Section = Model.Entries[i].Entry->RecType == kModuleRecord ? '7' : '3';
  // Distinct in every section, so that man NAME finds one page; a title a
  // function shares with a datum or a module is the function's, then the
  // datum's, as a C programmer looks it up.
  std::unordered_set<std::string> Taken;
  constexpr char kClaimOrder[] = {kFunctionRecord, kDataRecord, kModuleRecord};
  for (char Kind : {kFunctionRecord, kDataRecord}) {
    for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
      const GlossaryEntry& Entry = *Model.Entries[i].Entry;
      if (Entry.RecType == Kind && IsIdentifier(Entry.Title) && Taken.insert(Entry.Title).second) {
        Names[i].Name = Entry.Title;
      }
    }
  }
  for (char Kind : kClaimOrder) {
    for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
      const ModelEntry& Each = Model.Entries[i];
      if (Each.Entry->RecType != Kind || !Names[i].Name.empty()) continue;
      const std::string Base =
          MadePageName(Kind == kModuleRecord ? std::string_view(Each.LabelFile) : Each.Title);
      std::string Name = Base;
      for (int k = 2; !Taken.insert(Name).second; ++k) Name = Base + "-" + std::to_string(k);
      Names[i].Name = std::move(Name);
    }
  }
  return Names;
}

FolderPages ManPages(const ReportModel& Model, const ReportSettings& Settings) {
  const std::vector<ManPageName> Names = ManPageNames(Model);
  const LinkTargets Targets = TargetsOf(Model);
  SeeAlso Links{Model, Targets, std::vector<std::uint32_t>(Model.Entries.size()), {}};
  IncludeRoots Roots = ResolveIncludeRoots(Settings.IncludeRoots);
  std::string Scratch;
  FolderPages Pages;
  Pages.reserve(Model.Entries.size());
  for (std::uint32_t i = 0; i < Model.Entries.size(); ++i) {
    const ManPageName& Page = Names[i];
    std::string Path = std::string("man") + Page.Section + "/" + Page.Name + "." + Page.Section;
    Pages.push_back({std::move(Path), EntryPage(Model, Settings, Names, Links, Roots, i, Scratch)});
  }
  return Pages;
}

void WriteManReport(TextStream& OutputFile, const ReportModel& Model,
                    const ReportSettings& Settings) {
  ReportBuffer Man(OutputFile);
  AppendHead(Man.Out, MadePageName(Settings.DocumentTitle), '3', Settings);
  Man.Raw(".SH NAME\n");
  AppendNameLine(Man.Out, Settings.DocumentTitle, "data, functions and modules");
  ForEachKind(
      Model,
      [&](const KindRun& Run) {
        Man.Raw(".SH ");
        AppendRoffArgument(Man.Out, Run.Kind->SectionTitle);
        Man.Raw("\n");
      },
      [&](const ModelEntry& Each) {
        WriteEntry(Man, Each);
        Man.MaybeFlush();
      });
  // Sends out what is still in the buffer after the last entry.
  Man.Flush();
}

// Uses UTC, so the same seconds give the same date in every time zone: 86400 is "1970-01-02"
// everywhere. A time whose year does not fit struct tm falls back to the first day of the epoch.
std::string ManDate(std::int64_t Seconds) {
  const std::time_t When = static_cast<std::time_t>(Seconds);
  std::tm Day{};
  if (!gmtime_r(&When, &Day)) return "1970-01-01";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", Day.tm_year + 1900, Day.tm_mon + 1,
                Day.tm_mday);
  return Text;
}

std::int64_t PagesDate(const char* SourceDateEpoch, const std::vector<FileIdentity>& Read) {
  // Up to the last second of the year 9999, as a page's date can show it.
  constexpr std::int64_t kLatest = 253402300799;
  // A value set here takes precedence over the files' times. One that is empty, has anything but
  // digits ("12x", "-5") or lies past kLatest is passed over.
  if (SourceDateEpoch && *SourceDateEpoch) {
    std::int64_t Value = 0;
    const char* c = SourceDateEpoch;
    // The bound is tested before each digit, so Value is at most kLatest when multiplied and stays
    // far below the limit of 64 bits. The last digit can still carry it past kLatest, hence the
    // second test below.
    for (; *c >= '0' && *c <= '9' && Value <= kLatest; ++c) Value = Value * 10 + (*c - '0');
    if (*c == '\0' && Value <= kLatest) return Value;
  }
  // With no files, or only files dated before 1970, the result is 0.
  std::int64_t Newest = 0;
  for (const FileIdentity& File : Read) Newest = std::max<std::int64_t>(Newest, File.Modified);
  return Newest;
}
