#include "ctags.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "encoding.h"
#include "message.h"
#include "runlimits.h"
#include "textio.h"

namespace {

// At most this many processes: past it a process costs more to start than
// its share of a thousand files saves.
constexpr std::size_t kMostProcesses = 16;
// Descriptors left for the rest of the run while ctags runs: the source
// being scanned, a pipe's bytes kept aside, the messages.
constexpr long kDescriptorsKept = 8;
// A line of ctags's output longer than this is none it writes: it cuts a
// tag's pattern short, and talven asks for none.
constexpr std::size_t kLongestLine = 1 << 20;
// Of ctags's messages and its --version, what is read.
constexpr std::size_t kMostMessageBytes = 1 << 16;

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
  if (Universal && Version.find("+json") != std::string_view::npos) return "";
  if (First.empty())
    return Program + " is not Universal Ctags with JSON output: its --version said nothing";
  // What a program says of itself reaches a terminal: no controls.
  std::string Shown(First.substr(0, 200));
  for (char& c : Shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (Universal) return Program + " is " + Shown + ", built without JSON output";
  return Program + " is " + Shown + ", not Universal Ctags with JSON output";
}

[[noreturn]] void CannotRun(CtagsRun& Run, const std::string& Reason) {
  EndChildren(Run.Group);
  for (int Fd : Run.Held) close(Fd);
  Run.Held.clear();
  Fatal("TALVEN: Can't run ctags for %s (universal-ctags): %s.\n", Run.Purpose.c_str(),
        Reason.c_str());
}

// The path by which ctags is to read Name: its folder resolved (links,
// "..", /proc/self), so that the path means to ctags what Name means to
// talven; Name itself resolved where it is a link (/dev/stdin). Empty
// where it has no such path (a file no longer named).
std::string ResolvedPath(const std::string& Name, bool IsLink,
                         std::unordered_map<std::string, std::string>& Folders) {
  char Resolved[PATH_MAX];
  if (IsLink) return realpath(Name.c_str(), Resolved) ? Resolved : "";
  const std::size_t Slash = Name.rfind('/');
  const std::string Folder = Slash == std::string::npos ? "." : Name.substr(0, Slash + 1);
  auto Found = Folders.find(Folder);
  if (Found == Folders.end()) {
    Found = Folders.emplace(Folder, realpath(Folder.c_str(), Resolved) ? Resolved : "").first;
  }
  if (Found->second.empty()) return "";
  const std::string Base = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  return Found->second + (Found->second.ends_with('/') ? "" : "/") + Base;
}

std::string NotRegular(mode_t Mode) {
  if (S_ISFIFO(Mode)) return "it is a pipe, which can be read only once";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

// A file given to ctags: the path it reads, its size, to share the work
// by bytes, and whether it is read as C++.
struct GivenFile {
  std::string Path;
  off_t Size;
  bool Cxx = false;
};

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

// The same for a file not yet open.
bool ReadAsCxx(const std::string& Name, const struct stat& Info) {
  if (CxxByName(Name)) return true;
  if (!Name.ends_with(".h")) return false;
  const int Fd = open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) return false;
  struct stat Opened;
  const bool Same =
      fstat(Fd, &Opened) == 0 && S_ISREG(Opened.st_mode) && IdentityOf(Opened) == IdentityOf(Info);
  const bool Cxx = Same && ReadAsCxx(Name, Fd);
  close(Fd);
  return Cxx;
}

// The path of each regular file among FileNames, once (Run.Paths and
// Files); those that have none left (Unnamed) and why the others are not
// given (Run.NotGiven). Returns the bytes listed.
long long ChoosePaths(CtagsRun& Run, const std::vector<std::string>& FileNames,
                      std::vector<GivenFile>& Files, std::vector<std::size_t>& Unnamed) {
  std::unordered_map<std::string, std::string> Folders;
  long long Total = 0;
  for (std::size_t i = 0; i < FileNames.size(); ++i) {
    struct stat Info;
    // One that cannot be looked at, or a folder, is for the scan to say.
    if (lstat(FileNames[i].c_str(), &Info) != 0) continue;
    const bool IsLink = S_ISLNK(Info.st_mode);
    if (IsLink && stat(FileNames[i].c_str(), &Info) != 0) continue;
    if (!S_ISREG(Info.st_mode)) {
      if (!S_ISDIR(Info.st_mode)) Run.NotGiven[i] = NotRegular(Info.st_mode);
      continue;
    }
    Total += Info.st_size;
    std::string Path = ResolvedPath(FileNames[i], IsLink, Folders);
    // A link's target as /proc shows it may be no path of that file: one
    // gone shows as "NAME (deleted)", which another file may be called.
    struct stat There;
    if (IsLink && !Path.empty() &&
        (stat(Path.c_str(), &There) != 0 || IdentityOf(There) != IdentityOf(Info))) {
      Path.clear();
    }
    if (Path.empty()) {
      Unnamed.push_back(i);
      continue;
    }
    auto [At, New] = Run.Paths.try_emplace(Path);
    At->second.push_back(i);
    if (New) Files.push_back({Path, Info.st_size, ReadAsCxx(FileNames[i], Info)});
  }
  return Total;
}

// Each file without a path reaches ctags through a descriptor of talven's,
// held while ctags runs: a link in the folder to /proc/PID/fd/N. Free is
// what descriptors are left.
void HoldUnnamed(CtagsRun& Run, const std::vector<std::string>& FileNames,
                 const std::vector<std::size_t>& Unnamed, std::vector<GivenFile>& Files,
                 std::vector<std::string>& Links, long& Free) {
  const bool HaveProc = access("/proc/self/fd", X_OK) == 0;
  for (std::size_t i : Unnamed) {
    if (!HaveProc) {
      Run.NotGiven[i] = "it has no name by which ctags can open it";
      continue;
    }
    if (Free <= 1) {
      Run.NotGiven[i] = "too many files are open to hand it to ctags";
      continue;
    }
    int Fd = open(FileNames[i].c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) continue;  // for the scan to say
    struct stat Info = {};
    if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
      Run.NotGiven[i] = NotRegular(Info.st_mode);
      close(Fd);
      continue;
    }
    Run.Held.push_back(Fd);
    --Free;
    // Relative: ctags starts in the folder, whose own path may be one it
    // would read amiss.
    const std::string Path = std::to_string(Links.size());
    Links.push_back("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(Fd));
    Run.Paths[Path].push_back(i);
    Files.push_back({Path, Info.st_size, ReadAsCxx(FileNames[i], Fd)});
  }
}

// A path ctags would take amiss reaches it through a link of its own, in
// the folder; Links gets the targets, the links' names their indexes.
bool MakeLinks(CtagsRun& Run, std::vector<GivenFile>& Files, std::vector<std::string>& Links) {
  for (GivenFile& File : Files) {
    if (CtagsTakesAsItIs(File.Path)) continue;
    auto Node = Run.Paths.extract(File.Path);
    File.Path = std::to_string(Links.size());
    Links.push_back(Node.key());
    Node.key() = File.Path;
    Run.Paths.insert(std::move(Node));
  }
  for (std::size_t k = 0; k < Links.size(); ++k) {
    if (symlink(Links[k].c_str(), (Run.Group.Folder + "/" + std::to_string(k)).c_str()) != 0) {
      Run.Failure =
          "can't make a link in TMPDIR (" + TemporaryFolder() + "): " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// The version check, then the processes that tag: as many as the
// processors and the descriptors allow, each over contiguous shares of
// about the same bytes.
void StartProcesses(CtagsRun& Run, const std::vector<GivenFile>& Files, long long Total,
                    long Free) {
  if (!StartChild(Run.Group, Run.Program, {"ctags", "--version"}, "/dev/null")) {
    Run.Failure = std::strerror(errno);
    return;
  }
  // Each process's output, and the other end of its pipe while it starts.
  std::size_t Count = std::min({ProcessorsAllowed(), Files.size(), kMostProcesses,
                                static_cast<std::size_t>(std::max(Free - 1, 1L))});
  // C and C++ each need one of their own.
  if (Count > 1 && Files.front().Cxx != Files.back().Cxx) --Count;
  const long long Share = Total / static_cast<long long>(Count) + 1;
  std::string Names;
  long long Bytes = 0;
  for (std::size_t k = 0; k < Files.size(); ++k) {
    Names.append(Files[k].Path).push_back('\n');
    Bytes += Files[k].Size;
    // A process reads one language: C first, then C++.
    const bool Cxx = Files[k].Cxx;
    const bool LanguageEnds = k + 1 < Files.size() && Files[k + 1].Cxx != Cxx;
    if (Bytes < Share && k + 1 < Files.size() && !LanguageEnds) continue;
    const std::size_t Child = Run.Group.Children.size();
    const std::string List = "names-" + std::to_string(Child);
    // No option file of the user's or the folder's, so that one list gives
    // one result on every machine; C whatever a file's name, but C++ where
    // the file is; prototypes, extern declarations and parameters too; the
    // end, scope, type and signature of each; an entry for each file read,
    // to know it was; no patterns, which talven does not read.
    if (!WriteFileIn(Run.Group.Folder, List, Names)) {
      Run.Failure = "can't write in TMPDIR (" + TemporaryFolder() + "): " + std::strerror(errno);
      return;
    }
    if (!StartChild(Run.Group, Run.Program,
                    {"ctags", "--options=NONE", "--output-format=json", "--fields=-P+nKfSste",
                     Cxx ? "--kinds-C++=+pxz" : "--kinds-C=+pxz", "--extras=+f",
                     Cxx ? "--language-force=C++" : "--language-force=C", "--sort=no", "-L", List,
                     "-f", "-"},
                    ErrorsName(Child))) {
      Run.Failure = std::strerror(errno);
      return;
    }
    Names.clear();
    Bytes = 0;
  }
}

bool Reached(const ScanReach& Reach, std::size_t Index, std::int64_t Line) {
  if (Index + 1 < Reach.Files) return true;
  return Index + 1 == Reach.Files && (Reach.LastLine == 0 || Line < Reach.LastLine);
}

// What is read of ctags's output as it comes: the tags kept, the files it
// said it read, its version, and what was wrong with it.
struct TagReader {
  const CtagsRun& Run;
  const ScanReach& Reach;
  const std::function<bool(const SourceTag&)>& Keep;
  const std::function<void(std::vector<SourceTag>&)>& Trim;
  std::vector<std::vector<SourceTag>> Tags;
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
      for (std::size_t Index : Found->second) Reader.Trim(Reader.Tags[Index]);
    }
  } else if (Reader.Keep(Reader.Tag)) {
    for (std::size_t Index : Found->second) {
      if (Reached(Reader.Reach, Index, Reader.Tag.LineNumber)) {
        Reader.Tags[Index].push_back(Reader.Tag);
      }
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

bool CtagsTakesAsItIs(std::string_view Path) {
  if (Path.empty() || Path.back() == ' ' || !IsValidUtf8(Path)) return false;
  return std::none_of(Path.begin(), Path.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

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
  std::vector<GivenFile> Files;
  std::vector<std::size_t> Unnamed;
  const long long Total = ChoosePaths(Run, FileNames, Files, Unnamed);
  const char* Setting = std::getenv("TALVEN_CTAGS_TIMEOUT");
  if (!CtagsSeconds(Setting, Total, Run.Seconds)) {
    Fatal("TALVEN: TALVEN_CTAGS_TIMEOUT is %s, not a whole number of seconds.\n", Setting);
  }
  Run.Deadline = DeadlineIn(Run.Seconds);
  if (Files.empty() && Unnamed.empty()) return;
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
  // One descriptor for each process and each file held, while they run.
  long Free = DescriptorsFree() - kDescriptorsKept - 1;  // the version check's
  std::vector<std::string> Links;  // the targets of the folder's links, in order
  HoldUnnamed(Run, FileNames, Unnamed, Files, Links, Free);
  std::stable_partition(Files.begin(), Files.end(),
                        [](const GivenFile& File) { return !File.Cxx; });
  if (MakeLinks(Run, Files, Links) && !Files.empty()) StartProcesses(Run, Files, Total, Free);
}

std::vector<std::vector<SourceTag>> FinishCtags(
    CtagsRun& Run, const std::vector<std::string>& FileNames, const ScanReach& Reach,
    const std::function<bool(const SourceTag&)>& Keep,
    const std::function<void(std::vector<SourceTag>&)>& Trim) {
  if (!Run.Failure.empty()) CannotRun(Run, Run.Failure);
  ChildGroup& Group = Run.Group;
  TagReader Reader{Run, Reach, Keep, Trim, {}, {}, {}, {}, {}, {}, {}};
  Reader.Tags.resize(FileNames.size());
  Reader.Pending.resize(Group.Children.size());
  int ReadError = 0;
  const ChildrenRead Read = ReadChildren(
      Group, Run.Deadline,
      [&](std::size_t Child, std::string_view Bytes) { return TakeOutput(Reader, Child, Bytes); },
      ReadError);
  // Its own word first, where the version check has said it.
  if (!Group.Children.empty() && Group.Exited[0] && Group.Outputs[0] < 0) {
    const std::string Wrong = NotUniversal(Run.Program, Reader.Version);
    if (!Wrong.empty()) CannotRun(Run, Wrong);
  }
  if (Read == ChildrenRead::kTimedOut) {
    CannotRun(Run, "it did not finish in " + std::to_string(Run.Seconds) + " seconds");
  }
  if (Read == ChildrenRead::kReadError) {
    CannotRun(Run, std::string("can't read its output: ") + std::strerror(ReadError));
  }
  if (Read == ChildrenRead::kStopped) CannotRun(Run, Reader.Failure);
  // Read before the folder goes.
  std::vector<std::string> Messages(Group.Children.size());
  for (std::size_t k = 1; k < Group.Children.size(); ++k) {
    Messages[k] = ReadFileIn(Group.Folder, ErrorsName(k), kMostMessageBytes);
  }
  EndChildren(Group);
  for (int Fd : Run.Held) close(Fd);
  Run.Held.clear();
  CheckWhatItSaid(Run, Reader, FileNames, Messages);
  WarnNotGiven(Run, FileNames, Reach);
  for (std::vector<SourceTag>& Found : Reader.Tags) {
    std::stable_sort(Found.begin(), Found.end(), [](const SourceTag& A, const SourceTag& B) {
      return A.LineNumber < B.LineNumber;
    });
  }
  return std::move(Reader.Tags);
}
