#include "macros.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "encoding.h"

namespace {

// A logical #define line longer than this is code of its own, not words
// around a declaration: it is not looked into.
constexpr std::size_t kLongestDefine = 1 << 16;
// Chains of macros that count are short (U_CAPI, U_CFUNC, U_EXPORT);
// past this many rounds a chain is taken to go nowhere.
constexpr int kMostRounds = 32;

// Words that change nothing a tag shows: linkage, inlining, calling
// conventions, the compilers' own marks.
constexpr std::string_view kPassedWords[] = {
    "extern",     "inline",    "__inline",      "__inline__", "__forceinline", "__cdecl",
    "_cdecl",     "__stdcall", "_stdcall",      "__fastcall", "_fastcall",     "__vectorcall",
    "__thiscall", "__clrcall", "__pascal",      "_pascal",    "__syscall",     "__export",
    "_export",    "__import",  "__extension__", "__restrict", "__restrict__",
};
// Words whose parenthesized group goes with them.
constexpr std::string_view kGroupWords[] = {"__attribute__", "__attribute", "__declspec", "_Pragma",
                                            "__pragma",      "__asm__",     "__asm"};

bool OneOf(std::string_view Word, const auto& Words) {
  return std::find(std::begin(Words), std::end(Words), Word) != std::end(Words);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::size_t SkipBlanks(std::string_view Text, std::size_t At) {
  while (At < Text.size() && IsBlank(Text[At])) ++At;
  return At;
}

std::size_t WordEnd(std::string_view Text, std::size_t At) {
  while (At < Text.size() && IsWordByte(Text[At])) ++At;
  return At;
}

// Just past the quoted string or character constant at Text[At]; npos
// where it does not close.
std::size_t PastQuoted(std::string_view Text, std::size_t At) {
  const char Quote = Text[At];
  for (++At; At < Text.size(); ++At) {
    if (Text[At] == '\\') {
      ++At;
    } else if (Text[At] == Quote) {
      return At + 1;
    }
  }
  return std::string_view::npos;
}

// Just past the group that opens at Text[At], '(' or '[', strings inside
// it passed over; npos where it does not close.
std::size_t PastGroup(std::string_view Text, std::size_t At) {
  int Depth = 0;
  while (At < Text.size()) {
    const char c = Text[At];
    if (c == '"' || c == '\'') {
      At = PastQuoted(Text, At);
      if (At == std::string_view::npos) return At;
      continue;
    }
    if (c == '(' || c == '[') ++Depth;
    if ((c == ')' || c == ']') && --Depth == 0) return At + 1;
    ++At;
  }
  return std::string_view::npos;
}

// The #define's text, Text the rest of its first line on and its
// continued lines: the backslash-newlines dropped, each comment a blank.
// Empty, with Whole false, where a comment does not end on it.
std::string Cleaned(std::string_view Text, bool& Whole) {
  std::string Out;
  Whole = true;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\\') {
      std::size_t Feed = i + 1;
      if (Feed < Text.size() && Text[Feed] == '\r') ++Feed;
      if (Feed == Text.size() || Text[Feed] == '\n') {
        i = Feed;  // the line goes on
        continue;
      }
    }
    if (c == '\n') break;
    if (c == '/' && i + 1 < Text.size() && Text[i + 1] == '/') break;
    if (c == '/' && i + 1 < Text.size() && Text[i + 1] == '*') {
      const std::size_t End = Text.find("*/", i + 2);
      if (End == std::string_view::npos) {
        Whole = false;
        return {};
      }
      Out.push_back(' ');
      i = End + 1;
      continue;
    }
    if (c == '"' || c == '\'') {
      const std::size_t End = PastQuoted(Text, i);
      const std::size_t Line = Text.find('\n', i);
      if (End == std::string_view::npos || (Line != std::string_view::npos && End > Line)) {
        Whole = false;  // a quote that does not close on its line
        return {};
      }
      Out.append(Text.substr(i, End - i));
      i = End - 1;
      continue;
    }
    Out.push_back(c);
  }
  return Out;
}

