// A report put together in memory and written to its stream as it fills:
// the HTML, Markdown and JSON writers build their documents piece by piece
// in one such buffer each.
#ifndef TALVEN_REPORTBUFFER_H_
#define TALVEN_REPORTBUFFER_H_

#include <string>
#include <string_view>

#include "textio.h"

struct ReportBuffer {
  TextStream& OutputFile;
  std::string Out;
  std::string Scratch;  // a line read as Windows-1252

  // What the buffer holds, to the stream as it is: LF line ends, whatever
  // the stream's mode.
  void Flush() {
    WriteUntranslated(OutputFile, Out);
    Out.clear();
  }
  // Writes out past a quarter of a megabyte, so the buffer stays small.
  void MaybeFlush() {
    if (Out.size() >= 256 * 1024) Flush();
  }
  void Raw(std::string_view Text) { Out.append(Text); }
  void Number(long long Value) { Out.append(std::to_string(Value)); }
};

#endif  // TALVEN_REPORTBUFFER_H_
