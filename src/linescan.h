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

#endif  // TALVEN_LINESCAN_H_
