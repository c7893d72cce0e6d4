#include "declarations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "encoding.h"
#include "macros.h"
#include "memberdocs.h"
#include "message.h"
#include "readagain.h"
#include "textio.h"

namespace {

// A declaration whose parameter list does not close within this many
// lines is given by its first line.
constexpr std::size_t kMostLines = 30;
// Of a line, what is read: ten declarations' worth, however long it is.
constexpr std::size_t kLongestLineRead = 10 * kDeclarationLength;
// A declaration's words before its name stand on at most this many lines.
constexpr std::size_t kMostLinesAbove = 6;
// A type's or a macro's definition is shown up to this many lines or
// bytes, then cut at a line's end with a line of its own that says so.
constexpr std::size_t kMostBodyLines = kMostDefinitionLines;
constexpr std::size_t kMostBodyBytes = kMostDefinitionBytes;
constexpr std::string_view kCutMark = "\xE2\x80\xA6";  // U+2026
// Of the bytes, what the cut's line may take, however many it counts.
constexpr std::size_t kCutRoom = 64;

std::string_view Trimmed(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r\f\v");
  if (First == std::string_view::npos) return {};
  const std::size_t Last = Text.find_last_not_of(" \t\r\f\v");
  return Text.substr(First, Last - First + 1);
}

// Where Name stands in Line as a whole word, or npos.
std::size_t WordAt(std::string_view Line, std::string_view Name) {
  for (std::size_t At = Line.find(Name); At != std::string_view::npos;
       At = Line.find(Name, At + 1)) {
    const bool Before = At == 0 || !IsWordByte(Line[At - 1]);
    const bool After = At + Name.size() >= Line.size() || !IsWordByte(Line[At + Name.size()]);
    if (Before && After) return At;
  }
  return std::string_view::npos;
}

// Just past the last end of something on Text (a ';', a brace, a
// comment's end): where a declaration on it can start; 0 for none.
std::size_t StartOnLine(std::string_view Text) {
  const std::size_t Mark = Text.find_last_of(";{}");
  const std::size_t Comment = Text.rfind("*/");
  std::size_t Start = Mark == std::string_view::npos ? 0 : Mark + 1;
  if (Comment != std::string_view::npos) Start = std::max(Start, Comment + 2);
  return Start;
}

// The lines just above a declaration's line (Above, the nearest last) that
// are still part of it: up to one that ends what came before (a ';', a
// brace, a comment's end), a preprocessor line or a blank one, in order.
std::vector<std::string_view> PartsAbove(const std::vector<std::string_view>& Above) {
  std::vector<std::string_view> Parts;
  for (std::size_t k = Above.size(); k-- > 0 && Parts.size() + 1 < kMostLinesAbove;) {
    const std::string_view Line = Trimmed(Above[k]);
    if (Line.empty() || Line.front() == '#' || Line.ends_with(";") || Line.ends_with("{") ||
        Line.ends_with("}") || Line.ends_with("*/")) {
      break;
    }
    const std::size_t Start = StartOnLine(Line);
    Parts.push_back(Line.substr(Start));
    if (Start != 0) break;
  }
  std::reverse(Parts.begin(), Parts.end());
  return Parts;
}

// Parts and Last, each without the blanks at its ends, joined by a blank.
std::string Joined(const std::vector<std::string_view>& Parts, std::string_view Last) {
  std::string Text;
  auto Add = [&](std::string_view Part) {
    Part = Trimmed(Part);
    if (Part.empty()) return;
    if (!Text.empty()) Text.push_back(' ');
    Text.append(Part);
  };
  for (std::string_view Part : Parts) Add(Part);
  Add(Last);
  return Text;
}

// Text cut to kDeclarationLength bytes, never within a character.
std::string Cut(std::string Text) {
  if (Text.size() > kDeclarationLength) {
    Text.resize(CharacterStart(Text, kDeclarationLength));
    // Made from a line of a few KB: what it kept of them goes, as a
    // type's thousands of members add up.
    Text.shrink_to_fit();
  }
  return Text;
}

// Where a scan of C stands: in a block comment or not, the parentheses
// open, whether one opened after the name, and whether the declarator has
// closed (it ends unless a parenthesis follows).
struct Lexer {
  bool InComment = false;
  int Depth = 0;
  bool Opened = false;
  bool Closed = false;
};

// Whether Line[i] is part of a comment, i moved onto the second byte of
// a comment's mark where one opens or closes there; a // comment runs to
// the line's end.
bool InComment(Lexer& State, std::string_view Line, std::size_t& i) {
  const bool Pair = i + 1 < Line.size();
  if (State.InComment) {
    if (Line[i] == '*' && Pair && Line[i + 1] == '/') State.InComment = false, ++i;
    return true;
  }
  if (Line[i] != '/' || !Pair || (Line[i + 1] != '*' && Line[i + 1] != '/')) return false;
  if (Line[i + 1] == '/') {
    i = Line.size();
  } else {
    State.InComment = true;
    ++i;
  }
  return true;
}

// i, at a string's or a character constant's quote, moved to its closing
// one: each ends on its line.
void PastQuoted(std::string_view Line, std::size_t& i) {
  const char Quote = Line[i];
  for (++i; i < Line.size() && Line[i] != Quote; ++i) i += Line[i] == '\\';
}

// What Scan returns where the declarator ended with the line before.
constexpr std::size_t kEndedBefore = std::string_view::npos - 1;

// Scans Line from From as C: the position just past the ')' that closed
// the declarator where it ends on this line, kEndedBefore where it ended
// with the line before, npos where it goes on. Ends nothing unless
// Ending.
std::size_t Scan(Lexer& State, std::string_view Line, std::size_t From, bool Ending) {
  std::size_t Candidate = State.Closed ? kEndedBefore : std::string_view::npos;
  for (std::size_t i = From; i < Line.size(); ++i) {
    const char c = Line[i];
    if (InComment(State, Line, i)) continue;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') continue;
    if (State.Closed && Ending) {
      if (c != '(') return Candidate;
      State.Closed = false;
    }
    if (c == '"' || c == '\'') {
      PastQuoted(Line, i);
      continue;
    }
    if (c == '(') {
      ++State.Depth;
      State.Opened = true;
    } else if (c == ')' && --State.Depth <= 0 && State.Opened && Ending) {
      State.Closed = true;
      Candidate = i + 1;
    }
  }
  return std::string_view::npos;
}

// Scans Line from From as C for the ';' that ends a statement, or its
// '=' where StopAtEquals, outside parentheses, brackets, braces, comments,
// strings and character constants: where it stands, or npos.
std::size_t EndOfStatement(Lexer& State, std::string_view Line, std::size_t From,
                           bool StopAtEquals) {
  for (std::size_t i = From; i < Line.size(); ++i) {
    const char c = Line[i];
    if (InComment(State, Line, i)) continue;
    if (c == '"' || c == '\'') {
      PastQuoted(Line, i);
    } else if (c == '(' || c == '[' || c == '{') {
      ++State.Depth;
    } else if (c == ')' || c == ']' || c == '}') {
      State.Depth = std::max(State.Depth - 1, 0);
    } else if (State.Depth == 0 && (c == ';' || (c == '=' && StopAtEquals))) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Where a declaration starts: the lines above that are part of it, and
// the place on its own line, the end of what comes before Name (NameAt).
struct Start {
  std::vector<std::string_view> Parts;
  std::size_t From = 0;
};

Start StartOf(const std::vector<std::string_view>& Above, std::string_view First,
              std::size_t NameAt) {
  Start Found;
  Found.From = StartOnLine(First.substr(0, NameAt));
  if (Found.From == 0) Found.Parts = PartsAbove(Above);
  return Found;
}

// Text without the blanks at its end.
std::string_view RightTrimmed(std::string_view Text) {
  const std::size_t Last = Text.find_last_not_of(" \t\r\f\v");
  return Last == std::string_view::npos ? std::string_view() : Text.substr(0, Last + 1);
}

// A variable's, an extern's or a typedef's declaration: from its start
// through its ';', or to its initializer's '=' (a variable's); its first
// line from its start where that ends out of sight.
std::string StatementOf(const std::vector<std::string_view>& Above,
                        const std::vector<std::string_view>& Lines, std::string_view Name,
                        bool StopAtEquals, std::size_t* StartsAbove) {
  const std::string_view First = Lines.front();
  const std::size_t NameAt = std::min(WordAt(First, Name), First.size());
  Start Found = StartOf(Above, First, NameAt);
  if (StartsAbove) *StartsAbove = Found.Parts.size();
  Lexer State;
  for (std::string_view Part : Found.Parts) EndOfStatement(State, Part, 0, false);
  EndOfStatement(State, First.substr(0, NameAt), Found.From, false);
  std::vector<std::string_view> Parts = Found.Parts;
  for (std::size_t k = 0; k < Lines.size() && k < kMostLines; ++k) {
    const std::string_view Line = k == 0 ? First.substr(Found.From) : Lines[k];
    const std::size_t End =
        EndOfStatement(State, Line, k == 0 ? NameAt - Found.From : 0, StopAtEquals);
    if (End != std::string_view::npos) {
      const bool Equals = Line[End] == '=';
      return Cut(Joined(Parts, Line.substr(0, Equals ? End : End + 1)));
    }
    Parts.push_back(Line);
  }
  return Cut(Joined(Found.Parts, First.substr(Found.From)));
}

// The line that ends a cut definition: "… 120 lines left out", or "…"
// alone where how many is not known (LeftOut 0).
std::string CutLine(std::size_t LeftOut) {
  std::string Line(kCutMark);
  if (LeftOut > 0) {
    Line.append(" ").append(std::to_string(LeftOut));
    Line.append(LeftOut == 1 ? " line left out" : " lines left out");
  }
  return Line;
}

// Shown joined by line feeds, at most kMostBodyLines of them and
// kMostBodyBytes in all: where they are more, or InAll (how many lines
// the definition has, 0 where not known) says there are, cut at a line's
// end with a line of its own that says how many it leaves out. Kept gets
// how many of Shown stand in it.
std::string BoundedLines(const std::vector<std::string_view>& Shown, std::size_t InAll,
                         std::size_t& Kept) {
  const std::size_t Room = kMostBodyBytes - kCutRoom;
  std::string Text;
  for (Kept = 0; Kept < Shown.size(); ++Kept) {
    if (Kept == kMostBodyLines || Text.size() + 1 + Shown[Kept].size() > Room) break;
    if (Kept > 0) Text.push_back('\n');
    Text.append(Shown[Kept]);
  }
  if (Kept == Shown.size() && InAll <= Kept) return Text;
  if (Kept == 0) {
    // One line longer than the bound: what fits of it, up to the start
    // of the character the bound falls in.
    Text = Shown.front().substr(0, CharacterStart(Shown.front(), Room));
    Kept = 1;
  }
  return Text.append("\n").append(CutLine(InAll > Kept ? InAll - Kept : 0));
}

// A macro's #define and its continuation lines, as lines: the first from
// its '#', each with its backslash as written. Lines run to the end of the
// file where that comes first.
std::string MacroOf(const std::vector<std::string_view>& Lines, std::size_t InAll,
                    std::size_t& Kept) {
  std::vector<std::string_view> Parts;
  for (std::string_view Line : Lines) {
    Line = Parts.empty() ? Trimmed(Line) : RightTrimmed(Line);
    Parts.push_back(Line);
    if (!Line.ends_with('\\')) break;
  }
  // Where it ends in sight, those are its lines; else ctags says how many.
  return BoundedLines(Parts, Parts.back().ends_with('\\') ? InAll : Parts.size(), Kept);
}

// A struct's, union's, enum's or class's definition: from its start
// through its closing brace and what follows it up to its ';' (the name a
// typedef gives it), its lines as they stand; Lines are those from the
// tag's through the end, one more where it goes on past the bound, and
// InAll how many there are in all (0 where not known).
std::string BodyOf(const std::vector<std::string_view>& Above,
                   const std::vector<std::string_view>& Lines, std::string_view Name,
                   std::size_t* StartsAbove, std::size_t InAll, std::size_t& Kept) {
  const std::string_view First = Lines.front();
  // One without a name of its own starts before its brace.
  std::size_t NameAt = WordAt(First, Name);
  if (NameAt == std::string_view::npos) NameAt = std::min(First.find('{'), First.size());
  const Start Found = StartOf(Above, First, NameAt);
  if (StartsAbove) *StartsAbove = Found.Parts.size();
  std::vector<std::string_view> Shown;
  for (std::string_view Part : Found.Parts) Shown.push_back(Trimmed(Part));
  Shown.push_back(Trimmed(First.substr(Found.From)));
  for (std::size_t k = 1; k < Lines.size(); ++k) Shown.push_back(RightTrimmed(Lines[k]));
  if (Lines.size() <= kMostBodyLines) {
    std::string_view& Last = Shown.back();
    const std::size_t Brace = Last.rfind('}');
    const std::size_t Semicolon = Brace == std::string_view::npos ? Brace : Last.find(';', Brace);
    if (Semicolon != std::string_view::npos) Last = Last.substr(0, Semicolon + 1);
  }
  return BoundedLines(Shown, InAll == 0 ? 0 : InAll + Found.Parts.size(), Kept);
}

// A member's declaration on its line: from the end of what comes before
// it there to the line's end or the brace that closes its type there.
std::string MemberText(std::string_view Line, std::string_view Name) {
  const std::size_t NameAt = WordAt(Line, Name);
  if (NameAt == std::string_view::npos) return Cut(std::string(Trimmed(Line)));
  const std::size_t From = StartOnLine(Line.substr(0, NameAt));
  std::string_view Text = Line.substr(From);
  const std::size_t Brace = Text.find('}', NameAt - From);
  if (Brace < Text.find("/*")) Text = Text.substr(0, Brace);
  return Cut(std::string(Trimmed(Text)));
}

bool IsFunctionKind(std::string_view Kind) { return Kind == "function" || Kind == "prototype"; }

bool IsTypeKind(std::string_view Kind) {
  return Kind == "struct" || Kind == "union" || Kind == "enum" || Kind == "class";
}

// Whether Tag stands at the top of its file, or of a namespace: a class's
// or a struct's own members and methods are never what a title names.
bool TopLevel(const SourceTag& Tag) {
  return Tag.ScopeKind.empty() || Tag.ScopeKind == "namespace";
}

// The kinds of tag a title may name, and whether it is a function's.
bool Declares(const SourceTag& Tag, bool& IsFunction) {
  static const std::set<std::string, std::less<>> kKinds = {
      "function", "prototype", "variable", "externvar", "macro",
      "typedef",  "struct",    "union",    "enum",      "class"};
  IsFunction = IsFunctionKind(Tag.Kind);
  return kKinds.count(Tag.Kind) != 0 && TopLevel(Tag);
}

// Whether --undocumented counts the tag: a function or variable with
// external linkage, defined or only declared (a prototype, an extern); no
// member of a class or struct, and no operator, which C++ names so.
bool Counted(const SourceTag& Tag, bool& IsFunction) {
  IsFunction = IsFunctionKind(Tag.Kind);
  // "operator =", "operator()"; never operator_count, a C name.
  const bool Operator =
      Tag.Name.starts_with("operator") && (Tag.Name.size() == 8 || !IsWordByte(Tag.Name[8]));
  if (Tag.FileScope || !TopLevel(Tag) || Operator) return false;
  return IsFunction || Tag.Kind == "variable" || Tag.Kind == "externvar";
}

// The last part of a scope ("icu::Calendar" -> "Calendar").
std::string_view LastPart(std::string_view Scope) {
  const std::size_t At = Scope.rfind("::");
  return At == std::string_view::npos ? Scope : Scope.substr(At + 2);
}

// The name Tag's members give as their scope.
std::string FullName(const SourceTag& Tag) {
  return Tag.Scope.empty() ? Tag.Name : Tag.Scope + "::" + Tag.Name;
}

// ctags's name for what has none (typedef struct { ... } Name;).
bool Anonymous(std::string_view Name) { return Name.starts_with("__anon"); }

// A member of a type, as tools are told of it: "field", "value" or
// "method"; empty for none.
std::string_view MemberKind(const SourceTag& Tag) {
  if (Tag.Kind == "member") return "field";
  if (Tag.Kind == "enumerator") return "value";
  if (IsFunctionKind(Tag.Kind) && !TopLevel(Tag) && Tag.ScopeKind != "function" &&
      Tag.ScopeKind != "prototype") {
    return "method";
  }
  return {};
}

// A type as ctags's typeref gives it, in C's words: "typename:int" is
// "int", "struct:s *" is "struct s *".
std::string TypeOf(std::string_view TypeRef) {
  const std::size_t Colon = TypeRef.find(':');
  if (Colon == std::string_view::npos) return std::string(TypeRef);
  const std::string_view Kind = TypeRef.substr(0, Colon), Rest = TypeRef.substr(Colon + 1);
  if (Kind == "typename") return std::string(Rest);
  return std::string(Kind) + " " + std::string(Rest);
}

// The struct, union, enum or class a typedef names, by the name its
// members give as their scope: "X" of "struct:X *" or of "union:X
// av_alias"; empty where it names none.
std::string_view TypeNamed(const SourceTag& Tag) {
  const std::string_view TypeRef = Tag.TypeRef;
  const std::size_t Colon = TypeRef.find(':');
  if (Tag.Kind != "typedef" || Colon == std::string_view::npos ||
      !IsTypeKind(TypeRef.substr(0, Colon))) {
    return {};
  }
  const std::string_view Named = TypeRef.substr(Colon + 1);
  return Named.substr(0, Named.find_first_of(" *&"));
}

// Where the typedef Tag defines a type along with itself (typedef struct
// X { ... } Name;), that type's tag among Tags; else null.
const SourceTag* DefinedAlong(const std::vector<SourceTag>& Tags, const SourceTag& Tag) {
  const std::string_view Named = TypeNamed(Tag);
  if (Named.empty()) return nullptr;
  for (const SourceTag& Type : Tags) {
    if (Type.LineNumber > Tag.LineNumber) break;
    if (IsTypeKind(Type.Kind) && Type.EndLine >= Tag.LineNumber && FullName(Type) == Named) {
      return &Type;
    }
  }
  return nullptr;
}

// A typedef of a type defined elsewhere (typedef struct X X;) only
// declares the name: where the definition matches too, it is shown.
bool Forward(const std::vector<SourceTag>& Tags, const SourceTag& Tag) {
  return !TypeNamed(Tag).empty() && !DefinedAlong(Tags, Tag);
}

// The name a title looks for, blanks at its ends aside, and the kind it
// must be: "struct X" (union, enum) is X, a struct.
std::string_view TitleName(std::string_view Title, std::string_view& Kind) {
  Title = Trimmed(Title);
  Kind = {};
  for (std::string_view Word : {"struct", "union", "enum"}) {
    if (Title.size() > Word.size() + 1 && Title.starts_with(Word) &&
        (Title[Word.size()] == ' ' || Title[Word.size()] == '\t')) {
      const std::string_view Name = Trimmed(Title.substr(Word.size()));
      if (!Name.empty() && std::all_of(Name.begin(), Name.end(), IsWordByte)) {
        Kind = Word;
        return Name;
      }
    }
  }
  return Title;
}

// The tag Title names in Tags (of Kind, where given) nearest after Line,
// else nearest before it, a definition before a forward declaration; null
// for none.
const SourceTag* Nearest(const std::vector<SourceTag>& Tags, std::string_view Title,
                         std::string_view Kind, std::int64_t Line) {
  const SourceTag* Found[2][2] = {};  // [forward][after]
  bool IsFunction;
  for (const SourceTag& Tag : Tags) {
    if (Tag.Name != Title || !Declares(Tag, IsFunction)) continue;
    if (!Kind.empty() && Tag.Kind != Kind) continue;
    const bool After = Tag.LineNumber > Line;
    const SourceTag*& Place = Found[Forward(Tags, Tag)][After];
    if (!After || !Place) Place = &Tag;
  }
  for (const auto& Choice : Found) {
    if (Choice[1]) return Choice[1];
    if (Choice[0]) return Choice[0];
  }
  return nullptr;
}

// What an entry's declaration needs: the tag, where its text starts (the
// type that a typedef defines along with itself, else the tag), its
// members or parameters, and which entry.
struct Wanted {
  const SourceTag* Tag;
  const SourceTag* Body;
  std::vector<const SourceTag*> Parts;
  std::size_t Entry;
};

// The tags that are Body's members, or Tag's parameters.
std::vector<const SourceTag*> PartsOf(const std::vector<SourceTag>& Tags, const SourceTag& Tag,
                                      const SourceTag& Body) {
  std::vector<const SourceTag*> Parts;
  const std::string Scope = FullName(Body);
  const bool Function = IsFunctionKind(Tag.Kind);
  // A prototype's parameters and its definition's share a scope: each
  // has those within its own lines.
  const std::int64_t End =
      Body.EndLine > 0 ? Body.EndLine : Body.LineNumber + std::int64_t{kMostLines};
  for (const SourceTag& Part : Tags) {
    if (Part.LineNumber < Body.LineNumber) continue;
    if (Part.LineNumber > End) break;
    if (Part.Scope != Scope) continue;
    if (Function ? Part.Kind == "parameter" : !MemberKind(Part).empty()) Parts.push_back(&Part);
  }
  return Parts;
}

// A line of File into Line, its line feed too where it fits, but at most
// Most bytes of it: the rest is read past. False at the end of the data.
bool ReadLineUpTo(TextStream& File, std::string& Line, std::size_t Most) {
  Line.clear();
  bool Any = false;
  for (;;) {
    std::string_view Bytes = BufferedBytes(File);
    if (Bytes.empty()) return Any;
    Any = true;
    const std::size_t Feed = Bytes.find('\n');
    const std::size_t Take = Feed == std::string_view::npos ? Bytes.size() : Feed + 1;
    if (Line.size() < Most) Line.append(Bytes.substr(0, std::min(Take, Most - Line.size())));
    ConsumeBytes(File, Take);
    if (Feed != std::string_view::npos) return true;
  }
}

// Opens the file the scan read as Name, where Name still leads to it and
// it has not changed since; else says why not in Why.
bool OpenAsRead(TextStream& File, const std::string& Name, const FileIdentity& Read,
                std::string& Why) {
  const int Fd = OpenAsRead(Name, Read, Why);
  return Fd >= 0 && AttachForReading(File, Fd, false);
}

// Said once a file in a run, though both options read it.
void NoDeclarations(const std::string& Name, const std::string& Why) {
  for (const RunMessage& Said : RunMessages()) {
    if (Said.Text == "No declarations for file" && Said.FileName == Name) return;
  }
  NoteError({true, "No declarations for file", Name, 0, 0, Why},
            "TALVEN Warning: No declarations for file %s: %s.\n", Name.c_str(), Why.c_str());
}

// The lines Needed of the file the scan read as Name, by number, each cut
// to its first NUL, its line feed dropped. False, having said why (or set
// Unread to why, where given), where that file cannot be read.
bool ReadLinesOf(const std::string& Name, const FileIdentity& Read,
                 const std::set<std::int64_t>& Needed, std::map<std::int64_t, std::string>& Lines,
                 std::string* Unread = nullptr) {
  TextStream File;
  std::string Why;
  if (!OpenAsRead(File, Name, Read, Why)) {
    if (Unread) *Unread = Why;
    if (!Unread) NoDeclarations(Name, Why);
    return false;
  }
  const std::int64_t Last = Needed.empty() ? 0 : *Needed.rbegin();
  std::string Line;
  for (std::int64_t Number = 1; Number <= Last && ReadLineUpTo(File, Line, kLongestLineRead);
       ++Number) {
    if (!Needed.count(Number)) continue;
    if (!Line.empty() && Line.back() == '\n') Line.pop_back();
    Lines[Number] = Line.substr(0, Line.find('\0'));
  }
  if (File.Failed) {
    if (Unread) *Unread = std::strerror(File.ErrorNumber);
    if (!Unread) NoDeclarations(Name, std::strerror(File.ErrorNumber));
    return false;
  }
  return true;
}

// The lines a declaration's words before its name may stand on, from
// Line up.
void NeedLinesAbove(std::set<std::int64_t>& Needed, std::int64_t Line) {
  for (std::size_t k = 0; k <= kMostLinesAbove; ++k) {
    Needed.insert(Line - static_cast<std::int64_t>(k));
  }
}

// The lines just above Line in Lines, the nearest last, as many as are
// there of kMostLinesAbove.
std::vector<std::string_view> LinesAbove(const std::map<std::int64_t, std::string>& Lines,
                                         std::int64_t Line) {
  std::vector<std::string_view> Above;
  for (std::int64_t Number = std::max<std::int64_t>(1, Line - std::int64_t{kMostLinesAbove});
       Number < Line; ++Number) {
    auto At = Lines.find(Number);
    Above.push_back(At == Lines.end() ? std::string_view() : std::string_view(At->second));
  }
  return Above;
}

// Whether the declaration that names Name on line Number says static in its
// words before the name, there or on the lines above that are part of it,
// so that macros between (static av_always_inline ...) do not hide it.
bool StaticByText(const std::map<std::int64_t, std::string>& Lines, std::string_view Name,
                  std::int64_t Number) {
  auto At = Lines.find(Number);
  if (At == Lines.end()) return false;
  const std::string_view Line = At->second;
  const std::string_view Before = Line.substr(0, std::min(WordAt(Line, Name), Line.size()));
  const std::size_t From = StartOnLine(Before);
  std::vector<std::string_view> Parts;
  if (From == 0) Parts = PartsAbove(LinesAbove(Lines, Number));
  return WordAt(Joined(Parts, Before.substr(From)), "static") != std::string_view::npos;
}

// The last line of what Want shows: a type's closing line, a macro's last
// (never short of as far as a declaration is looked for), or as far as a
// declaration is looked for; one past the bound where it goes on.
std::int64_t LastLineOf(const Wanted& Want) {
  const SourceTag& Body = *Want.Body;
  const std::int64_t LookedFor = Body.LineNumber + std::int64_t{kMostLines} - 1;
  const bool Macro = Body.Kind == "macro";
  if (!IsTypeKind(Body.Kind) && !Macro) return LookedFor;
  std::int64_t Last = std::max({Body.EndLine, Want.Tag->LineNumber, Body.LineNumber});
  if (Macro) Last = std::max(Last, LookedFor);
  return std::min(Last, Body.LineNumber + std::int64_t{kMostBodyLines});
}

// How many lines Want's definition has from its tag's, where ctags gives
// its end; 0 where it does not.
std::size_t LinesInAll(const Wanted& Want) {
  const SourceTag& Body = *Want.Body;
  if (Body.EndLine < Body.LineNumber) return 0;
  return static_cast<std::size_t>(std::max(Body.EndLine, Want.Tag->LineNumber) - Body.LineNumber +
                                  1);
}

// What tools are told of Want's declaration beyond its text: a type's
// members on the lines it shows (Body, from its tag's line on, through
// LastShown), each with what its comments say of it. One past a cut, or
// past what is read of a long line, is not in the text, and a runaway
// type's would outgrow it.
std::shared_ptr<DeclarationDetail> DetailOf(const Wanted& Want,
                                            const std::map<std::int64_t, std::string>& Lines,
                                            const std::vector<std::string_view>& Body,
                                            std::int64_t LastShown) {
  auto Detail = std::make_shared<DeclarationDetail>();
  const SourceTag& Tag = *Want.Tag;
  Detail->Kind = Tag.Kind == "externvar" ? "extern" : Tag.Kind;
  const bool Function = IsFunctionKind(Tag.Kind);
  if (Function) Detail->Returns = TypeOf(Tag.TypeRef);
  std::vector<MemberPlace> Places;
  for (const SourceTag* Part : Want.Parts) {
    if (Function) {
      Detail->Parameters.push_back(
          {Anonymous(Part->Name) ? "" : Part->Name, TypeOf(Part->TypeRef)});
      continue;
    }
    if (Part->LineNumber > LastShown) continue;
    auto Line = Lines.find(Part->LineNumber);
    if (Line != Lines.end() && Line->second.size() >= kLongestLineRead &&
        WordAt(Line->second, Part->Name) == std::string_view::npos) {
      continue;
    }
    Detail->Members.push_back({Part->Name, std::string(MemberKind(*Part)), Part->LineNumber,
                               Line == Lines.end() ? "" : MemberText(Line->second, Part->Name)});
    Places.push_back(
        {static_cast<std::size_t>(Part->LineNumber - Want.Body->LineNumber), Part->Name});
  }
  if (!Places.empty()) {
    std::vector<std::string> Docs = MemberDocs(Body, Places);
    for (std::size_t k = 0; k < Docs.size(); ++k) Detail->Members[k].Doc = std::move(Docs[k]);
  }
  // ctags gives no parameter for the variable arguments its signature shows.
  if (Function && (Tag.Signature.ends_with(",...)") || Tag.Signature == "(...)")) {
    Detail->Parameters.push_back({"", "..."});
  }
  return Detail;
}

// Reads the lines of Name that the wanted declarations stand on, and
// those above them, and sets each entry's declaration; where they cannot
// be read, Unread says why.
void ReadDeclarations(const std::string& Name, const FileIdentity& Read,
                      const std::vector<Wanted>& Wants, std::vector<GlossaryEntry>& Glossary,
                      const MacroFacts* Macros, std::string* Unread) {
  std::set<std::int64_t> Needed;
  for (const Wanted& Want : Wants) {
    for (std::int64_t Line = Want.Body->LineNumber; Line <= LastLineOf(Want); ++Line)
      Needed.insert(Line);
    NeedLinesAbove(Needed, Want.Body->LineNumber);
  }
  std::map<std::int64_t, std::string> Lines;  // only the lines needed, by number
  if (!ReadLinesOf(Name, Read, Needed, Lines, Unread)) return;
  for (const Wanted& Want : Wants) {
    const SourceTag& Body = *Want.Body;
    std::vector<std::string_view> From;
    for (auto At = Lines.find(Body.LineNumber);
         At != Lines.end() && At->first <= LastLineOf(Want) &&
         At->first == Body.LineNumber + static_cast<std::int64_t>(From.size());
         ++At) {
      From.push_back(At->second);
    }
    if (From.empty()) continue;
    GlossaryEntry& Entry = Glossary[Want.Entry];
    std::size_t StartsAbove = 0, Shown = 0;
    std::vector<std::string_view> Above = LinesAbove(Lines, Body.LineNumber);
    // A line that opens a block (LIB_BEGIN_DECL: extern "C" {) ends what
    // comes before, as a blank line does.
    for (std::string_view& Line : Above) {
      if (Macros && OpensBlockAlone(*Macros, Line)) Line = {};
    }
    std::string Text =
        DeclarationOf(Above, From, Body.Name, Body.Kind, &StartsAbove, LinesInAll(Want), &Shown);
    const std::int64_t Start = Body.LineNumber - static_cast<std::int64_t>(StartsAbove);
    auto Detail = DetailOf(Want, Lines, From, Start + static_cast<std::int64_t>(Shown) - 1);
    Detail->Text = std::move(Text);
    Detail->Line = Start;
    if (Macros && (IsFunctionKind(Body.Kind) || Body.Kind == "variable" ||
                   Body.Kind == "externvar" || Body.Kind == "typedef")) {
      const std::string_view Words = Detail->Text;
      Detail->Attributes = MacrosAmong(*Macros, Words.substr(0, WordAt(Words, Body.Name)));
    }
    if (Name != Entry.FileName) Detail->FileName = Name;
    Entry.Detail = std::move(Detail);
  }
}

// The index of each name's first place in the list.
std::unordered_map<std::string, std::size_t> FirstPlaces(const std::vector<std::string>& Names) {
  std::unordered_map<std::string, std::size_t> Places;
  for (std::size_t i = 0; i < Names.size(); ++i) Places.emplace(Names[i], i);
  return Places;
}

}  // namespace

std::string DeclarationOf(const std::vector<std::string_view>& Above,
                          const std::vector<std::string_view>& Lines, std::string_view Name,
                          std::string_view Kind, std::size_t* StartsAbove, std::size_t InAll,
                          std::size_t* Shown) {
  if (StartsAbove) *StartsAbove = 0;
  std::size_t Kept = 1;  // a declaration joined on one line
  if (Shown) *Shown = Kept;
  std::string_view First = Lines.front();
  if (Kind == "macro" || IsTypeKind(Kind)) {
    std::string Text = Kind == "macro" ? MacroOf(Lines, InAll, Kept)
                                       : BodyOf(Above, Lines, Name, StartsAbove, InAll, Kept);
    if (Shown) *Shown = Kept;
    return Text;
  }
  if (!IsFunctionKind(Kind)) return StatementOf(Above, Lines, Name, Kind != "typedef", StartsAbove);
  const std::size_t NameAt = std::min(WordAt(First, Name), First.size());
  // From the end of what comes before it: the lines above that are part of
  // it (a return type, export macros), and its own line from there.
  const std::size_t From = StartOnLine(First.substr(0, NameAt));
  std::vector<std::string_view> Parts;
  if (From == 0) Parts = PartsAbove(Above);
  if (StartsAbove) *StartsAbove = Parts.size();
  First.remove_prefix(From);
  std::string Text = Joined(Parts, First);
  if (NameAt < Lines.front().size()) {
    // Through the parenthesis that closes the declarator, as C counts
    // them: none in a comment, a string or a character constant; a
    // declarator that goes on with a parenthesis (a function that returns
    // a function pointer) goes on.
    Lexer State;
    for (std::string_view Part : Parts) Scan(State, Part, 0, false);
    Scan(State, First.substr(0, NameAt - From), 0, false);
    State.Opened = false;
    for (std::size_t k = 0; k < Lines.size() && k < kMostLines; ++k) {
      const std::string_view Line = k == 0 ? First : Lines[k];
      const std::size_t End = Scan(State, Line, k == 0 ? NameAt - From : 0, true);
      if (End == kEndedBefore) {
        Text = Joined(Parts, {});
        break;
      }
      if (End != std::string_view::npos) {
        Text = Joined(Parts, Line.substr(0, End));
        break;
      }
      Parts.push_back(Line);
      if (State.Closed && k + 1 == Lines.size()) Text = Joined(Parts, {});
    }
  }
  return Cut(std::move(Text));
}

void StartFinding(DeclarationFinder& Finder, std::vector<GlossaryEntry>& Glossary,
                  const std::vector<std::string>& FileNames, const std::vector<FileIdentity>& Read,
                  const MacroFacts* Macros) {
  Finder.Glossary = &Glossary;
  Finder.FileNames = &FileNames;
  Finder.Read = &Read;
  Finder.Macros = Macros;
  const auto Places = FirstPlaces(FileNames);
  Finder.Reached = std::min(Read.size(), FileNames.size());
  Finder.Homes.assign(Finder.Reached, {});
  Finder.Looked.assign(Finder.Reached, false);
  Finder.Unread.assign(Finder.Reached, "");
  for (std::size_t e = 0; e < Glossary.size(); ++e) {
    const GlossaryEntry& Entry = Glossary[e];
    if (Entry.RecType != kFunctionRecord && Entry.RecType != kDataRecord) continue;
    auto Place = Places.find(Entry.FileName);
    if (Place == Places.end() || Place->second >= Finder.Reached) continue;
    Finder.Homes[Place->second].push_back(e);
    std::string_view Kind;
    const std::string_view Name = TitleName(Entry.Title, Kind);
    auto [At, New] = Finder.Elsewhere.try_emplace({Name, Kind});
    if (New) Finder.Kinds[Name].push_back(&*At);
    ++At->second.Unsettled;
  }
  for (std::size_t i = 0; i < Finder.Reached; ++i) {
    if (Places.at(FileNames[i]) != i) Finder.Looked[i] = true;  // listed before
  }
}

namespace {

// Whether any entry may still want a declaration from another file.
bool Open(const DeclarationFinder::Search& Search) {
  return Search.Unsettled > 0 || !Search.Waiting.empty();
}

// Reads the declarations Wants of the file at Place, saying later why
// where it cannot be read.
void ReadWanted(DeclarationFinder& Finder, std::size_t Place, const std::vector<Wanted>& Wants) {
  if (Wants.empty()) return;
  ReadDeclarations((*Finder.FileNames)[Place], (*Finder.Read)[Place], Wants, *Finder.Glossary,
                   Finder.Macros, &Finder.Unread[Place]);
}

}  // namespace

void FindInFile(DeclarationFinder& Finder, std::size_t Place, std::vector<SourceTag>& Found) {
  if (Place >= Finder.Reached || Finder.Looked[Place]) return;
  Finder.Looked[Place] = true;
  std::stable_sort(Found.begin(), Found.end(), [](const SourceTag& A, const SourceTag& B) {
    return A.LineNumber < B.LineNumber;
  });
  std::vector<Wanted> Wants;
  auto Want = [&](const SourceTag& Tag, std::size_t e) {
    const SourceTag* Along = DefinedAlong(Found, Tag);
    const SourceTag& Body = Along ? *Along : Tag;
    Wants.push_back({&Tag, &Body, PartsOf(Found, Tag, Body), e});
  };
  for (std::size_t e : Finder.Homes[Place]) {
    const GlossaryEntry& Entry = (*Finder.Glossary)[e];
    std::string_view Kind;
    const std::string_view Name = TitleName(Entry.Title, Kind);
    DeclarationFinder::Search& Search = Finder.Elsewhere.find({Name, Kind})->second;
    --Search.Unsettled;
    if (const SourceTag* Tag = Nearest(Found, Name, Kind, Entry.LineNumber)) {
      Want(*Tag, e);
    } else {
      Search.Waiting.push_back(e);
    }
    // Settled at home: nothing of another file is wanted for it.
    if (!Open(Search)) std::vector<SourceTag>().swap(Search.Tags);
  }
  std::vector<std::size_t>().swap(Finder.Homes[Place]);
  ReadWanted(Finder, Place, Wants);
  // What this file declares that an entry of another file may want, where
  // no earlier file declares it: its tags are kept, the first file's.
  std::set<std::string_view> Named;
  for (const SourceTag& Tag : Found) {
    if (Finder.Kinds.contains(Tag.Name)) Named.insert(Tag.Name);
  }
  for (std::string_view Name : Named) {
    for (auto* Each : Finder.Kinds.find(Name)->second) {
      DeclarationFinder::Search& Search = Each->second;
      if (!Open(Search) || Place >= Search.Place) continue;
      const SourceTag* Tag = Nearest(Found, Name, Each->first.second, 0);
      if (!Tag) continue;
      const SourceTag* Along = DefinedAlong(Found, *Tag);
      const SourceTag& Body = Along ? *Along : *Tag;
      Search.Place = Place;
      Search.Tags = {*Tag, Body};
      for (const SourceTag* Part : PartsOf(Found, *Tag, Body)) Search.Tags.push_back(*Part);
    }
  }
  std::vector<SourceTag>().swap(Found);
}

void FinishFinding(DeclarationFinder& Finder) {
  // A file ctags never finished (not given to it): its entries want
  // declarations from the others.
  for (std::size_t Place = 0; Place < Finder.Reached; ++Place) {
    if (!Finder.Looked[Place]) {
      std::vector<SourceTag> None;
      FindInFile(Finder, Place, None);
    }
  }
  std::map<std::size_t, std::vector<Wanted>> Wants;  // by the file's place, in list order
  for (auto& [Key, Search] : Finder.Elsewhere) {
    if (Search.Waiting.empty() || Search.Place == SIZE_MAX) continue;
    std::vector<const SourceTag*> Parts;
    for (std::size_t k = 2; k < Search.Tags.size(); ++k) Parts.push_back(&Search.Tags[k]);
    for (std::size_t e : Search.Waiting) {
      Wants[Search.Place].push_back({&Search.Tags[0], &Search.Tags[1], Parts, e});
    }
  }
  for (const auto& [Place, Wanting] : Wants) ReadWanted(Finder, Place, Wanting);
  // Said in list order, once the declarations are made.
  for (std::size_t Place = 0; Place < Finder.Reached; ++Place) {
    if (!Finder.Unread[Place].empty()) {
      NoDeclarations((*Finder.FileNames)[Place], Finder.Unread[Place]);
    }
  }
  Finder = {};
}

void FindDeclarations(std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::string>& FileNames,
                      std::vector<std::vector<SourceTag>>& Tags,
                      const std::vector<FileIdentity>& Read, const MacroFacts* Macros) {
  DeclarationFinder Finder;
  StartFinding(Finder, Glossary, FileNames, Read, Macros);
  for (std::size_t Place = 0; Place < Tags.size(); ++Place) FindInFile(Finder, Place, Tags[Place]);
  FinishFinding(Finder);
}

void WarnUndocumented(const std::vector<GlossaryEntry>& Glossary,
                      const std::vector<std::string>& FileNames,
                      std::vector<UndocumentedTags>& Found, const std::vector<FileIdentity>& Read,
                      const NameHashes& Macros) {
  using Entry = UndocumentedTags::Entry;
  const TagInterest Documented = InterestOf(Glossary, false, true);
  const auto Places = FirstPlaces(FileNames);
  const std::size_t Files = std::min({FileNames.size(), Read.size(), Found.size()});
  // Each place a name stands at, by the name (a function and a variable
  // apart), then in list and line order: a prototype in a header and its
  // definition in a source are one item, warned of at its first place
  // whose words do not say static.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Spots;  // file, entry
  std::size_t Count = 0;
  for (std::size_t i = 0; i < Files; ++i) Count += Found[i].Entries.size();
  Spots.reserve(Count);
  for (std::size_t i = 0; i < Files; ++i) {
    if (Places.at(FileNames[i]) != i) {
      Found[i] = {};  // listed before
      continue;
    }
    std::erase_if(Found[i].Entries, [&](const Entry& Each) {
      const std::string_view Name = Found[i].NameOf(Each);
      const bool Function = (Each.Size & UndocumentedTags::kFunction) != 0;
      return (!Function && Macros.Contains(Name)) ||
             (Function ? Documented.Functions : Documented.Data).contains(Name);
    });
    for (std::size_t k = 0; k < Found[i].Entries.size(); ++k) {
      Spots.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k));
    }
  }
  auto EntryOf = [&](const std::pair<std::uint32_t, std::uint32_t>& At) -> Entry& {
    return Found[At.first].Entries[At.second];
  };
  auto Key = [&](const std::pair<std::uint32_t, std::uint32_t>& At) {
    return std::make_pair((EntryOf(At).Size & UndocumentedTags::kFunction) != 0,
                          Found[At.first].NameOf(EntryOf(At)));
  };
  std::stable_sort(Spots.begin(), Spots.end(), [&](const auto& A, const auto& B) {
    return Key(A) < Key(B);  // stable: list and line order within a name
  });
  // Each name's first place, then, where its words say static, the next:
  // a round reads each file that holds a place to look at once.
  std::vector<std::size_t> Next;  // for each name, its place being looked at
  for (std::size_t p = 0; p < Spots.size(); ++p) {
    if (p == 0 || Key(Spots[p]) != Key(Spots[p - 1])) Next.push_back(p);
  }
  std::vector<std::string> Unread(Files);  // why a file could not be read
  std::vector<std::size_t> Looking(Next.size());
  for (std::size_t g = 0; g < Next.size(); ++g) Looking[g] = g;
  while (!Looking.empty()) {
    std::map<std::uint32_t, std::vector<std::size_t>>
        ByFile;  // the names each file is looked at for
    for (std::size_t g : Looking) ByFile[Spots[Next[g]].first].push_back(g);
    Looking.clear();
    for (const auto& [File, Names] : ByFile) {
      std::set<std::int64_t> Needed;
      for (std::size_t g : Names) NeedLinesAbove(Needed, EntryOf(Spots[Next[g]]).LineNumber);
      std::map<std::int64_t, std::string> Lines;
      const bool Readable = Unread[File].empty() &&
                            ReadLinesOf(FileNames[File], Read[File], Needed, Lines, &Unread[File]);
      for (std::size_t g : Names) {
        Entry& Each = EntryOf(Spots[Next[g]]);
        // ctags gives no file scope where a macro stands after static:
        // the text says it.
        if (Readable && !StaticByText(Lines, Found[File].NameOf(Each), Each.LineNumber)) {
          Each.Size |= UndocumentedTags::kChosen;
          continue;
        }
        const std::size_t After = Next[g] + 1;
        if (After < Spots.size() && Key(Spots[After]) == Key(Spots[Next[g]])) {
          Next[g] = After;
          Looking.push_back(g);
        }
      }
    }
  }
  // What chose them goes before the messages come.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(Spots);
  std::vector<std::size_t>().swap(Next);
  std::vector<std::size_t>().swap(Looking);
  // Said in list order, then line order; each file's own kept no longer
  // than its turn.
  for (std::size_t i = 0; i < Files; ++i) {
    if (!Unread[i].empty()) NoDeclarations(FileNames[i], Unread[i]);
    for (const Entry& Each : Found[i].Entries) {
      if (!(Each.Size & UndocumentedTags::kChosen)) continue;
      const bool Function = (Each.Size & UndocumentedTags::kFunction) != 0;
      const char* Kind = Function ? "function" : "variable";
      const std::string Name(Found[i].NameOf(Each));
      NoteError({true, Function ? "No block for function" : "No block for variable", FileNames[i],
                 Each.LineNumber, 0, Name},
                "TALVEN Warning: No block for %s %s at line %lld in file %s.\n", Kind, Name.c_str(),
                static_cast<long long>(Each.LineNumber), FileNames[i].c_str());
    }
    Found[i] = {};
  }
}

