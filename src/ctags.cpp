#include "ctags.h"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "message.h"
#include "textio.h"

extern char** environ;

namespace {

// At most this many processes: past it a process costs more to start than
// its share of a thousand files saves.
constexpr std::size_t kMostProcesses = 16;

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
    if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
    Why = EACCES;
  }
  errno = Why;
  return "";
}

bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    ssize_t Put = write(Fd, Bytes.data(), Bytes.size());
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(Put));
  }
  return true;
}

// The whole of the file open on Fd, from its start.
std::string ReadAll(int Fd) {
  std::string Bytes;
  char Buffer[65536];
  for (off_t At = 0;;) {
    ssize_t Got = pread(Fd, Buffer, sizeof Buffer, At);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    Bytes.append(Buffer, static_cast<std::size_t>(Got));
    At += Got;
  }
  return Bytes;
}

// Starts one ctags, the program at Program, reading the names in Names;
// false, with errno set, where it cannot be started.
bool Spawn(CtagsRun& Run, const std::string& Program, const std::string& Names) {
  int In = CreateTemporaryFile(), Out = CreateTemporaryFile(), Err = CreateTemporaryFile();
  bool Ready =
      In >= 0 && Out >= 0 && Err >= 0 && WriteAll(In, Names) && lseek(In, 0, SEEK_SET) == 0;
  int Why = errno;
  pid_t Pid = -1;
  if (Ready) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Err, STDERR_FILENO);
    // No option file of the user's or the folder's, so that one list gives
    // one result on every machine; C whatever a file's name; prototypes
    // and extern declarations too.
    const char* Argv[] = {"ctags",
                          "--options=NONE",
                          "--output-format=json",
                          "--fields=+nKf",
                          "--kinds-C=+px",
                          "--language-force=C",
                          "--sort=no",
                          "-L",
                          "-",
                          "-f",
                          "-",
                          nullptr};
    Why = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, const_cast<char**>(Argv), environ);
    posix_spawn_file_actions_destroy(&Actions);
    Ready = Why == 0;
  }
  if (In >= 0) close(In);
  if (!Ready) {
    if (Out >= 0) close(Out);
    if (Err >= 0) close(Err);
    errno = Why;
    return false;
  }
  Run.Processes.push_back(Pid);
  Run.Outputs.push_back(Out);
  Run.Errors.push_back(Err);
  return true;
}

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

[[noreturn]] void CannotRun(const CtagsRun& Run, const std::string& Reason) {
  Fatal("TALVEN: Can't run ctags for %s (universal-ctags): %s.\n", Run.Purpose.c_str(),
        Reason.c_str());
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
      case 'u': {
        if (At + 4 >= Text.size()) return false;
        unsigned long Value =
            std::strtoul(std::string(Text.substr(At + 1, 4)).c_str(), nullptr, 16);
        // A name or path holds no control; anything else stands as a mark.
        Out.push_back(Value < 0x80 ? static_cast<char>(Value) : '?');
        At += 4;
        break;
      }
      default:
        Out.push_back(Text[At]);
    }
  }
  return false;
}

}  // namespace

std::string CtagsPath(const std::string& Name) {
  return Name.starts_with('/') ? Name : "./" + Name;
}

bool ParseTagLine(std::string_view Line, SourceTag& Tag, std::string& Path) {
  std::size_t At = 0;
  auto Skip = [&] {
    while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
  };
  Skip();
  if (At >= Line.size() || Line[At++] != '{') return false;
  bool IsTag = false, HasName = false;
  Tag = SourceTag{};
  Path.clear();
  std::string Key, Value;
  for (;;) {
    Skip();
    if (!JsonString(Line, At, Key)) return false;
    Skip();
    if (At >= Line.size() || Line[At++] != ':') return false;
    Skip();
    if (At < Line.size() && Line[At] == '"') {
      if (!JsonString(Line, At, Value)) return false;
      if (Key == "_type") IsTag = Value == "tag";
      if (Key == "name") Tag.Name = Value, HasName = true;
      if (Key == "path") Path = Value;
      if (Key == "kind") Tag.Kind = Value;
    } else {
      std::size_t End = Line.find_first_of(",}", At);
      if (End == std::string_view::npos) return false;
      std::string_view Word = Line.substr(At, End - At);
      while (!Word.empty() && Word.back() == ' ') Word.remove_suffix(1);
      if (Key == "line") Tag.LineNumber = std::strtoll(std::string(Word).c_str(), nullptr, 10);
      if (Key == "file") Tag.FileScope = Word == "true";
      At = End;
    }
    Skip();
    if (At >= Line.size()) return false;
    if (Line[At] == '}') break;
    if (Line[At++] != ',') return false;
  }
  return IsTag && HasName && Tag.LineNumber > 0;
}

