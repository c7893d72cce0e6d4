// The stream layer: buffered reads and writes over file descriptors with the
// DOS text-mode behaviour the report and the list file depend on.
//
// Text-mode output writes every LF as CR LF and every other byte unchanged.
// Text-mode input drops every CR byte and ends the data at the first Ctrl-Z.
// Untranslated input passes bytes unchanged.
#ifndef TALVEN_TEXTIO_H_
#define TALVEN_TEXTIO_H_

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// As large as cat's: reading costs no more system calls than cat makes.
// Nothing the layer does depends on the size, so test and fuzz builds may
// make it tiny, to meet buffer ends everywhere.
#ifndef TALVEN_STREAM_BUFFER_SIZE
#define TALVEN_STREAM_BUFFER_SIZE (128 * 1024)
#endif
constexpr std::size_t kStreamBufferSize = TALVEN_STREAM_BUFFER_SIZE;
static_assert(kStreamBufferSize >= 2, "a buffer must hold a CR LF");
// An input buffer has a page more, to read each page to its own offset
// within a page (a tiny test buffer has no room to spare).
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kReadCapacity =
    kStreamBufferSize + (kStreamBufferSize >= 16 * kPageSize ? kPageSize : 0);

// Stream buffers start on a page: the kernel copies a file's pages into a
// buffer several times slower when the buffer starts a few bytes past a
// page boundary, as a plain heap block does.
struct PageAlignedDelete {
  void operator()(char* Buffer) const;
};

// A file as the system knows it, whatever name leads to it, and its size
// and time of change when it was opened: whether it is still what was read.
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  long long Changed = 0;   // st_ctim in nanoseconds
  long long Modified = 0;  // st_mtim in seconds: what a manual page dates itself by
  mode_t Type = 0;         // its kind of file (S_IFMT's bits)

  // The same file: device and inode, whatever was done to it meanwhile.
  // Whether it changed since, size and time of change, is for the callers
  // that care to compare.
  friend bool operator==(const FileIdentity& A, const FileIdentity& B) {
    return A.Device == B.Device && A.Inode == B.Inode;
  }
};

struct stat;

// The file Info describes, its size and time of change as Info gives them.
FileIdentity IdentityOf(const struct stat& Info);

// A stream owns its descriptor and its buffer: it is closed, and what it
// holds written out, when it goes out of scope, or by EndProcess for an
// output still open when the process ends.
struct TextStream {
  TextStream() = default;
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  ~TextStream();

  int Fd = -1;
  bool Text = false;      // text-mode translation
  bool Writing = false;   // an output stream
  bool AtEnd = false;     // input: end of file or Ctrl-Z reached
  bool Failed = false;    // a read or write failed
  int ErrorNumber = 0;    // why it failed: the errno of the first failure
  bool Owned = true;      // the descriptor is closed with the stream
  bool Seekable = false;  // input: a position can be set again
  FileIdentity File;      // OpenForReading: the file opened
  // Output to a scratch file: where its disk runs out of room, the file
  // moves into memory and the writing goes on there.
  bool SpillsToMemory = false;
  std::unique_ptr<char[], PageAlignedDelete> Buffer;
  std::size_t Start = 0;       // input: first unread byte
  std::size_t End = 0;         // input: end of buffered data; output: bytes held
  long long FilePosition = 0;  // input: the file position just past the bytes read
  long long Flushed = 0;       // output: the bytes written to the file so far
  // Input that cannot be read again (a pipe): the bytes passed over since
  // the last ForgetPassed, kept aside in an unnamed file, from AsideStart
  // to AsideEnd; Replay, while they are read again, the position reached.
  int Aside = -1;
  long long AsideStart = 0;
  long long AsideEnd = 0;
  long long Replay = -1;
  // The open outputs, linked through the streams themselves, so that
  // EndProcess finds them without allocating and no entry outlives its
  // stream.
  TextStream* NextOutput = nullptr;
  TextStream* PreviousOutput = nullptr;
};

// Opens an existing file for reading, closing what the stream had open. A
// directory does not open. Returns false, with the stream closed, when the
// file cannot be opened.
bool OpenForReading(TextStream& Stream, const char* Name, bool Text);

// Reading from the open descriptor Fd, which the stream then owns. False,
// with Fd closed, where it is a directory.
bool AttachForReading(TextStream& Stream, int Fd, bool Text);

// Creates or empties a file for text-mode writing. Returns false, with the
// stream closed, when the file cannot be opened.
bool OpenForWriting(TextStream& Stream, const char* Name);

// Text-mode writing to the open descriptor Fd, which the stream then owns.
void AttachForWriting(TextStream& Stream, int Fd);

// Reads one line, line feed included, into Line (replacing its contents).
// Returns false when nothing more can be read: at the end of the data or
// after a read error (which also sets Failed and ErrorNumber; a reader must
// look, as the error is no end of the file).
bool ReadLine(TextStream& Stream, std::string& Line);

// The same, adding the line after what Line holds, which stays.
bool AppendLine(TextStream& Stream, std::string& Line);

// Keeps the unread bytes and reads more after them. Returns false when
// nothing more could be read or the buffer has no room left: it holds
// kReadCapacity unread bytes.
bool ReadMoreBytes(TextStream& Stream);

