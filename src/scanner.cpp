#include "scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "keywordscan.h"
#include "linescan.h"
#include "message.h"
#include "readahead.h"
#include "textio.h"
#include "textstore.h"

namespace {

// The closing "*/" of a header line, which ends the title.
constexpr std::string_view kHeaderClose = "*/";

// The line without its line end (CR LF or a lone LF), up to its first NUL.
std::string_view ContentOf(std::string_view Line) {
  std::string_view Content(Line);
  if (!Content.empty() && Content.back() == '\n') {
    Content.remove_suffix(1);
    if (!Content.empty() && Content.back() == '\r') Content.remove_suffix(1);
  }
  return Content.substr(0, std::min(Content.size(), Content.find('\0')));
}

// The first Needle in Text, or npos. memchr for its first byte, then a
// compare: string_view::find compares byte by byte, and memmem is slower
// still for needles this short.
std::size_t Find(std::string_view Text, std::string_view Needle) {
  for (std::size_t At = 0; At + Needle.size() <= Text.size(); ++At) {
    const void* First = std::memchr(Text.data() + At, Needle[0], Text.size() - At);
    if (!First) break;
    At = static_cast<std::size_t>(static_cast<const char*>(First) - Text.data());
    if (Text.substr(At).starts_with(Needle)) return At;
  }
  return std::string_view::npos;
}

// Every keyword and the end marker begin with "/*", so a line without it,
// which is most lines, is settled by one search.
bool MayHoldMarker(std::string_view Content) {
  return Find(Content, kMarkerStart) != std::string_view::npos;
}

bool Holds(std::string_view Content, std::string_view Marker) {
  return Find(Content, Marker) != std::string_view::npos;
}

// The kind of a header line, or 0 for none. A module keyword wins over a
// function keyword, which wins over a data keyword, wherever they stand.
// TitleStart receives the index just past the winning keyword.
char HeaderKind(std::string_view Content, std::size_t& TitleStart) {
  for (const Keyword& Word : kKeywords) {
    std::size_t At = Find(Content, Word.Text);
    if (At != std::string_view::npos) {
      TitleStart = At + Word.Text.size();
      return Word.Kind;
    }
  }
  return 0;
}

// The length of a header's title: what stands from TitleStart up to the
// first "*/" after it, so that code after the comment ("/*FUNCTION main*/
// int main(void)") stays out of it. A header without one keeps what follows
// the keyword less the two bytes a "*/" would take. 0: no title.
std::size_t TitleLengthOf(std::string_view Content, std::size_t TitleStart) {
  std::string_view Rest = Content.substr(TitleStart);
  std::size_t Close = Find(Rest, kHeaderClose);
  if (Close != std::string_view::npos) return Close;
  return Rest.size() > kHeaderClose.size() ? Rest.size() - kHeaderClose.size() : 0;
}

// Whether Rest begins with a whole keyword, not only with as much of one as
// the end of the buffered bytes left.
bool StartsWithKeyword(std::string_view Rest) {
  for (const Keyword& Word : kKeywords) {
    if (Rest.starts_with(Word.Text)) return true;
  }
  return false;
}

// The index of the last line feed before End (npos: the whole Window).
// memrchr, since a long line is searched back to its start.
std::size_t LastLineEndBefore(std::string_view Window, std::size_t End) {
  const void* Lf = memrchr(Window.data(), '\n', std::min(End, Window.size()));
  return Lf ? static_cast<std::size_t>(static_cast<const char*>(Lf) - Window.data())
            : std::string_view::npos;
}

// Outside a block only header lines matter. Passes over the whole lines
// before the next one that holds a keyword, adding them to LineNumber, so
// that most of a source is searched once and never copied line by line. A
// line longer than the buffer is passed over in pieces, and read again from
// its start should it hold a keyword after all: a line costs no memory for
// its length unless it is kept. (A pipe keeps the pieces aside on disk, to
// be read again.)
void SkipLinesWithoutKeyword(TextStream& File, std::int64_t& LineNumber) {
  long long LongLineStart = -1;  // where the line being passed over in pieces began
  for (;;) {
    std::string_view Window = BufferedBytes(File);
    std::int64_t LineFeeds = 0;
    std::size_t Keyword = FindKeyword(Window, LineFeeds);
    std::size_t LastLineEnd = LastLineEndBefore(Window, Keyword);
    if (LastLineEnd != std::string_view::npos) {
      LineNumber += LineFeeds;
      ConsumeBytes(File, LastLineEnd + 1);
      Window.remove_prefix(LastLineEnd + 1);
      if (Keyword != std::string_view::npos) Keyword -= LastLineEnd + 1;
      if (LongLineStart >= 0) ForgetPassed(File);
      LongLineStart = -1;
    }
    if (Keyword != std::string_view::npos && StartsWithKeyword(Window.substr(Keyword))) {
      if (LongLineStart >= 0) SeekTo(File, LongLineStart);
      return;
    }
    // What is left is the start of a line, perhaps with the start of a
    // keyword at its end: read on after it.
    if (ReadMoreBytes(File)) continue;
    if (File.AtEnd) return;
    // The line fills the buffer: keep only what may begin a keyword.
    std::size_t Passed = Keyword == std::string_view::npos ? Window.size() : Keyword;
    if (Passed == 0) return;
    if (LongLineStart < 0) LongLineStart = TellPosition(File);
    PassOver(File, Passed);
  }
}

// A block's line as read onto the end of the text store, looked at once, in
// the buffer, whatever its length: most lines of a block are text lines, and
// are then kept where they were read to.
struct BlockLine {
  // The content as ContentOf gives it: without the line feed and the CR
  // before it, up to the first NUL.
  std::size_t Length = 0;
  bool HasSlash = false;  // within the content
  bool HasFormFeed = false;
};

// Reads a block's next line, line end included, onto the end of the store.
// Returns false at the end of the data.
bool ReadBlockLine(TextStream& File, BlockLine& Read) {
  constexpr std::size_t kNone = std::string_view::npos;
  const std::size_t Start = StoredSize();
  std::size_t Nul = kNone, Slash = kNone, FormFeed = kNone;
  bool Ended = false;
  while (!Ended) {
    std::string_view Window = BufferedBytes(File);
    if (Window.empty()) break;
    LineFacts Piece = ScanLine(Window);
    const std::size_t Offset = StoredSize() - Start;
    auto Note = [&](std::size_t& First, std::size_t At) {
      if (First == kNone && At < Piece.Length) First = Offset + At;
    };
    Note(Nul, Piece.FirstNul);
    Note(Slash, Piece.FirstSlash);
    Note(FormFeed, Piece.FirstFormFeed);
    Ended = Piece.Length < Window.size();
    std::size_t Take = Ended ? Piece.Length + 1 : Window.size();
    AppendToStore(Window.substr(0, Take));
    ConsumeBytes(File, Take);
  }
  std::size_t Length = StoredSize() - Start;
  if (Length == 0) return false;
  if (Ended) {
    --Length;
    if (Length > 0 && StoredBytes(Start + Length - 1, 1)[0] == '\r') --Length;
  }
  Read.Length = std::min(Length, Nul);
  Read.HasSlash = Slash < Read.Length;
  Read.HasFormFeed = FormFeed < Read.Length;
  return true;
}

// Takes the block's next lines that need no closer look, most of any
// block, out of the buffer in one run onto the end of the store: the lines
// then read one by one are the few that may hold a marker, a NUL or a form
// feed, or that the buffer does not hold whole.
void TakePlainTextLines(TextStream& File, GlossaryEntry& Entry, std::int64_t& LineNumber) {
  // Only into the room the store has: the line read next makes more, as
  // much as any line would, and no more.
  const std::size_t Room = RoomLeft();
  if (Room <= kPlainLinesSlack) return;
  std::string_view Window = BufferedBytes(File);
  Window = Window.substr(0, std::min(Window.size(), Room - kPlainLinesSlack));
  PlainLines Done = CopyPlainLines(Window, StoreEnd());
  if (Done.Count == 0) return;
  KeepWritten(Done.Stored);
  ConsumeBytes(File, Done.Taken);
  EndPlainTextLines(Entry, Done.Count);
  LineNumber += static_cast<std::int64_t>(Done.Count);
}

// What the scan of one file knows about the block it is in.
struct OpenBlock {
  GlossaryEntry Entry;
  std::int64_t StartLineNumber = 0;
  // The header line as read. Messages print lines with %s, so a line ends
  // at its first NUL there too.
  std::string StartLine;
};

// A block that fails is dropped, its text with it, and the error names it.
void DropBlock(const char* Problem, std::int64_t LineNumber, const std::string& FileName,
               const OpenBlock& Block) {
  CutStore(Block.Entry.TextStart);
  NoteError({false, Problem, FileName, LineNumber, Block.StartLineNumber,
             std::string(ContentOf(Block.StartLine))},
            "TALVEN: %s at line %lld in file %s\nThe block starts at line %lld with the following "
            "text:\n%s\n",
            Problem, static_cast<long long>(LineNumber), FileName.c_str(),
            static_cast<long long>(Block.StartLineNumber), Block.StartLine.c_str());
}

void Store(OpenBlock& Block, const std::string& FileName, std::vector<GlossaryEntry>& Glossary,
           std::size_t MaxEntries) {
  if (Glossary.size() == MaxEntries) {
    Fatal("TALVEN: Too many blocks; the limit is %zu (line %lld in file %s).\n", MaxEntries,
          static_cast<long long>(Block.StartLineNumber), FileName.c_str());
  }
  Glossary.push_back(std::move(Block.Entry));
}

}  // namespace

