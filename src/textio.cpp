#include "textio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr char kCtrlZ = 26;
constexpr std::align_val_t kPage{kPageSize};

// The first of the open output streams that EndProcess must flush and
// close; standard output, which it flushes first, is not among them.
TextStream* FirstOutput = nullptr;

void Register(TextStream& Stream) {
  Stream.PreviousOutput = nullptr;
  Stream.NextOutput = FirstOutput;
  if (FirstOutput) FirstOutput->PreviousOutput = &Stream;
  FirstOutput = &Stream;
}

void Unregister(TextStream& Stream) {
  if (Stream.PreviousOutput) {
    Stream.PreviousOutput->NextOutput = Stream.NextOutput;
  } else if (FirstOutput == &Stream) {
    FirstOutput = Stream.NextOutput;
  }
  if (Stream.NextOutput) Stream.NextOutput->PreviousOutput = Stream.PreviousOutput;
  Stream.NextOutput = Stream.PreviousOutput = nullptr;
}

// A few slots, so that what is armed at once (a helper's processes, a new
// report or folder) is each cleaned up whatever order they are armed and
// disarmed in.
using Cleanup = void (*)();
constexpr std::size_t kExitCleanups = 4;
Cleanup (&ExitCleanups())[kExitCleanups] {
  static Cleanup Functions[kExitCleanups] = {};
  return Functions;
}

// The buffer of the last stream closed, kept for the next one, each thread
// its own: a thousand sources then cost one buffer, not a thousand fresh
// pages to map.
std::unique_ptr<char[], PageAlignedDelete>& SpareBuffer() {
  static thread_local std::unique_ptr<char[], PageAlignedDelete> Spare;
  return Spare;
}

void Prepare(TextStream& Stream, int Fd, bool Text, bool Writing) {
  CloseStream(Stream);
  Stream.Fd = Fd;
  Stream.Text = Text;
  Stream.Writing = Writing;
  Stream.AtEnd = Stream.Failed = Stream.Seekable = Stream.SpillsToMemory = false;
  Stream.ErrorNumber = 0;
  Stream.Owned = true;
  Stream.Start = Stream.End = 0;
  Stream.FilePosition = Stream.Flushed = 0;
  Stream.AsideStart = Stream.AsideEnd = 0;
  Stream.Replay = -1;
  // Not zero-filled: only bytes read or written are used.
  Stream.Buffer = std::move(SpareBuffer());
  if (!Stream.Buffer) {
    Stream.Buffer.reset(static_cast<char*>(::operator new[](kReadCapacity, kPage)));
  }
}

void Fail(TextStream& Stream, int ErrorNumber) {
  if (!Stream.Failed) Stream.ErrorNumber = ErrorNumber;
  Stream.Failed = true;
}

// Copies the first Size bytes of From to To, at To's offset. On the stack,
// not the heap: a full disk may come when memory is short too.
bool CopyStart(int From, int To, long long Size) {
  char Bytes[64 * 1024];
  for (long long At = 0; At < Size;) {
    auto Want = static_cast<std::size_t>(std::min<long long>(sizeof Bytes, Size - At));
    ssize_t Got = pread(From, Bytes, Want, At);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;
    for (ssize_t Done = 0; Done < Got;) {
      ssize_t Put = write(To, Bytes + Done, static_cast<std::size_t>(Got - Done));
      if (Put < 0 && errno == EINTR) continue;
      if (Put <= 0) return false;
      Done += Put;
    }
    At += Got;
  }
  return true;
}

// The scratch file's disk is full: what it holds goes into memory, which
// takes the scratch's descriptor number, so that whoever kept the number
// goes on with the memory, and the disk gets its room back. False, with
// errno as the write left it, where memory cannot take the bytes; the
// scratch is then as it was.
bool SpillToMemory(TextStream& Stream) {
  const int Full = errno;
  Stream.SpillsToMemory = false;  // once: memory that runs out has nowhere to go
  int Memory = memfd_create("talven-report", MFD_CLOEXEC);
  bool Moved = Memory >= 0 && CopyStart(Stream.Fd, Memory, Stream.Flushed) &&
               dup3(Memory, Stream.Fd, O_CLOEXEC) >= 0;
  if (Memory >= 0) close(Memory);
  errno = Full;
  return Moved;
}

