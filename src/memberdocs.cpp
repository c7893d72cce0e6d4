#include "memberdocs.h"

#include <cstring>

#include "encoding.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::string_view Trimmed(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r\f\v");
  if (First == kNone) return {};
  return Text.substr(First, Text.find_last_not_of(" \t\r\f\v") - First + 1);
}

struct Comment {
  std::size_t First = 0, Last = 0;  // its first and last line
  std::size_t Column = 0;           // where it opens on its first line
  bool LineComment = false;         // a // comment
  bool CodeBefore = false;          // code stands before it on its first line
  bool CodeAfter = false;           // code follows it on its last line
  // Whether it tells of what stands before it: code does, or a '<' after
  // its mark says so, or it goes on with a // in its column above.
  bool Back = false;
  std::vector<std::string_view> Pieces;  // its part of each of its lines, marks and all
};

struct LineFacts {
  bool Code = false;       // something on it is no comment
  bool Directive = false;  // a preprocessor line
  char LastCode = 0;       // the last byte of code on it
};

// The comments of a type's lines, in order, and what each line holds.
struct Lexed {
  std::vector<Comment> Comments;
  std::vector<LineFacts> Lines;
  // For each line, the first comment that ends on it or after it: with
  // those after it that start on it or before, the comments it holds.
  std::vector<std::size_t> From;
};

// A Doxygen mark that the comment tells of the member before it.
bool BackMarked(std::string_view Piece) {
  return Piece.starts_with("/**<") || Piece.starts_with("/*!<") || Piece.starts_with("///<") ||
         Piece.starts_with("//!<");
}

// Where a comment opens at Line[i], it is added, i moved past what of it
// stands on the line; false where none opens there.
bool OpenComment(Lexed& Out, std::string_view Line, std::size_t k, std::size_t& i, bool& InBlock) {
  if (Line[i] != '/' || i + 1 >= Line.size() || (Line[i + 1] != '*' && Line[i + 1] != '/'))
    return false;
  Comment Found;
  Found.First = Found.Last = k;
  Found.Column = i;
  Found.LineComment = Line[i + 1] == '/';
  Found.CodeBefore = Out.Lines[k].Code;
  const std::size_t End = Found.LineComment ? kNone : Line.find("*/", i + 2);
  Found.Pieces.push_back(Line.substr(i, End == kNone ? kNone : End + 2 - i));
  InBlock = !Found.LineComment && End == kNone;
  i = End == kNone ? Line.size() : End + 2;
  Found.Back = Found.CodeBefore || BackMarked(Found.Pieces.front());
  Out.Comments.push_back(std::move(Found));
  return true;
}

// Code at Line[i]: a string or character constant is passed whole, so
// that no comment mark in it counts.
void PastCode(Lexed& Out, std::string_view Line, std::size_t k, std::size_t& i) {
  LineFacts& Facts = Out.Lines[k];
  const char c = Line[i];
  if (!Facts.Code) Facts.Directive = c == '#';
  if (!Out.Comments.empty() && Out.Comments.back().Last == k) Out.Comments.back().CodeAfter = true;
  Facts.Code = true;
  Facts.LastCode = c;
  if (c == '"' || c == '\'') {
    for (++i; i < Line.size() && Line[i] != c; ++i) i += Line[i] == '\\';
  }
  ++i;
}

Lexed Lex(const std::vector<std::string_view>& Lines) {
  Lexed Out;
  Out.Lines.resize(Lines.size());
  bool InBlock = false;
  for (std::size_t k = 0; k < Lines.size(); ++k) {
    const std::string_view Line = Lines[k];
    std::size_t i = 0;
    if (InBlock) {
      Comment& Open = Out.Comments.back();
      const std::size_t End = Line.find("*/");
      Open.Pieces.push_back(Line.substr(0, End == kNone ? kNone : End + 2));
      if (End == kNone) continue;
      Open.Last = k;
      InBlock = false;
      i = End + 2;
    }
    while (i < Line.size()) {
      if (Line[i] != '\0' && std::strchr(" \t\r\f\v", Line[i])) {
        ++i;
      } else if (!OpenComment(Out, Line, k, i, InBlock)) {
        PastCode(Out, Line, k, i);
      }
    }
  }
  if (InBlock) Out.Comments.back().Last = Lines.size() - 1;
  std::vector<Comment>& Comments = Out.Comments;
  for (std::size_t n = 1; n < Comments.size(); ++n) {
    const Comment& Above = Comments[n - 1];
    Comment& Each = Comments[n];
    if (Each.LineComment && !Each.CodeBefore && Above.LineComment && Above.Back &&
        Above.First + 1 == Each.First && Above.Column == Each.Column) {
      Each.Back = true;
    }
  }
  Out.From.resize(Lines.size());
  for (std::size_t k = 0, n = 0; k < Lines.size(); ++k) {
    while (n < Comments.size() && Comments[n].Last < k) ++n;
    Out.From[k] = n;
  }
  return Out;
}

