#include "tagline.h"

#include <charconv>
#include <set>

#include "encoding.h"

namespace {

// Line numbers past this are no file's: a file has fewer lines than bytes.
constexpr std::int64_t kLastLine = std::int64_t{1} << 53;

// Four hex digits at Text[At]; false where they are not.
bool HexQuad(std::string_view Text, std::size_t At, unsigned long& Value) {
  if (At + 4 > Text.size()) return false;
  unsigned Parsed = 0;
  auto [End, Error] = std::from_chars(Text.data() + At, Text.data() + At + 4, Parsed, 16);
  Value = Parsed;
  // from_chars stops quietly at the first character that is no hex digit, so "12G4" parses as 12;
  // the end check turns it down.
  return Error == std::errc() && End == Text.data() + At + 4;
}

// The string at Text[At], a JSON string, its escapes undone; At moves past
// it. False where it is none.
bool JsonString(std::string_view Text, std::size_t& At, std::string& Out) {
  Out.clear();
  if (At >= Text.size() || Text[At] != '"') return false;
  for (++At; At < Text.size(); ++At) {
    char c = Text[At];
    if (c == '"') {
      ++At;
      return true;
    }
    if (c != '\\') {
      Out.push_back(c);
      continue;
    }
    if (++At >= Text.size()) return false;
    switch (Text[At]) {
      case 'n':
        Out.push_back('\n');
        break;
      case 't':
        Out.push_back('\t');
        break;
      case 'r':
        Out.push_back('\r');
        break;
      case 'b':
        Out.push_back('\b');
        break;
      case 'f':
        Out.push_back('\f');
        break;
      case '"':
      case '\\':
      case '/':
        Out.push_back(Text[At]);
        break;
      case 'u': {
        unsigned long Value, Low;
        if (!HexQuad(Text, At + 1, Value)) return false;
        // Leaves At on the last digit, as the loop's own step moves past it.
        At += 4;
        // A character past the first plane comes as two halves.
        if (Value >= 0xD800 && Value < 0xDC00 && At + 2 < Text.size() && Text[At + 1] == '\\' &&
            Text[At + 2] == 'u' && HexQuad(Text, At + 3, Low) && Low >= 0xDC00 && Low < 0xE000) {
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          Value = 0x10000 + ((Value - 0xD800) << 10) + (Low - 0xDC00);
          At += 6;
        }
        AppendCodePoint(Out, static_cast<std::uint32_t>(Value));
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// A whole number of at most 18 digits; false for anything else.
bool WholeNumber(std::string_view Word, std::int64_t& Value) {
  // Eighteen digits stay below 10^18, which fits in 64 signed bits.
  if (Word.empty() || Word.size() > 18) return false;
  auto [End, Error] = std::from_chars(Word.data(), Word.data() + Word.size(), Value);
  return Error == std::errc() && End == Word.data() + Word.size() && Value >= 0;
}

}  // namespace

std::string_view KindNamed(std::string_view Word) {
  static constexpr std::string_view kKnown[] = {
      "function", "prototype", "parameter", "variable", "externvar",  "macro",
      "typedef",  "struct",    "union",     "enum",     "enumerator", "member",
      "file",     "class",     "namespace", "local",    "label",      "header"};
  for (std::string_view Known : kKnown) {
    if (Known == Word) return Known;
  }
  // Any other a ctags may write, kept once: the words are few, whatever
  // the number of tags; past a few thousand (no ctags has that many) it
  // is no kind at all.
  static std::set<std::string, std::less<>> Others;
  if (Others.size() >= 4096 && !Others.contains(Word)) return {};
  return *Others.emplace(Word).first;
}

TagLine ParseTagLine(std::string_view Line, SourceTag& Tag, std::string& Path) {
  std::size_t At = 0;
  auto Skip = [&] {
    while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
  };
  Skip();
  if (At >= Line.size() || Line[At++] != '{') return TagLine::kMalformed;
  bool IsTag = false, HasName = false, HasLine = false;
  Tag = SourceTag{};
  Path.clear();
  std::string Key, Value;
  for (;;) {
    Skip();
    if (!JsonString(Line, At, Key)) return TagLine::kMalformed;
    Skip();
    if (At >= Line.size() || Line[At++] != ':') return TagLine::kMalformed;
    Skip();
    if (At < Line.size() && Line[At] == '"') {
      if (!JsonString(Line, At, Value)) return TagLine::kMalformed;
      if (Key == "_type") IsTag = Value == "tag";
      if (Key == "name") Tag.Name = Value, HasName = true;
      if (Key == "path") Path = Value;
      if (Key == "kind") Tag.Kind = KindNamed(Value);
      if (Key == "scope") Tag.Scope = Value;
      if (Key == "scopeKind") Tag.ScopeKind = KindNamed(Value);
      if (Key == "typeref") Tag.TypeRef = Value;
      if (Key == "signature") Tag.Signature = Value;
    } else {
      std::size_t End = Line.find_first_of(",}", At);
      if (End == std::string_view::npos) return TagLine::kMalformed;
      std::string_view Word = Line.substr(At, End - At);
      while (!Word.empty() && Word.back() == ' ') Word.remove_suffix(1);
      if (Key == "line") {
        if (!WholeNumber(Word, Tag.LineNumber) || Tag.LineNumber < 1 ||
            Tag.LineNumber > kLastLine) {
          return TagLine::kMalformed;
        }
        HasLine = true;
      }
      if (Key == "end" && (!WholeNumber(Word, Tag.EndLine) || Tag.EndLine > kLastLine)) {
        return TagLine::kMalformed;
      }
      if (Key == "file") Tag.FileScope = Word == "true";
      At = End;
    }
    Skip();
    if (At >= Line.size()) return TagLine::kMalformed;
    if (Line[At] == '}') break;
    if (Line[At++] != ',') return TagLine::kMalformed;
  }
  ++At;
  Skip();
  if (At != Line.size()) return TagLine::kMalformed;
  if (!IsTag) return TagLine::kOther;
  return HasName && HasLine && !Path.empty() ? TagLine::kTag : TagLine::kMalformed;
}