// Writes Size bytes at once, retrying short writes. After a failure the
// stream drops everything, so a full disk costs no further system calls.
void WriteAll(TextStream& Stream, const char* Data, std::size_t Size) {
  while (Size > 0 && !Stream.Failed) {
    ssize_t Written = write(Stream.Fd, Data, Size);
    if (Written < 0 && errno == EINTR) continue;
    if (Written < 0 && (errno == ENOSPC || errno == EDQUOT) && Stream.SpillsToMemory &&
        SpillToMemory(Stream)) {
      continue;
    }
    if (Written <= 0) {
      // A write of no bytes at all is no progress either.
      Fail(Stream, Written < 0 ? errno : EIO);
      break;
    }
    Data += Written;
    Size -= static_cast<std::size_t>(Written);
    Stream.Flushed += Written;
  }
}

void Flush(TextStream& Stream) {
  WriteAll(Stream, Stream.Buffer.get(), Stream.End);
  Stream.End = 0;
}

void Put(TextStream& Stream, const char* Data, std::size_t Size) {
  // Bytes that would fill the buffer go to the file from where they are,
  // after what the buffer holds: a 100 MB line is not copied on the way.
  if (Size >= kStreamBufferSize) {
    Flush(Stream);
    WriteAll(Stream, Data, Size);
    return;
  }
  while (Size > 0) {
    if (Stream.End == kStreamBufferSize) Flush(Stream);
    std::size_t Room = std::min(Size, kStreamBufferSize - Stream.End);
    std::memcpy(Stream.Buffer.get() + Stream.End, Data, Room);
    Stream.End += Room;
    Data += Room;
    Size -= Room;
  }
}

// Reads again what was kept aside, from where the replay stands, up to
// what the stream had read when it went back.
ssize_t ReadAside(TextStream& Stream, char* Into, std::size_t Room) {
  auto Count = static_cast<std::size_t>(
      std::min<long long>(static_cast<long long>(Room), Stream.AsideEnd - Stream.Replay));
  ssize_t Got = pread(Stream.Aside, Into, Count, Stream.Replay - Stream.AsideStart);
  if (Got > 0) Stream.Replay += Got;
  if (Got == 0) errno = EIO;  // the file kept aside lost bytes
  if (Stream.Replay == Stream.AsideEnd) Stream.Replay = -1;
  return Got == 0 ? -1 : Got;
}

// Writes the buffered bytes [Stream.Start, Stream.Start + Count) aside,
// those of them the file does not hold yet.
bool KeepAside(TextStream& Stream, std::size_t Count) {
  if (Stream.Aside < 0) {
    Stream.Aside = CreateTemporaryFile();
    if (Stream.Aside < 0) return false;
  }
  const long long From = TellPosition(Stream);
  const long long To = From + static_cast<long long>(Count);
  if (Stream.AsideStart == Stream.AsideEnd) Stream.AsideStart = Stream.AsideEnd = From;
  while (Stream.AsideEnd < To) {
    const char* Bytes = Stream.Buffer.get() + Stream.Start + (Stream.AsideEnd - From);
    ssize_t Put = pwrite(Stream.Aside, Bytes, static_cast<std::size_t>(To - Stream.AsideEnd),
                         Stream.AsideEnd - Stream.AsideStart);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) {
      if (Put == 0) errno = EIO;
      return false;
    }
    Stream.AsideEnd += Put;
  }
  return true;
}

