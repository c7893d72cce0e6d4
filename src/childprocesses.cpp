#include "childprocesses.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "newfile.h"
#include "textio.h"

extern char** environ;

namespace {

// Enough for ctags's processes and its version check.
constexpr int kMostChildren = 64;
// How long a child told to end (SIGTERM) has before it is killed.
constexpr int kGraceMilliseconds = 1000;

// The armed group, in fixed storage: the signal handler ends it.
struct ArmedGroup {
  volatile sig_atomic_t Active = 0;
  volatile sig_atomic_t Group = 0;
  volatile sig_atomic_t Count = 0;
  pid_t Children[kMostChildren] = {};
  char Folder[PATH_MAX] = {};
};
ArmedGroup Armed;

// Whether the child Pid has ended, without reaping it. One already reaped
// (a parent's SIGCHLD ignored) has ended too.
bool HasEnded(pid_t Pid) {
  siginfo_t Info = {};
  if (waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return Info.si_pid == Pid;
}

bool AllEnded(const pid_t* Children, int Count) {
  for (int k = 0; k < Count; ++k) {
    if (!HasEnded(Children[k])) return false;
  }
  return true;
}

void Pause(long Milliseconds) {
  struct timespec Step = {0, Milliseconds * 1000000L};
  nanosleep(&Step, nullptr);
}

// SIGTERM to a group whose children have not all ended, SIGKILL after a
// grace, and SIGKILL to what is left of it in any case: a descendant that
// lives on. Nothing here allocates: the signal handler calls it.
void StopGroup(pid_t Group, const pid_t* Children, int Count) {
  if (Group <= 0) return;
  if (!AllEnded(Children, Count)) {
    kill(-Group, SIGTERM);
    for (int Waited = 0; Waited < kGraceMilliseconds && !AllEnded(Children, Count); Waited += 10) {
      Pause(10);
    }
  }
  kill(-Group, SIGKILL);
}

// Reaps what is left of the group: those a child left behind became
// talven's own (it is their subreaper).
void ReapGroup(pid_t Group) {
  if (Group <= 0) return;
  for (;;) {
    if (waitpid(-Group, nullptr, 0) < 0 && errno != EINTR) return;
  }
}

struct DirectoryEntry {  // as getdents64 gives it
  ino64_t Inode;
  off64_t Next;
  unsigned short Length;
  unsigned char Type;
  char Name[1];
};

// A few levels deep: a helper makes none, a hostile one may make some.
constexpr int kHelperDepth = 8;

}  // namespace

void RemoveTree(int Parent, const char* Name, int Depth, int MaxDepth) {
  int Fd = openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd >= 0) {
    alignas(8) char Buffer[4096];
    // Read again from the start until nothing is left: removing entries
    // while reading a folder may pass some over.
    for (int Pass = 0; Pass < 64; ++Pass) {
      bool Removed = false;
      lseek(Fd, 0, SEEK_SET);
      for (;;) {
        long Got = syscall(SYS_getdents64, Fd, Buffer, sizeof Buffer);
        if (Got <= 0) break;
        for (long At = 0; At < Got;) {
          const auto* Entry = reinterpret_cast<const DirectoryEntry*>(Buffer + At);
          At += Entry->Length;
          const char* Entered = Buffer + (At - Entry->Length) + offsetof(DirectoryEntry, Name);
          if (std::strcmp(Entered, ".") == 0 || std::strcmp(Entered, "..") == 0) continue;
          if (unlinkat(Fd, Entered, 0) == 0) {
            Removed = true;
          } else if (errno == EISDIR && Depth < MaxDepth) {
            RemoveTree(Fd, Entered, Depth + 1, MaxDepth);
            Removed = true;
          }
        }
      }
      if (!Removed) break;
    }
    close(Fd);
  }
  unlinkat(Parent, Name, AT_REMOVEDIR);
}

