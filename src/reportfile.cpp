#include "reportfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Compared by device and inode, so that no other name of an input (a
// link, "./list") gets past.
bool IsAnInput(const struct stat& Report, const std::vector<std::string>& InputNames) {
  for (const std::string& Name : InputNames) {
    struct stat Input;
    if (stat(Name.c_str(), &Input) == 0 && SameFile(Report, Input)) return true;
  }
  return false;
}

// The new file while it is written. Fixed storage, because a signal handler
// removes it.
struct UnfinishedFile {
  volatile sig_atomic_t Active = 0;
  int Dir = -1;
  char Name[64] = {};
};
UnfinishedFile Unfinished;

void RemoveUnfinished() {
  if (!Unfinished.Active) return;
  unlinkat(Unfinished.Dir, Unfinished.Name, 0);
  Unfinished.Active = 0;
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int Signal) {
  RemoveUnfinished();
  // The default action is back (SA_RESETHAND): the run ends as the signal
  // would have ended it, once this handler returns.
  raise(Signal);
}

void CatchInterrupts() {
  struct sigaction Action = {};
  Action.sa_handler = OnInterrupt;
  Action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&Action.sa_mask);
  for (int Signal : kInterrupts) sigaddset(&Action.sa_mask, Signal);
  for (int Signal : kInterrupts) {
    struct sigaction Old;
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler != SIG_IGN) {
      sigaction(Signal, &Action, nullptr);
    }
  }
}

// The file that symbolic links from Path lead to; it may not exist yet.
std::string FollowLinks(std::string Path) {
  for (int Hops = 0; Hops < 40; ++Hops) {
    struct stat Info;
    if (lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) break;
    char Target[PATH_MAX];
    ssize_t Length = readlink(Path.c_str(), Target, sizeof Target);
    if (Length <= 0 || static_cast<std::size_t>(Length) == sizeof Target) break;
    std::string Link(Target, static_cast<std::size_t>(Length));
    std::size_t Slash = Path.rfind('/');
    Path = Link[0] == '/' || Slash == std::string::npos ? Link : Path.substr(0, Slash + 1) + Link;
  }
  return Path;
}