// Reads more behind the unread bytes, which move towards the front. The
// bytes read land at the offset within a page that their file position has:
// the kernel copies a page cache page several times slower to another
// offset. Returns false at the end of the data, on a read error (treated
// as the end) or when the buffer holds nothing but unread bytes.
bool ReadMore(TextStream& Stream) {
  std::size_t Kept = Stream.End - Stream.Start;
  if (Kept == kReadCapacity) return false;
  std::size_t At = Kept;
  if (kReadCapacity > kStreamBufferSize) {
    std::size_t Offset = static_cast<std::size_t>(Stream.FilePosition) % kPageSize;
    At += (Offset + kPageSize - Kept % kPageSize) % kPageSize;
    if (At >= kReadCapacity) At = Kept;
  }
  char* Buffer = Stream.Buffer.get();
  std::memmove(Buffer + At - Kept, Buffer + Stream.Start, Kept);
  Stream.Start = At - Kept;
  Stream.End = At;
  for (;;) {
    ssize_t Got = Stream.Replay >= 0 ? ReadAside(Stream, Buffer + At, kReadCapacity - At)
                                     : read(Stream.Fd, Buffer + At, kReadCapacity - At);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) Fail(Stream, errno);
    if (Got <= 0) {
      Stream.AtEnd = true;
      return false;
    }
    Stream.End += static_cast<std::size_t>(Got);
    Stream.FilePosition += Got;
    return true;
  }
}

void AppendWithoutCr(std::string& Line, const char* Data, std::size_t Size) {
  const char* End = Data + Size;
  while (Data < End) {
    const char* Cr =
        static_cast<const char*>(std::memchr(Data, '\r', static_cast<std::size_t>(End - Data)));
    const char* Stop = Cr ? Cr : End;
    Line.append(Data, static_cast<std::size_t>(Stop - Data));
    Data = Cr ? Cr + 1 : End;
  }
}

}  // namespace

void PageAlignedDelete::operator()(char* Buffer) const { ::operator delete[](Buffer, kPage); }

bool OpenForReading(TextStream& Stream, const char* Name, bool Text) {
  CloseStream(Stream);
  int Fd = open(Name, O_RDONLY | O_CLOEXEC);
  return Fd >= 0 && AttachForReading(Stream, Fd, Text);
}

FileIdentity IdentityOf(const struct stat& Info) {
  return {Info.st_dev,         Info.st_ino,
          Info.st_size,        Info.st_ctim.tv_sec * 1000000000LL + Info.st_ctim.tv_nsec,
          Info.st_mtim.tv_sec, static_cast<mode_t>(Info.st_mode & S_IFMT)};
}

bool AttachForReading(TextStream& Stream, int Fd, bool Text) {
  CloseStream(Stream);
  struct stat Info;
  if (fstat(Fd, &Info) != 0 || S_ISDIR(Info.st_mode)) {
    close(Fd);
    return false;
  }
  Prepare(Stream, Fd, Text, false);
  Stream.Seekable = S_ISREG(Info.st_mode) || S_ISBLK(Info.st_mode);
  Stream.File = IdentityOf(Info);
  return true;
}

bool OpenForWriting(TextStream& Stream, const char* Name) {
  CloseStream(Stream);
  int Fd = open(Name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Fd < 0) return false;
  AttachForWriting(Stream, Fd);
  return true;
}

void AttachForWriting(TextStream& Stream, int Fd) {
  Prepare(Stream, Fd, true, true);
  Register(Stream);
}

bool ReadLine(TextStream& Stream, std::string& Line) {
  Line.clear();
  return AppendLine(Stream, Line);
}

bool AppendLine(TextStream& Stream, std::string& Line) {
  const std::size_t Before = Line.size();
  while (!Stream.AtEnd) {
    if (Stream.Start == Stream.End && !ReadMore(Stream)) break;
    const char* Begin = Stream.Buffer.get() + Stream.Start;
    std::size_t Available = Stream.End - Stream.Start;
    const char* Lf = static_cast<const char*>(std::memchr(Begin, '\n', Available));
    std::size_t Take = Lf ? static_cast<std::size_t>(Lf - Begin) + 1 : Available;
    if (Stream.Text) {
      const char* Z = static_cast<const char*>(std::memchr(Begin, kCtrlZ, Take));
      if (Z) {
        AppendWithoutCr(Line, Begin, static_cast<std::size_t>(Z - Begin));
        Stream.AtEnd = true;
        break;
      }
      AppendWithoutCr(Line, Begin, Take);
    } else {
      Line.append(Begin, Take);
    }
    Stream.Start += Take;
    if (Lf) return true;
  }
  return Line.size() > Before;
}

