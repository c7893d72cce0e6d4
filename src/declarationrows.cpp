#include "declarationrows.h"

#include <algorithm>

#include "encoding.h"

namespace {

constexpr std::size_t kTabWidth = 8;

// Appends a column of Bytes to Shown.
void AddColumn(PrintedLine& Shown, std::string_view Bytes) {
  Shown.Columns.push_back(Shown.Bytes.size());
  Shown.Bytes.append(Bytes);
}

// A tab, a CR or another control byte, as it prints; false for any other.
bool AddControl(PrintedLine& Shown, unsigned char Byte) {
  if (Byte == '\t') {
    do {
      AddColumn(Shown, " ");
    } while (Shown.Columns.size() % kTabWidth != 0);
    return true;
  }
  if (Byte == '\r') return true;
  if (Byte >= 0x20 && Byte != 0x7F) return false;
  const char Caret[] = {'^', static_cast<char>(Byte ^ 0x40)};
  AddColumn(Shown, std::string_view(Caret, 1));
  AddColumn(Shown, std::string_view(Caret + 1, 1));
  return true;
}

// The bytes Windows-1252 leaves undefined, which read as C1 controls.
bool UndefinedInWindows1252(unsigned char Byte) {
  return Byte == 0x81 || Byte == 0x8D || Byte == 0x8F || Byte == 0x90 || Byte == 0x9D;
}

bool BlankAt(const PrintedLine& Shown, std::size_t Column) {
  return Shown.Bytes[Shown.Columns[Column]] == ' ';
}

// The bytes of the columns from From up to To.
std::string_view ColumnsOf(const PrintedLine& Shown, std::size_t From, std::size_t To) {
  const auto Offset = [&](std::size_t Column) {
    return Column < Shown.Columns.size() ? Shown.Columns[Column] : Shown.Bytes.size();
  };
  return std::string_view(Shown.Bytes).substr(Offset(From), Offset(To) - Offset(From));
}

void AddRow(std::vector<std::string>& Rows, std::size_t Indent, std::string_view Text,
            std::string_view Mark = {}) {
  std::string& Row = Rows.emplace_back();
  if (Text.empty()) return;
  Row.assign(Indent, ' ');
  Row.append(Text).append(Mark);
}

// Where the row of Room columns from At ends, at a blank after its text
// that leaves room for " \": after the last comma that fills half the row
// or more, so that a parameter list breaks between its parameters, else
// after its last word; At where no word ends in time.
std::size_t BreakOf(const PrintedLine& Shown, std::size_t At, std::size_t Room) {
  std::size_t Last = At;
  for (std::size_t Column = At + Room - 2; Column > At; --Column) {
    if (!BlankAt(Shown, Column) || BlankAt(Shown, Column - 1)) continue;
    const bool Half = Column - At >= Room / 2;
    if (Half && ColumnsOf(Shown, Column - 1, Column) == ",") return Column;
    if (Last == At) Last = Column;
    if (!Half) break;
  }
  return Last;
}

}  // namespace

PrintedLine PrintedForm(std::string_view Line) {
  PrintedLine Shown;
  Shown.Bytes.reserve(Line.size());
  if (IsValidUtf8(Line)) {
    for (std::size_t At = 0; At < Line.size();) {
      const auto Byte = static_cast<unsigned char>(Line[At]);
      if (AddControl(Shown, Byte)) {
        ++At;
      } else if (const std::size_t Replaced = ReplacedLength(Line, At)) {
        AddColumn(Shown, kReplacementCharacter);
        At += Replaced;
      } else {
        const std::size_t Length = FirstCodePoint(Line.substr(At)).Length;
        AddColumn(Shown, Line.substr(At, Length));
        At += Length;
      }
    }
  } else {
    for (char c : Line) {
      const auto Byte = static_cast<unsigned char>(c);
      if (!AddControl(Shown, Byte)) {
        AddColumn(Shown, UndefinedInWindows1252(Byte) ? "?" : std::string_view(&c, 1));
      }
    }
  }
  while (!Shown.Columns.empty() && BlankAt(Shown, Shown.Columns.size() - 1)) {
    Shown.Bytes.resize(Shown.Columns.back());
    Shown.Columns.pop_back();
  }
  return Shown;
}

void AppendDeclarationRows(std::vector<std::string>& Rows, std::string_view Line,
                           std::size_t Width) {
  const PrintedLine Shown = PrintedForm(Line);
  const std::size_t Count = Shown.Columns.size();
  std::size_t Lead = 0;
  while (Lead < Count && BlankAt(Shown, Lead)) ++Lead;
  const std::size_t Hang = std::min(kDeclarationIndent + Lead + kContinuationStep, Width / 2);
  std::size_t At = 0;
  for (std::size_t Indent = kDeclarationIndent;; Indent = Hang) {
    // A row has room for a few columns and its mark, however narrow.
    const std::size_t Room = std::max<std::size_t>(Width, Indent + 3) - Indent;
    if (Count - At <= Room) {
      AddRow(Rows, Indent, ColumnsOf(Shown, At, Count));
      return;
    }
    const std::size_t Break = BreakOf(Shown, At, Room);
    if (Break > At) {
      AddRow(Rows, Indent, ColumnsOf(Shown, At, Break), " \\");
      At = Break;
      while (BlankAt(Shown, At)) ++At;  // the line goes on past its blanks
      continue;
    }
    // A word longer than the row: cut where '\' fits, keeping a blank
    // after the cut and a caret with its letter.
    std::size_t Cut = At + Room - 1;
    if (BlankAt(Shown, Cut) || ColumnsOf(Shown, Cut - 1, Cut) == "^") --Cut;
    AddRow(Rows, Indent, ColumnsOf(Shown, At, Cut), "\\");
    At = Cut;
  }
}

std::vector<std::string> DeclarationRows(const GlossaryEntry& Entry, std::size_t Width) {
  std::vector<std::string> Rows;
  const std::string_view Text = DeclarationText(Entry);
  if (Text.empty()) return Rows;
  if (!Entry.Detail->FileName.empty()) {
    AppendDeclarationRows(
        Rows,
        "Declared in " + Entry.Detail->FileName + ":" + std::to_string(DeclarationLine(Entry)),
        Width);
  }
  for (std::size_t Start = 0; Start <= Text.size();) {
    const std::size_t End = std::min(Text.find('\n', Start), Text.size());
    AppendDeclarationRows(Rows, Text.substr(Start, End - Start), Width);
    Start = End + 1;
  }
  return Rows;
}