// Untranslated input only: the bytes buffered and not yet read, refilled
// from the file when none are left; empty at the end of the data. Lets a
// reader pass over text without copying it line by line. Inline, as the
// scanner asks for them line by line.
inline std::string_view BufferedBytes(TextStream& Stream) {
  if (Stream.Start == Stream.End) ReadMoreBytes(Stream);
  return std::string_view(Stream.Buffer.get() + Stream.Start, Stream.End - Stream.Start);
}

// Marks the first Count of the buffered bytes as read.
inline void ConsumeBytes(TextStream& Stream, std::size_t Count) {
  Stream.Start += std::min(Count, Stream.End - Stream.Start);
}

// Untranslated input only: the position of the next byte to be read, and a
// way back to one told before. A stream that cannot be read again (a pipe)
// goes back only to bytes passed over with PassOver since the last
// ForgetPassed. Where SeekTo cannot go back, the stream fails, as after a
// read error, and returns false.
long long TellPosition(const TextStream& Stream);
bool SeekTo(TextStream& Stream, long long Position);

// Marks Count of the buffered bytes as read, as ConsumeBytes does, keeping
// them where SeekTo can come back to them: on a stream that cannot be read
// again, in an unnamed file in $TMPDIR, so that a line of any length costs
// disk, not memory. Where they cannot be kept, the stream fails.
void PassOver(TextStream& Stream, std::size_t Count);

// Nothing before the next byte to be read will be sought again: what was
// kept aside goes.
void ForgetPassed(TextStream& Stream);

// An unnamed file in $TMPDIR (else /tmp), open for reading and writing; -1
// with errno set where none can be made.
int CreateTemporaryFile();

void WriteBytes(TextStream& Stream, const char* Data, std::size_t Size);

// The two below, when what they write does not fit in the buffer.
void WritePlainAcross(TextStream& Stream, std::string_view Bytes);
void WriteLineAcross(TextStream& Stream, std::string_view Line, char End);

// Writes Bytes, which hold no line feed: what WriteBytes does, without
// searching them for line feeds. Inline where they fit in the buffer, as
// most of a report's pieces and lines do.
inline void WritePlain(TextStream& Stream, std::string_view Bytes) {
  if (Stream.Failed || Stream.End + Bytes.size() > kStreamBufferSize) {
    return WritePlainAcross(Stream, Bytes);
  }
  if (!Bytes.empty()) std::memcpy(Stream.Buffer.get() + Stream.End, Bytes.data(), Bytes.size());
  Stream.End += Bytes.size();
}

// Writes Line, which holds no line feed, and End after it: a line feed as
// CR LF in text mode.
inline void WriteLine(TextStream& Stream, std::string_view Line, char End) {
  std::size_t EndSize = End == '\n' && Stream.Text ? 2 : 1;
  if (Stream.Failed || Stream.End + Line.size() + EndSize > kStreamBufferSize) {
    return WriteLineAcross(Stream, Line, End);
  }
  char* At = Stream.Buffer.get() + Stream.End;
  if (!Line.empty()) std::memcpy(At, Line.data(), Line.size());
  At += Line.size();
  if (EndSize == 2) *At++ = '\r';
  *At = End;
  Stream.End += Line.size() + EndSize;
}

inline void WriteText(TextStream& Stream, const std::string& Data) {
  WriteBytes(Stream, Data.data(), Data.size());
}

// Output: how many bytes the stream has written, those it still holds
// too: in a file it made, the offset at which the next byte will stand.
inline long long OutputPosition(const TextStream& Stream) {
  return Stream.Flushed + static_cast<long long>(Stream.End);
}

// Writes out what is buffered. Returns false if this or an earlier write
// failed.
bool FlushStream(TextStream& Stream);

// Flushes and closes. Returns false if any write, the flush or the close
// failed, with ErrorNumber saying why. Closing a closed stream returns true.
bool CloseStream(TextStream& Stream);

// Opens /dev/null on standard output and standard error where either is
// closed, so that no file the run opens takes its descriptor and its
// messages with it.
void ReserveStandardOutputs();

// Whether standard output was closed when ReserveStandardOutputs looked: a
// report sent there would go nowhere.
bool StandardOutputClosedAtStart();

// Marks the stream failed with ErrorNumber, unless it failed before: what
// is written to it from now on is dropped.
void FailStream(TextStream& Stream, int ErrorNumber);

// Standard output and standard error, in text mode.
TextStream& StandardOutput();
TextStream& StandardError();

// The stream every message of the program goes to: standard output, or
// standard error once SendMessagesToStandardError has been called, so that
// a report on standard output stands there alone.
TextStream& Messages();
void SendMessagesToStandardError();

// Reads standard input (descriptor 0, which closing the stream leaves open).
void OpenStandardInput(TextStream& Stream, bool Text);

// Writes Bytes as they are, a line feed too, whatever the stream's mode:
// for what scripts read (--help, --version).
void WriteUntranslated(TextStream& Stream, std::string_view Bytes);

// Ends the process with Status after flushing and closing every open output
// stream, so nothing already printed or written is lost. Allocates nothing,
// so it serves when memory has run out.
[[noreturn]] void EndProcess(int Status);

// Cleanup runs first on every EndProcess: whatever a run that ends now must
// not leave behind. Up to four at once, each armed once however often it is
// added; Drop disarms one, Set leaves Cleanup alone armed (null for none).
void AddExitCleanup(void (*Cleanup)());
void DropExitCleanup(void (*Cleanup)());
void SetExitCleanup(void (*Cleanup)());

#endif  // TALVEN_TEXTIO_H_
