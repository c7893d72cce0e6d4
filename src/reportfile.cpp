#include "reportfile.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "message.h"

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

// The path by which the file open on Fd can be opened or linked again,
// even once it has no name.
std::string PathOf(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }

// The new file while it has a name and is not yet the report. Fixed
// storage, because a signal handler removes it.
struct UnfinishedFile {
  volatile sig_atomic_t Active = 0;
  int Dir = -1;
  char Name[64] = {};
  char Shown[PATH_MAX + 64] = {};  // its path as the user sees it, for the message
};
UnfinishedFile Unfinished;

void Name(UnfinishedFile& File, int Dir, const std::string& Folder, unsigned long Count) {
  struct timespec Now;
  clock_gettime(CLOCK_REALTIME, &Now);
  std::snprintf(File.Name, sizeof File.Name, ".talven-%ld-%lx.tmp", static_cast<long>(getpid()),
                static_cast<unsigned long>(Now.tv_nsec) + Count);
  std::snprintf(File.Shown, sizeof File.Shown, "%s/%s", Folder.c_str(), File.Name);
  File.Dir = Dir;
}

constexpr char kCannotRemove[] = "TALVEN: Can't remove file %s: %s; it is left empty.\n";

// The message for a new file that cannot be removed, from a signal handler:
// nothing that allocates or locks, so written as it is put together.
void PrintCannotRemoveRaw(int ErrorNumber) {
  char Text[sizeof Unfinished.Shown + 160];
  const char* Reason = nullptr;
#if defined(__GLIBC__)
  Reason = strerrordesc_np(ErrorNumber);
#endif
  std::size_t Length = 0;
  auto Add = [&](std::string_view Piece) {
    Piece = Piece.substr(0, sizeof Text - Length);
    std::memcpy(Text + Length, Piece.data(), Piece.size());
    Length += Piece.size();
  };
  Add("TALVEN: Can't remove file ");
  Add(Unfinished.Shown);
  Add(": ");
  Add(Reason ? Reason : "unknown error");
  Add("; it is left empty.\r\n");
  if (write(STDOUT_FILENO, Text, Length) < 0) return;
}

// Removes the new file. Where it cannot be removed (an append-only or a
// read-only folder), it is at least emptied, and the message names it.
void RemoveUnfinished(bool InHandler) {
  if (!Unfinished.Active) return;
  Unfinished.Active = 0;
  if (unlinkat(Unfinished.Dir, Unfinished.Name, 0) == 0 || errno == ENOENT) return;
  int ErrorNumber = errno;
  int Fd = openat(Unfinished.Dir, Unfinished.Name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (Fd >= 0) close(Fd);
  if (InHandler) {
    PrintCannotRemoveRaw(ErrorNumber);
  } else {
    Error(kCannotRemove, Unfinished.Shown, std::strerror(ErrorNumber));
  }
}

void RemoveUnfinishedAtExit() { RemoveUnfinished(false); }

void OnEndingSignal(int Signal) {
  int Saved = errno;
  RemoveUnfinished(true);
  errno = Saved;
  // The default action is back (SA_RESETHAND): the run ends as the signal
  // would have ended it, once this handler returns.
  raise(Signal);
}

// The signals whose default action does not end the process.
bool EndsTheProcess(int Signal) {
  switch (Signal) {
    case SIGKILL:  // cannot be caught: the new file has no name against it
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// Every signal that would end the run removes the new file first. Only
// signals at their default action: one the caller ignores (nohup) stays
// ignored, and a handler of someone else's (a sanitizer's) stays.
void CatchEndingSignals() {
  static bool Caught = false;
  if (Caught) return;
  Caught = true;
  struct sigaction Action = {};
  Action.sa_handler = OnEndingSignal;
  Action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigfillset(&Action.sa_mask);
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    if (!EndsTheProcess(Signal)) continue;
    struct sigaction Old;
    if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_DFL) {
      sigaction(Signal, &Action, nullptr);
    }
  }
}

// The kernel's fs.protected_symlinks: whether it is on. Where it cannot be
// read, it is taken to be on, as Debian sets it.
bool LinksProtected() {
  int Fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return true;
  char Value = '1';
  bool Read = read(Fd, &Value, 1) == 1;
  close(Fd);
  return !Read || Value != '0';
}

std::string FolderOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
}

