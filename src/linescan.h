// One look at a line of a block: where it ends and where the first of each
// byte the scanner cares about stands, so that a text line, most of what a
// block holds, costs one pass over its bytes.
#ifndef TALVEN_LINESCAN_H_
#define TALVEN_LINESCAN_H_

#include <cstddef>
#include <string_view>

struct LineFacts {
  // The bytes before the first line feed: all of the text when it holds none.
  std::size_t Length = 0;
  // Where the first NUL, slash and form feed stand before that line feed;
  // Length where there is none.
  std::size_t FirstNul = 0;
  std::size_t FirstSlash = 0;
  std::size_t FirstFormFeed = 0;
};

LineFacts ScanLine(std::string_view Text);

// What CopyPlainLines took and gave.
struct PlainLines {
  std::size_t Taken = 0;   // bytes of the text, line ends included
  std::size_t Stored = 0;  // bytes written
  std::size_t Count = 0;   // lines
};

// The room past Text.size() bytes that CopyPlainLines may write into.
constexpr std::size_t kPlainLinesSlack = 16;

// Copies the whole lines at the start of Text that hold no NUL, no form
// feed and no "/*", a block's text lines that need no closer look, to Out:
// each without its line feed (and a CR before it), ended by a NUL. Stops
// before the first line that holds one of them, or that Text does not hold
// up to its line feed. Out must have room for Text.size() +
// kPlainLinesSlack bytes: no line is stored longer than it was read.
PlainLines CopyPlainLines(std::string_view Text, char* Out);

#endif  // TALVEN_LINESCAN_H_