BlankLines BlockTextLines(const std::vector<GlossaryEntry>& Glossary,
                          const std::vector<std::string>& FileNames) {
  // Each file's blocks, as the lines strictly between header and end.
  std::unordered_map<std::string_view, std::vector<LineRange>> Blocks;
  for (const GlossaryEntry& Entry : Glossary) {
    if (Entry.TextLines == 0) continue;
    const auto Last = Entry.LineNumber + static_cast<std::int64_t>(Entry.TextLines);
    Blocks[Entry.FileName].push_back({Entry.LineNumber + 1, Last});
  }
  BlankLines Lines(FileNames.size());
  for (auto& [File, Ranges] : Blocks) {
    std::sort(Ranges.begin(), Ranges.end(),
              [](const LineRange& A, const LineRange& B) { return A.First < B.First; });
  }
  for (std::size_t i = 0; i < FileNames.size(); ++i) {
    auto Found = Blocks.find(FileNames[i]);
    if (Found != Blocks.end()) Lines[i] = Found->second;
  }
  return Lines;
}

TagInterest InterestOf(const std::vector<GlossaryEntry>& Glossary, bool Declarations,
                       bool Undocumented) {
  TagInterest Interest;
  Interest.Declarations = Declarations;
  Interest.Undocumented = Undocumented;
  for (const GlossaryEntry& Entry : Glossary) {
    if (Entry.RecType == kFunctionRecord) Interest.Functions.emplace(Trimmed(Entry.Title));
    if (Entry.RecType != kDataRecord) continue;
    Interest.Data.emplace(Trimmed(Entry.Title));
    // "struct X" documents X, as a declaration names it.
    std::string_view Kind;
    const std::string_view Name = TitleName(Entry.Title, Kind);
    if (!Kind.empty()) Interest.Data.emplace(Name);
  }
  return Interest;
}

