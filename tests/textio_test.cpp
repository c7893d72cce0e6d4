#include "textio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::vector<std::string> ReadAllLines(const std::string& Path, bool Text) {
  TextStream Stream;
  EXPECT_TRUE(OpenForReading(Stream, Path.c_str(), Text));
  std::vector<std::string> Lines;
  std::string Line;
  while (ReadLine(Stream, Line)) Lines.push_back(Line);
  EXPECT_TRUE(CloseStream(Stream));
  return Lines;
}

struct InputCase {
  const char* Name;
  std::string Bytes;
  bool Text;
  std::vector<std::string> Lines;
};

TEST(TextIoTest, ReadsLinesInBothModes) {
  const std::string Long(3 * kStreamBufferSize + 17, 'x');
  const InputCase Cases[] = {
      {"empty file", "", true, {}},
      {"text mode drops every CR", "a\r\nb\rc\r\n\r\n", true, {"a\n", "bc\n", "\n"}},
      {"text mode ends at the first Ctrl-Z",
       "a\nb\x1a"
       "c\nd\n",
       true,
       {"a\n", "b"}},
      {"Ctrl-Z at a line start",
       "a\n\x1a"
       "b\n",
       true,
       {"a\n"}},
      {"a lone CR is no line", "\r", true, {}},
      {"last line without LF", "a\nbc", true, {"a\n", "bc"}},
      {"untranslated keeps CR and Ctrl-Z", "a\r\n\x1a\r\n", false, {"a\r\n", "\x1a\r\n"}},
      {"NUL bytes pass", std::string("a\0b\n", 4), false, {std::string("a\0b\n", 4)}},
      {"lines longer than the buffer", Long + "\n" + Long, false, {Long + "\n", Long}},
      {"CR dropped across buffer ends", Long + "\r\n" + "z", true, {Long + "\n", "z"}},
  };
  for (const InputCase& Case : Cases) {
    TempDir Dir;
    WriteFile(Dir / "in", Case.Bytes);
    EXPECT_EQ(ReadAllLines(Dir / "in", Case.Text), Case.Lines) << Case.Name;
  }
}

TEST(TextIoTest, BufferedBytesKeepWhatIsNotConsumed) {
  TempDir Dir;
  std::string Bytes;
  for (std::size_t i = 0; i < 2 * kReadCapacity + 5; ++i) Bytes += static_cast<char>('a' + i % 26);
  WriteFile(Dir / "in", Bytes);
  const std::string_view All(Bytes);
  TextStream Stream;
  ASSERT_TRUE(OpenForReading(Stream, (Dir / "in").c_str(), false));
  EXPECT_EQ(BufferedBytes(Stream), All.substr(0, kReadCapacity));
  ConsumeBytes(Stream, 3);
  // The unread bytes move to the front and the next ones follow them.
  EXPECT_TRUE(ReadMoreBytes(Stream));
  EXPECT_EQ(BufferedBytes(Stream), All.substr(3, kReadCapacity));
  EXPECT_FALSE(ReadMoreBytes(Stream)) << "a full buffer has no room";
  EXPECT_EQ(BufferedBytes(Stream), All.substr(3, kReadCapacity));
  ConsumeBytes(Stream, kReadCapacity);
  std::string Line;
  ASSERT_TRUE(ReadLine(Stream, Line));
  EXPECT_EQ(Line, All.substr(3 + kReadCapacity));
  EXPECT_TRUE(BufferedBytes(Stream).empty());
  EXPECT_FALSE(ReadMoreBytes(Stream)) << "the end of the data";
  EXPECT_TRUE(CloseStream(Stream));
}

TEST(TextIoTest, OpensOnlyReadableFiles) {
  TempDir Dir;
  TextStream Stream;
  EXPECT_FALSE(OpenForReading(Stream, (Dir / "missing").c_str(), false));
  EXPECT_FALSE(OpenForReading(Stream, Dir.Path.c_str(), false)) << "a directory";
  WriteFile(Dir / "readonly", "x\n");
  chmod((Dir / "readonly").c_str(), 0444);
  ASSERT_TRUE(OpenForReading(Stream, (Dir / "readonly").c_str(), true));
  EXPECT_TRUE(CloseStream(Stream));
  EXPECT_FALSE(OpenForWriting(Stream, (Dir / "no/such/dir").c_str()));
  EXPECT_FALSE(OpenForWriting(Stream, Dir.Path.c_str()));
}

