#include "ctags.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "ctagsinput.h"
#include "encoding.h"
#include "message.h"
#include "readagain.h"
#include "readahead.h"
#include "runlimits.h"
#include "textio.h"

namespace {

// At most this many processes: past it a process costs more to start than
// its share of a thousand files saves.
constexpr std::size_t kMostProcesses = 16;
// Descriptors left for the rest of the run while ctags runs: the messages,
// a report's files to come.
constexpr long kDescriptorsKept = 8;
// What each process holds in talven while it runs: its output, its input,
// the file it is being fed.
constexpr long kDescriptorsEach = 3;
// A line of ctags's output longer than this is none it writes: it cuts a
// tag's pattern short, and talven asks for none.
constexpr std::size_t kLongestLine = 1 << 20;
// Of ctags's messages and its --version, what is read.
constexpr std::size_t kMostMessageBytes = 1 << 16;
// A file reaches a process in pieces of this many bytes at most: the
// room each takes in talven while it is fed.
constexpr std::size_t kFeedPiece = std::size_t{256} << 10;
// The file in the folder that tells ctags of the sources' macros.
constexpr char kMacroOptions[] = "macros";
// Where Program stands on PATH, as execvp would look (an empty entry is
// the current folder); empty, with errno set, where it stands nowhere.
// Found before the spawn, so that a missing program is said as such on
// every system, emulators too.
std::string OnPath(const char* Program) {
  const char* Path = std::getenv("PATH");
  std::string_view Folders = Path ? Path : "/bin:/usr/bin";
  int Why = ENOENT;
  for (std::size_t At = 0; At <= Folders.size();) {
    std::size_t End = std::min(Folders.find(':', At), Folders.size());
    std::string Candidate(Folders.substr(At, End - At));
    Candidate = (Candidate.empty() ? std::string(".") : Candidate) + "/" + Program;
    At = End + 1;
    struct stat Info;
    if (stat(Candidate.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) continue;
    if (access(Candidate.c_str(), X_OK) == 0) {
      // Absolute: the children start in a folder of their own.
      char Resolved[PATH_MAX];
      return Candidate.starts_with('/') || !realpath(Candidate.c_str(), Resolved) ? Candidate
                                                                                  : Resolved;
    }
    Why = EACCES;
  }
  errno = Why;
  return "";
}

bool WriteFileIn(const std::string& Folder, const std::string& Name, std::string_view Bytes) {
  int Fd = open((Folder + "/" + Name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (Fd < 0) return false;
  while (!Bytes.empty()) {
    ssize_t Put = write(Fd, Bytes.data(), Bytes.size());
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) {
      int Why = Put < 0 ? errno : EIO;
      close(Fd);
      errno = Why;
      return false;
    }
    Bytes.remove_prefix(static_cast<std::size_t>(Put));
  }
  return close(Fd) == 0;
}

// The first Most bytes of the file Name in Folder; empty where it cannot
// be read.
std::string ReadFileIn(const std::string& Folder, const std::string& Name, std::size_t Most) {
  std::string Bytes(Most, '\0');
  std::size_t Have = 0;
  int Fd = open((Folder + "/" + Name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (Fd >= 0 && Have < Most) {
    ssize_t Got = read(Fd, Bytes.data() + Have, Most - Have);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    Have += static_cast<std::size_t>(Got);
  }
  if (Fd >= 0) close(Fd);
  Bytes.resize(Have);
  return Bytes;
}

std::string ErrorsName(std::size_t Child) { return "errors-" + std::to_string(Child); }

// Why the process ended as it did, where that is a failure; empty where
// it is none. Its messages come first: ctags says what it could not do.
std::string FailureOf(int Status, const std::string& Messages) {
  std::string First;
  bool CannotRead = false;
  for (std::size_t At = 0; At < Messages.size();) {
    std::size_t End = std::min(Messages.find('\n', At), Messages.size());
    std::string_view Line = std::string_view(Messages).substr(At, End - At);
    At = End + 1;
    if (Line.find("Notice:") != std::string_view::npos || Line.empty()) continue;
    if (Line.find("cannot open") != std::string_view::npos) CannotRead = true;
    if (First.empty()) {
      if (Line.starts_with("ctags: ")) Line.remove_prefix(7);
      First = Line;
    }
  }
  const bool Failed = !WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || CannotRead;
  if (!Failed) return "";
  if (!First.empty()) return First;
  if (WIFSIGNALED(Status)) return std::string("it was ended by ") + strsignal(WTERMSIG(Status));
  return "it exited with status " + std::to_string(WEXITSTATUS(Status));
}

// Why the output of --version is no Universal Ctags with JSON output;
// empty where it is one.
std::string NotUniversal(const std::string& Program, std::string_view Version) {
  std::string_view First = Version.substr(0, Version.find('\n'));
  First = First.substr(0, First.find(", Copyright"));
  while (!First.empty() && (First.back() == '\r' || First.back() == ' ')) First.remove_suffix(1);
  const bool Universal = First.starts_with("Universal Ctags");
  const bool Json = Version.find("+json") != std::string_view::npos;
  const bool Interactive = Version.find("+interactive") != std::string_view::npos;
  if (Universal && Json && Interactive) return "";
  if (First.empty())
    return Program + " is not Universal Ctags with JSON output: its --version said nothing";
  // What a program says of itself reaches a terminal: no controls.
  std::string Shown(First.substr(0, 200));
  for (char& c : Shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (Universal && !Json) return Program + " is " + Shown + ", built without JSON output";
  if (Universal) return Program + " is " + Shown + ", built without its interactive mode";
  return Program + " is " + Shown + ", not Universal Ctags with JSON output";
}

[[noreturn]] void CannotRun(CtagsRun& Run, const std::string& Reason) {
  EndChildren(Run.Group);
  Fatal("TALVEN: Can't run ctags for %s (universal-ctags): %s.\n", Run.Purpose.c_str(),
        Reason.c_str());
}
// Whether Name is a C++ file by its name, as ctags maps names, .h aside.
bool CxxByName(std::string_view Name) {
  static constexpr std::string_view kEndings[] = {".c++", ".cc", ".cp", ".cpp", ".cxx",
                                                  ".h++", ".hh", ".hp", ".hpp", ".hxx",
                                                  ".inl", ".C",  ".H",  ".CPP", ".CXX"};
  const std::size_t Slash = Name.rfind('/');
  if (Slash != std::string_view::npos) Name.remove_prefix(Slash + 1);
  return std::any_of(std::begin(kEndings), std::end(kEndings), [&](std::string_view Ending) {
    return Name.size() > Ending.size() && Name.ends_with(Ending);
  });
}

// Whether C code Text holds what only C++ writes: class or namespace and
// a name or a brace after it, or template and its '<', outside comments,
// strings, character constants and preprocessor lines.
bool HoldsCxx(std::string_view Text) {
  bool LineStart = true;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    const std::string_view Rest = Text.substr(i);
    if (c == '\n') {
      LineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') continue;
    const bool Directive = LineStart && c == '#';
    LineStart = false;
    if (Rest.starts_with("/*")) {
      const std::size_t End = Text.find("*/", i + 2);
      if (End == std::string_view::npos) return false;
      i = End + 1;
    } else if (Rest.starts_with("//") || Directive) {
      // To the line's end, and past each line a backslash continues.
      for (; i < Text.size() && Text[i] != '\n'; ++i) i += Text[i] == '\\';
      LineStart = true;
    } else if (c == '"' || c == '\'') {
      for (++i; i < Text.size() && Text[i] != c && Text[i] != '\n'; ++i) i += Text[i] == '\\';
    } else if (IsWordByte(c)) {
      std::size_t End = i;
      while (End < Text.size() && IsWordByte(Text[End])) ++End;
      const std::string_view Name = Text.substr(i, End - i);
      std::size_t Next = End;
      while (Next < Text.size() && std::strchr(" \t\r\n\f\v", Text[Next]) && Text[Next]) ++Next;
      const char After = Next < Text.size() ? Text[Next] : '\0';
      if ((Name == "class" || Name == "namespace") && Next > End &&
          (IsWordByte(After) || After == '{'))
        return true;
      if (Name == "namespace" && After == '{') return true;
      if (Name == "template" && After == '<') return true;
      i = End - 1;
    }
  }
  return false;
}

// Of a header, what is read to tell C++ from C: a C++ header says so well
// before this.
constexpr std::size_t kMostHeaderBytes = std::size_t{16} << 20;

// Whether the file Name, open as Fd, is read as C++: by its name, or a .h
// that holds what only C++ writes.
bool ReadAsCxx(std::string_view Name, int Fd) {
  if (CxxByName(Name)) return true;
  if (!Name.ends_with(".h")) return false;
  // Most C headers hold none of the words: they are read a piece at a
  // time and not lexed. A piece keeps the end of the one before, where a
  // word may start.
  constexpr std::size_t kPiece = 1 << 16, kKept = sizeof "namespace";
  std::string Text;
  std::vector<char> Buffer(kKept + kPiece);
  std::size_t Kept = 0;
  bool Candidate = false;
  for (off_t At = 0; !Candidate && At < static_cast<off_t>(kMostHeaderBytes);) {
    const ssize_t Got = pread(Fd, Buffer.data() + Kept, kPiece, At);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    At += Got;
    const std::size_t Have = Kept + static_cast<std::size_t>(Got);
    const std::string_view Piece(Buffer.data(), Have);
    for (std::string_view Word : {"class", "namespace", "template"}) {
      Candidate = Candidate || Piece.find(Word) != std::string_view::npos;
    }
    Kept = std::min(Have, kKept);
    std::memmove(Buffer.data(), Buffer.data() + Have - Kept, Kept);
  }
  if (!Candidate) return false;
  char Piece[1 << 16];
  for (;;) {
    const ssize_t Got = pread(Fd, Piece, sizeof Piece, static_cast<off_t>(Text.size()));
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    Text.append(Piece, static_cast<std::size_t>(Got));
    if (Text.size() >= kMostHeaderBytes) break;
  }
  return HoldsCxx(Text);
}

// A file given to ctags: its place in the list, its size, and the name
// ctags knows it by, which says how it is read ("3.c", "3.cpp").
struct GivenFile {
  std::size_t Index;
  off_t Size;
  std::string Label;
};

// Whether ctags takes Name for a header by its ending, as its -h list
// has it: a prototype there is no file's own.
bool IsHeaderName(std::string_view Name) {
  static constexpr std::string_view kEndings[] = {".h",   ".H",   ".hh",  ".hpp",
                                                  ".hxx", ".h++", ".inc", ".def"};
  const std::size_t Slash = Name.rfind('/');
  if (Slash != std::string_view::npos) Name.remove_prefix(Slash + 1);
  return std::any_of(std::begin(kEndings), std::end(kEndings), [&](std::string_view Ending) {
    return Name.size() > Ending.size() && Name.ends_with(Ending);
  });
}

// Whether any of the words that only C++ writes stands in Bytes, or
// across the end of Before and its start.
bool HoldsCxxWord(std::string_view Before, std::string_view Bytes) {
  for (std::string_view Word : {"class", "namespace", "template"}) {
    if (Bytes.find(Word) != std::string_view::npos) return true;
  }
  std::string Across(Before.substr(Before.size() - std::min<std::size_t>(Before.size(), 8)));
  Across.append(Bytes.substr(0, 8));
  for (std::string_view Word : {"class", "namespace", "template"}) {
    if (Across.find(Word) != std::string::npos) return true;
  }
  return false;
}

// What one reader learns of its share of the files: the macros they
// define, and for each that can be given to ctags its list index and
// whether it is read as C++.
struct SourceShare {
  MacroFacts Macros;
  std::vector<std::pair<std::size_t, bool>> Given;
};

// Reads the files at Indexes[From..To), each once, into Share; why one
// cannot be read into NotGiven, its own element.
void ReadShare(const std::vector<std::string>& FileNames, const std::vector<FileIdentity>& Read,
               const BlankLines& Blank, const std::vector<std::size_t>& Indexes, std::size_t From,
               std::size_t To, std::vector<std::string>& NotGiven, SourceShare& Share) {
  std::string Buffer;  // read into, file after file
  for (std::size_t k = From; k < To; ++k) {
    const std::size_t i = Indexes[k];
    std::string Why;
    const int Fd = OpenAsRead(FileNames[i], Read[i], Why);
    if (Fd < 0) {
      NotGiven[i] = Why;
      continue;
    }
    bool Cxx = CxxByName(FileNames[i]);
    const bool Header = !Cxx && FileNames[i].ends_with(".h");
    bool MayBeCxx = false;
    std::string Tail;
    const bool Whole =
        ReadWholeLines(Fd, Buffer, Blank[i], [&](std::string_view Bytes, std::int64_t Line) {
          CollectDefines(Bytes, i, Line, Share.Macros);
          if (Header && !MayBeCxx) {
            MayBeCxx = HoldsCxxWord(Tail, Bytes);
            Tail = Bytes.substr(Bytes.size() - std::min<std::size_t>(Bytes.size(), 8));
          }
        });
    const int ReadError = errno;
    if (Whole && MayBeCxx) Cxx = ReadAsCxx(FileNames[i], Fd);
    close(Fd);
    if (!Whole) {
      NotGiven[i] = std::string("it can no longer be read: ") + std::strerror(ReadError);
      continue;
    }
    Share.Given.emplace_back(i, Cxx);
  }
}

// Adds what Share learnt to Into, whose files come before Share's in the
// list: a macro's first definition stays the first.
void MergeMacros(MacroFacts& Into, MacroFacts&& Share) {
  Into.Candidates.insert(Into.Candidates.end(), std::make_move_iterator(Share.Candidates.begin()),
                         std::make_move_iterator(Share.Candidates.end()));
  // Its nodes are moved, not copied: a kernel's tree has a hundred
  // thousand function-like macros.
  Into.FunctionLike.merge(Share.FunctionLike);
  Into.ObjectLike.Hashes.insert(Into.ObjectLike.Hashes.end(), Share.ObjectLike.Hashes.begin(),
                                Share.ObjectLike.Hashes.end());
  Share = {};
}

// Reads each file the scan reached once, before ctags starts, a share of
// them on each of Threads threads: the macros its #define lines define
// (Run.Macros), and whether it is read as C++. The files ctags is to be
// given, each once however many names lead to it, in list order;
// Run.Paths and Run.NotGiven say which is which. What is learnt does not
// hang on the threads: the shares are merged in list order.
std::vector<GivenFile> ReadSources(CtagsRun& Run, const std::vector<std::string>& FileNames,
                                   const std::vector<FileIdentity>& Read, const BlankLines& Blank,
                                   const ScanReach& Reach, std::size_t Threads) {
  const std::size_t Reached = std::min({Reach.Files, Read.size(), FileNames.size()});
  // Each file once: a name that leads to a file listed before is that one.
  std::vector<std::size_t> Unique, FirstOf(Reached);
  std::map<std::pair<dev_t, ino_t>, std::size_t> Seen;
  for (std::size_t i = 0; i < Reached; ++i) {
    auto [At, New] = Seen.try_emplace({Read[i].Device, Read[i].Inode}, i);
    FirstOf[i] = At->second;
    if (New) Unique.push_back(i);
  }
  // Shares of about the same number of files, a few dozen at least, as
  // a thread costs more to start than a few files take to read.
  constexpr std::size_t kLeastShare = 32;
  // Each holds two descriptors at most (the file named, then opened).
  const long Free = (DescriptorsFree() - kDescriptorsKept) / 2;
  const std::size_t Count =
      std::clamp<std::size_t>(std::min({Threads, Unique.size() / kLeastShare,
                                        static_cast<std::size_t>(std::max(Free, 1L))}),
                              1, kMostProcesses);
  std::vector<SourceShare> Shares(Count);
  auto Bounds = [&](std::size_t k) { return Unique.size() * k / Count; };
  if (Count == 1) {
    ReadShare(FileNames, Read, Blank, Unique, 0, Unique.size(), Run.NotGiven, Shares[0]);
  } else {
    // Started with every signal blocked, which they keep: a signal that
    // ends the run is taken by this thread.
    sigset_t All, Before;
    sigfillset(&All);
    pthread_sigmask(SIG_SETMASK, &All, &Before);
    std::vector<std::thread> Readers;
    std::size_t Started = 1;  // the shares from here on are this thread's
    for (; Started < Count; ++Started) {
      try {
        Readers.emplace_back(ReadShare, std::cref(FileNames), std::cref(Read), std::cref(Blank),
                             std::cref(Unique), Bounds(Started), Bounds(Started + 1),
                             std::ref(Run.NotGiven), std::ref(Shares[Started]));
      } catch (const std::system_error&) {
        break;  // no more threads: this one reads the rest
      }
    }
    pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    ReadShare(FileNames, Read, Blank, Unique, 0, Bounds(1), Run.NotGiven, Shares[0]);
    for (std::size_t k = Started; k < Count; ++k) {
      ReadShare(FileNames, Read, Blank, Unique, Bounds(k), Bounds(k + 1), Run.NotGiven, Shares[k]);
    }
    for (std::thread& Reader : Readers) Reader.join();
  }
  std::vector<GivenFile> Files;
  std::vector<std::string> Labels(Reached);
  for (SourceShare& Share : Shares) {
    MergeMacros(Run.Macros, std::move(Share.Macros));
    for (const auto& [i, Cxx] : Share.Given) {
      // Its ending tells ctags its language, and whether it is a header,
      // where a prototype declares what other files define.
      const bool Included = IsHeaderName(FileNames[i]);
      Labels[i] =
          std::to_string(i) + (Cxx ? (Included ? ".hpp" : ".cpp") : (Included ? ".h" : ".c"));
      Files.push_back({i, Read[i].Size, Labels[i]});
    }
  }
  for (std::size_t i = 0; i < Reached; ++i) {
    if (!Labels[FirstOf[i]].empty()) {
      Run.Paths[Labels[FirstOf[i]]].push_back(i);
    } else if (FirstOf[i] != i) {
      Run.NotGiven[i] = Run.NotGiven[FirstOf[i]];
    }
  }
  return Files;
}

// What is being fed to each process: the file (npos for none), open on
// Fd, how far, and where its blocks' text stands.
struct Feeding {
  std::size_t File = std::string::npos;
  int Fd = -1;
  off_t Offset = 0;
  std::int64_t Line = 1;
  std::size_t NextBlank = 0;
};

struct Feeder {
  CtagsRun& Run;
  const std::vector<std::string>& FileNames;
  const std::vector<FileIdentity>& Read;
  const BlankLines& Blank;
  std::vector<GivenFile> Files;
  std::size_t NextFile = 0;
  std::vector<Feeding> Children;
  std::vector<std::size_t> Changed;  // files that changed as they were fed
};

void CloseFeeding(Feeding& Now) {
  if (Now.Fd >= 0) close(Now.Fd);
  Now = {};
}

// The next bytes for Child: a command that gives ctags a file by its
// label and size, then its bytes, its blocks' text blanked, a piece at a
// time; nothing once every file is given.
void FeedNext(Feeder& Feed, std::size_t Child, std::string& Bytes) {
  Feeding& Now = Feed.Children[Child];
  while (Now.File == std::string::npos) {
    if (Feed.NextFile == Feed.Files.size()) return;
    const GivenFile& File = Feed.Files[Feed.NextFile];
    std::string Why;
    const int Fd = OpenAsRead(Feed.FileNames[File.Index], Feed.Read[File.Index], Why);
    if (Fd < 0) {
      // Changed since it was read for its macros: said, and not given.
      Feed.Run.NotGiven[File.Index] = Why;
      Feed.Run.Paths.erase(File.Label);
      ++Feed.NextFile;
      continue;
    }
    Now.File = Feed.NextFile++;
    Now.Fd = Fd;
    Bytes = "{\"command\":\"generate-tags\",\"filename\":\"" + File.Label +
            "\",\"size\":" + std::to_string(File.Size) + "}\n";
  }
  const GivenFile& File = Feed.Files[Now.File];
  const std::size_t Piece =
      static_cast<std::size_t>(std::min<off_t>(File.Size - Now.Offset, kFeedPiece));
  const std::size_t Start = Bytes.size();
  Bytes.resize(Start + Piece);
  std::size_t Got = 0;
  while (Got < Piece) {
    const ssize_t More = pread(Now.Fd, Bytes.data() + Start + Got, Piece - Got,
                               Now.Offset + static_cast<off_t>(Got));
    if (More < 0 && errno == EINTR) continue;
    if (More <= 0) break;
    Got += static_cast<std::size_t>(More);
  }
  if (Got < Piece) {
    // Cut short since: ctags still gets the bytes it was promised, and
    // what it finds in them is dropped.
    std::memset(Bytes.data() + Start + Got, ' ', Piece - Got);
    Feed.Changed.push_back(File.Index);
  }
  BlankBlockText(Bytes.data() + Start, Piece, Now.Line, Feed.Blank[File.Index], Now.NextBlank);
  Now.Offset += static_cast<off_t>(Piece);
  if (Now.Offset == File.Size) CloseFeeding(Now);
}

// The processes that tag, as many as the processors and the descriptors
// allow, each fed the files as it takes them; its deadline from now.
void StartProcesses(CtagsRun& Run, std::size_t Files, long long Bytes) {
  const long Free = DescriptorsFree() - kDescriptorsKept;
  const std::size_t Count =
      std::min({ProcessorsAllowed(), Files, kMostProcesses,
                static_cast<std::size_t>(std::max(Free / kDescriptorsEach, 1L))});
  const std::string Macros = CtagsMacroOptions(Run.Macros);
  if (!Macros.empty() && !WriteFileIn(Run.Group.Folder, kMacroOptions, Macros)) {
    CannotRun(Run, "can't write in TMPDIR (" + TemporaryFolder() + "): " + std::strerror(errno));
  }
  // No option file of the user's or the folder's, so that one list gives
  // one result on every machine, but the sources' macros; C or C++ by the
  // name each file is given as (a .h is C, the other parsers off);
  // prototypes, extern declarations and parameters too; the end, scope,
  // type and signature of each; an entry for each file read, to know it
  // was; no patterns, which talven does not read. Each reads the files it
  // is fed on its standard input.
  std::vector<std::string> Arguments = {"ctags", "--options=NONE"};
  if (!Macros.empty()) Arguments.push_back(std::string("--options=./") + kMacroOptions);
  for (const char* Option :
       {"--output-format=json", "--fields=-P+nKfSste", "--kinds-C=+pxz", "--kinds-C++=+pxz",
        "--extras=+f", "--languages=C,C++", "--map-C++=-.h", "--map-C=+.h", "--_interactive"}) {
    Arguments.emplace_back(Option);
  }
  for (std::size_t k = 0; k < Count; ++k) {
    if (!StartChild(Run.Group, Run.Program, Arguments, ErrorsName(Run.Group.Children.size()),
                    true)) {
      CannotRun(Run, std::strerror(errno));
    }
  }
  const char* Setting = std::getenv("TALVEN_CTAGS_TIMEOUT");
  CtagsSeconds(Setting, Bytes, Run.Seconds);
  Run.Deadline = DeadlineIn(Run.Seconds);
}

bool Reached(const ScanReach& Reach, std::size_t Index, std::int64_t Line) {
  if (Index + 1 < Reach.Files) return true;
  return Index + 1 == Reach.Files && (Reach.LastLine == 0 || Line < Reach.LastLine);
}

// What is read of ctags's output as it comes: the tags kept, the files it
// said it read, its version, and what was wrong with it.
struct TagReader {
  CtagsRun& Run;
  const ScanReach& Reach;
  const TagKeeper& Keep;
  const std::function<void(std::vector<SourceTag>&, std::size_t)>& Trim;
  std::vector<std::vector<SourceTag>> Tags;
  std::vector<UndocumentedTags>* Undocumented;
  std::vector<std::string> Pending;  // each process's line so far
  std::unordered_set<std::string> Witnessed;
  std::string Version;
  std::string Failure;
  SourceTag Tag;
  std::string Path;
};

bool TakeLine(TagReader& Reader, std::string_view Line) {
  const TagLine Read = ParseTagLine(Line, Reader.Tag, Reader.Path);
  if (Read == TagLine::kOther) return true;
  if (Read == TagLine::kMalformed) {
    Reader.Failure = "it wrote a line that is none of Universal Ctags's JSON";
    return false;
  }
  auto Found = Reader.Run.Paths.find(Reader.Path);
  if (Found == Reader.Run.Paths.end()) return true;
  if (Reader.Tag.Kind == "file") {
    // ctags gives it once it has read the file: what it found there is
    // whole, and what no tag of it needs can go.
    Reader.Witnessed.insert(Reader.Path);
    if (Reader.Trim) {
      // What talven does with a file's tags (its declarations read) is no
      // time of ctags's: its deadline moves on by as much.
      struct timespec Before, After;
      clock_gettime(CLOCK_MONOTONIC, &Before);
      for (std::size_t Index : Found->second) Reader.Trim(Reader.Tags[Index], Index);
      clock_gettime(CLOCK_MONOTONIC, &After);
      long long Nanoseconds = (After.tv_sec - Before.tv_sec) * 1000000000LL +
                              (After.tv_nsec - Before.tv_nsec) + Reader.Run.Deadline.tv_nsec;
      Reader.Run.Deadline.tv_sec += static_cast<time_t>(Nanoseconds / 1000000000LL);
      Reader.Run.Deadline.tv_nsec = static_cast<long>(Nanoseconds % 1000000000LL);
    }
    if (Reader.Undocumented) {
      // Whole now: kept as small as it is until its warnings are said.
      UndocumentedTags& Kept = (*Reader.Undocumented)[Found->second.front()];
      Kept.Names.shrink_to_fit();
      Kept.Entries.shrink_to_fit();
    }
  } else {
    // Its first place in the list stands for every other.
    const std::size_t First = Found->second.front();
    const TagUse Use = Reader.Keep(Reader.Tag, First);
    if ((Use & TagUse::kDeclaration) != TagUse::kNone) {
      for (std::size_t Index : Found->second) {
        if (Reached(Reader.Reach, Index, Reader.Tag.LineNumber)) {
          Reader.Tags[Index].push_back(Reader.Tag);
        }
      }
    }
    if ((Use & TagUse::kUndocumented) != TagUse::kNone && Reader.Undocumented &&
        Reached(Reader.Reach, First, Reader.Tag.LineNumber)) {
      const std::string_view Kind = Reader.Tag.Kind;
      (*Reader.Undocumented)[First].Add(Reader.Tag.Name, Reader.Tag.LineNumber,
                                        Kind == "function" || Kind == "prototype");
    }
  }
  return true;
}

// A piece of Child's output: its whole lines taken, the rest kept for the
// next piece. False where the output is none of ctags's.
bool TakeOutput(TagReader& Reader, std::size_t Child, std::string_view Bytes) {
  if (Child == 0) {
    const std::size_t Room = kMostMessageBytes - std::min(Reader.Version.size(), kMostMessageBytes);
    Reader.Version.append(Bytes.substr(0, Room));
    return true;
  }
  std::string& Pending = Reader.Pending[Child];
  for (std::size_t End; (End = Bytes.find('\n')) != std::string_view::npos;) {
    const std::string_view Line = Bytes.substr(0, End);
    Bytes.remove_prefix(End + 1);
    if (Pending.empty()) {
      if (!TakeLine(Reader, Line)) return false;
      continue;
    }
    Pending.append(Line);
    if (Pending.size() > kLongestLine || !TakeLine(Reader, Pending)) break;
    Pending.clear();
  }
  Pending.append(Bytes);
  if (Pending.size() <= kLongestLine) return Reader.Failure.empty();
  Reader.Failure = "it wrote a line of more than 1 MiB";
  return false;
}

// How each process ended, what it said, and whether it said something of
// every file reached that it was given: the run ends where any is wrong.
void CheckWhatItSaid(CtagsRun& Run, const TagReader& Reader,
                     const std::vector<std::string>& FileNames,
                     const std::vector<std::string>& Messages) {
  for (std::size_t k = 1; k < Run.Group.Children.size(); ++k) {
    const std::string Why = FailureOf(Run.Group.Statuses[k], Messages[k]);
    if (!Why.empty()) CannotRun(Run, Why);
    if (!Reader.Pending[k].empty()) CannotRun(Run, "its output ends within a line");
  }
  std::vector<std::pair<std::size_t, const std::string*>> Given;  // in list order
  for (const auto& [Path, Indexes] : Run.Paths) Given.emplace_back(Indexes.front(), &Path);
  std::sort(Given.begin(), Given.end());
  for (const auto& [Index, Path] : Given) {
    if (Index < Reader.Reach.Files && !Reader.Witnessed.count(*Path)) {
      CannotRun(Run, "it said nothing of file " + FileNames[Index]);
    }
  }
}

// Each file reached that ctags was not given, at its first place in the
// list.
void WarnNotGiven(const CtagsRun& Run, const std::vector<std::string>& FileNames,
                  const ScanReach& Reach) {
  std::unordered_set<std::string_view> Said;
  for (std::size_t i = 0; i < FileNames.size() && i < Reach.Files; ++i) {
    if (Run.NotGiven[i].empty() || !Said.insert(FileNames[i]).second) continue;
    NoteError({true, "No declarations for file", FileNames[i], 0, 0, Run.NotGiven[i]},
              "TALVEN Warning: No declarations for file %s: %s.\n", FileNames[i].c_str(),
              Run.NotGiven[i].c_str());
  }
}

}  // namespace

bool CtagsSeconds(const char* Setting, long long Bytes, long long& Seconds) {
  if (Setting && Setting[0] != '\0') {
    const std::string_view Given = Setting;
    auto [End, Error] = std::from_chars(Given.data(), Given.data() + Given.size(), Seconds);
    return Error == std::errc() && End == Given.data() + Given.size() && Seconds >= 1;
  }
  constexpr long long kTenMegabytes = 10 * 1000 * 1000;
  Seconds = 10 + (std::max(Bytes, 0LL) + kTenMegabytes - 1) / kTenMegabytes;
  return true;
}

void StartCtags(CtagsRun& Run, const std::vector<std::string>& FileNames,
                std::string_view Purpose) {
  Run.Purpose = Purpose;
  Run.NotGiven.assign(FileNames.size(), "");
  const char* Setting = std::getenv("TALVEN_CTAGS_TIMEOUT");
  if (!CtagsSeconds(Setting, 0, Run.Seconds)) {
    Fatal("TALVEN: TALVEN_CTAGS_TIMEOUT is %s, not a whole number of seconds.\n", Setting);
  }
  Run.Deadline = DeadlineIn(Run.Seconds);
  if (FileNames.empty()) return;
  Run.Program = OnPath("ctags");
  if (Run.Program.empty()) {
    Run.Failure = std::strerror(errno);
    return;
  }
  if (!MakeChildFolder(Run.Group)) {
    Run.Failure =
        "can't make a folder in TMPDIR (" + TemporaryFolder() + "): " + std::strerror(errno);
    return;
  }
  // Asked while talven scans: what it is decides whether the run goes on.
  if (!StartChild(Run.Group, Run.Program, {"ctags", "--version"}, "/dev/null")) {
    Run.Failure = std::strerror(errno);
  }
}

std::vector<std::vector<SourceTag>> FinishCtags(
    CtagsRun& Run, const std::vector<std::string>& FileNames, const std::vector<FileIdentity>& Read,
    const BlankLines& Blank, const ScanReach& Reach, const TagKeeper& Keep,
    const std::function<void(std::vector<SourceTag>&, std::size_t)>& Trim,
    std::vector<UndocumentedTags>* Undocumented) {
  if (!Run.Failure.empty()) CannotRun(Run, Run.Failure);
  ChildGroup& Group = Run.Group;
  Feeder Feed{Run, FileNames, Read, Blank, {}, 0, {}, {}};
  if (!Group.Children.empty()) {
    Feed.Files = ReadSources(Run, FileNames, Read, Blank, Reach, ReadAheadThreads());
    ResolveMacros(Run.Macros);
    long long Bytes = 0;
    for (const GivenFile& File : Feed.Files) Bytes += File.Size;
    if (!Feed.Files.empty()) StartProcesses(Run, Feed.Files.size(), Bytes);
  }
  Feed.Children.resize(Group.Children.size());
  TagReader Reader{Run, Reach, Keep, Trim, {}, Undocumented, {}, {}, {}, {}, {}, {}};
  Reader.Tags.resize(FileNames.size());
  if (Undocumented) Undocumented->assign(FileNames.size(), {});
  Reader.Pending.resize(Group.Children.size());
  int ReadError = 0;
  const ChildrenRead Read2 = ReadChildren(
      Group, Run.Deadline,
      [&](std::size_t Child, std::string_view Bytes) { return TakeOutput(Reader, Child, Bytes); },
      ReadError,
      [&](std::size_t Child, std::string& Bytes) {
        FeedNext(Feed, Child, Bytes);
        return true;
      });
  for (Feeding& Now : Feed.Children) CloseFeeding(Now);
  // Its own word first, where the version check has said it.
  if (!Group.Children.empty() && Group.Exited[0] && Group.Outputs[0] < 0) {
    const std::string Wrong = NotUniversal(Run.Program, Reader.Version);
    if (!Wrong.empty()) CannotRun(Run, Wrong);
  }
  if (Read2 == ChildrenRead::kTimedOut) {
    CannotRun(Run, "it did not finish in " + std::to_string(Run.Seconds) + " seconds");
  }
  if (Read2 == ChildrenRead::kReadError) {
    CannotRun(Run, std::string("can't read its output: ") + std::strerror(ReadError));
  }
  if (Read2 == ChildrenRead::kStopped) CannotRun(Run, Reader.Failure);
  // Read before the folder goes.
  std::vector<std::string> Messages(Group.Children.size());
  for (std::size_t k = 1; k < Group.Children.size(); ++k) {
    Messages[k] = ReadFileIn(Group.Folder, ErrorsName(k), kMostMessageBytes);
  }
  EndChildren(Group);
  CheckWhatItSaid(Run, Reader, FileNames, Messages);
  for (std::size_t Index : Feed.Changed) {
    Run.NotGiven[Index] = "it changed after it was read";
    Reader.Tags[Index].clear();
    if (Undocumented) (*Undocumented)[Index] = {};
  }
  WarnNotGiven(Run, FileNames, Reach);
  for (std::vector<SourceTag>& Found : Reader.Tags) {
    std::stable_sort(Found.begin(), Found.end(), [](const SourceTag& A, const SourceTag& B) {
      return A.LineNumber < B.LineNumber;
    });
  }
  if (Undocumented) {
    for (UndocumentedTags& Found : *Undocumented) {
      std::stable_sort(Found.Entries.begin(), Found.Entries.end(),
                       [](const UndocumentedTags::Entry& A, const UndocumentedTags::Entry& B) {
                         return A.LineNumber < B.LineNumber;
                       });
    }
  }
  return std::move(Reader.Tags);
}