bool ReadMoreBytes(TextStream& Stream) { return !Stream.AtEnd && ReadMore(Stream); }

long long TellPosition(const TextStream& Stream) {
  return Stream.FilePosition - static_cast<long long>(Stream.End - Stream.Start);
}

bool SeekTo(TextStream& Stream, long long Position) {
  bool Back = false;
  int Why = ESPIPE;
  if (Stream.Seekable) {
    Back = lseek(Stream.Fd, Position, SEEK_SET) == Position;
    Why = errno;
  } else if (Stream.Aside >= 0 && Position >= Stream.AsideStart &&
             Position <= TellPosition(Stream)) {
    // The bytes buffered and not yet read are kept aside too: they come
    // again after the ones read again.
    Back = KeepAside(Stream, Stream.End - Stream.Start);
    Why = errno;
    if (Back && Position < Stream.AsideEnd) Stream.Replay = Position;
  }
  if (!Back) {
    Fail(Stream, Why);
    Stream.AtEnd = true;
    return false;
  }
  Stream.FilePosition = Position;
  Stream.Start = Stream.End = 0;
  Stream.AtEnd = false;
  return true;
}

void PassOver(TextStream& Stream, std::size_t Count) {
  Count = std::min(Count, Stream.End - Stream.Start);
  if (!Stream.Seekable && !KeepAside(Stream, Count)) {
    Fail(Stream, errno);
    Stream.AtEnd = true;
    return;
  }
  Stream.Start += Count;
}

void ForgetPassed(TextStream& Stream) {
  // While they are read again, the bytes kept aside are still to come.
  if (Stream.Aside < 0 || Stream.Replay >= 0) return;
  Stream.AsideStart = Stream.AsideEnd = TellPosition(Stream);
  if (ftruncate(Stream.Aside, 0) != 0) errno = 0;
}