// Whether Body, the replacement of a macro with Parameters, is made only
// of words that count (or of macros, which Resolve looks at), and what it
// is: Definition gets its findings.
bool Summarize(std::string_view Body, const std::vector<std::string_view>& Parameters,
               MacroDefinition& Definition) {
  std::size_t At = SkipBlanks(Body, 0);
  bool Argument = false;
  int Depth = 0;  // of the parentheses around its argument
  while (At < Body.size()) {
    const char c = Body[At];
    if (c == '(' || c == ')' || c == '*') {
      // A pointer to its argument, as a callback member's declarator
      // has it: LIB_CALLBACK(name) (LIBCALL *name).
      Depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      if (Depth < 0) return false;
      Definition.Leaves.push_back(c);
      ++At;
    } else if (c == '[' && At + 1 < Body.size() && Body[At + 1] == '[') {  // [[deprecated]]
      At = PastGroup(Body, At);
      if (At == std::string_view::npos) return false;
    } else if (IsWordByte(c) && !(c >= '0' && c <= '9')) {
      const std::size_t End = WordEnd(Body, At);
      const std::string_view Word = Body.substr(At, End - At);
      const std::size_t Next = SkipBlanks(Body, End);
      const bool Called = Next < Body.size() && Body[Next] == '(';
      At = End;
      if (OneOf(Word, kGroupWords)) {
        if (!Called) return false;
        At = PastGroup(Body, Next);
        if (At == std::string_view::npos) return false;
      } else if (Word == "extern" && Next < Body.size() && Body[Next] == '"') {
        // extern "C", and the brace that opens its block.
        At = PastQuoted(Body, Next);
        if (At == std::string_view::npos) return false;
        At = SkipBlanks(Body, At);
        if (At < Body.size() && Body[At] == '{') {
          ++At;
          Definition.OpensBlock = true;
        }
      } else if (Word == "static") {
        Definition.Static = true;
      } else if (OneOf(Word, kPassedWords)) {
      } else if (std::find(Parameters.begin(), Parameters.end(), Word) != Parameters.end() ||
                 (Word == "__VA_ARGS__" && !Parameters.empty() && Parameters.back() == "...")) {
        if (Argument) return false;  // two of them: code of its own
        Argument = true;
        Definition.Leaves.append(Word);
      } else {
        Definition.Named.emplace_back(std::string(Word), Called);
        if (Called) {
          At = PastGroup(Body, Next);
          if (At == std::string_view::npos) return false;
        }
      }
    } else {
      return false;
    }
    At = SkipBlanks(Body, At);
  }
  // Punctuation with no argument, or unbalanced, is code of its own.
  if (Depth != 0 || (!Argument && !Definition.Leaves.empty())) return false;
  return !(Definition.Static && Argument);
}

// Whether a macro's body that starts with c is surely code of its own: a
// number, a string, an operator. Most #define lines of a large tree are
// such, and are passed over before they are looked into.
bool SurelyCode(char c) {
  return (c >= '0' && c <= '9') || std::strchr("\"'-+~!{}&<>.=?:;,%|^", c) != nullptr;
}

// Reads the #define whose name starts at Text[0] (a logical line: its
// continued lines with it). LineOf gives its line, which only a
// function-like macro needs.
template <typename LineGiver>
void ReadDefine(std::string_view Text, std::size_t File, const LineGiver& LineOf, bool Guarded,
                std::string_view GuardName, MacroFacts& Facts) {
  std::size_t At = SkipBlanks(Text, 0);
  const std::size_t NameEnd = WordEnd(Text, At);
  if (NameEnd == At || (Text[At] >= '0' && Text[At] <= '9')) return;
  const std::string_view Name = Text.substr(At, NameEnd - At);
  // A function-like macro's '(' follows its name at once.
  const bool FunctionLike = NameEnd < Text.size() && Text[NameEnd] == '(';
  std::size_t BodyAt = NameEnd;
  if (FunctionLike) {
    if (Facts.FunctionLike.find(Name) == Facts.FunctionLike.end()) {
      Facts.FunctionLike.emplace(std::string(Name), std::make_pair(File, LineOf()));
    }
    BodyAt = Text.find(')', NameEnd);
    if (BodyAt == std::string_view::npos) return;
    ++BodyAt;
  }
  const std::size_t First = SkipBlanks(Text, BodyAt);
  if (First < Text.size() && SurelyCode(Text[First])) return;
  if (!FunctionLike) Facts.ObjectLike.Add(Name);
  bool Whole = false;
  const std::string Clean = Cleaned(Text, Whole);
  if (!Whole) return;
  const std::string_view Define = Clean;
  MacroDefinition Definition;
  Definition.Name = Name;
  Definition.FunctionLike = FunctionLike;
  std::vector<std::string_view> Parameters;
  At = WordEnd(Define, SkipBlanks(Define, 0));
  if (FunctionLike) {
    const std::size_t Close = Define.find(')', At);
    if (Close == std::string_view::npos) return;
    Definition.Parameters = Define.substr(At, Close - At + 1);
    std::erase_if(Definition.Parameters, IsBlank);
    // Names between commas, the last maybe "..." (or GNU's "args..."):
    // anything else is no macro a compiler takes, and ctags is told
    // nothing of it.
    const std::string_view List = Define.substr(At + 1, Close - At - 1);
    for (std::size_t From = 0; SkipBlanks(List, 0) < List.size() && From <= List.size();) {
      const std::size_t Comma = std::min(List.find(',', From), List.size());
      std::string_view Parameter = List.substr(From, Comma - From);
      Parameter = Parameter.substr(SkipBlanks(Parameter, 0));
      while (!Parameter.empty() && IsBlank(Parameter.back())) Parameter.remove_suffix(1);
      std::string_view Bare = Parameter;
      const bool Last = Comma == List.size();
      if (Last && Bare.ends_with("...")) Bare.remove_suffix(3);
      const bool Named =
          !Bare.empty() && WordEnd(Bare, 0) == Bare.size() && !(Bare[0] >= '0' && Bare[0] <= '9');
      if (!Named && !(Last && Parameter == "...")) return;
      Parameters.push_back(Parameter);
      From = Comma + 1;
    }
    At = Close + 1;
  }
  const std::string_view Body = Define.substr(At);
  if (!FunctionLike && Guarded && Name == GuardName && SkipBlanks(Body, 0) == Body.size()) {
    return;  // an include guard
  }
  if (Summarize(Body, Parameters, Definition)) Facts.Candidates.push_back(std::move(Definition));
}

