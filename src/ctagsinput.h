// What ctags reads of a listed file: the bytes the scan read, with the text
// of its blocks blanked, every byte of those lines but the line feed a
// blank, so that the lines and their numbers stay. A block's text is no
// code: an apostrophe in it ("It's"), a lone quote or brace under #if 0,
// would lead ctags astray for the rest of the file.
#ifndef TALVEN_CTAGSINPUT_H_
#define TALVEN_CTAGSINPUT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "macros.h"

// Blanks the lines of Blank (in order, first and last lines) that fall in
// Bytes, the file's bytes from the start of line Line on; Line moves on
// with the line feeds passed, and Next, the first range not yet passed,
// with it. Once Next is past the last range nothing more is looked at.
void BlankBlockText(char* Bytes, std::size_t Size, std::int64_t& Line,
                    const std::vector<LineRange>& Blank, std::size_t& Next);

// Reads the file open on Fd to its end in pieces of whole logical lines
// (a line a backslash ends goes on into the next), the lines of Blank
// blanked, handing each to Take with the number of its first line. A
// logical line longer than a few MB is passed over whole. Buffer is the
// room it reads into, kept from one file to the next. False, errno set,
// where a read fails.
bool ReadWholeLines(int Fd, std::string& Buffer, const std::vector<LineRange>& Blank,
                    const std::function<void(std::string_view, std::int64_t)>& Take);

#endif  // TALVEN_CTAGSINPUT_H_