// The same file is the same whatever its name and whatever was written to
// it since; its size and time of change say the rest.
TEST(FileIdentityTest, TheSameFileByDeviceAndInode) {
  TempDir Dir;
  WriteFile(Dir / "a.c", "a\n");
  WriteFile(Dir / "b.c", "a\n");
  ASSERT_EQ(link((Dir / "a.c").c_str(), (Dir / "link.c").c_str()), 0);
  TextStream Read;
  ASSERT_TRUE(OpenForReading(Read, (Dir / "a.c").c_str(), false));
  const FileIdentity Then = Read.File;
  ASSERT_TRUE(CloseStream(Read));
  WriteFile(Dir / "a.c", "a longer text\n");
  auto Now = [&](const char* Name) {
    struct stat Info;
    EXPECT_EQ(stat((Dir / Name).c_str(), &Info), 0) << Name;
    return IdentityOf(Info);
  };
  EXPECT_TRUE(Now("a.c") == Then) << "written to since";
  EXPECT_NE(Now("a.c").Size, Then.Size);
  EXPECT_TRUE(Now("link.c") == Then) << "another name of it";
  EXPECT_FALSE(Now("b.c") == Then) << "the same bytes in another file";
}

TEST(TextIoTest, TextOutputWritesEveryLfAsCrLf) {
  TempDir Dir;
  std::string All;
  for (int c = 0; c < 256; ++c) All.push_back(static_cast<char>(c));
  std::string Expected;
  for (char c : All) Expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string Long(kStreamBufferSize - 1, 'y');

  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, (Dir / "out").c_str()));
  WriteText(Out, All);
  WriteText(Out, "\f\n");
  WriteText(Out, Long + "\n\n");  // CR LF pairs that straddle the buffer's end
  EXPECT_TRUE(CloseStream(Out));
  EXPECT_EQ(ReadFile(Dir / "out"), Expected + "\f\r\n" + Long + "\r\n\r\n");
}

// Pieces as large as the buffer or larger, which go to the file straight,
// land between the small ones around them, through every writing call.
TEST(TextIoTest, LargePiecesKeepTheirPlace) {
  TempDir Dir;
  const std::string Wide(2 * kStreamBufferSize + 3, 'w');
  const std::string Full(kStreamBufferSize, 'f');
  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, (Dir / "out").c_str()));
  WritePlain(Out, "a");
  WritePlain(Out, Wide);
  WriteLine(Out, Full, '\n');
  WriteText(Out, "b\n" + Wide + "\n" + Full);
  WritePlain(Out, "c");
  EXPECT_TRUE(CloseStream(Out));
  EXPECT_EQ(ReadFile(Dir / "out"), "a" + Wide + Full + "\r\nb\r\n" + Wide + "\r\n" + Full + "c");
}

// Writes of every size, through every call, meet the buffer's end at every
// place: what reaches the file is what was written, byte for byte, however
// the writes fall on the buffer's ends. Sequences of several buffers, as
// every larger report is.
TEST(TextIoTest, WritesAcrossBufferEndsLoseNothing) {
  struct Sequence {
    const char* Name;
    std::function<void(TextStream&, std::string&)> Write;  // writes, and adds what the file holds
  };
  auto Lines = [](std::size_t Head, std::size_t Count, std::size_t Width) {
    return [=](TextStream& Out, std::string& Expected) {
      const std::string First(Head, 'h'), Line(Width, 'l');
      WritePlain(Out, First);
      Expected += First;
      for (std::size_t i = 0; i < Count; ++i) {
        WriteLine(Out, Line, '\n');
        Expected += Line + "\r\n";
      }
    };
  };
  const Sequence Sequences[] = {
      {"13 characters, then 40,000 lines of 40", Lines(13, 40000, 40)},
      {"lines a few bytes short of a buffer", Lines(5, 12, kStreamBufferSize - 3)},
      {"every call, pieces of every size",
       [](TextStream& Out, std::string& Expected) {
         std::uint32_t State = 7;
         auto Next = [&](std::uint32_t Range) {
           State = State * 1103515245u + 12345u;
           return (State >> 8) % Range;
         };
         for (int i = 0; i < 3000; ++i) {
           // Mostly short pieces, now and then one of about a buffer.
           std::size_t Size = Next(8) == 0 ? kStreamBufferSize - 8 + Next(17) : Next(300);
           std::string Piece(Size, static_cast<char>('a' + i % 26));
           switch (Next(3)) {
             case 0:
               WritePlain(Out, Piece);
               Expected += Piece;
               break;
             case 1:
               WriteLine(Out, Piece, i % 2 ? '\n' : '\f');
               Expected += Piece + (i % 2 ? "\r\n" : "\f");
               break;
             default:
               if (!Piece.empty()) Piece[Piece.size() / 2] = '\n';
               WriteText(Out, Piece);
               for (char c : Piece) Expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
           }
         }
       }},
  };
  for (const Sequence& S : Sequences) {
    TempDir Dir;
    TextStream Out;
    ASSERT_TRUE(OpenForWriting(Out, (Dir / "out").c_str()));
    std::string Expected;
    S.Write(Out, Expected);
    EXPECT_TRUE(CloseStream(Out)) << S.Name;
    ASSERT_GT(Expected.size(), 2 * kStreamBufferSize) << S.Name;
    EXPECT_TRUE(SameBytes(ReadFile(Dir / "out"), Expected)) << S.Name;
  }
}