void StartCtags(CtagsRun& Run, const std::vector<std::string>& FileNames,
                std::string_view Purpose) {
  Run.Purpose = Purpose;
  // Each regular file once, with its size, to share the work by bytes.
  std::unordered_map<std::string, std::size_t> Seen;
  std::vector<std::pair<std::string, off_t>> Files;
  off_t Total = 0;
  for (std::size_t i = 0; i < FileNames.size(); ++i) {
    struct stat Info;
    if (stat(FileNames[i].c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) continue;
    const std::string Path = CtagsPath(FileNames[i]);
    Run.Paths.emplace_back(Path, i);
    if (!Seen.emplace(Path, i).second) continue;
    Files.emplace_back(Path, Info.st_size);
    Total += Info.st_size;
  }
  if (Files.empty()) return;
  const std::string Program = OnPath("ctags");
  if (Program.empty()) {
    Run.SpawnError = errno;
    return;
  }
  const std::size_t Count = std::min({Processors(), Files.size(), kMostProcesses});
  // Contiguous shares of about the same bytes each.
  const off_t Share = Total / static_cast<off_t>(Count) + 1;
  std::string Names;
  off_t Bytes = 0;
  for (std::size_t k = 0; k < Files.size(); ++k) {
    Names.append(Files[k].first).push_back('\n');
    Bytes += Files[k].second;
    const bool Last = k + 1 == Files.size();
    if (Bytes < Share && !Last) continue;
    if (!Spawn(Run, Program, Names)) {
      Run.SpawnError = errno;
      return;
    }
    Names.clear();
    Bytes = 0;
  }
}

std::vector<std::vector<SourceTag>> FinishCtags(CtagsRun& Run, std::size_t FileCount) {
  std::vector<std::vector<SourceTag>> Tags(FileCount);
  std::string Failure;
  for (std::size_t k = 0; k < Run.Processes.size(); ++k) {
    int Status = 0;
    while (waitpid(Run.Processes[k], &Status, 0) < 0 && errno == EINTR) {
    }
    if (Failure.empty()) Failure = FailureOf(Status, ReadAll(Run.Errors[k]));
  }
  if (Run.SpawnError != 0) Failure = std::strerror(Run.SpawnError);
  if (!Failure.empty()) CannotRun(Run, Failure);
  std::unordered_map<std::string, std::vector<std::size_t>> Indexes;
  for (const auto& [Path, Index] : Run.Paths) Indexes[Path].push_back(Index);
  SourceTag Tag;
  std::string Path;
  for (int Out : Run.Outputs) {
    const std::string Output = ReadAll(Out);
    for (std::size_t At = 0; At < Output.size();) {
      std::size_t End = std::min(Output.find('\n', At), Output.size());
      if (ParseTagLine(std::string_view(Output).substr(At, End - At), Tag, Path)) {
        auto Found = Indexes.find(Path);
        if (Found != Indexes.end()) {
          for (std::size_t Index : Found->second) Tags[Index].push_back(Tag);
        }
      }
      At = End + 1;
    }
  }
  for (int Fd : Run.Outputs) close(Fd);
  for (int Fd : Run.Errors) close(Fd);
  for (std::vector<SourceTag>& Found : Tags) {
    std::stable_sort(Found.begin(), Found.end(), [](const SourceTag& A, const SourceTag& B) {
      return A.LineNumber < B.LineNumber;
    });
  }
  return Tags;
}
