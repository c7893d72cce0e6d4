#include "reportfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "childprocesses.h"
#include "newfile.h"
#include "pagewriters.h"
#include "parallelremove.h"
#include "textio.h"

namespace {

// A source's path may be deep; each level costs the remover a page of stack.
constexpr int kFolderDepth = 512;
// Unlinking more at once gained nothing on ext4 with 10,000 pages.
constexpr int kRemovingThreads = 4;
constexpr int kWritingThreads = 4;

// The folders the run has beside the report's name, in fixed storage for
// the signal handler.
struct FolderState {
  volatile sig_atomic_t Active = 0;
  volatile sig_atomic_t Aside = 0;  // 1: the old folder aside; 2: aside, the new one in
  int Parent = -1;
  char Temporary[64] = {};
  char AsideName[64] = {};
  char Final[NAME_MAX + 1] = {};
};
FolderState Folder;

// Removes the folder Name beside the report's, with threads where it is
// not the signal handler that removes it.
void RemoveBeside(const char* Name, bool InHandler) {
  if (InHandler) {
    RemoveTree(Folder.Parent, Name, 0, kFolderDepth);
  } else {
    RemoveTreeInParallel(Folder.Parent, Name, kFolderDepth, kRemovingThreads);
  }
}

// Restores what the run changed: the old folder back from aside where the
// new one did not go in, and removes what it made.
void RestoreAndRemove(bool InHandler) {
  if (!Folder.Active) return;
  if (Folder.Aside == 1 &&
      renameat(Folder.Parent, Folder.AsideName, Folder.Parent, Folder.Final) != 0 &&
      (errno == EEXIST || errno == ENOTEMPTY)) {
    Folder.Aside = 2;  // the new one went in after all
  }
  if (Folder.Aside == 2) RemoveBeside(Folder.AsideName, InHandler);
  RemoveBeside(Folder.Temporary, InHandler);
  Folder.Aside = 0;
  Folder.Active = 0;
}

// The writers stopped first: no page is made in a folder being removed.
void CleanUpFolder() {
  StopPageWriters();
  RestoreAndRemove(true);
}

void Disarm() {
  Folder.Active = 0;
  DropSignalCleanup(CleanUpFolder);
  DropExitCleanup(CleanUpFolder);
  if (Folder.Parent >= 0) close(Folder.Parent);
  Folder.Parent = -1;
}

std::string WithoutTrailingSlashes(std::string Name) {
  while (Name.size() > 1 && Name.back() == '/') Name.pop_back();
  return Name;
}

// The folder's parent and name as the kernel would reach them: links
// followed, an existing folder's real path.
bool Resolve(const std::string& Name, std::string& Parent, std::string& Base) {
  char Real[PATH_MAX];
  if (realpath(Name.c_str(), Real)) {
    const std::string Path = Real;
    const std::size_t Slash = Path.rfind('/');
    Parent = Slash == 0 ? "/" : Path.substr(0, Slash);
    Base = Path.substr(Slash + 1);
    return !Base.empty();
  }
  if (errno != ENOENT) return false;
  const std::size_t Slash = Name.rfind('/');
  Base = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  const std::string Above = Slash == std::string::npos ? "."
                            : Slash == 0               ? "/"
                                                       : Name.substr(0, Slash);
  if (Base.empty() || Base == "." || Base == ".." || !realpath(Above.c_str(), Real)) return false;
  Parent = Real;
  return true;
}

// Whether the real path Path, or a folder above it, is the folder Target.
// Seen holds the real folders known not to be, with all above them: the
// inputs share their folders, so each is looked at once.
bool OnTheWay(std::string Path, const FileIdentity& Target, std::unordered_set<std::string>& Seen) {
  while (!Seen.contains(Path)) {
    struct stat Step;
    if (stat(Path.c_str(), &Step) == 0 && IdentityOf(Step) == Target) return true;
    Seen.insert(Path);
    if (Path == "/") break;
    const std::size_t Slash = Path.rfind('/');
    Path = Slash == 0 ? "/" : Path.substr(0, Slash);
  }
  return false;
}

// The real path of the input Name, as realpath gives it; its folder's is
// looked up once for all the inputs it holds (Folders). Empty where it
// cannot be resolved.
std::string RealPathOf(const std::string& Name, bool IsLink,
                       std::unordered_map<std::string, std::string>& Folders) {
  char Real[PATH_MAX];
  const std::size_t Slash = Name.rfind('/');
  const std::string Base = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  // A link leads elsewhere, and "." or ".." is no name in its folder.
  if (IsLink || Base.empty() || Base == "." || Base == "..") {
    return realpath(Name.c_str(), Real) ? Real : "";
  }
  const std::string Above = Slash == std::string::npos ? "."
                            : Slash == 0               ? "/"
                                                       : Name.substr(0, Slash);
  auto Found = Folders.find(Above);
  if (Found == Folders.end()) {
    Found = Folders.emplace(Above, realpath(Above.c_str(), Real) ? Real : "").first;
  }
  if (Found->second.empty()) return "";
  return Found->second == "/" ? "/" + Base : Found->second + "/" + Base;
}

// Whether the folder Dir is an input or a folder on the way to one.
bool HoldsAnInput(const struct stat& Dir, const std::vector<InputFile>& Inputs) {
  const FileIdentity Target = IdentityOf(Dir);
  std::unordered_set<std::string> Seen;
  std::unordered_map<std::string, std::string> Folders;
  for (const InputFile& Input : Inputs) {
    struct stat Info;
    if (lstat(Input.Name.c_str(), &Info) != 0) continue;
    const bool IsLink = S_ISLNK(Info.st_mode);
    if (!IsLink && IdentityOf(Info) == Target) return true;
    const std::string Real = RealPathOf(Input.Name, IsLink, Folders);
    if (Real.empty()) continue;
    // The input itself is settled where it is no link.
    const std::size_t Slash = Real.rfind('/');
    const std::string From = IsLink ? Real : Slash == 0 ? "/" : Real.substr(0, Slash);
    if (OnTheWay(From, Target, Seen)) return true;
  }
  return false;
}

// Every file (not folder) in the folder Dir and below, by its path in it.
bool ListFiles(int Dir, const std::string& Prefix, std::vector<std::string>& Files,
               bool& AnyFolder) {
  const int Fd = openat(Dir, Prefix.empty() ? "." : Prefix.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) return false;
  DIR* Listing = fdopendir(Fd);
  if (!Listing) {
    close(Fd);
    return false;
  }
  bool Ok = true;
  while (struct dirent* Entry = readdir(Listing)) {
    const std::string Name = Entry->d_name;
    if (Name == "." || Name == "..") continue;
    const std::string Path = Prefix.empty() ? Name : Prefix + "/" + Name;
    // The entry's type as the folder gives it, where the file system does.
    bool IsFolder = Entry->d_type == DT_DIR;
    if (Entry->d_type == DT_UNKNOWN) {
      struct stat Info;
      if (fstatat(Dir, Path.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0) {
        Ok = false;
        continue;
      }
      IsFolder = S_ISDIR(Info.st_mode);
    }
    if (IsFolder) {
      AnyFolder = true;
      Ok = ListFiles(Dir, Path, Files, AnyFolder) && Ok;
    } else {
      Files.push_back(Path);
    }
  }
  closedir(Listing);
  return Ok;
}

// Whether the folder Dir holds only what its manifest lists (or nothing).
bool OnlyOurs(int Dir) {
  std::vector<std::string> Files;
  bool AnyFolder = false;
  if (!ListFiles(Dir, "", Files, AnyFolder)) return false;
  if (Files.empty() && !AnyFolder) return true;
  const int Fd = openat(Dir, kFolderManifest, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) return false;
  std::string Text;
  char Buffer[65536];
  for (ssize_t Got; (Got = read(Fd, Buffer, sizeof Buffer)) > 0;) {
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
  close(Fd);
  std::set<std::string> Listed;
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t End = std::min(Text.find('\n', At), Text.size());
    Listed.insert(Text.substr(At, End - At));
    At = End + 1;
  }
  Listed.insert(kFolderManifest);
  // A folder of ours holds at least one listed file; an empty one left by
  // hand is no harm.
  return std::all_of(Files.begin(), Files.end(),
                     [&](const std::string& File) { return Listed.contains(File); });
}

// A page's path leaves nothing to chance: relative, no "." or "..".
bool SafePath(const std::string& Path) {
  if (Path.empty() || Path.front() == '/' || Path.back() == '/') return false;
  for (std::size_t At = 0; At <= Path.size();) {
    const std::size_t End = std::min(Path.find('/', At), Path.size());
    const std::string_view Part(Path.data() + At, End - At);
    if (Part.empty() || Part == "." || Part == "..") return false;
    At = End + 1;
  }
  return Path != kFolderManifest;
}

// Through the parent's descriptor, opened before any page was written: a
// descriptor is told only of the write errors since it was opened.
int SyncAll() { return syncfs(Folder.Parent) == 0 ? 0 : errno; }

// Makes the folders on the way to Path in Dir, each once (Made).
int MakeFolders(int Dir, const std::string& Path, std::set<std::string>& Made) {
  for (std::size_t Slash = Path.find('/'); Slash != std::string::npos;
       Slash = Path.find('/', Slash + 1)) {
    const std::string Above = Path.substr(0, Slash);
    if (Made.contains(Above)) continue;
    if (mkdirat(Dir, Above.c_str(), 0777) != 0) return errno;
    Made.insert(Above);
  }
  return 0;
}

// Every page, the manifest and every folder into the temporary folder,
// synced; 0 or errno.
int FillFolder(const FolderPages& Pages) {
  const int Dir = openat(Folder.Parent, Folder.Temporary, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Dir < 0) return errno;
  std::set<std::string> Made;
  std::string Manifest;
  int Error = 0;
  for (const FolderPage& Page : Pages) {
    if (!SafePath(Page.Path)) Error = EINVAL;
    if (Error == 0) Error = MakeFolders(Dir, Page.Path, Made);
    if (Error != 0) break;
    Manifest += Page.Path + "\n";
  }
  if (Error == 0) Error = WritePagesInParallel(Dir, Pages, kWritingThreads);
  if (Error == 0) Error = WriteNewFile(Dir, kFolderManifest, Manifest);
  // Every page and folder on the disk before any takes the old folder's
  // place: one sync of the file system, where a sync of each of a
  // thousand pages would cost a journal commit each.
  if (Error == 0) Error = SyncAll();
  close(Dir);
  return Error;
}

void NameTemporary(char* Name, std::size_t Size, const char* Ending) {
  static unsigned long Count = 0;
  struct timespec Now;
  clock_gettime(CLOCK_REALTIME, &Now);
  std::snprintf(Name, Size, ".talven-%ld-%lx.%s", static_cast<long>(getpid()),
                static_cast<unsigned long>(Now.tv_nsec) + Count++, Ending);
}

// The temporary folder made beside the old one, with its bits, armed.
int MakeTemporary(const struct stat* Old) {
  CatchEndingSignals();
  AddSignalCleanup(CleanUpFolder);
  AddExitCleanup(CleanUpFolder);
  for (int Try = 0; Try < 100; ++Try) {
    HoldSignals();
    NameTemporary(Folder.Temporary, sizeof Folder.Temporary, "tmp");
    const bool Made = mkdirat(Folder.Parent, Folder.Temporary, 0777) == 0;
    const int Error = errno;
    if (Made) Folder.Active = 1;
    ReleaseSignals();
    if (Made) {
      if (Old && fchmodat(Folder.Parent, Folder.Temporary, Old->st_mode & 07777, 0) != 0) {
        return errno;
      }
      return 0;
    }
    if (Error != EEXIST) return Error;
  }
  return EEXIST;
}

// The new folder in the old one's place, or none there: in one step where
// the file system can, else with the old one aside first.
int PutInPlace(bool Exists) {
  const int Parent = Folder.Parent;
  HoldSignals();
  int Error = 0;
  if (!Exists) {
    if (renameat2(Parent, Folder.Temporary, Parent, Folder.Final, RENAME_NOREPLACE) != 0) {
      Error = errno;
      if ((Error == EINVAL || Error == ENOSYS) &&
          renameat(Parent, Folder.Temporary, Parent, Folder.Final) == 0) {
        Error = 0;
      }
    }
    if (Error == 0) Folder.Active = 0;  // nothing left beside it
  } else if (renameat2(Parent, Folder.Temporary, Parent, Folder.Final, RENAME_EXCHANGE) != 0) {
    Error = errno;
    if (Error == EINVAL || Error == ENOSYS) {
      NameTemporary(Folder.AsideName, sizeof Folder.AsideName, "old");
      Error = renameat(Parent, Folder.Final, Parent, Folder.AsideName) == 0 ? 0 : errno;
      if (Error == 0) {
        Folder.Aside = 1;
        Error = renameat(Parent, Folder.Temporary, Parent, Folder.Final) == 0 ? 0 : errno;
        if (Error == 0) Folder.Aside = 2;
      }
    }
  }
  ReleaseSignals();
  return Error;
}

}  // namespace

bool NamesAFolder(const char* Name) {
  const std::size_t Length = std::strlen(Name);
  if (Length > 0 && Name[Length - 1] == '/') return true;
  struct stat Info;
  return stat(Name, &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool FolderIsAnInput(const char* Name, const std::vector<InputFile>& Inputs) {
  struct stat Info, Input;
  if (stat(Name, &Info) != 0) return false;
  for (const InputFile& Each : Inputs) {
    if (Each.Read ? Each.File == IdentityOf(Info)
                  : stat(Each.Name.c_str(), &Input) == 0 && IdentityOf(Input) == IdentityOf(Info)) {
      return true;
    }
  }
  return false;
}

FolderResult WriteReportFolder(const char* Name, const FolderPages& Pages,
                               const std::vector<InputFile>& Inputs) {
  std::string ParentName, Base;
  if (!Resolve(WithoutTrailingSlashes(Name), ParentName, Base) || Base.size() > NAME_MAX) {
    return {FolderOutcome::kCannotOpen};
  }
  const int Parent = open(ParentName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Parent < 0) return {FolderOutcome::kCannotOpen};
  struct stat Old;
  const bool Exists = fstatat(Parent, Base.c_str(), &Old, AT_SYMLINK_NOFOLLOW) == 0;
  auto Refuse = [&](FolderOutcome Outcome) {
    close(Parent);
    return FolderResult{Outcome};
  };
  if (Exists && HoldsAnInput(Old, Inputs)) return Refuse(FolderOutcome::kIsAnInput);
  if (Exists && !S_ISDIR(Old.st_mode)) return Refuse(FolderOutcome::kCannotOpen);
  if (Exists) {
    const int Dir = openat(Parent, Base.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool Ours = Dir >= 0 && OnlyOurs(Dir);
    if (Dir >= 0) close(Dir);
    if (!Ours) return Refuse(FolderOutcome::kForeign);
  }
  // A file-size limit is a failed write, with the old folder kept.
  signal(SIGXFSZ, SIG_IGN);
  Folder.Parent = Parent;
  std::memcpy(Folder.Final, Base.c_str(), Base.size() + 1);
  Folder.Aside = 0;
  int Error = MakeTemporary(Exists ? &Old : nullptr);
  if (Error == 0) Error = FillFolder(Pages);
  if (Error == 0) Error = PutInPlace(Exists);
  // The new folder is in by now: a failed sync of its name is no failed
  // report.
  if (Error == 0) fsync(Parent);
  // Success or not, what is beside the folder goes: the old one, or the
  // new one that did not go in.
  RestoreAndRemove(false);
  Disarm();
  if (Error != 0) return {FolderOutcome::kFailed, Error};
  return {FolderOutcome::kWritten};
}
