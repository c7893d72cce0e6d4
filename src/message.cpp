/*
 * Turns printf-style formats into text and sends messages to the stream Messages() gives.
 * FormatText joins the pieces FormatPieces finds, and Print, FormatTo and NoteError go through it.
 * Printed and Noted hold a flag and a list for the whole process, while Deferring and Throwing
 * belong to one thread and switch what NoteError and OutOfMemory do there. A message kept back has
 * its text formatted at once, but reaches the flag and the list when PrintDeferred is given it.
 */
#include "message.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "textio.h"

namespace {

// Blanks that pad a value to its field width.
constexpr std::size_t kMaxPad = 128;
constexpr char kBlanks[kMaxPad + 1] =
    "                                                                "
    "                                                                ";
static_assert(sizeof(kBlanks) == kMaxPad + 1);

// One conversion: an optional width, a length (none, "ll" or "z") and the
// conversion letter. Returns false for anything else.
struct Conversion {
  std::size_t Width = 0;
  char Length = 0;  // 'l' for ll, 'z', or 0
  char Letter = 0;
};

bool ParseConversion(const char*& At, Conversion& Out) {
  if (*At == '0') return false;  // a flag, not a width
  while (*At >= '0' && *At <= '9') {
    Out.Width = Out.Width * 10 + static_cast<std::size_t>(*At++ - '0');
    // Tested after each digit, so Width never passes 1289 (128, then a 9) and a long run of digits
    // cannot overflow it.
    if (Out.Width > kMaxPad) return false;
  }
  if (At[0] == 'l' && At[1] == 'l') {
    Out.Length = 'l';
    At += 2;
  } else if (At[0] == 'z') {
    Out.Length = 'z';
    ++At;
  }
  // A single 'l' is not taken above, so "%ld" gets here with the letter 'l' and is refused, as
  // "%.2f" is with '.'. Where the format ends in '%', this steps past the terminator: after false,
  // At must not be read again.
  Out.Letter = *At++;
  if (Out.Letter == 's') return Out.Length == 0;
  if (Out.Letter == 'd') return Out.Length != 'z';
  return Out.Letter == 'u' && Out.Length == 'z';
}

// Writes Value in decimal, right-aligned in Width columns, at the end of
// Buffer; returns the text.
std::string_view Decimal(char (&Buffer)[24], long long Value, bool Unsigned, std::size_t Width) {
  char* End = Buffer + sizeof Buffer;
  char* At = End;
  // Negated as unsigned, because the lowest long long has no positive counterpart: it gives 2^63
  // here without overflow.
  unsigned long long Magnitude = Unsigned || Value >= 0
                                     ? static_cast<unsigned long long>(Value)
                                     : 0 - static_cast<unsigned long long>(Value);
  // Runs at least once, so zero gives "0". For -42 in 5 columns the digits go in as 2, then 4,
  // then the sign and two blanks, each in front of the last.
  do {
    *--At = static_cast<char>('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);
  if (!Unsigned && Value < 0) *--At = '-';
  while (static_cast<std::size_t>(End - At) < Width && At > Buffer) *--At = ' ';
  return std::string_view(At, static_cast<std::size_t>(End - At));
}

// The pieces without vsnprintf; false, having taken values from Args, when
// the format is not one this can do.
bool FormatHere(FormattedText& Out, const char* Format, va_list Args) {
  int Numbers = 0;
  // Empty runs take no slot, so "%d%d" needs two pieces. The pieces point into Format, the
  // caller's strings and Out itself, so all of these must stay in place while Out is read.
  auto Add = [&](std::string_view Piece) {
    if (Piece.empty()) return true;
    if (Out.Count == FormattedText::kMaxPieces) return false;
    Out.Pieces[Out.Count++] = Piece;
    return true;
  };
  for (const char* At = Format;;) {
    const char* Percent = std::strchr(At, '%');
    if (!Add(std::string_view(At,
                              Percent ? static_cast<std::size_t>(Percent - At) : std::strlen(At))))
      return false;
    if (!Percent) return true;
    At = Percent + 1;
    if (*At == '%') {
      if (!Add("%")) return false;
      ++At;
      continue;
    }
    Conversion C;
    if (!ParseConversion(At, C)) return false;
    std::string_view Value;
    if (C.Letter == 's') {
      const char* Text = va_arg(Args, const char*);
      Value = Text ? Text : "(null)";
      // The padding is a piece of its own: "%5s" with "abc" adds two blanks, then the text, and
      // takes two of the slots.
      if (Value.size() < C.Width && !Add(std::string_view(kBlanks, C.Width - Value.size())))
        return false;
    } else {
      if (Numbers == FormattedText::kMaxNumbers) return false;
      // Each va_arg names the type its conversion promises, or the values after it would be
      // misread. A size_t passes through long long unchanged in its bits, and the Unsigned
      // argument below has Decimal read it back as such.
      long long Number = C.Length == 'l'   ? va_arg(Args, long long)
                         : C.Length == 'z' ? static_cast<long long>(va_arg(Args, std::size_t))
                                           : va_arg(Args, int);
      Value = Decimal(Out.Numbers[Numbers++], Number, C.Length == 'z', C.Width);
    }
    if (!Add(Value)) return false;
  }
}

}  // namespace

std::string_view FormatDecimal(char (&Buffer)[24], long long Value, std::size_t Width) {
  return Decimal(Buffer, Value, false, Width);
}

void FormatPieces(FormattedText& Out, const char* Format, va_list Args) {
  va_list Retry;
  // Copied before FormatHere takes any value: once it has failed part way, Args can no longer be
  // read from the start.
  va_copy(Retry, Args);
  Out.Count = 0;
  if (!FormatHere(Out, Format, Args)) {
    va_list Size;
    va_copy(Size, Retry);
    int Needed = std::vsnprintf(nullptr, 0, Format, Size);
    va_end(Size);
    Out.Spill.resize(Needed > 0 ? static_cast<std::size_t>(Needed) : 0);
    // Needed leaves out the terminator, so the size given is one more and the final zero lands on
    // the string's own. A failed or empty measurement leaves no pieces.
    if (Needed > 0) std::vsnprintf(Out.Spill.data(), Out.Spill.size() + 1, Format, Retry);
    Out.Count = Out.Spill.empty() ? 0 : 1;
    Out.Pieces[0] = Out.Spill;
  }
  va_end(Retry);
}

void FormatPieces(FormattedText& Out, const char* Format, ...) {
  va_list Args;
  va_start(Args, Format);
  FormatPieces(Out, Format, Args);
  va_end(Args);
}

void FormatText(std::string& Out, const char* Format, va_list Args) {
  FormattedText Text;
  FormatPieces(Text, Format, Args);
  // Cleared after formatting but before the pieces are read, so no string argument may point into
  // Out.
  Out.clear();
  for (int i = 0; i < Text.Count; ++i) Out.append(Text.Pieces[i]);
}

void FormatTo(std::string& Out, const char* Format, ...) {
  va_list Args;
  va_start(Args, Format);
  FormatText(Out, Format, Args);
  va_end(Args);
}

namespace {

void Print(const char* Format, va_list Args) TALVEN_PRINTF(1, 0);
void Print(const char* Format, va_list Args) {
  std::string Text;
  FormatText(Text, Format, Args);
  WriteText(Messages(), Text);
}

bool& Printed() {
  static bool Any = false;
  return Any;
}

}  // namespace

bool ErrorsPrinted() { return Printed(); }

namespace {

std::deque<RunMessage>& Noted() {
  static std::deque<RunMessage> Messages;
  return Messages;
}

}  // namespace

const std::deque<RunMessage>& RunMessages() { return Noted(); }

void ForgetRunMessages() { Noted().clear(); }

void Error(const char* FormatString, ...) {
  Printed() = true;
  va_list Args;
  va_start(Args, FormatString);
  Print(FormatString, Args);
  va_end(Args);
}

namespace {

// Not owned: the vector must live until this thread calls DeferMessages again with null or another
// one.
constinit thread_local std::vector<DeferredMessage>* Deferring = nullptr;

}  // namespace

void DeferMessages(std::vector<DeferredMessage>* Into) { Deferring = Into; }

// Does not look at Deferring, so it prints even on a thread that is keeping messages back.
void PrintDeferred(DeferredMessage&& Deferred) {
  Noted().push_back(std::move(Deferred.Message));
  Printed() = true;
  WriteText(Messages(), Deferred.Text);
}

void NoteError(RunMessage Message, const char* FormatString, ...) {
  if (Deferring) {
    DeferredMessage& Kept = Deferring->emplace_back();
    Kept.Message = std::move(Message);
    va_list Args;
    va_start(Args, FormatString);
    // Formatted now, since the strings behind the arguments need not outlive this call. The shared
    // flag and list stay untouched on this path.
    FormatText(Kept.Text, FormatString, Args);
    va_end(Args);
    return;
  }
  Noted().push_back(std::move(Message));
  Printed() = true;
  va_list Args;
  va_start(Args, FormatString);
  Print(FormatString, Args);
  va_end(Args);
}

void Fatal(const char* FormatString, ...) {
  va_list Args;
  va_start(Args, FormatString);
  Print(FormatString, Args);
  va_end(Args);
  EndProcess(1);
}

void CannotOpen(const char* Name) { Fatal("TALVEN: Can't open file %s.\n", Name); }

void CannotRead(const char* Name, int ErrorNumber) {
  Fatal("TALVEN: Can't read file %s: %s.\n", Name, std::strerror(ErrorNumber));
}

void PrintCannotWrite(const char* Name, int ErrorNumber) {
  std::string Text;
  FormatTo(Text, "TALVEN: Can't write file %s: %s.\n", Name, std::strerror(ErrorNumber));
  WriteText(Messages(), Text);
}

namespace {
constinit thread_local bool Throwing = false;
}  // namespace

void ThrowWhenMemoryRunsOut() { Throwing = true; }

void OutOfMemory() {
  // A new handler that returned would be called again by operator new without end, so both ways
  // out leave it: this throw, or the end of the process.
  if (Throwing) throw std::bad_alloc();
  constexpr char kMessage[] = "out of memory\n";
  // Written from a constant array rather than through Print, whose string could need the memory
  // that has run out.
  WriteBytes(Messages(), kMessage, sizeof kMessage - 1);
  EndProcess(1);
}

void StopOnOutOfMemory() {
  Messages();  // its buffer, made now, is not needed from an empty heap
  // The handler is set for the whole process; the thread-local Throwing then decides what it does
  // on each thread.
  std::set_new_handler(OutOfMemory);
}
