#include "message.h"

#include <cstdio>

#include "textio.h"

void FormatText(std::string& Out, const char* Format, va_list Args) {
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