TagUse UseOf(const TagInterest& Interest, const SourceTag& Tag) {
  bool IsFunction;
  TagUse Use = TagUse::kNone;
  if (Interest.Declarations) {
    auto Titled = [&](std::string_view Name) {
      return Interest.Functions.contains(Name) || Interest.Data.contains(Name);
    };
    // What a declaration shows beside its text: a function's parameters,
    // a type's members, and the types a typedef names that have no name
    // of their own, with theirs.
    if ((Declares(Tag, IsFunction) && Titled(Tag.Name)) ||
        (Tag.Kind == "parameter" && Interest.Functions.contains(LastPart(Tag.Scope))) ||
        !MemberKind(Tag).empty() || (IsTypeKind(Tag.Kind) && TopLevel(Tag))) {
      Use = TagUse::kDeclaration;
    }
  }
  if (Interest.Undocumented && Counted(Tag, IsFunction) &&
      !(IsFunction ? Interest.Functions : Interest.Data).count(Tag.Name)) {
    Use = Use | TagUse::kUndocumented;
  }
  return Use;
}

bool NamesAParameter(std::string_view Signature) {
  static const std::set<std::string, std::less<>> kTypeWords = {
      "void",   "char",     "short",    "int",   "long",     "float",     "double",
      "signed", "unsigned", "_Bool",    "const", "volatile", "restrict",  "struct",
      "union",  "enum",     "register", "bool",  "_Complex", "__restrict"};
  if (Signature.starts_with('(')) Signature.remove_prefix(1);
  if (Signature.ends_with(')')) Signature.remove_suffix(1);
  int Depth = 0;
  std::size_t Start = 0;
  for (std::size_t At = 0; At <= Signature.size(); ++At) {
    const char c = At < Signature.size() ? Signature[At] : ',';
    if (c == '(' || c == '[') ++Depth;
    if (c == ')' || c == ']') --Depth;
    if (c != ',' || Depth > 0) continue;
    std::string_view Part = Trimmed(Signature.substr(Start, At - Start));
    Start = At + 1;
    // A pointer to a function, its name in parentheses: (*name)(...).
    const std::size_t Star = Part.find("(*");
    if (Star != std::string_view::npos && Star + 2 < Part.size() && IsWordByte(Part[Star + 2])) {
      return true;
    }
    // An array's brackets after the name; a ']' without its '[' is none.
    while (Part.ends_with(']') && Part.rfind('[') != std::string_view::npos) {
      Part = Trimmed(Part.substr(0, Part.rfind('[')));
    }
    std::size_t NameStart = Part.size();
    while (NameStart > 0 && IsWordByte(Part[NameStart - 1])) --NameStart;
    const std::string_view Name = Part.substr(NameStart);
    if (Name.empty() || NameStart == 0 || kTypeWords.contains(Name)) continue;
    if (Name.front() >= '0' && Name.front() <= '9') continue;
    // struct X names a type, not a parameter.
    const std::string_view Before = Trimmed(Part.substr(0, NameStart));
    if (Before.ends_with("struct") || Before.ends_with("union") || Before.ends_with("enum")) {
      continue;
    }
    return true;  // a type, then a name
  }
  return false;
}

bool IsMacroUse(const MacroFacts& Macros, const SourceTag& Tag, std::size_t Place) {
  return IsFunctionKind(Tag.Kind) && TopLevel(Tag) &&
         IsMacroUse(Macros, Tag.Name, Place, Tag.LineNumber) && !NamesAParameter(Tag.Signature);
}