namespace {

// The group ended and its folder removed, from what Armed holds: at a
// fatal stop and from the signal handler.
void EndArmed() {
  if (!Armed.Active) return;
  const pid_t Group = Armed.Group;
  StopGroup(Group, Armed.Children, Armed.Count);
  ReapGroup(Group);
  RemoveTree(AT_FDCWD, Armed.Folder, 0, kHelperDepth);
  Armed.Active = 0;
}

void Disarm() {
  Armed.Active = 0;
  Armed.Group = 0;
  Armed.Count = 0;
  DropExitCleanup(EndArmed);
  DropSignalCleanup(EndArmed);
}

// A write to a child's input whose end it closed fails with EPIPE, as
// SIGPIPE, which is this thread's alone, is held meanwhile and taken
// back: a child that stops reading ends no run.
ssize_t WriteHoldingSigpipe(int Fd, const char* Data, std::size_t Size) {
  sigset_t Pipe, Before;
  sigemptyset(&Pipe);
  sigaddset(&Pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &Pipe, &Before);
  sigset_t Pending;
  sigpending(&Pending);
  const bool AlreadyPending = sigismember(&Pending, SIGPIPE) == 1;
  const ssize_t Put = write(Fd, Data, Size);
  const int Why = errno;
  if (Put < 0 && Why == EPIPE && !AlreadyPending) {
    const struct timespec Now = {0, 0};
    while (sigtimedwait(&Pipe, nullptr, &Now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  errno = Why;
  return Put;
}

// Writes what Feed gives child k as far as its input takes it now. False
// where Feed stops the reading.
bool FeedChild(ChildGroup& Group, std::size_t k, const ChildFeed& Feed, std::string& Pending,
               std::size_t& Written) {
  for (;;) {
    if (Written == Pending.size()) {
      Pending.clear();
      Written = 0;
      if (!Feed(k, Pending)) return false;
      if (Pending.empty()) {
        close(Group.Inputs[k]);
        Group.Inputs[k] = -1;
        return true;
      }
    }
    const ssize_t Put =
        WriteHoldingSigpipe(Group.Inputs[k], Pending.data() + Written, Pending.size() - Written);
    if (Put > 0) {
      Written += static_cast<std::size_t>(Put);
      continue;
    }
    if (Put < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // It reads no more: what it has read is all it tags.
    close(Group.Inputs[k]);
    Group.Inputs[k] = -1;
    return true;
  }
}

long long MillisecondsUntil(const struct timespec& Deadline) {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return (Deadline.tv_sec - Now.tv_sec) * 1000LL + (Deadline.tv_nsec - Now.tv_nsec) / 1000000LL;
}

}  // namespace

std::string TemporaryFolder() {
  const char* Folder = std::getenv("TMPDIR");
  return Folder && Folder[0] != '\0' ? Folder : "/tmp";
}

struct timespec DeadlineIn(long long Seconds) {
  struct timespec At;
  clock_gettime(CLOCK_MONOTONIC, &At);
  At.tv_sec += static_cast<time_t>(std::clamp(Seconds, 0LL, 1LL << 40));
  return At;
}

bool MakeChildFolder(ChildGroup& Group) {
  // Children whose end is seen: a SIGCHLD the caller ignored would reap
  // them unseen, a crash then taken for success.
  struct sigaction Child;
  if (sigaction(SIGCHLD, nullptr, &Child) == 0 && Child.sa_handler == SIG_IGN) {
    signal(SIGCHLD, SIG_DFL);
  }
  // What a child leaves running becomes talven's, to be ended and reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  std::string Made = TemporaryFolder() + "/talven-XXXXXX";
  if (Made.size() >= sizeof Armed.Folder) {
    errno = ENAMETOOLONG;
    return false;
  }
  HoldSignals();
  const bool Ready = mkdtemp(Made.data()) != nullptr;
  if (Ready) {
    std::memcpy(Armed.Folder, Made.c_str(), Made.size() + 1);
    Armed.Group = 0;
    Armed.Count = 0;
    Armed.Active = 1;
  }
  ReleaseSignals();
  if (!Ready) return false;
  AddExitCleanup(EndArmed);
  AddSignalCleanup(EndArmed);
  CatchEndingSignals();
  // Absolute, as each child's TMPDIR: the children start in it.
  char Resolved[PATH_MAX];
  Group.Folder = realpath(Made.c_str(), Resolved) ? Resolved : Made;
  for (char** Variable = environ; *Variable; ++Variable) {
    if (std::strncmp(*Variable, "TMPDIR=", 7) != 0) Group.Environment.emplace_back(*Variable);
  }
  Group.Environment.push_back("TMPDIR=" + Group.Folder);
  return true;
}

bool StartChild(ChildGroup& Group, const std::string& Program,
                const std::vector<std::string>& Arguments, const std::string& ErrorsName,
                bool Fed) {
  if (Armed.Count >= kMostChildren) {
    errno = EAGAIN;
    return false;
  }
  int Pipe[2];
  int In[2] = {-1, -1};
  if (pipe2(Pipe, O_CLOEXEC) != 0) return false;
  if (Fed && pipe2(In, O_CLOEXEC) != 0) {
    const int Why = errno;
    close(Pipe[0]);
    close(Pipe[1]);
    errno = Why;
    return false;
  }
  // Room to write ahead while talven is busy elsewhere.
  fcntl(Pipe[0], F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addchdir_np(&Actions, Group.Folder.c_str());
  if (Fed) {
    posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorsName.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&Attributes, Group.Group);
  // Signals the run ignores or holds (nohup) are the child's own again.
  sigset_t Signals;
  sigfillset(&Signals);
  posix_spawnattr_setsigdefault(&Attributes, &Signals);
  sigemptyset(&Signals);
  posix_spawnattr_setsigmask(&Attributes, &Signals);
  std::vector<char*> Argv, Envp;
  for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  for (const std::string& Variable : Group.Environment) {
    Envp.push_back(const_cast<char*>(Variable.c_str()));
  }
  Envp.push_back(nullptr);
  pid_t Pid = -1;
  int Why;
  // Counted before a signal can act: one between the spawn and the count
  // would leave the child running.
  HoldSignals();
  Why = posix_spawn(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), Envp.data());
  if (Why == 0) {
    if (Group.Group == 0) {
      Group.Group = Pid;
      Armed.Group = Pid;
    }
    Armed.Children[Armed.Count] = Pid;
    Armed.Count = Armed.Count + 1;
  }
  ReleaseSignals();
  posix_spawnattr_destroy(&Attributes);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  if (Fed) close(In[0]);
  if (Why != 0) {
    close(Pipe[0]);
    if (Fed) close(In[1]);
    errno = Why;
    return false;
  }
  fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
  if (Fed) fcntl(In[1], F_SETFL, O_NONBLOCK);
  Group.Children.push_back(Pid);
  Group.Outputs.push_back(Pipe[0]);
  Group.Inputs.push_back(In[1]);
  Group.Exited.push_back(false);
  Group.Statuses.push_back(0);
  return true;
}

ChildrenRead ReadChildren(ChildGroup& Group, const struct timespec& Deadline,
                          const std::function<bool(std::size_t, std::string_view)>& Take,
                          int& Error, const ChildFeed& Feed) {
  std::vector<struct pollfd> Polled;
  std::vector<std::size_t> Whose;
  std::vector<char> Buffer(1 << 16);
  // Each fed child's bytes to write, and how many of them it has taken.
  std::vector<std::string> Pending(Group.Children.size());
  std::vector<std::size_t> Written(Group.Children.size(), 0);
  bool Swept = false;
  int Idle = 1;  // milliseconds, while every output is at its end
  for (;;) {
    bool Ended = true;
    for (std::size_t k = 0; k < Group.Children.size(); ++k) {
      if (!Group.Exited[k]) Group.Exited[k] = HasEnded(Group.Children[k]);
      Ended = Ended && Group.Exited[k];
    }
    if (Ended && !Swept && Group.Group > 0) {
      // Every child has ended, none reaped yet: what holds an output open
      // now is a descendant, and the group's number is still theirs.
      kill(-Group.Group, SIGKILL);
      Swept = true;
    }
    Polled.clear();
    Whose.clear();
    for (std::size_t k = 0; k < Group.Outputs.size(); ++k) {
      if (Group.Outputs[k] < 0) continue;
      Polled.push_back({Group.Outputs[k], POLLIN, 0});
      Whose.push_back(k);
    }
    const std::size_t OutputsPolled = Polled.size();
    for (std::size_t k = 0; k < Group.Inputs.size(); ++k) {
      if (Group.Inputs[k] < 0) continue;
      if (!Feed || Group.Exited[k]) {
        close(Group.Inputs[k]);
        Group.Inputs[k] = -1;
        continue;
      }
      Polled.push_back({Group.Inputs[k], POLLOUT, 0});
      Whose.push_back(k);
    }
    if (Polled.empty() && Ended) return ChildrenRead::kEnded;
    const long long Left = MillisecondsUntil(Deadline);
    if (Left <= 0) return ChildrenRead::kTimedOut;
    // A child is seen to end only by looking: soon after its output ends,
    // now and then while it writes.
    long long Wait = Polled.empty() ? Idle : 100;
    if (Polled.empty()) Idle = std::min(Idle * 2, 100);
    if (poll(Polled.data(), Polled.size(), static_cast<int>(std::min(Left, Wait))) < 0 &&
        errno != EINTR) {
      Error = errno;
      return ChildrenRead::kReadError;
    }
    for (std::size_t p = 0; p < Polled.size(); ++p) {
      if (Polled[p].revents == 0) continue;
      const std::size_t k = Whose[p];
      if (p >= OutputsPolled) {
        if (Group.Inputs[k] >= 0 && !FeedChild(Group, k, Feed, Pending[k], Written[k])) {
          return ChildrenRead::kStopped;
        }
        continue;
      }
      ssize_t Got = read(Group.Outputs[k], Buffer.data(), Buffer.size());
      if (Got > 0) {
        if (!Take(k, std::string_view(Buffer.data(), static_cast<std::size_t>(Got)))) {
          return ChildrenRead::kStopped;
        }
      } else if (Got == 0) {
        close(Group.Outputs[k]);
        Group.Outputs[k] = -1;
      } else if (errno != EAGAIN && errno != EINTR) {
        Error = errno;
        return ChildrenRead::kReadError;
      }
    }
  }
}

void EndChildren(ChildGroup& Group) {
  HoldSignals();
  if (Armed.Active) {
    StopGroup(Group.Group, Group.Children.data(), static_cast<int>(Group.Children.size()));
    for (std::size_t k = 0; k < Group.Children.size(); ++k) {
      int Status = 0;
      pid_t Got;
      while ((Got = waitpid(Group.Children[k], &Status, 0)) < 0 && errno == EINTR) {
      }
      if (Got == Group.Children[k]) Group.Statuses[k] = Status;
      Group.Exited[k] = true;
    }
    ReapGroup(Group.Group);
    RemoveTree(AT_FDCWD, Armed.Folder, 0, kHelperDepth);
  }
  for (int& Fd : Group.Outputs) {
    if (Fd >= 0) close(Fd);
    Fd = -1;
  }
  for (int& Fd : Group.Inputs) {
    if (Fd >= 0) close(Fd);
    Fd = -1;
  }
  Disarm();
  ReleaseSignals();
}