// Whether the kernel would follow the link Link at Path: where links are
// protected, a link in a sticky world-writable folder is followed only for
// its owner, or when the folder's owner owns it too.
bool MayFollow(const std::string& Path, const struct stat& Link) {
  struct stat Folder;
  if (stat(FolderOf(Path).c_str(), &Folder) != 0) return false;
  if (!(Folder.st_mode & S_ISVTX) || !(Folder.st_mode & S_IWOTH)) return true;
  if (Link.st_uid == geteuid() || Link.st_uid == Folder.st_uid) return true;
  return !LinksProtected();
}

// The file that symbolic links from Path lead to; it may not exist yet.
// False for a link the kernel would refuse to follow.
bool FollowLinks(std::string& Path) {
  for (int Hops = 0; Hops < 40; ++Hops) {
    struct stat Info;
    if (lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) break;
    if (!MayFollow(Path, Info)) return false;
    char Target[PATH_MAX];
    ssize_t Length = readlink(Path.c_str(), Target, sizeof Target);
    if (Length <= 0 || static_cast<std::size_t>(Length) == sizeof Target) break;
    std::string Link(Target, static_cast<std::size_t>(Length));
    std::size_t Slash = Path.rfind('/');
    Path = Link[0] == '/' || Slash == std::string::npos ? Link : Path.substr(0, Slash + 1) + Link;
  }
  return true;
}