FileScanEnd ScanOpenFile(TextStream& File, const std::string& FileName,
                         std::vector<GlossaryEntry>& Glossary, std::size_t MaxEntries) {
  std::string Line;
  std::int64_t LineNumber = 0;
  bool InBlock = false;
  OpenBlock Block;
  for (;;) {
    if (InBlock) {
      TakePlainTextLines(File, Block.Entry, LineNumber);
      // A text line stays where it was read to, and only one that may hold
      // a marker moves to Line.
      const std::size_t Start = StoredSize();
      BlockLine Read;
      if (!ReadBlockLine(File, Read)) break;
      ++LineNumber;
      if (!Read.HasSlash || !MayHoldMarker(StoredBytes(Start, Read.Length))) {
        EndTextLine(Block.Entry, Start, Read.Length, Read.HasFormFeed);
        continue;
      }
      Line.assign(StoredBytes(Start, StoredSize() - Start));
      CutStore(Start);
    } else {
      SkipLinesWithoutKeyword(File, LineNumber);
      if (!ReadLine(File, Line)) break;
      ++LineNumber;
    }
    std::string_view Content = ContentOf(Line);
    bool Marked = MayHoldMarker(Content);
    if (InBlock) {
      std::size_t Unused;
      if (Holds(Content, kEndMarker)) {
        Store(Block, FileName, Glossary, MaxEntries);
        InBlock = false;
        // The end line is then examined like any line outside a block.
      } else if (HeaderKind(Content, Unused) != 0) {
        DropBlock("Improperly nested block", LineNumber, FileName, Block);
        return FileScanEnd::BlockError;
      } else {
        AddTextLine(Block.Entry, Content);
        continue;
      }
    }
    std::size_t TitleStart = 0;
    char Kind = Marked ? HeaderKind(Content, TitleStart) : 0;
    if (Kind == 0) continue;
    std::size_t TitleLength = TitleLengthOf(Content, TitleStart);
    if (TitleLength == 0) {
      NoteError({true, "Ignoring invalid header", FileName, LineNumber, 0, std::string(Content)},
                "TALVEN Warning: Ignoring invalid header at line %lld in file %s:\n%s\n",
                static_cast<long long>(LineNumber), FileName.c_str(), Line.c_str());
      continue;
    }
    Block = OpenBlock{};
    Block.Entry.RecType = Kind;
    Block.Entry.FileName = FileName;
    std::memcpy(Block.Entry.Title, Content.data() + TitleStart,
                std::min(TitleLength, kTitleKeyLength));
    Block.StartLineNumber = LineNumber;
    Block.Entry.LineNumber = LineNumber;
    Block.StartLine = Line;
    Block.Entry.TextStart = StoredSize();
    InBlock = true;
  }
  // A read error is no end of the file: it ends the run, whatever block
  // it cut short.
  if (File.Failed) return FileScanEnd::ReadFailed;
  if (!InBlock) return FileScanEnd::Done;
  DropBlock("Unexpected end of file", LineNumber + 1, FileName, Block);
  return FileScanEnd::BlockError;
}

