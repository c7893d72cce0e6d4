// A report put together in memory and written to its stream as it fills:
// the HTML, Markdown and JSON writers build their documents piece by piece
// in one such buffer each.
#ifndef TALVEN_REPORTBUFFER_H_
#define TALVEN_REPORTBUFFER_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "encoding.h"
#include "textio.h"

// The next piece of Rest, at most Most bytes, taken off its front: UTF-8
// is cut between characters (TakePiece), so that none is lost at a cut;
// one-byte codes anywhere.
inline std::string_view NextPiece(std::string_view& Rest, std::size_t Most, bool Utf8) {
  if (Utf8) return TakePiece(Rest, Most);
  std::string_view Piece = Rest.substr(0, std::min(Rest.size(), Most));
  Rest.remove_prefix(Piece.size());
  return Piece;
}

struct ReportBuffer {
  // Room for what one flush holds and the piece that takes it past.
  static constexpr std::size_t kReserved = 300 * 1024;
  static constexpr std::size_t kFlushAt = 256 * 1024;
  static constexpr std::size_t kPiece = 64 * 1024;

  TextStream& OutputFile;
  std::string Out;
  std::string Scratch;  // a line read as Windows-1252
  // A page of a folder: kept whole in Out for its writer, never flushed.
  bool Holds = false;

  explicit ReportBuffer(TextStream& Output) : OutputFile(Output) { Out.reserve(kReserved); }

  // What the buffer holds, to the stream as it is: LF line ends, whatever
  // the stream's mode.
  void Flush() {
    WriteUntranslated(OutputFile, Out);
    Out.clear();
  }
  // Writes out past a quarter of a megabyte, so the buffer stays small.
  void MaybeFlush() {
    if (!Holds && Out.size() >= kFlushAt) Flush();
  }
  void Raw(std::string_view Text) { Out.append(Text); }
  void Number(long long Value) { Out.append(std::to_string(Value)); }
  // Appends UTF-8 Text as Append(Out, Piece) makes each of its pieces,
  // cut between characters, each written out before the next: a 100 MB
  // line costs no buffer of its size.
  template <typename Appender>
  void InPieces(std::string_view Text, Appender&& Append) {
    while (!Text.empty()) {
      Append(Out, NextPiece(Text, kPiece, true));
      MaybeFlush();
    }
  }
};

#endif  // TALVEN_REPORTBUFFER_H_
