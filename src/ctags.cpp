#include "ctags.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "encoding.h"
#include "message.h"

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
// Line numbers past this are no file's: a file has fewer lines than bytes.
constexpr std::int64_t kLastLine = std::int64_t{1} << 53;

// The processors this process may run on (taskset, a container's share),
// which its children share.
std::size_t Processors() {
  cpu_set_t Allowed;
  if (sched_getaffinity(0, sizeof Allowed, &Allowed) == 0 && CPU_COUNT(&Allowed) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&Allowed));
  }
  long Online = sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<std::size_t>(Online) : 1;
}

// The descriptors this process may still open: its limit less those open.
long DescriptorsFree() {
  struct rlimit Limit;
  if (getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
  const long Most = static_cast<long>(std::min<rlim_t>(Limit.rlim_cur, 1 << 20));
  long Open = 0;
  if (DIR* Folder = opendir("/proc/self/fd")) {
    while (const dirent* Entry = readdir(Folder)) Open += Entry->d_name[0] != '.';
    closedir(Folder);
    --Open;  // the folder's own
  } else {
    for (int Fd = 0; Fd < std::min(Most, 4096L); ++Fd) Open += fcntl(Fd, F_GETFD) >= 0;
  }
  return Most - Open;
}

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

// Four hex digits at Text[At]; false where they are not.
bool HexQuad(std::string_view Text, std::size_t At, unsigned long& Value) {
  if (At + 4 > Text.size()) return false;
  unsigned Parsed = 0;
  auto [End, Error] = std::from_chars(Text.data() + At, Text.data() + At + 4, Parsed, 16);
  Value = Parsed;
  return Error == std::errc() && End == Text.data() + At + 4;
}

// The string at Text[At], a JSON string, its escapes undone; At moves past
// it. False where it is none.
bool JsonString(std::string_view Text, std::size_t& At, std::string& Out) {
  Out.clear();
  if (At >= Text.size() || Text[At] != '"') return false;
  for (++At; At < Text.size(); ++At) {
    char c = Text[At];
    if (c == '"') {
      ++At;
      return true;
    }
    if (c != '\\') {
      Out.push_back(c);
      continue;
    }
    if (++At >= Text.size()) return false;
    switch (Text[At]) {
      case 'n':
        Out.push_back('\n');
        break;
      case 't':
        Out.push_back('\t');
        break;
      case 'r':
        Out.push_back('\r');
        break;
      case 'b':
        Out.push_back('\b');
        break;
      case 'f':
        Out.push_back('\f');
        break;
      case '"':
      case '\\':
      case '/':
        Out.push_back(Text[At]);
        break;
      case 'u': {
        unsigned long Value, Low;
        if (!HexQuad(Text, At + 1, Value)) return false;
        At += 4;
        // A character past the first plane comes as two halves.
        if (Value >= 0xD800 && Value < 0xDC00 && At + 2 < Text.size() && Text[At + 1] == '\\' &&
            Text[At + 2] == 'u' && HexQuad(Text, At + 3, Low) && Low >= 0xDC00 && Low < 0xE000) {
          Value = 0x10000 + ((Value - 0xD800) << 10) + (Low - 0xDC00);
          At += 6;
        }
        AppendCodePoint(Out, static_cast<std::uint32_t>(Value));
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// A whole number of at most 18 digits; false for anything else.
bool WholeNumber(std::string_view Word, std::int64_t& Value) {
  if (Word.empty() || Word.size() > 18) return false;
  auto [End, Error] = std::from_chars(Word.data(), Word.data() + Word.size(), Value);
  return Error == std::errc() && End == Word.data() + Word.size() && Value >= 0;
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

// Hands each complete line of a process's output to its reader; what is
// left of a line waits for the rest.
struct OutputLines {
  std::string Pending;
  bool TooLong = false;
};

}  // namespace

bool CtagsTakesAsItIs(std::string_view Path) {
  if (Path.empty() || Path.back() == ' ' || !IsValidUtf8(Path)) return false;
  return std::none_of(Path.begin(), Path.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool CtagsSeconds(const char* Setting, long long Bytes, long long& Seconds) {
  if (Setting && Setting[0] != '\0') {
    std::int64_t Given = 0;
    if (!WholeNumber(Setting, Given) || Given < 1) return false;
    Seconds = Given;
    return true;
  }
  constexpr long long kTenMegabytes = 10 * 1000 * 1000;
  Seconds = 10 + (std::max(Bytes, 0LL) + kTenMegabytes - 1) / kTenMegabytes;
  return true;
}

TagLine ParseTagLine(std::string_view Line, SourceTag& Tag, std::string& Path) {
  std::size_t At = 0;
  auto Skip = [&] {
    while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
  };
  Skip();
  if (At >= Line.size() || Line[At++] != '{') return TagLine::kMalformed;
  bool IsTag = false, HasName = false, HasLine = false;
  Tag = SourceTag{};
  Path.clear();
  std::string Key, Value;
  for (;;) {
    Skip();
    if (!JsonString(Line, At, Key)) return TagLine::kMalformed;
    Skip();
    if (At >= Line.size() || Line[At++] != ':') return TagLine::kMalformed;
    Skip();
    if (At < Line.size() && Line[At] == '"') {
      if (!JsonString(Line, At, Value)) return TagLine::kMalformed;
      if (Key == "_type") IsTag = Value == "tag";
      if (Key == "name") Tag.Name = Value, HasName = true;
      if (Key == "path") Path = Value;
      if (Key == "kind") Tag.Kind = Value;
    } else {
      std::size_t End = Line.find_first_of(",}", At);
      if (End == std::string_view::npos) return TagLine::kMalformed;
      std::string_view Word = Line.substr(At, End - At);
      while (!Word.empty() && Word.back() == ' ') Word.remove_suffix(1);
      if (Key == "line") {
        if (!WholeNumber(Word, Tag.LineNumber) || Tag.LineNumber < 1 ||
            Tag.LineNumber > kLastLine) {
          return TagLine::kMalformed;
        }
        HasLine = true;
      }
      if (Key == "file") Tag.FileScope = Word == "true";
      At = End;
    }
    Skip();
    if (At >= Line.size()) return TagLine::kMalformed;
    if (Line[At] == '}') break;
    if (Line[At++] != ',') return TagLine::kMalformed;
  }
  ++At;
  Skip();
  if (At != Line.size()) return TagLine::kMalformed;
  if (!IsTag) return TagLine::kOther;
  return HasName && HasLine && !Path.empty() ? TagLine::kTag : TagLine::kMalformed;
}

void StartCtags(CtagsRun& Run, const std::vector<std::string>& FileNames,
                std::string_view Purpose) {
  Run.Purpose = Purpose;
  Run.NotGiven.assign(FileNames.size(), "");
  // Each regular file once, with its size, to share the work by bytes;
  // a file without a path for ctags goes through a descriptor of talven's.
  std::unordered_map<std::string, std::string> Folders;
  std::vector<std::pair<std::string, off_t>> Files;
  std::vector<std::size_t> Unnamed;
  long long Total = 0;
  for (std::size_t i = 0; i < FileNames.size(); ++i) {
    struct stat Info;
    // One that cannot be looked at is for the scan to say.
    if (lstat(FileNames[i].c_str(), &Info) != 0) continue;
    const bool IsLink = S_ISLNK(Info.st_mode);
    if (IsLink && stat(FileNames[i].c_str(), &Info) != 0) continue;
    if (!S_ISREG(Info.st_mode)) {
      if (!S_ISDIR(Info.st_mode)) Run.NotGiven[i] = NotRegular(Info.st_mode);
      continue;
    }
    Total += Info.st_size;
    const std::string Path = ResolvedPath(FileNames[i], IsLink, Folders);
    if (Path.empty()) {
      Unnamed.push_back(i);
      continue;
    }
    auto [At, New] = Run.Paths.try_emplace(Path);
    At->second.push_back(i);
    if (New) Files.emplace_back(Path, Info.st_size);
  }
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
  const std::string& Folder = Run.Group.Folder;
  // One descriptor for each process and each file held, while they run.
  long Free = DescriptorsFree() - kDescriptorsKept - 1;  // the version check's
  const bool HaveProc = access("/proc/self/fd", X_OK) == 0;
  std::vector<std::string> Links;  // the targets of the folder's links, in order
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
    struct stat Info = {};
    if (Fd >= 0 && (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))) {
      Run.NotGiven[i] = NotRegular(Info.st_mode);
      close(Fd);
      continue;
    }
    if (Fd < 0) continue;  // for the scan to say
    Run.Held.push_back(Fd);
    --Free;
    // Relative: ctags starts in the folder, whose own path may be one it
    // would read amiss.
    const std::string Path = std::to_string(Links.size());
    Links.push_back("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(Fd));
    Run.Paths[Path].push_back(i);
    Files.emplace_back(Path, Info.st_size);
  }
  // A path ctags would take amiss reaches it through a link of its own.
  for (auto& [Path, Size] : Files) {
    if (CtagsTakesAsItIs(Path)) continue;
    auto Node = Run.Paths.extract(Path);
    Path = std::to_string(Links.size());
    Links.push_back(Node.key());
    Node.key() = Path;
    Run.Paths.insert(std::move(Node));
  }
  for (std::size_t k = 0; k < Links.size(); ++k) {
    if (symlink(Links[k].c_str(), (Folder + "/" + std::to_string(k)).c_str()) != 0) {
      Run.Failure =
          "can't make a link in TMPDIR (" + TemporaryFolder() + "): " + std::strerror(errno);
      return;
    }
  }
  if (Files.empty()) return;
  if (!StartChild(Run.Group, Run.Program, {"ctags", "--version"}, "/dev/null")) {
    Run.Failure = std::strerror(errno);
    return;
  }
  // Each process's output, and the other end of its pipe while it starts.
  const std::size_t Count = std::min({Processors(), Files.size(), kMostProcesses,
                                      static_cast<std::size_t>(std::max(Free - 1, 1L))});
  // Contiguous shares of about the same bytes each.
  const long long Share = Total / static_cast<long long>(Count) + 1;
  std::string Names;
  long long Bytes = 0;
  for (std::size_t k = 0; k < Files.size(); ++k) {
    Names.append(Files[k].first).push_back('\n');
    Bytes += Files[k].second;
    const bool Last = k + 1 == Files.size();
    if (Bytes < Share && !Last) continue;
    const std::size_t Child = Run.Group.Children.size();
    const std::string List = "names-" + std::to_string(Child);
    // No option file of the user's or the folder's, so that one list gives
    // one result on every machine; C whatever a file's name; prototypes
    // and extern declarations too; an entry for each file read, to know
    // it was; no patterns, which talven does not read.
    if (!WriteFileIn(Folder, List, Names) ||
        !StartChild(
            Run.Group, Run.Program,
            {"ctags", "--options=NONE", "--output-format=json", "--fields=-P+nKf", "--kinds-C=+px",
             "--extras=+f", "--language-force=C", "--sort=no", "-L", List, "-f", "-"},
            ErrorsName(Child))) {
      Run.Failure = std::strerror(errno);
      return;
    }
    Names.clear();
    Bytes = 0;
  }
}

std::vector<std::vector<SourceTag>> FinishCtags(CtagsRun& Run,
                                                const std::vector<std::string>& FileNames,
                                                const ScanReach& Reach,
                                                const std::function<bool(const SourceTag&)>& Keep) {
  std::vector<std::vector<SourceTag>> Tags(FileNames.size());
  auto ReachedFile = [&](std::size_t Index) { return Index < Reach.Files; };
  auto Reached = [&](std::size_t Index, std::int64_t Line) {
    if (Index + 1 < Reach.Files) return true;
    return Index + 1 == Reach.Files && (Reach.LastLine == 0 || Line < Reach.LastLine);
  };
  if (!Run.Failure.empty()) CannotRun(Run, Run.Failure);
  ChildGroup& Group = Run.Group;
  std::vector<OutputLines> Outputs(Group.Children.size());
  std::unordered_map<std::string, bool> Witnessed;  // the files ctags said it read
  std::string Version, Failure;
  SourceTag Tag;
  std::string Path;
  auto TakeLine = [&](std::string_view Line) {
    TagLine Read = ParseTagLine(Line, Tag, Path);
    if (Read == TagLine::kOther) return true;
    if (Read == TagLine::kMalformed) {
      Failure = "it wrote a line that is none of Universal Ctags's JSON";
      return false;
    }
    auto Found = Run.Paths.find(Path);
    if (Found == Run.Paths.end()) return true;
    if (Tag.Kind == "file") {
      Witnessed[Path] = true;
      return true;
    }
    if (!Keep(Tag)) return true;
    for (std::size_t Index : Found->second) {
      if (Reached(Index, Tag.LineNumber)) Tags[Index].push_back(Tag);
    }
    return true;
  };
  auto Take = [&](std::size_t Child, std::string_view Bytes) {
    if (Child == 0) {
      Version.append(
          Bytes.substr(0, kMostMessageBytes - std::min(Version.size(), kMostMessageBytes)));
      return true;
    }
    std::string& Pending = Outputs[Child].Pending;
    for (;;) {
      const std::size_t End = Bytes.find('\n');
      if (End == std::string_view::npos) break;
      std::string_view Line = Bytes.substr(0, End);
      Bytes.remove_prefix(End + 1);
      bool Ok;
      if (Pending.empty()) {
        Ok = TakeLine(Line);
      } else {
        Pending.append(Line);
        Ok = Pending.size() <= kLongestLine && TakeLine(Pending);
        if (Pending.size() > kLongestLine) Failure = "it wrote a line of more than 1 MiB";
        Pending.clear();
      }
      if (!Ok) return false;
    }
    Pending.append(Bytes);
    if (Pending.size() > kLongestLine) {
      Failure = "it wrote a line of more than 1 MiB";
      return false;
    }
    return true;
  };
  int ReadError = 0;
  const ChildrenRead Read = ReadChildren(Group, Run.Deadline, Take, ReadError);
  // Its own word first, where the version check has said it.
  if (!Group.Children.empty() && Group.Exited[0] && Group.Outputs[0] < 0) {
    std::string Wrong = NotUniversal(Run.Program, Version);
    if (!Wrong.empty()) CannotRun(Run, Wrong);
  }
  if (Read == ChildrenRead::kTimedOut) {
    CannotRun(Run, "it did not finish in " + std::to_string(Run.Seconds) + " seconds");
  }
  if (Read == ChildrenRead::kReadError) {
    CannotRun(Run, std::string("can't read its output: ") + std::strerror(ReadError));
  }
  if (Read == ChildrenRead::kStopped) CannotRun(Run, Failure);
  std::vector<std::string> Messages;
  for (std::size_t k = 1; k < Group.Children.size(); ++k) {
    Messages.push_back(ReadFileIn(Group.Folder, ErrorsName(k), kMostMessageBytes));
  }
  EndChildren(Group);
  for (int Fd : Run.Held) close(Fd);
  Run.Held.clear();
  for (std::size_t k = 1; k < Group.Children.size(); ++k) {
    std::string Why = FailureOf(Group.Statuses[k], Messages[k - 1]);
    if (!Why.empty()) CannotRun(Run, Why);
    if (!Outputs[k].Pending.empty()) CannotRun(Run, "its output ends within a line");
  }
  // Each file reached that ctags was given, it said it read; in list order.
  std::vector<std::pair<std::size_t, const std::string*>> Given;
  for (const auto& [Given1, Indexes] : Run.Paths) Given.emplace_back(Indexes.front(), &Given1);
  std::sort(Given.begin(), Given.end());
  for (const auto& [Index, GivenPath] : Given) {
    if (ReachedFile(Index) && !Witnessed.count(*GivenPath)) {
      CannotRun(Run, "it said nothing of file " + FileNames[Index]);
    }
  }
  for (std::size_t i = 0; i < FileNames.size(); ++i) {
    if (Run.NotGiven[i].empty() || !ReachedFile(i)) continue;
    if (std::find(FileNames.begin(), FileNames.begin() + static_cast<std::ptrdiff_t>(i),
                  FileNames[i]) != FileNames.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;  // said at its first place
    }
    NoteMessage({true, "No declarations for file", FileNames[i], 0, 0, Run.NotGiven[i]});
    Error("TALVEN Warning: No declarations for file %s: %s.\n", FileNames[i].c_str(),
          Run.NotGiven[i].c_str());
  }
  for (std::vector<SourceTag>& Found : Tags) {
    std::stable_sort(Found.begin(), Found.end(), [](const SourceTag& A, const SourceTag& B) {
      return A.LineNumber < B.LineNumber;
    });
  }
  return Tags;
}