int CreateTemporaryFile() {
  const char* Folder = std::getenv("TMPDIR");
  if (!Folder || Folder[0] == '\0') Folder = "/tmp";
  int Fd = openat(AT_FDCWD, Folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (Fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return Fd;
  // Where the file system has no unnamed files: a name, gone at once.
  std::string Name = std::string(Folder) + "/.talven-XXXXXX";
  Fd = mkostemp(Name.data(), O_CLOEXEC);
  if (Fd >= 0) unlink(Name.c_str());
  return Fd;
}

void WritePlainAcross(TextStream& Stream, std::string_view Bytes) {
  if (!Stream.Failed) Put(Stream, Bytes.data(), Bytes.size());
}

void WriteLineAcross(TextStream& Stream, std::string_view Line, char End) {
  if (Stream.Failed) return;
  Put(Stream, Line.data(), Line.size());
  if (End == '\n' && Stream.Text) {
    Put(Stream, "\r\n", 2);
  } else {
    Put(Stream, &End, 1);
  }
}

void WriteBytes(TextStream& Stream, const char* Data, std::size_t Size) {
  if (Stream.Failed) return;
  if (!Stream.Text) {
    Put(Stream, Data, Size);
    return;
  }
  const char* End = Data + Size;
  while (Data < End) {
    const char* Lf =
        static_cast<const char*>(std::memchr(Data, '\n', static_cast<std::size_t>(End - Data)));
    if (!Lf) {
      Put(Stream, Data, static_cast<std::size_t>(End - Data));
      return;
    }
    Put(Stream, Data, static_cast<std::size_t>(Lf - Data));
    Put(Stream, "\r\n", 2);
    Data = Lf + 1;
  }
}

bool FlushStream(TextStream& Stream) {
  if (Stream.Writing && Stream.Buffer) Flush(Stream);
  return !Stream.Failed;
}

bool CloseStream(TextStream& Stream) {
  if (Stream.Fd < 0) return true;
  bool Ok = true;
  if (Stream.Writing) {
    Ok = FlushStream(Stream);
    Unregister(Stream);
  }
  // A file system may report a deferred write error only here (NFS, FUSE).
  if (Stream.Owned && close(Stream.Fd) != 0) {
    if (Ok) Stream.ErrorNumber = errno;
    Ok = false;
  }
  Stream.Fd = -1;
  if (Stream.Aside >= 0) close(Stream.Aside);
  Stream.Aside = -1;
  if (!SpareBuffer()) SpareBuffer() = std::move(Stream.Buffer);
  Stream.Buffer.reset();
  return Ok;
}

namespace {

bool& OutputClosedAtStart() {
  static bool Closed = false;
  return Closed;
}

}  // namespace

void ReserveStandardOutputs() {
  for (int Fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(Fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (Fd == STDOUT_FILENO) OutputClosedAtStart() = true;
    int Null = open("/dev/null", O_WRONLY);
    if (Null >= 0 && Null != Fd) {
      dup2(Null, Fd);
      close(Null);
    }
  }
}

bool StandardOutputClosedAtStart() { return OutputClosedAtStart(); }

void FailStream(TextStream& Stream, int ErrorNumber) { Fail(Stream, ErrorNumber); }

namespace {

// Never destroyed: messages may be printed until the very end.
TextStream& StandardStream(int Fd) {
  TextStream& Stream = *new TextStream;
  Prepare(Stream, Fd, true, true);
  Stream.Owned = false;
  return Stream;
}

bool& MessagesToStandardError() {
  static bool ToError = false;
  return ToError;
}

}  // namespace

TextStream& StandardOutput() {
  static TextStream& Output = StandardStream(STDOUT_FILENO);
  return Output;
}

TextStream& StandardError() {
  static TextStream& Error = StandardStream(STDERR_FILENO);
  return Error;
}

TextStream& Messages() { return MessagesToStandardError() ? StandardError() : StandardOutput(); }

void SendMessagesToStandardError() {
  // Its buffer made now, not when memory may have run out.
  StandardError();
  MessagesToStandardError() = true;
}

void OpenStandardInput(TextStream& Stream, bool Text) {
  Prepare(Stream, STDIN_FILENO, Text, false);
  Stream.Owned = false;
  struct stat Info;
  Stream.Seekable = fstat(STDIN_FILENO, &Info) == 0 && S_ISREG(Info.st_mode) &&
                    lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
  Stream.FilePosition = Stream.Seekable ? lseek(STDIN_FILENO, 0, SEEK_CUR) : 0;
}

void WriteUntranslated(TextStream& Stream, std::string_view Bytes) {
  bool Text = Stream.Text;
  Stream.Text = false;
  WriteBytes(Stream, Bytes.data(), Bytes.size());
  Stream.Text = Text;
}

TextStream::~TextStream() { CloseStream(*this); }

void AddExitCleanup(void (*Function)()) {
  Cleanup* Free = nullptr;
  for (Cleanup& Slot : ExitCleanups()) {
    if (Slot == Function) return;
    if (!Slot && !Free) Free = &Slot;
  }
  if (Free) *Free = Function;
}

void DropExitCleanup(void (*Function)()) {
  for (Cleanup& Slot : ExitCleanups()) {
    if (Slot == Function) Slot = nullptr;
  }
}

void SetExitCleanup(void (*Function)()) {
  for (Cleanup& Slot : ExitCleanups()) Slot = nullptr;
  if (Function) AddExitCleanup(Function);
}

void EndProcess(int Status) {
  for (Cleanup Function : ExitCleanups()) {
    if (Function) Function();
  }
  FlushStream(StandardOutput());
  if (MessagesToStandardError()) FlushStream(StandardError());
  while (FirstOutput) CloseStream(*FirstOutput);
  std::exit(Status);
}