// Where Name stands as a word on line k outside its comments; 0 where it
// does not.
std::size_t NameColumn(const Lexed& Found, std::string_view Line, std::size_t k,
                       std::string_view Name) {
  auto InComment = [&](std::size_t At) {
    for (std::size_t n = Found.From[k]; n < Found.Comments.size() && Found.Comments[n].First <= k;
         ++n) {
      const Comment& Each = Found.Comments[n];
      const std::size_t Start = Each.First == k ? Each.Column : 0;
      const std::size_t End = Each.Last == k ? Start + Each.Pieces.back().size() : kNone;
      if (At >= Start && At < End) return true;
    }
    return false;
  };
  if (Name.empty()) return 0;
  for (std::size_t At = Line.find(Name); At != kNone; At = Line.find(Name, At + 1)) {
    const std::size_t End = At + Name.size();
    const bool Word =
        (At == 0 || !IsWordByte(Line[At - 1])) && (End == Line.size() || !IsWordByte(Line[End]));
    if (Word && !InComment(At)) return At;
  }
  return 0;
}

// A piece of a comment, its marks dropped: "//", "/*" and the '*', '/',
// '!' and '<' that make it a Doxygen one, "*/" and the stars before it, a
// leading '*' of a line within.
std::string_view Content(std::string_view Piece, bool Opens, bool Closes, bool LineComment) {
  if (LineComment || Opens) Piece.remove_prefix(2);
  if (!LineComment && Closes && Piece.ends_with("*/")) Piece.remove_suffix(2);
  if (!Opens && !LineComment) Piece = Trimmed(Piece);
  const std::size_t Marks = Piece.find_first_not_of(LineComment ? "/!" : Opens ? "*!" : "*");
  Piece.remove_prefix(Marks == kNone ? Piece.size() : Marks);
  if ((LineComment || Opens) && Piece.starts_with('<')) Piece.remove_prefix(1);
  if (!LineComment && Closes) {
    while (Piece.ends_with('*')) Piece.remove_suffix(1);
  }
  return Trimmed(Piece);
}