// Whether the folder lets files be made but not renamed or removed.
bool AppendOnly(int Dir) {
  int Fd = openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return false;
  int Flags = 0;
  bool Known = ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0;
  close(Fd);
  return Known && (Flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// A file in Dir without a name, where the file system and /proc allow it.
int CreateUnnamed(int Dir, mode_t Mode) {
  if (access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return openat(Dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, Mode);
}

// Creates a file of a name no other file has in Dir, recorded as unfinished
// from before it exists until it replaces the old report.
int CreateNamed(int Dir, const std::string& Folder, mode_t Mode) {
  static unsigned long Count = 0;
  for (int Try = 0; Try < 100; ++Try) {
    Name(Unfinished, Dir, Folder, Count++);
    Unfinished.Active = 1;
    int Fd = openat(Dir, Unfinished.Name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (Fd >= 0) return Fd;
    Unfinished.Active = 0;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Gives the unnamed file open on Fd a name of its own in Dir, recorded as
// unfinished.
bool LinkNamed(int Fd, int Dir, const std::string& Folder) {
  static unsigned long Count = 0;
  const std::string From = PathOf(Fd);
  for (int Try = 0; Try < 100; ++Try) {
    Name(Unfinished, Dir, Folder, Count++);
    Unfinished.Active = 1;
    if (linkat(AT_FDCWD, From.c_str(), Dir, Unfinished.Name, AT_SYMLINK_FOLLOW) == 0) return true;
    Unfinished.Active = 0;
    if (errno != EEXIST) return false;
  }
  return false;
}

// What an extended attribute list holds worth copying: the user's own
// attributes and the POSIX access ACL. Others are the system's (security.*)
// or need privileges a copy should not assume (trusted.*).
bool Copied(std::string_view Attribute) {
  return Attribute.starts_with("user.") || Attribute == "system.posix_acl_access";
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The old report's attributes onto the new file. Best effort, as far as the
// run's rights and the file system go: the bits and owner always, the
// attributes where they can be read and set.
void KeepAttributes(int Fd, int Dir, const std::string& FinalName, const struct stat& Old) {
  // Where the run may not give it back (not root), the runner owns it, but
  // a group the runner is in stays.
  if (fchown(Fd, Old.st_uid, Old.st_gid) != 0 && fchown(Fd, static_cast<uid_t>(-1), Old.st_gid)) {
    errno = 0;
  }
  // After the owner: a change of owner clears the set-ID bits.
  fchmod(Fd, Old.st_mode & 07777);
  const std::string OldPath = PathOf(Dir) + "/" + FinalName;
  // A new file may inherit a folder's default ACL; the old report's, or none.
  bool OldHasAcl = false;
  ssize_t Size = llistxattr(OldPath.c_str(), nullptr, 0);
  if (Size > 0) {
    std::string Names(static_cast<std::size_t>(Size), '\0');
    Size = llistxattr(OldPath.c_str(), Names.data(), Names.size());
    for (std::size_t At = 0; Size > 0 && At < static_cast<std::size_t>(Size);) {
      std::string Attribute(Names.c_str() + At);
      At += Attribute.size() + 1;
      if (!Copied(Attribute)) continue;
      ssize_t Length = lgetxattr(OldPath.c_str(), Attribute.c_str(), nullptr, 0);
      if (Length < 0) continue;
      std::string Value(static_cast<std::size_t>(Length), '\0');
      Length = lgetxattr(OldPath.c_str(), Attribute.c_str(), Value.data(), Value.size());
      if (Length < 0) continue;
      if (fsetxattr(Fd, Attribute.c_str(), Value.data(), static_cast<std::size_t>(Length), 0) ==
              0 &&
          Attribute == kAccessAcl) {
        OldHasAcl = true;
      }
    }
  }
  if (!OldHasAcl) fremovexattr(Fd, kAccessAcl);
  errno = 0;
}

enum class Replacing { kStarted, kWriteInPlace, kCannotOpen, kIsAnInput };

// Starts a new file beside the file Name leads to. The folder is held open,
// so the new file goes where the checks looked, whatever is done to the
// names meanwhile.
Replacing StartReplacing(ReportFile& Report, const char* Name,
                         const std::vector<std::string>& InputNames) {
  std::string Path = Name;
  if (!FollowLinks(Path)) return Replacing::kCannotOpen;
  std::size_t Slash = Path.rfind('/');
  std::string Folder = FolderOf(Path);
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
  CatchEndingSignals();
  SetExitCleanup(RemoveUnfinishedAtExit);
  // A new report gets 0666 less the umask; a replaced one keeps its bits.
  const mode_t Mode = Exists ? 0600 : 0666;
  int Fd = CreateUnnamed(Dir, Mode);
  Report.Unnamed = Fd >= 0;
  if (Fd < 0) Fd = CreateNamed(Dir, Folder, Mode);
  if (Fd < 0) {
    bool NoRightToCreate = errno == EACCES || errno == EPERM || errno == EROFS;
    return GiveUp(NoRightToCreate ? Replacing::kWriteInPlace : Replacing::kCannotOpen);
  }
  if (Exists) KeepAttributes(Fd, Dir, Report.FinalName, Old);
  AttachForWriting(Report.Stream, Fd);
  Report.Dir = Dir;
  Report.Folder = Folder;
  Report.Exists = Exists;
  // In an append-only folder an old report cannot be renamed over, but a
  // complete new file can be copied over it.
  Report.CopyOver = Exists && AppendOnly(Dir);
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

// Writes the complete new file (open on From) over the old report, which
// stays where it is: for a report that cannot be renamed over. The old
// report is opened anew and checked, as a report written in place is.
ReportClosing CopyOver(ReportFile& Report, int From, const std::vector<std::string>& InputNames) {
  int To = openat(Report.Dir, Report.FinalName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat Info;
  if (To < 0 || fstat(To, &Info) != 0) {
    Report.ErrorNumber = errno;
    if (To >= 0) close(To);
    return ReportClosing::kFailed;
  }
  if (IsAnInput(Info, InputNames)) {
    close(To);
    return ReportClosing::kIsAnInput;
  }
  // Written over the old bytes and cut to length after, so that the disk
  // needs room only for what the report grows by.
  std::vector<char> Buffer(1 << 20);
  off_t Copied = 0;
  for (;;) {
    ssize_t Got = pread(From, Buffer.data(), Buffer.size(), Copied);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) {
      if (Got < 0) Report.ErrorNumber = errno;
      break;
    }
    for (ssize_t Done = 0; Done < Got && Report.ErrorNumber == 0;) {
      ssize_t Put =
          pwrite(To, Buffer.data() + Done, static_cast<std::size_t>(Got - Done), Copied + Done);
      if (Put < 0 && errno == EINTR) continue;
      if (Put <= 0) Report.ErrorNumber = Put < 0 ? errno : EIO;
      if (Put > 0) Done += Put;
    }
    if (Report.ErrorNumber != 0) break;
    Copied += Got;
  }
  if (Report.ErrorNumber == 0 && ftruncate(To, Copied) != 0) Report.ErrorNumber = errno;
  if (Report.ErrorNumber == 0 && fdatasync(To) != 0) Report.ErrorNumber = errno;
  if (close(To) != 0 && Report.ErrorNumber == 0) Report.ErrorNumber = errno;
  return Report.ErrorNumber == 0 ? ReportClosing::kClosed : ReportClosing::kFailed;
}

bool CannotRename(int ErrorNumber) {
  // EPERM: another's file in a sticky folder; EBUSY: a mount point (a
  // bind-mounted file); EXDEV: another file system.
  return ErrorNumber == EPERM || ErrorNumber == EBUSY || ErrorNumber == EXDEV;
}

// The new file, complete and closed, takes the old report's place: renamed
// over it, or copied over it where no rename can. From holds the new file
// open.
ReportClosing Replace(ReportFile& Report, int From, const std::vector<std::string>& InputNames) {
  if (Report.CopyOver) return CopyOver(Report, From, InputNames);
  if (Report.Unnamed && !Report.Exists) {
    // Nothing to replace: the name is given at once, unless one appeared
    // meanwhile.
    if (linkat(AT_FDCWD, PathOf(From).c_str(), Report.Dir, Report.FinalName.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      return ReportClosing::kClosed;
    }
    if (errno != EEXIST) {
      Report.ErrorNumber = errno;
      return ReportClosing::kFailed;
    }
  }
  if (Report.Unnamed && !LinkNamed(From, Report.Dir, Report.Folder)) {
    Report.ErrorNumber = errno;
    return ReportClosing::kFailed;
  }
  if (renameat(Report.Dir, Unfinished.Name, Report.Dir, Report.FinalName.c_str()) == 0) {
    Unfinished.Active = 0;
    return ReportClosing::kClosed;
  }
  Report.ErrorNumber = errno;
  if (!CannotRename(errno)) return ReportClosing::kFailed;
  Report.ErrorNumber = 0;
  ReportClosing Outcome = CopyOver(Report, From, InputNames);
  RemoveUnfinished(false);
  return Outcome;
}

ReportClosing Finish(ReportFile& Report, const std::vector<std::string>& InputNames) {
  TextStream& Stream = Report.Stream;
  // On the disk before it replaces anything: a power cut then leaves the
  // old report or the new one, never an empty file.
  if (!FlushStream(Stream) || fdatasync(Stream.Fd) != 0) {
    Report.ErrorNumber = Stream.Failed ? Stream.ErrorNumber : errno;
    return ReportClosing::kFailed;
  }
  // The stream is closed, and its close checked, before the new file takes
  // the old one's place; a second descriptor keeps the file for that. A
  // duplicate, as the file's bits may no longer let it be opened again.
  int From = fcntl(Stream.Fd, F_DUPFD_CLOEXEC, 0);
  if (From < 0) {
    Report.ErrorNumber = errno;
    return ReportClosing::kFailed;
  }
  ReportClosing Outcome = ReportClosing::kFailed;
  if (!CloseStream(Stream)) {
    Report.ErrorNumber = Stream.ErrorNumber;
  } else {
    Outcome = Replace(Report, From, InputNames);
  }
  close(From);
  return Outcome;
}

}  // namespace

bool IsStandardOutput(const char* Name) {
  if (std::strcmp(Name, "-") == 0) return true;
  struct stat Named, Output;
  return stat(Name, &Named) == 0 && fstat(STDOUT_FILENO, &Output) == 0 && SameFile(Named, Output);
}

ReportOpening OpenReport(ReportFile& Report, const char* Name,
                         const std::vector<std::string>& InputNames) {
  CloseStream(Report.Stream);
  Report.ToStandardOutput = false;
  Report.Unnamed = Report.Exists = Report.CopyOver = false;
  Report.ErrorNumber = 0;
  // Before any other look at the name: whatever it leads to (a folder
  // too), an input is never the report.
  const bool Dash = std::strcmp(Name, "-") == 0;
  struct stat Named;
  bool Found = Dash ? fstat(STDOUT_FILENO, &Named) == 0 : stat(Name, &Named) == 0;
  if (Found && IsAnInput(Named, InputNames)) return ReportOpening::kIsAnInput;
  // A file-size limit is a failed write, with the old report kept, rather
  // than an end that leaves the new file behind.
  signal(SIGXFSZ, SIG_IGN);
  if (Dash || IsStandardOutput(Name)) {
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

ReportClosing CloseReport(ReportFile& Report, const std::vector<std::string>& InputNames) {
  ReportClosing Outcome = ReportClosing::kClosed;
  if (Report.ToStandardOutput) {
    if (!FlushStream(StandardOutput())) {
      Report.ErrorNumber = StandardOutput().ErrorNumber;
      Outcome = ReportClosing::kFailed;
    }
  } else if (Report.Dir < 0) {
    if (!CloseStream(Report.Stream)) {
      Report.ErrorNumber = Report.Stream.ErrorNumber;
      Outcome = ReportClosing::kFailed;
    }
  } else {
    Outcome = Finish(Report, InputNames);
    // A failed run's new file: an unnamed one goes with its descriptor.
    CloseStream(Report.Stream);
    RemoveUnfinished(false);
    close(Report.Dir);
    Report.Dir = -1;
  }
  SetExitCleanup(nullptr);
  return Outcome;
}
