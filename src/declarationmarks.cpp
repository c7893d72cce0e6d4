#include "declarationmarks.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "encoding.h"
#include "textlinks.h"

namespace {

std::string_view Trimmed(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r\f\v");
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t\r\f\v") - First + 1);
}

bool TypeKeyword(std::string_view Word) {
  return Word == "struct" || Word == "union" || Word == "enum" || Word == "class";
}

// Title as DeclarationTargets keys it, or empty where no word of a
// declaration can name it.
std::string TargetKey(std::string_view Title) {
  Title = Trimmed(Title);
  if (IsIdentifier(Title)) return std::string(Title);
  const std::size_t Blank = Title.find_first_of(" \t");
  if (Blank == std::string_view::npos) return {};
  const std::string_view Keyword = Title.substr(0, Blank), Name = Trimmed(Title.substr(Blank));
  if (!TypeKeyword(Keyword) || !IsIdentifier(Name)) return {};
  return std::string(Keyword) + " " + std::string(Name);
}

// An identifier of a declaration's lines, outside comments, strings and
// character constants, and what stands before it.
struct Word {
  std::size_t Line = 0, At = 0;
  std::string_view Text;
  std::string_view Keyword;  // struct, union, enum or class right before it
  bool AfterMember = false;  // after '.' or "->": a member of something
  bool Taken = false;        // a member's id stands on it
  // The first byte of code after it, a word's as 'a'; '\0' for none.
  char Next = '\0';
};

// Where a comment, a string or a number at Line[i] is passed: true, i
// moved past what of it stands on the line.
bool PastNoWord(std::string_view Line, std::size_t& i, bool& InComment) {
  const char c = Line[i];
  const char Next = i + 1 < Line.size() ? Line[i + 1] : '\0';
  if (c == '/' && Next == '*') {
    InComment = true;
    i += 2;
  } else if (c == '/' && Next == '/') {
    i = Line.size();
  } else if (c == '"' || c == '\'') {
    for (++i; i < Line.size() && Line[i] != c; ++i) i += Line[i] == '\\';
    ++i;
  } else if ((c >= '0' && c <= '9') || (c == '.' && Next >= '0' && Next <= '9')) {
    // A number, its suffix and exponent with it (0x1Fu, 1e-5).
    for (++i; i < Line.size(); ++i) {
      const char d = Line[i];
      const bool Sign = (d == '+' || d == '-') && std::strchr("eEpP", Line[i - 1]);
      if (!IsWordByte(d) && d != '.' && !Sign) break;
    }
  } else {
    return false;
  }
  return true;
}

std::vector<Word> WordsOf(const std::vector<std::string_view>& Lines) {
  std::vector<Word> Words;
  bool InComment = false;
  std::string_view Keyword;
  bool AfterMember = false;
  char Last = '\0';  // the last byte of code before
  // What comes after the last word, once it comes.
  auto Follows = [&](char c) {
    if (!Words.empty() && Words.back().Next == '\0') Words.back().Next = c;
  };
  for (std::size_t k = 0; k < Lines.size(); ++k) {
    const std::string_view Line = Lines[k];
    for (std::size_t i = 0; i < Line.size();) {
      if (InComment) {
        const std::size_t End = Line.find("*/", i);
        InComment = End == std::string_view::npos;
        i = InComment ? Line.size() : End + 2;
        continue;
      }
      const char c = Line[i];
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r') {
        ++i;
        continue;
      }
      const std::size_t Start = i;
      if (PastNoWord(Line, i, InComment)) {
        // A comment is nothing between words; a string or number is one.
        if (c != '/') {
          Follows('0');
          Keyword = {};
          AfterMember = false;
          Last = '0';
        }
        continue;
      }
      if (!IsWordByte(c)) {
        Follows(c);
        AfterMember = c == '.' || (c == '>' && Last == '-');
        Keyword = {};
        Last = c;
        ++i;
        continue;
      }
      while (i < Line.size() && IsWordByte(Line[i])) ++i;
      const std::string_view Text = Line.substr(Start, i - Start);
      // A string's or a character constant's prefix (L"", u8"") is none.
      if (i < Line.size() && (Line[i] == '"' || Line[i] == '\'')) continue;
      Follows('a');
      Words.push_back({k, Start, Text, Keyword, AfterMember, false, '\0'});
      Keyword = TypeKeyword(Text) ? Text : std::string_view();
      AfterMember = false;
      Last = 'a';
    }
  }
  return Words;
}

// Whether W stands as a declarator's name does: no struct before it, and
// no name or pointer after it, as a type's word has (struct list *list).
bool Declarator(const Word& W) {
  return W.Keyword.empty() && W.Next != 'a' && W.Next != '*' && W.Next != '&';
}

