// Text as roff shows it as written: what the manual pages are made of.
// Whatever a source's text holds, no line of it becomes a request and no
// byte an escape.
#ifndef TALVEN_ROFF_H_
#define TALVEN_ROFF_H_

#include <cstddef>
#include <string>
#include <string_view>

// Where a roff text line stands while it is made piece by piece: at its
// start a '.' or '\'' would make it a request, and a blank at its end would
// be lost (and is a fault to a checker).
struct RoffLine {
  bool Start = true;
  char Last = 0;
  std::size_t Begin = 0;  // where in the output it starts, once it has
};

// Appends a piece of UTF-8 Text of the current line, in no-fill mode (each
// form feed ends a line there) or, with Fill, as filled words (a tab a
// blank). What the reports replace (ReplacedLength) shows as U+FFFD and a
// CR is dropped; a backslash, '-' and each character past ASCII are
// escapes, a leading '.' or '\'' is guarded by "\&". Filled text is cut at
// a blank where its line would pass 80 bytes, which checkers of pages
// count against it; a line of no-fill text stands as it was written.
void AppendRoffText(std::string& Out, std::string_view Text, RoffLine& Line, bool Fill = false);

// Ends the current line: "\&" after a blank at its end, then LF.
void EndRoffLine(std::string& Out, RoffLine& Line);

// Appends Line, any bytes (invalid UTF-8 is read as Windows-1252), as one
// or more whole roff text lines, as AppendRoffText makes them.
void AppendRoffLine(std::string& Out, std::string_view Line, bool Fill = false);

// Appends Text, any bytes, as a quoted argument of a request: escaped as
// filled text, and each '"' as "\(dq".
void AppendRoffArgument(std::string& Out, std::string_view Text);

#endif  // TALVEN_ROFF_H_