// Creates a file of a name no other file has in Dir, recorded as unfinished
// from before it exists until it replaces the old report.
int CreateUnfinished(int Dir, mode_t Mode) {
  static unsigned long Count = 0;
  for (int Try = 0; Try < 100; ++Try) {
    struct timespec Now;
    clock_gettime(CLOCK_REALTIME, &Now);
    std::snprintf(Unfinished.Name, sizeof Unfinished.Name, ".talven-%ld-%lx.tmp",
                  static_cast<long>(getpid()), static_cast<unsigned long>(Now.tv_nsec) + Count++);
    Unfinished.Dir = Dir;
    Unfinished.Active = 1;
    int Fd = openat(Dir, Unfinished.Name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (Fd >= 0) return Fd;
    Unfinished.Active = 0;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

enum class Replacing { kStarted, kWriteInPlace, kCannotOpen, kIsAnInput };

// Starts a new file beside the file Name leads to. The folder is held open,
// so the rename at the end goes where the checks looked, whatever is done
// to the names meanwhile.
Replacing StartReplacing(ReportFile& Report, const char* Name,
                         const std::vector<std::string>& InputNames) {
  std::string Path = FollowLinks(Name);
  std::size_t Slash = Path.rfind('/');
  std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  Report.FinalName = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  if (Report.FinalName.empty()) return Replacing::kWriteInPlace;
  int Dir = open(Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Dir < 0) return Replacing::kWriteInPlace;
  auto GiveUp = [&](Replacing Outcome) {
    close(Dir);
    return Outcome;
  };
  struct stat Old;
  bool Exists = fstatat(Dir, Report.FinalName.c_str(), &Old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!Exists && errno != ENOENT) return GiveUp(Replacing::kWriteInPlace);
  if (Exists && !S_ISREG(Old.st_mode)) return GiveUp(Replacing::kWriteInPlace);
  if (Exists && IsAnInput(Old, InputNames)) return GiveUp(Replacing::kIsAnInput);
  // A report the run may not write stays as it is, as it would in place.
  if (Exists && faccessat(Dir, Report.FinalName.c_str(), W_OK, AT_EACCESS) != 0) {
    return GiveUp(Replacing::kCannotOpen);
  }
  CatchInterrupts();
  SetExitCleanup(RemoveUnfinished);
  // A new report gets 0666 less the umask; a replaced one keeps its bits and,
  // where the run may set them, its owner.
  int Fd = CreateUnfinished(Dir, Exists ? 0600 : 0666);
  if (Fd < 0) {
    bool NoRightToCreate = errno == EACCES || errno == EPERM || errno == EROFS;
    return GiveUp(NoRightToCreate ? Replacing::kWriteInPlace : Replacing::kCannotOpen);
  }
  if (Exists) {
    // Where the run may not give it back (not root), the runner owns it.
    if (fchown(Fd, Old.st_uid, Old.st_gid) != 0) errno = 0;
    fchmod(Fd, Old.st_mode & 07777);
  }
  AttachForWriting(Report.Stream, Fd);
  Report.Dir = Dir;
  return Replacing::kStarted;
}

// Opens Name itself without emptying it, checks what was opened, and only
// then empties it: no swap of names can make the run write into an input.
ReportOpening OpenInPlace(ReportFile& Report, const char* Name,
                          const std::vector<std::string>& InputNames) {
  int Fd = open(Name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (Fd < 0) return ReportOpening::kCannotOpen;
  struct stat Info;
  if (fstat(Fd, &Info) != 0) {
    close(Fd);
    return ReportOpening::kCannotOpen;
  }
  if (IsAnInput(Info, InputNames)) {
    close(Fd);
    return ReportOpening::kIsAnInput;
  }
  if (S_ISREG(Info.st_mode) && ftruncate(Fd, 0) != 0) {
    close(Fd);
    return ReportOpening::kCannotOpen;
  }
  AttachForWriting(Report.Stream, Fd);
  return ReportOpening::kOpened;
}

}  // namespace

ReportOpening OpenReport(ReportFile& Report, const char* Name,
                         const std::vector<std::string>& InputNames) {
  CloseStream(Report.Stream);
  Report.ToStandardOutput = false;
  // A file-size limit is a failed write, with the old report kept, rather
  // than an end that leaves the new file behind.
  signal(SIGXFSZ, SIG_IGN);
  // Written through its own descriptor, standard output's file would take
  // the report over the messages printed before it.
  struct stat Named, Output;
  if (stat(Name, &Named) == 0 && fstat(STDOUT_FILENO, &Output) == 0 && SameFile(Named, Output)) {
    if (IsAnInput(Output, InputNames)) return ReportOpening::kIsAnInput;
    Report.ToStandardOutput = true;
    return ReportOpening::kOpened;
  }
  switch (StartReplacing(Report, Name, InputNames)) {
    case Replacing::kStarted:
      return ReportOpening::kOpened;
    case Replacing::kCannotOpen:
      return ReportOpening::kCannotOpen;
    case Replacing::kIsAnInput:
      return ReportOpening::kIsAnInput;
    case Replacing::kWriteInPlace:
      break;
  }
  return OpenInPlace(Report, Name, InputNames);
}

TextStream& ReportStream(ReportFile& Report) {
  return Report.ToStandardOutput ? StandardOutput() : Report.Stream;
}

bool CloseReport(ReportFile& Report) {
  if (Report.ToStandardOutput) return FlushStream(StandardOutput());
  bool Ok = CloseStream(Report.Stream);
  if (Report.Dir < 0) return Ok;
  if (Ok && renameat(Report.Dir, Unfinished.Name, Report.Dir, Report.FinalName.c_str()) == 0) {
    Unfinished.Active = 0;
  } else {
    Ok = false;
    RemoveUnfinished();
  }
  close(Report.Dir);
  Report.Dir = -1;
  return Ok;
}