TEST(TextIoTest, FailedWriteIsReportedAtClose) {
  TextStream Out;
  ASSERT_TRUE(OpenForWriting(Out, "/dev/full"));
  WriteText(Out, std::string(10 * kStreamBufferSize, 'z'));
  EXPECT_FALSE(CloseStream(Out));
  EXPECT_EQ(Out.ErrorNumber, ENOSPC);
  ASSERT_TRUE(OpenForWriting(Out, "/dev/full"));
  WriteText(Out, "small\n");  // fails only when the buffer goes out at close
  EXPECT_FALSE(CloseStream(Out));
  EXPECT_EQ(Out.ErrorNumber, ENOSPC);
}

// Takes every descriptor number left under a lowered limit, so that the
// next descriptor asked for fails (EMFILE); all given back when it goes.
struct NoDescriptorsLeft {
  NoDescriptorsLeft() {
    getrlimit(RLIMIT_NOFILE, &Saved);
    struct rlimit Low = Saved;
    Low.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &Low);
    for (int Fd; (Fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) Taken.push_back(Fd);
  }
  ~NoDescriptorsLeft() {
    for (int Fd : Taken) close(Fd);
    setrlimit(RLIMIT_NOFILE, &Saved);
  }
  NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
  NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;
  struct rlimit Saved;
  std::vector<int> Taken;
};

long long FreeBytes(const std::string& Folder) {
  int Fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  syncfs(Fd);
  close(Fd);
  struct statvfs Info;
  EXPECT_EQ(statvfs(Folder.c_str(), &Info), 0);
  return static_cast<long long>(Info.f_bfree * Info.f_frsize);
}

