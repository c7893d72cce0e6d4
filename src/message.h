// Formatting and the messages printed on standard output.
#ifndef TALVEN_MESSAGE_H_
#define TALVEN_MESSAGE_H_

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#define TALVEN_PRINTF(FormatIndex, FirstArg) __attribute__((format(printf, FormatIndex, FirstArg)))

// A formatted text as the pieces it is made of: the format's own runs of
// text and each value, the strings not copied. %s, %d, %lld and %zu, each
// with an optional field width, are put together here without vsnprintf;
// a format with any other conversion, or more pieces or numbers than fit,
// is formatted by vsnprintf into Spill, whole.
struct FormattedText {
  static constexpr int kMaxPieces = 16;
  static constexpr int kMaxNumbers = 4;
  std::string_view Pieces[kMaxPieces];
  int Count = 0;
  char Numbers[kMaxNumbers][24];
  std::string Spill;
};

void FormatPieces(FormattedText& Out, const char* Format, va_list Args) TALVEN_PRINTF(2, 0);
void FormatPieces(FormattedText& Out, const char* Format, ...) TALVEN_PRINTF(2, 3);

// Value in decimal as "%*lld" gives it with Width (at most 23), written at
// the end of Buffer.
std::string_view FormatDecimal(char (&Buffer)[24], long long Value, std::size_t Width);

// Formats like vsnprintf into Out (replacing its contents), whatever the
// length of the result. Writes no more of Out than the result.
void FormatText(std::string& Out, const char* Format, va_list Args) TALVEN_PRINTF(2, 0);

// The same with the values as arguments.
void FormatTo(std::string& Out, const char* Format, ...) TALVEN_PRINTF(2, 3);

// Prints a message that does not stop the run. The format carries any
// prefix and line end.
void Error(const char* FormatString, ...) TALVEN_PRINTF(1, 2);

// Whether Error has printed anything: a warning or a block error.
bool ErrorsPrinted();

// A warning or block error of the run, as the formats that carry them
// (JSON) give it: what, where, and the source line printed with it.
struct RunMessage {
  bool Warning = false;  // else a block error
  // "Ignoring invalid header", "Improperly nested block": one of the
  // program's own, which lasts as the program does. A run may keep
  // hundreds of thousands of messages: none copies it.
  std::string_view Text;
  std::string FileName;
  std::int64_t LineNumber = 0;  // where it was met
  std::int64_t BlockLine = 0;   // a block error: the line its block starts at
  std::string SourceLine;       // the line printed after the message, its line end dropped
};

// Keeps Message for the report and prints it as Error does, in one call,
// so that what the JSON holds and what was printed never part.
void NoteError(RunMessage Message, const char* FormatString, ...) TALVEN_PRINTF(2, 3);

// A message NoteError kept back, as it would have printed it.
struct DeferredMessage {
  RunMessage Message;
  std::string Text;
};

// While Into is set, NoteError on this thread keeps each message there,
// printing and noting nothing: a file read ahead has its messages printed
// when its turn comes. Null: print again.
void DeferMessages(std::vector<DeferredMessage>* Into);

// Prints and notes a kept-back message, as NoteError would have.
void PrintDeferred(DeferredMessage&& Deferred);

// Every message noted, in the order printed. Kept in pieces, so that
// growing never copies them all.
const std::deque<RunMessage>& RunMessages();

// Drops every message noted, for a process that scans again and again (the
// fuzzers).
void ForgetRunMessages();

// Prints a message and ends the process with exit status 1.
[[noreturn]] void Fatal(const char* FormatString, ...) TALVEN_PRINTF(1, 2);

// The fatal stop for a file that cannot be opened: the list, a source or
// the report.
[[noreturn]] void CannotOpen(const char* Name);

// The fatal stop for a list or source file whose reading failed: a read
// error is no end of the file.
[[noreturn]] void CannotRead(const char* Name, int ErrorNumber);

// The message for a report whose writing failed, which leaves the old
// report as it was.
void PrintCannotWrite(const char* Name, int ErrorNumber);

// Prints "out of memory" and ends the process with exit status 1. Allocates
// nothing. In a thread that reads ahead it throws std::bad_alloc instead.
[[noreturn]] void OutOfMemory();

// For the calling thread: memory running out throws std::bad_alloc, for the
// reader ahead to leave its file to the scan in its turn, which meets the
// shortage, or not, in list order, as a run with no reading ahead does.
void ThrowWhenMemoryRunsOut();

// Makes every allocation that fails, anywhere, end the run through
// OutOfMemory.
void StopOnOutOfMemory();

#endif  // TALVEN_MESSAGE_H_
