#include "message.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "textio.h"

namespace {

// Puts together a format made of plain text and %s conversions alone, as all
// but a few of the report's are, without the cost of vsnprintf. Returns
// false, having taken no value, for any other format.
bool FormatStrings(std::string& Out, const char* Format, va_list Args) {
  for (const char* At = std::strchr(Format, '%'); At; At = std::strchr(At + 2, '%')) {
    if (At[1] != 's') return false;
  }
  Out.clear();
  for (const char* At = Format;;) {
    const char* Percent = std::strchr(At, '%');
    if (!Percent) {
      Out.append(At);
      return true;
    }
    Out.append(At, static_cast<std::size_t>(Percent - At));
    const char* Value = va_arg(Args, const char*);
    Out.append(Value ? Value : "(null)");
    At = Percent + 2;
  }
}

}  // namespace

void FormatText(std::string& Out, const char* Format, va_list Args) {
  if (FormatStrings(Out, Format, Args)) return;
  va_list Retry;
  va_copy(Retry, Args);
  // Most texts fit the capacity the string already has, so one pass does.
  if (Out.capacity() < 256) Out.reserve(256);
  Out.resize(Out.capacity());
  int Needed = std::vsnprintf(Out.data(), Out.size() + 1, Format, Args);
  if (Needed < 0) {
    Out.clear();
  } else if (static_cast<std::size_t>(Needed) <= Out.size()) {
    Out.resize(static_cast<std::size_t>(Needed));
  } else {
    Out.resize(static_cast<std::size_t>(Needed));
    std::vsnprintf(Out.data(), Out.size() + 1, Format, Retry);
  }
  va_end(Retry);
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
  WriteText(StandardOutput(), Text);
}

}  // namespace

void Error(const char* FormatString, ...) {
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

void OutOfMemory() {
  constexpr char kMessage[] = "out of memory\n";
  WriteBytes(StandardOutput(), kMessage, sizeof kMessage - 1);
  EndProcess(1);
}

void StopOnOutOfMemory() {
  StandardOutput();  // its buffer, made now, is not needed from an empty heap
  std::set_new_handler(OutOfMemory);
}
