#include "reportfile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "copyover.h"
#include "fileattributes.h"
#include "message.h"
#include "newfile.h"
#include "reportpath.h"

namespace {

// Compared by device and inode, so that no other name of an input (a
// link, "./list") gets past.
bool IsAnInput(ReportFile& Report, const struct stat& File, const std::vector<InputFile>& Inputs) {
  if (!Report.InputsKnown) {
    Report.Inputs.clear();
    for (const InputFile& Input : Inputs) {
      struct stat Named;
      if (Input.Read) {
        Report.Inputs.push_back(Input.File);
      } else if (stat(Input.Name.c_str(), &Named) == 0) {
        Report.Inputs.push_back(IdentityOf(Named));
      }
    }
    Report.InputsKnown = true;
  }
  return std::find(Report.Inputs.begin(), Report.Inputs.end(), IdentityOf(File)) !=
         Report.Inputs.end();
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

// Opens the old report Name in Dir to write over it where it is, into
// Info: never through a link put in its place (O_NOFOLLOW), and never
// waiting on a FIFO put there. -1 with errno set for anything but a
// regular file.
int OpenOld(int Dir, const std::string& Name, struct stat& Info) {
  int Fd = openat(Dir, Name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return -1;
  int ErrorNumber = fstat(Fd, &Info) != 0 ? errno : S_ISREG(Info.st_mode) ? 0 : EINVAL;
  if (ErrorNumber == 0) return Fd;
  close(Fd);
  errno = ErrorNumber;
  return -1;
}

// The report's text goes to a scratch file, made in Dir where it can be,
// to be copied over the old report open on Target once it is complete.
bool StartCopyingOver(ReportFile& Report, int Target, int Dir) {
  int Scratch = CreateScratch(Dir);
  if (Scratch < 0) {
    close(Target);
    return false;
  }
  AttachForWriting(Report.Stream, Scratch);
  // Only the copy needs room on the report's disk: the scratch's may fill.
  Report.Stream.SpillsToMemory = true;
  Report.Target = Target;
  Report.Road = ReportRoad::kCopyOver;
  return true;
}

// The old report Report.FinalName in Dir, which Old describes, opened now
// and written over once the new report is complete, unless another file
// took its name since Old was looked at.
bool StartCopyingOverOld(ReportFile& Report, int Dir, const struct stat& Old) {
  struct stat Opened;
  int Target = OpenOld(Dir, Report.FinalName, Opened);
  if (Target < 0) return false;
  if (IdentityOf(Old) != IdentityOf(Opened)) {
    close(Target);
    return false;
  }
  return StartCopyingOver(Report, Target, Dir);
}

enum class Replacing { kStarted, kWriteInPlace, kCannotOpen, kIsAnInput };

// Starts a new file beside the file Name leads to. The folder is held open,
// so the new file goes where the checks looked, whatever is done to the
// names meanwhile.
Replacing StartReplacing(ReportFile& Report, const char* Name,
                         const std::vector<InputFile>& Inputs) {
  std::string Path = Name;
  switch (FollowLinks(Path)) {
    case NameLeads::kRefused:
      return Replacing::kCannotOpen;
    case NameLeads::kThroughProc:
      return Replacing::kWriteInPlace;
    case NameLeads::kToPath:
      break;
  }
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
  if (Exists && IsAnInput(Report, Old, Inputs)) return GiveUp(Replacing::kIsAnInput);
  // A report the run may not write stays as it is, as it would in place.
  if (Exists && faccessat(Dir, Report.FinalName.c_str(), W_OK, AT_EACCESS) != 0) {
    return GiveUp(Replacing::kCannotOpen);
  }
  // A report with other names keeps them all, as an editor keeps them;
  // one in an append-only folder cannot be renamed over.
  if (Exists && (Old.st_nlink > 1 || AppendOnly(Dir))) {
    return GiveUp(StartCopyingOverOld(Report, Dir, Old) ? Replacing::kStarted
                                                        : Replacing::kCannotOpen);
  }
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
  Report.Road = ReportRoad::kNewFile;
  return Replacing::kStarted;
}

// Opens what Name leads to, as the kernel follows it, and checks what was
// opened: no swap of names can make the run write into an input. A device,
// FIFO or socket is written directly; a regular file is never emptied
// first, but written over once the new report is complete.
ReportOpening OpenInPlace(ReportFile& Report, const char* Name,
                          const std::vector<InputFile>& Inputs) {
  int Fd = open(Name, O_WRONLY | O_CLOEXEC);
  if (Fd < 0) return ReportOpening::kCannotOpen;
  struct stat Info;
  if (fstat(Fd, &Info) != 0) {
    close(Fd);
    return ReportOpening::kCannotOpen;
  }
  if (IsAnInput(Report, Info, Inputs)) {
    close(Fd);
    return ReportOpening::kIsAnInput;
  }
  if (S_ISREG(Info.st_mode)) {
    return StartCopyingOver(Report, Fd, -1) ? ReportOpening::kOpened : ReportOpening::kCannotOpen;
  }
  AttachForWriting(Report.Stream, Fd);
  return ReportOpening::kOpened;
}

// The new file complete: everything written out, on the disk where Sync
// asks, and the stream closed, its close checked. Returns a second
// descriptor, which keeps the file (a duplicate, as its bits may no longer
// let it be opened again); -1, with Report.ErrorNumber set, where any of
// it failed.
int CompleteNewFile(ReportFile& Report, bool Sync) {
  TextStream& Stream = Report.Stream;
  if (!FlushStream(Stream) || (Sync && fdatasync(Stream.Fd) != 0)) {
    Report.ErrorNumber = Stream.Failed ? Stream.ErrorNumber : errno;
    return -1;
  }
  int From = fcntl(Stream.Fd, F_DUPFD_CLOEXEC, 0);
  if (From < 0) {
    Report.ErrorNumber = errno;
    return -1;
  }
  if (!CloseStream(Stream)) {
    Report.ErrorNumber = Stream.ErrorNumber;
    close(From);
    return -1;
  }
  return From;
}

ReportClosing Failed(ReportFile& Report, int ErrorNumber) {
  Report.ErrorNumber = ErrorNumber;
  return ReportClosing::kFailed;
}

bool CannotRename(int ErrorNumber) {
  // EPERM: another's file in a sticky folder; EBUSY: a mount point (a
  // bind-mounted file); EXDEV: another file system.
  return ErrorNumber == EPERM || ErrorNumber == EBUSY || ErrorNumber == EXDEV;
}

// Where the old report cannot be renamed over, the new file, open on From,
// is copied over it, opened afresh by its name and checked as a report
// written in place is.
ReportClosing CopyOverOld(ReportFile& Report, int From, const std::vector<InputFile>& Inputs) {
  struct stat Info;
  int To = OpenOld(Report.Dir, Report.FinalName, Info);
  if (To < 0) return Failed(Report, errno);
  if (IsAnInput(Report, Info, Inputs)) {
    close(To);
    return ReportClosing::kIsAnInput;
  }
  int Error = CopyOver(From, To);
  if (close(To) != 0 && Error == 0) Error = errno;
  return Error == 0 ? ReportClosing::kClosed : Failed(Report, Error);
}

// The new file, complete and closed, takes the old report's place: renamed
// over it, or copied over it where no rename can. From holds the new file
// open.
ReportClosing Replace(ReportFile& Report, int From, const std::vector<InputFile>& Inputs) {
  if (Report.Unnamed && !Report.Exists) {
    // Nothing to replace: the name is given at once, unless one appeared
    // meanwhile.
    if (linkat(AT_FDCWD, PathOf(From).c_str(), Report.Dir, Report.FinalName.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      return ReportClosing::kClosed;
    }
    if (errno != EEXIST) return Failed(Report, errno);
  }
  if (Report.Unnamed && !LinkNamed(From, Report.Dir, Report.Folder)) return Failed(Report, errno);
  if (RenameUnfinished(Report.FinalName)) return ReportClosing::kClosed;
  if (!CannotRename(errno)) return Failed(Report, errno);
  return CopyOverOld(Report, From, Inputs);
}

ReportClosing FinishReplacing(ReportFile& Report, const std::vector<InputFile>& Inputs) {
  // On the disk before it replaces anything: a power cut then leaves the
  // old report or the new one, never an empty file.
  int From = CompleteNewFile(Report, true);
  ReportClosing Outcome = From < 0 ? ReportClosing::kFailed : Replace(Report, From, Inputs);
  if (From >= 0) close(From);
  // A failed run's new file: an unnamed one goes with its descriptor.
  CloseStream(Report.Stream);
  RemoveUnfinished();
  close(Report.Dir);
  Report.Dir = -1;
  Report.Road = ReportRoad::kDirect;
  return Outcome;
}

// The scratch file, complete, written over the old report. Until then the
// old report has not changed.
ReportClosing FinishCopyingOver(ReportFile& Report) {
  int From = CompleteNewFile(Report, false);
  int Error = From < 0 ? Report.ErrorNumber : CopyOver(From, Report.Target);
  if (From >= 0) close(From);
  CloseStream(Report.Stream);
  if (close(Report.Target) != 0 && Error == 0) Error = errno;
  Report.Target = -1;
  Report.Road = ReportRoad::kDirect;
  return Error == 0 ? ReportClosing::kClosed : Failed(Report, Error);
}

}  // namespace

bool IsStandardOutput(const char* Name) {
  if (std::strcmp(Name, "-") == 0) return true;
  struct stat Named, Output;
  if (stat(Name, &Named) != 0 || fstat(STDOUT_FILENO, &Output) != 0) return false;
  if (IdentityOf(Named) != IdentityOf(Output)) return false;
  // A standard output closed when the run began holds /dev/null for it
  // now: only its own link (/dev/stdout, /proc/self/fd/1) names it.
  std::string Path = Name;
  return !StandardOutputClosedAtStart() || FollowLinks(Path) == NameLeads::kThroughProc;
}

ReportOpening OpenReport(ReportFile& Report, const char* Name,
                         const std::vector<InputFile>& Inputs) {
  CloseStream(Report.Stream);
  Report.Road = ReportRoad::kDirect;
  Report.Unnamed = Report.Exists = false;
  Report.ErrorNumber = 0;
  Report.InputsKnown = false;
  // Before any other look at the name: whatever it leads to (a folder
  // too), an input is never the report.
  const bool Dash = std::strcmp(Name, "-") == 0;
  struct stat Named;
  bool Found = Dash ? fstat(STDOUT_FILENO, &Named) == 0 : stat(Name, &Named) == 0;
  if (Found && IsAnInput(Report, Named, Inputs)) return ReportOpening::kIsAnInput;
  // A file-size limit is a failed write, with the old report kept, rather
  // than an end that leaves the new file behind.
  signal(SIGXFSZ, SIG_IGN);
  if (Dash || IsStandardOutput(Name)) {
    Report.Road = ReportRoad::kStandardOutput;
    // What stands on descriptor 1 then is only there to keep it taken.
    if (StandardOutputClosedAtStart()) FailStream(StandardOutput(), EBADF);
    return ReportOpening::kOpened;
  }
  switch (StartReplacing(Report, Name, Inputs)) {
    case Replacing::kStarted:
      return ReportOpening::kOpened;
    case Replacing::kCannotOpen:
      return ReportOpening::kCannotOpen;
    case Replacing::kIsAnInput:
      return ReportOpening::kIsAnInput;
    case Replacing::kWriteInPlace:
      break;
  }
  return OpenInPlace(Report, Name, Inputs);
}

TextStream& ReportStream(ReportFile& Report) {
  return Report.Road == ReportRoad::kStandardOutput ? StandardOutput() : Report.Stream;
}

ReportClosing CloseReport(ReportFile& Report, const std::vector<InputFile>& Inputs) {
  switch (Report.Road) {
    case ReportRoad::kStandardOutput:
      if (!FlushStream(StandardOutput())) return Failed(Report, StandardOutput().ErrorNumber);
      return ReportClosing::kClosed;
    case ReportRoad::kCopyOver:
      return FinishCopyingOver(Report);
    case ReportRoad::kNewFile:
      return FinishReplacing(Report, Inputs);
    case ReportRoad::kDirect:
      break;
  }
  if (!CloseStream(Report.Stream)) return Failed(Report, Report.Stream.ErrorNumber);
  return ReportClosing::kClosed;
}
