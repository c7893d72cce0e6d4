#include "newfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "message.h"
#include "textio.h"

namespace {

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

void Remove(bool InHandler) {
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

using SignalCleanupFn = void (*)();
SignalCleanupFn volatile SignalCleanups[4] = {};

void OnEndingSignal(int Signal) {
  int Saved = errno;
  for (SignalCleanupFn Cleanup : SignalCleanups) {
    if (Cleanup) Cleanup();
  }
  Remove(true);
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

// Armed each time a file is to get a name, as git arms a tempfile it
// activates: from then on every ending signal, and every end through
// EndProcess, removes it first. With no file unfinished the removal does
// nothing, so it is left armed.
void ArmRemoval() {
  CatchEndingSignals();
  AddExitCleanup(RemoveUnfinished);
}

// Picks names until one is free: Make tries the name Unfinished holds.
template <typename Maker>
bool TryNames(int Dir, const std::string& Folder, Maker Make) {
  static unsigned long Count = 0;
  ArmRemoval();
  for (int Try = 0; Try < 100; ++Try) {
    Name(Unfinished, Dir, Folder, Count++);
    // Recorded from before it exists: a signal between the two then still
    // removes it.
    Unfinished.Active = 1;
    if (Make()) return true;
    Unfinished.Active = 0;
    if (errno != EEXIST) return false;
  }
  return false;
}

sigset_t HeldFrom;

}  // namespace

std::string PathOf(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }

// A slot is one pointer, stored whole: the handler sees it set or not.
void AddSignalCleanup(void (*Cleanup)()) {
  SignalCleanupFn volatile* Free = nullptr;
  bool There = false;
  for (SignalCleanupFn volatile& Slot : SignalCleanups) {
    There = There || Slot == Cleanup;
    if (!Slot && !Free) Free = &Slot;
  }
  if (!There && Free) *Free = Cleanup;
}

void DropSignalCleanup(void (*Cleanup)()) {
  for (SignalCleanupFn volatile& Slot : SignalCleanups) {
    if (Slot == Cleanup) Slot = nullptr;
  }
}

void SetSignalCleanup(void (*Cleanup)()) {
  for (SignalCleanupFn volatile& Slot : SignalCleanups) Slot = nullptr;
  if (Cleanup) AddSignalCleanup(Cleanup);
}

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

int CreateUnnamed(int Dir, mode_t Mode) {
  // Such a file is linked in through /proc at the end.
  if (access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return openat(Dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, Mode);
}

int CreateNamed(int Dir, const std::string& Folder, mode_t Mode) {
  int Fd = -1;
  TryNames(Dir, Folder, [&] {
    Fd = openat(Dir, Unfinished.Name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    return Fd >= 0;
  });
  return Fd;
}

bool LinkNamed(int Fd, int Dir, const std::string& Folder) {
  const std::string From = PathOf(Fd);
  return TryNames(Dir, Folder, [&] {
    return linkat(AT_FDCWD, From.c_str(), Dir, Unfinished.Name, AT_SYMLINK_FOLLOW) == 0;
  });
}

bool RenameUnfinished(const std::string& FinalName) {
  if (renameat(Unfinished.Dir, Unfinished.Name, Unfinished.Dir, FinalName.c_str()) != 0) {
    return false;
  }
  Unfinished.Active = 0;
  return true;
}

void RemoveUnfinished() { Remove(false); }

int CreateScratch(int Dir) {
  constexpr int kFlags = O_TMPFILE | O_RDWR | O_CLOEXEC;
  int Fd = Dir >= 0 ? openat(Dir, ".", kFlags, 0600) : -1;
  if (Fd >= 0) return Fd;
  Fd = CreateTemporaryFile();
  if (Fd >= 0) return Fd;
  return memfd_create("talven-report", MFD_CLOEXEC);
}

void HoldSignals() {
  sigset_t All;
  sigfillset(&All);
  sigprocmask(SIG_BLOCK, &All, &HeldFrom);
}

void ReleaseSignals() { sigprocmask(SIG_SETMASK, &HeldFrom, nullptr); }