// The role a definition has, given what is known of the macros it names;
// kNone where they are not yet known to count.
MacroRole RoleGiven(const MacroDefinition& Definition, const MacroFacts& Facts) {
  bool Static = Definition.Static;
  for (const auto& [Named, Called] : Definition.Named) {
    auto Found = Facts.Names.find(Named);
    if (Found == Facts.Names.end() || Found->second.FunctionLike != Called) return MacroRole::kNone;
    const MacroRole Role = Found->second.Role;
    if (Role == MacroRole::kStatic && !Called) {
      Static = true;
    } else if (Role != MacroRole::kIgnorable) {
      return MacroRole::kNone;
    }
  }
  if (!Definition.Leaves.empty()) return Static ? MacroRole::kNone : MacroRole::kOwnArgument;
  return Static ? MacroRole::kStatic : MacroRole::kIgnorable;
}

// Which of two roles a name keeps: read as C, the one that passes over
// most is right under some #if.
int Rank(MacroRole Role) {
  switch (Role) {
    case MacroRole::kIgnorable:
      return 3;
    case MacroRole::kOwnArgument:
      return 2;
    case MacroRole::kStatic:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void CollectDefines(std::string_view Text, std::size_t File, std::int64_t FirstLine,
                    MacroFacts& Facts) {
  // Lines are counted only as far as a function-like macro needs them.
  std::int64_t Line = FirstLine;  // of Text[Counted]
  std::size_t Counted = 0;
  std::string_view GuardName;
  std::size_t GuardEnd = std::string_view::npos;  // the start of the line after an #ifndef
  for (std::size_t Hash = Text.find('#'); Hash != std::string_view::npos;
       Hash = Text.find('#', Hash + 1)) {
    std::size_t Start = Hash;
    while (Start > 0 && (Text[Start - 1] == ' ' || Text[Start - 1] == '\t')) --Start;
    if (Start > 0 && Text[Start - 1] != '\n') continue;  // not a directive
    const std::size_t WordStart = SkipBlanks(Text, Hash + 1);
    const std::size_t WordStop = WordEnd(Text, WordStart);
    const std::string_view Directive = Text.substr(WordStart, WordStop - WordStart);
    if (Directive == "ifndef") {
      const std::size_t NameStart = SkipBlanks(Text, WordStop);
      GuardName = Text.substr(NameStart, WordEnd(Text, NameStart) - NameStart);
      const std::size_t Feed = Text.find('\n', WordStop);
      GuardEnd = Feed == std::string_view::npos ? Feed : Feed + 1;
    } else if (Directive == "define" && WordStop < Text.size() && IsBlank(Text[WordStop])) {
      // Its logical line: on past each line a backslash ends.
      std::size_t End = Text.find('\n', WordStop);
      while (End != std::string_view::npos && End - WordStop < kLongestDefine) {
        std::size_t Last = End;
        if (Last > 0 && Text[Last - 1] == '\r') --Last;
        if (Last == 0 || Text[Last - 1] != '\\') break;
        End = Text.find('\n', End + 1);
      }
      const std::size_t Stop = End == std::string_view::npos ? Text.size() : End;
      if (Stop - WordStop < kLongestDefine) {
        auto LineOf = [&] {
          Line += static_cast<std::int64_t>(CountLineFeeds(Text.substr(Counted, Start - Counted)));
          Counted = Start;
          return Line;
        };
        ReadDefine(Text.substr(WordStop, Stop - WordStop), File, LineOf, Start == GuardEnd,
                   GuardName, Facts);
      }
      Hash = Stop == Text.size() ? Stop - 1 : Stop;
    }
  }
}

void ResolveMacros(MacroFacts& Facts) {
  for (int Round = 0; Round < kMostRounds; ++Round) {
    bool Changed = false;
    for (const MacroDefinition& Definition : Facts.Candidates) {
      const MacroRole Role = RoleGiven(Definition, Facts);
      if (Role == MacroRole::kNone) continue;
      MacroName& Name = Facts.Names[Definition.Name];
      if (Definition.OpensBlock && !Name.OpensBlock) {
        Name.OpensBlock = true;
        Changed = true;
      }
      if (Rank(Role) <= Rank(Name.Role)) continue;
      Name.Role = Role;
      Name.FunctionLike = Definition.FunctionLike;
      Name.Definition.clear();
      if (Role == MacroRole::kOwnArgument) {
        Name.Definition = Definition.Name + Definition.Parameters + "=" + Definition.Leaves;
      } else if (Role == MacroRole::kStatic) {
        Name.Definition = Definition.FunctionLike
                              ? Definition.Name + Definition.Parameters + "=static"
                              : Definition.Name + "=static";
      }
      Changed = true;
    }
    if (!Changed) break;
  }
  std::deque<MacroDefinition>().swap(Facts.Candidates);
  Facts.ObjectLike.Seal();
}

void NameHashes::Add(std::string_view Name) {
  Hashes.push_back(std::hash<std::string_view>{}(Name));
}

void NameHashes::Seal() {
  std::sort(Hashes.begin(), Hashes.end());
  Hashes.erase(std::unique(Hashes.begin(), Hashes.end()), Hashes.end());
}

bool NameHashes::Contains(std::string_view Name) const {
  return std::binary_search(Hashes.begin(), Hashes.end(), std::hash<std::string_view>{}(Name));
}

MacroRole RoleOf(const MacroFacts& Facts, std::string_view Name) {
  auto Found = Facts.Names.find(std::string(Name));
  return Found == Facts.Names.end() ? MacroRole::kNone : Found->second.Role;
}

bool OpensBlockAlone(const MacroFacts& Facts, std::string_view Line) {
  const std::size_t Start = SkipBlanks(Line, 0);
  const std::size_t End = WordEnd(Line, Start);
  if (End == Start || SkipBlanks(Line, End) != Line.size()) return false;
  auto Found = Facts.Names.find(std::string(Line.substr(Start, End - Start)));
  return Found != Facts.Names.end() && Found->second.OpensBlock;
}

std::string CtagsMacroOptions(const MacroFacts& Facts) {
  // In name order: one list gives one set of options.
  std::map<std::string_view, const MacroName*> Sorted;
  for (const auto& [Name, Known] : Facts.Names) Sorted.emplace(Name, &Known);
  std::string Options;
  for (const auto& [Name, Known] : Sorted) {
    if (Known->Role == MacroRole::kIgnorable) {
      Options.append("-I").append(Name).append(Known->FunctionLike ? "+\n" : "\n");
    } else if (Known->Role != MacroRole::kNone) {
      Options.append("-D").append(Known->Definition).push_back('\n');
    }
  }
  return Options;
}

bool IsMacroUse(const MacroFacts& Facts, std::string_view Name, std::size_t File,
                std::int64_t Line) {
  auto Found = Facts.FunctionLike.find(std::string(Name));
  if (Found == Facts.FunctionLike.end()) return false;
  return !(Found->second.first == File && Line < Found->second.second);
}

std::vector<std::string> MacrosAmong(const MacroFacts& Facts, std::string_view Words) {
  std::vector<std::string> Found;
  for (std::size_t At = 0; At < Words.size();) {
    const char c = Words[At];
    if (c == '"' || c == '\'') {
      At = std::min(PastQuoted(Words, At), Words.size());
      continue;
    }
    if (!IsWordByte(c) || (c >= '0' && c <= '9')) {
      At = IsWordByte(c) ? WordEnd(Words, At) : At + 1;
      continue;
    }
    const std::size_t End = WordEnd(Words, At);
    const std::string_view Word = Words.substr(At, End - At);
    const MacroRole Role = RoleOf(Facts, Word);
    std::size_t Next = SkipBlanks(Words, End);
    const bool Called = Next < Words.size() && Words[Next] == '(';
    std::size_t After = End;
    if (Called && Role != MacroRole::kNone) {
      After = std::min(PastGroup(Words, Next), Words.size());
    }
    if (Role == MacroRole::kOwnArgument) {
      Found.emplace_back(Word);
    } else if (Role != MacroRole::kNone) {
      std::string Written(Words.substr(At, After - At));
      Found.push_back(std::move(Written));
    }
    // An argument's own words (LIB_EXTERN(int)) are the type, not macros.
    At = Role == MacroRole::kOwnArgument ? End : After;
  }
  return Found;
}