// The member's word on line Line: Name there, the first that stands as a
// declarator's name, else the first with no struct before it, else the
// first; Words.end() for none.
std::vector<Word>::iterator MemberWord(std::vector<Word>& Words, std::size_t Line,
                                       std::string_view Name) {
  auto First = std::lower_bound(Words.begin(), Words.end(), Line,
                                [](const Word& W, std::size_t L) { return W.Line < L; });
  std::vector<Word>::iterator Found[3] = {Words.end(), Words.end(), Words.end()};
  for (auto At = First; At != Words.end() && At->Line == Line; ++At) {
    if (At->Taken || At->Text != Name) continue;
    const int Rank = Declarator(*At) ? 0 : At->Keyword.empty() ? 1 : 2;
    if (Found[Rank] == Words.end()) Found[Rank] = At;
  }
  for (auto At : Found) {
    if (At != Words.end()) return At;
  }
  return Words.end();
}

// Of the entries titled alike, the one a word of Self's declaration,
// which stands in File, leads to.
std::uint32_t Chosen(const std::vector<std::uint32_t>& Candidates, const ReportModel& Model,
                     std::uint32_t Self, std::string_view File) {
  std::uint32_t First = kNoEntry;
  for (std::uint32_t Candidate : Candidates) {
    if (Candidate == Self) continue;
    if (Model.Entries[Candidate].Entry->FileName == File) return Candidate;
    if (First == kNoEntry) First = Candidate;
  }
  return First;
}

const std::vector<std::uint32_t>* Find(const DeclarationTargets& Targets, std::string_view Key) {
  auto Found = Targets.Entries.find(Key);
  return Found == Targets.Entries.end() ? nullptr : &Found->second;
}

}  // namespace

DeclarationTargets DeclarationTargetsOf(const ReportModel& Model) {
  DeclarationTargets Targets;
  for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
    const GlossaryEntry& Entry = *Model.Entries[i].Entry;
    if (Entry.RecType != kDataRecord && Entry.RecType != kFunctionRecord) continue;
    std::string Key = TargetKey(Entry.Title);
    if (!Key.empty()) Targets.Entries[std::move(Key)].push_back(static_cast<std::uint32_t>(i));
  }
  return Targets;
}

std::vector<std::string_view> DeclarationLines(std::string_view Text) {
  std::vector<std::string_view> Lines;
  for (std::size_t Start = 0;;) {
    const std::size_t End = std::min(Text.find('\n', Start), Text.size());
    Lines.push_back(Text.substr(Start, End - Start));
    if (End == Text.size()) return Lines;
    Start = End + 1;
  }
}

std::vector<DeclarationMark> DeclarationMarks(const ReportModel& Model,
                                              const DeclarationTargets& Targets,
                                              std::uint32_t Position,
                                              const std::vector<std::string_view>& Lines) {
  const ModelEntry& Each = Model.Entries[Position];
  const GlossaryEntry& Entry = *Each.Entry;
  std::vector<DeclarationMark> Marks;
  if (!Entry.Detail || Lines.empty()) return Marks;
  const DeclarationDetail& Detail = *Entry.Detail;
  std::vector<Word> Words = WordsOf(Lines);
  for (std::size_t k = 0; k < Each.MemberIds.size() && k < Detail.Members.size(); ++k) {
    if (Each.MemberIds[k].empty()) continue;
    const DeclaredMember& Member = Detail.Members[k];
    const std::int64_t Offset = Member.Line - Detail.Line;
    DeclarationMark Mark;
    Mark.Line = Offset < 0 ? 0 : std::min(static_cast<std::size_t>(Offset), Lines.size() - 1);
    Mark.Id = &Each.MemberIds[k];
    auto Found = MemberWord(Words, Mark.Line, Member.Name);
    if (Found != Words.end()) {
      Found->Taken = true;
      Mark.At = Found->At;
      Mark.Length = Found->Text.size();
    }
    Marks.push_back(Mark);
  }
  // Its own title, and the name in it after struct...
  const std::string Own = TargetKey(Entry.Title);
  const std::string_view Bare = std::string_view(Own).substr(Own.find(' ') + 1);
  std::unordered_set<std::string_view> Parameters;
  for (const DeclaredParameter& Parameter : Detail.Parameters) Parameters.insert(Parameter.Name);
  const std::string_view File = Detail.FileName.empty() ? Entry.FileName : Detail.FileName;
  for (const Word& W : Words) {
    if (W.Taken || W.AfterMember || W.Text == Bare || Parameters.contains(W.Text)) continue;
    const std::vector<std::uint32_t>* Candidates = nullptr;
    if (!W.Keyword.empty()) {
      Candidates = Find(Targets, std::string(W.Keyword) + " " + std::string(W.Text));
    }
    if (!Candidates) Candidates = Find(Targets, W.Text);
    if (!Candidates) continue;
    const std::uint32_t Target = Chosen(*Candidates, Model, Position, File);
    if (Target != kNoEntry) Marks.push_back({W.Line, W.At, W.Text.size(), nullptr, Target});
  }
  std::sort(Marks.begin(), Marks.end(), [](const DeclarationMark& A, const DeclarationMark& B) {
    if (A.Line != B.Line) return A.Line < B.Line;
    return A.At != B.At ? A.At < B.At : A.Length < B.Length;
  });
  return Marks;
}