// Whether a comment's line starts a line of its own as a reader reads
// it: a list item ("- ", "1. ") or a command ("@note", "\param").
bool StartsItem(std::string_view Line) {
  auto Blank = [&](std::size_t At) {
    return At >= Line.size() || Line[At] == ' ' || Line[At] == '\t';
  };
  if ((Line[0] == '-' || Line[0] == '+' || Line[0] == '*') && Blank(1)) return true;
  if ((Line[0] == '@' || Line[0] == '\\') && Line.size() > 1) {
    const char c = Line[1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  std::size_t Digits = 0;
  while (Digits < Line.size() && Line[Digits] >= '0' && Line[Digits] <= '9') ++Digits;
  return Digits > 0 && Digits < Line.size() && (Line[Digits] == '.' || Line[Digits] == ')') &&
         Blank(Digits + 1);
}

// The text of Comments[Begin, End), as a reader reads it.
std::string DocOf(const std::vector<Comment>& Comments, std::size_t Begin, std::size_t End) {
  std::string Text;
  bool Paragraph = false;
  for (std::size_t n = Begin; n < End; ++n) {
    const Comment& Each = Comments[n];
    for (std::size_t k = 0; k < Each.Pieces.size(); ++k) {
      const std::string_view Line =
          Content(Each.Pieces[k], k == 0, k + 1 == Each.Pieces.size(), Each.LineComment);
      if (Line.empty()) {
        Paragraph = !Text.empty();
        continue;
      }
      if (!Text.empty()) Text.append(Paragraph ? "\n\n" : StartsItem(Line) ? "\n" : " ");
      Text.append(Line);
      Paragraph = false;
    }
  }
  // A group's opening or closing mark tells nothing of a member.
  if (Text == "@{" || Text == "@}" || Text == "\\{" || Text == "\\}") Text.clear();
  return Text;
}

// Whether Line is a conditional preprocessor line (#if, #else, #endif...).
bool Conditional(std::string_view Line) {
  Line = Trimmed(Line);
  if (!Line.starts_with('#')) return false;
  Line = Trimmed(Line.substr(1));
  return Line.starts_with("if") || Line.starts_with("el") || Line.starts_with("endif");
}

// Whether Each stands alone on its lines and tells of the member above
// it: a ///< or /**< of its own, or a // in the column of one above.
bool GoesBack(const Comment& Each) { return Each.Back && !Each.CodeBefore && !Each.CodeAfter; }

// The comment on the member's line after its name, else one alone on the
// line below that tells of it, with those on the lines below that go on
// with it: [Begin, End) of Found.Comments, empty for none.
std::pair<std::size_t, std::size_t> AfterName(const Lexed& Found, std::size_t k,
                                              std::size_t Column) {
  const std::vector<Comment>& Comments = Found.Comments;
  std::size_t n = Found.From[k];
  while (n < Comments.size() && Comments[n].First <= k &&
         (Comments[n].First < k || Comments[n].Column <= Column)) {
    ++n;
  }
  if (n >= Comments.size()) return {0, 0};
  const bool Below = Comments[n].First == k + 1 && GoesBack(Comments[n]);
  if (Comments[n].First != k && !Below) return {0, 0};
  std::size_t End = n + 1;
  while (End < Comments.size() && GoesBack(Comments[End]) &&
         Comments[End].First == Comments[End - 1].Last + 1) {
    ++End;
  }
  return {n, End};
}

// A comment before the name on its line that code follows and nothing
// comes before: /* doc */ int x;
std::pair<std::size_t, std::size_t> BeforeName(const Lexed& Found, std::size_t k,
                                               std::size_t Column) {
  for (std::size_t n = Found.From[k]; n < Found.Comments.size() && Found.Comments[n].First <= k;
       ++n) {
    const Comment& Each = Found.Comments[n];
    if (Each.First == k && Each.Column < Column && Each.Last == k && !Each.Back && Each.CodeAfter)
      return {n, n + 1};
  }
  return {0, 0};
}

// The comment just above line k, past the lines of the member's own
// words, that stands alone and tells of what follows; a run of // lines
// whole. Never one on the type's opening line.
std::pair<std::size_t, std::size_t> Above(const Lexed& Found,
                                          const std::vector<std::string_view>& Lines,
                                          std::size_t k) {
  const std::vector<Comment>& Comments = Found.Comments;
  auto HoldsComment = [&](std::size_t j) {
    return Found.From[j] < Comments.size() && Comments[Found.From[j]].First <= j;
  };
  if (k < 2) return {0, 0};
  std::size_t j = k - 1;
  for (; j > 0; --j) {
    const LineFacts& Facts = Found.Lines[j];
    if (Facts.Directive && Conditional(Lines[j])) continue;
    if (Facts.Code && !Facts.Directive && !HoldsComment(j) && !std::strchr(";,{}:", Facts.LastCode))
      continue;
    break;
  }
  if (j == 0 || Found.Lines[j].Code || !HoldsComment(j)) return {0, 0};
  std::size_t n = Found.From[j];
  while (n + 1 < Comments.size() && Comments[n + 1].Last == j) ++n;
  const Comment& Last = Comments[n];
  if (Last.Last != j || Last.Back || Last.CodeAfter || Last.First == 0) return {0, 0};
  // A plain /* */ above members titles a group of them (/* video codecs */).
  const std::string_view Mark = Last.Pieces.front().substr(0, 3);
  if (!Last.LineComment && Mark != "/**" && Mark != "/*!") return {0, 0};
  if (Last.Pieces.front().starts_with("/**/")) return {0, 0};
  std::size_t Begin = n;
  while (Last.LineComment && Begin > 0) {
    const Comment& Before = Comments[Begin - 1];
    if (!Before.LineComment || Before.Back || Before.First == 0 ||
        Before.Last + 1 != Comments[Begin].First || Found.Lines[Before.First].Code) {
      break;
    }
    --Begin;
  }
  return {Begin, n + 1};
}

}  // namespace

std::vector<std::string> MemberDocs(const std::vector<std::string_view>& Lines,
                                    const std::vector<MemberPlace>& Members) {
  std::vector<std::string> Docs(Members.size());
  if (Lines.empty()) return Docs;
  const Lexed Found = Lex(Lines);
  for (std::size_t m = 0; m < Members.size(); ++m) {
    const std::size_t k = Members[m].Line;
    if (k >= Lines.size()) continue;
    const std::size_t Column = NameColumn(Found, Lines[k], k, Members[m].Name);
    auto Range = AfterName(Found, k, Column);
    if (Range.first == Range.second) Range = BeforeName(Found, k, Column);
    if (Range.first == Range.second) Range = Above(Found, Lines, k);
    Docs[m] = DocOf(Found.Comments, Range.first, Range.second);
  }
  return Docs;
}
