// Formatting and the messages printed on standard output.
#ifndef TALVEN_MESSAGE_H_
#define TALVEN_MESSAGE_H_

#include <cstdarg>
#include <string>

#define TALVEN_PRINTF(FormatIndex, FirstArg) __attribute__((format(printf, FormatIndex, FirstArg)))

// Formats like vsnprintf into Out (replacing its contents), whatever the
// length of the result.
void FormatText(std::string& Out, const char* Format, va_list Args) TALVEN_PRINTF(2, 0);

// The same with the values as arguments.
void FormatTo(std::string& Out, const char* Format, ...) TALVEN_PRINTF(2, 3);

// Prints a message that does not stop the run. The format carries any
// prefix and line end.
void Error(const char* FormatString, ...) TALVEN_PRINTF(1, 2);

// Prints a message and ends the process with exit status 1.
[[noreturn]] void Fatal(const char* FormatString, ...) TALVEN_PRINTF(1, 2);

// Prints "out of memory" and ends the process with exit status 1. Allocates
// nothing.
[[noreturn]] void OutOfMemory();

// Makes every allocation that fails, anywhere, end the run through
// OutOfMemory.
void StopOnOutOfMemory();

#endif  // TALVEN_MESSAGE_H_