// A scratch file whose disk runs out of room moves into memory: under the
// same descriptor number, still closed on exec, its offset just past the
// bytes it held, and the disk's room given back. Where no memory file can
// be had, the write fails as the disk said, and the scratch keeps what it
// had taken.
TEST(TextIoTest, AScratchFileOutOfRoomMovesIntoMemory) {
  LoopMount Disk("ext4");
  if (!Disk.Mounted) GTEST_SKIP() << Disk.Why;
  // The scratch meets the disk's end after a few buffers.
  FillLeaving(Disk.Path, 300000);
  // No line feed, so that the bytes are the file's; a period that no
  // buffer's size is a multiple of, so that a piece out of place shows.
  std::string Bytes(2 << 20, '\0');
  for (std::size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<char>('A' + i % 53);
  for (bool MemoryFails : {false, true}) {
    const long long Free = FreeBytes(Disk.Path);
    int Fd = open(Disk.Path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(Fd, 0);
    struct stat Scratch;
    ASSERT_EQ(fstat(Fd, &Scratch), 0);
    TextStream Out;
    AttachForWriting(Out, Fd);
    Out.SpillsToMemory = true;
    {
      std::optional<NoDescriptorsLeft> Taken;
      if (MemoryFails) Taken.emplace();
      // A piece past the buffer's size, which goes to the file at once,
      // then pieces that go through the buffer: the bytes the disk takes
      // are no multiple of the buffer.
      constexpr std::size_t kFirst = kStreamBufferSize + 18889, kPiece = 1000;
      WriteBytes(Out, Bytes.data(), kFirst);
      for (std::size_t At = kFirst; At < Bytes.size(); At += kPiece) {
        WriteBytes(Out, Bytes.data() + At, std::min(kPiece, Bytes.size() - At));
      }
      FlushStream(Out);
    }
    struct stat Now;
    ASSERT_EQ(fstat(Fd, &Now), 0) << MemoryFails;
    const auto Flushed = static_cast<std::size_t>(Out.Flushed);
    std::string Held(Bytes.size() + 1, '\0');
    Held.resize(
        static_cast<std::size_t>(std::max<ssize_t>(pread(Fd, Held.data(), Held.size(), 0), 0)));
    if (MemoryFails) {
      EXPECT_TRUE(Out.Failed);
      EXPECT_EQ(Out.ErrorNumber, ENOSPC);
      EXPECT_TRUE(Now.st_dev == Scratch.st_dev && Now.st_ino == Scratch.st_ino);
      EXPECT_GT(Flushed, kStreamBufferSize);
      EXPECT_LT(Flushed, Bytes.size());
      EXPECT_TRUE(SameBytes(Held, Bytes.substr(0, Flushed)));
      EXPECT_LT(FreeBytes(Disk.Path), Free) << "the scratch keeps its room";
      EXPECT_FALSE(CloseStream(Out));
      continue;
    }
    EXPECT_FALSE(Out.Failed) << std::strerror(Out.ErrorNumber);
    EXPECT_EQ(Out.Fd, Fd);
    EXPECT_NE(Now.st_dev, Scratch.st_dev) << "still on the disk";
    EXPECT_NE(fcntl(Fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(lseek(Fd, 0, SEEK_CUR), static_cast<off_t>(Bytes.size()));
    EXPECT_EQ(Flushed, Bytes.size());
    EXPECT_TRUE(SameBytes(Held, Bytes));
    EXPECT_GE(FreeBytes(Disk.Path), Free) << "the scratch's room is given back";
    EXPECT_TRUE(CloseStream(Out));
  }
}

// A read error is told from the end of the file: the reader sees Failed,
// and why.
TEST(TextIoTest, ReadErrorIsNoEndOfFile) {
  TextStream In;
  ASSERT_TRUE(OpenForReading(In, "/proc/self/mem", false));
  std::string Line;
  EXPECT_FALSE(ReadLine(In, Line));
  EXPECT_TRUE(In.Failed);
  EXPECT_EQ(In.ErrorNumber, EIO);
  ASSERT_TRUE(OpenForReading(In, "/dev/null", false));
  EXPECT_FALSE(ReadLine(In, Line));
  EXPECT_FALSE(In.Failed);
}

TEST(TextIoTest, EndProcessFlushesEverything) {
  TempDir Dir;
  std::string Path = Dir / "report";
  Outcome Result = RunInChild([&] {
    static TextStream Report;
    OpenForWriting(Report, Path.c_str());
    WriteText(Report, "kept\n");
    WriteText(StandardOutput(), "printed\n");
    EndProcess(3);
  });
  EXPECT_EQ(Result.Status, 3);
  EXPECT_EQ(Result.Stdout, "printed\r\n");
  EXPECT_EQ(ReadFile(Path), "kept\r\n");
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// A stream owns its descriptor: leaving its scope writes out what it holds
// and closes it, and EndProcess still finds every output left open.
TEST(TextIoTest, StreamClosesWhenItGoesOutOfScope) {
  TempDir Dir;
  std::size_t Before = OpenDescriptors();
  {
    TextStream Out;
    ASSERT_TRUE(OpenForWriting(Out, (Dir / "scoped").c_str()));
    WriteText(Out, "kept\n");
    TextStream In;
    ASSERT_TRUE(OpenForReading(In, (Dir / "scoped").c_str(), false));
    EXPECT_EQ(OpenDescriptors(), Before + 2);
  }
  EXPECT_EQ(OpenDescriptors(), Before);
  EXPECT_EQ(ReadFile(Dir / "scoped"), "kept\r\n");
  Outcome Result = RunInChild([&] {
    static TextStream First, Last;
    OpenForWriting(First, (Dir / "first").c_str());
    {
      TextStream Middle;
      OpenForWriting(Middle, (Dir / "middle").c_str());
      WriteText(Middle, "middle\n");
    }
    OpenForWriting(Last, (Dir / "last").c_str());
    WriteText(First, "first\n");
    WriteText(Last, "last\n");
    EndProcess(4);
  });
  EXPECT_EQ(Result.Status, 4);
  for (const char* Name : {"first", "middle", "last"}) {
    EXPECT_EQ(ReadFile(Dir / Name), std::string(Name) + "\r\n") << Name;
  }
}

}  // namespace