namespace {

// Takes a file read ahead into the run as its own scan would have: its
// texts onto the store, its entries counted against the limit and its
// messages printed in the order they were met. A message outside a block
// comes after every block whose header stands before it. Returns false
// after a block error.
bool HandOn(ScannedFile& Scanned, const std::string& FileName, std::vector<GlossaryEntry>& Glossary,
            std::size_t MaxEntries) {
  const std::size_t Base = StoredSize();
  AppendToStore(std::string_view(Scanned.Texts.Data, Scanned.Texts.Size));
  std::size_t Next = 0;
  auto StoreBefore = [&](std::int64_t Line) {
    for (; Next < Scanned.Entries.size() && Scanned.Entries[Next].LineNumber < Line; ++Next) {
      OpenBlock Block;
      Block.Entry = std::move(Scanned.Entries[Next]);
      Block.Entry.TextStart += Base;
      Block.StartLineNumber = Block.Entry.LineNumber;
      Store(Block, FileName, Glossary, MaxEntries);
    }
  };
  for (DeferredMessage& Message : Scanned.Messages) {
    StoreBefore(Message.Message.LineNumber);
    PrintDeferred(std::move(Message));
  }
  StoreBefore(INT64_MAX);
  return !Scanned.BlockError;
}

// Scans FileNames[i] here and now, as with no reading ahead.
bool ScanHere(const std::string& FileName, std::vector<GlossaryEntry>& Glossary,
              std::size_t MaxEntries, std::vector<FileIdentity>* Read) {
  TextStream CurrentFile;
  if (!OpenForReading(CurrentFile, FileName.c_str(), false)) CannotOpen(FileName.c_str());
  if (Read) Read->push_back(CurrentFile.File);
  FileScanEnd End = ScanOpenFile(CurrentFile, FileName, Glossary, MaxEntries);
  if (End == FileScanEnd::ReadFailed) CannotRead(FileName.c_str(), CurrentFile.ErrorNumber);
  CloseStream(CurrentFile);
  return End == FileScanEnd::Done;
}

}  // namespace

GlossaryObject Process(std::size_t FileCount, const std::vector<std::string>& FileNames,
                       std::size_t MaxEntries, std::vector<FileIdentity>* Read) {
  GlossaryObject Result;
  // Room for the largest glossary the limits allow up front: such entries
  // are never moved, and the pages not used are never touched. Past the
  // limits (--no-limits) the glossary grows as vectors do.
  Result.Glossary.reserve(std::min(MaxEntries, kMaxGlossaryEntries));
  // Files are read and searched ahead on the other processors, and handed
  // on here in list order; with one thread, or one file, none is started.
  ReadAhead Ahead;
  const std::size_t Threads = FileCount > 1 ? ReadAheadThreads() : 1;
  if (Threads > 1) StartReadAhead(Ahead, FileNames, FileCount, Threads);
  for (std::size_t i = 0; i < FileCount; ++i) {
    ScannedFile Scanned;
    if (Threads > 1) Scanned = TakeScanned(Ahead, i);
    bool Ok = true;
    if (Scanned.Scanned) {
      if (Read) Read->push_back(Scanned.File);
      Ok = HandOn(Scanned, FileNames[i], Result.Glossary, MaxEntries);
      DoneWith(Ahead, std::move(Scanned));
    } else {
      Ok = ScanHere(FileNames[i], Result.Glossary, MaxEntries, Read);
    }
    if (!Ok) break;
  }
  if (Threads > 1) StopReadAhead(Ahead);
  Result.GlossaryCount = Result.Glossary.size();
  return Result;
}
