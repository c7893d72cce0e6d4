// Preloaded into talven by the tests (LD_PRELOAD) to make the system fail
// it where no real fault can be made on demand:
//   TALVEN_FAIL_CLOSE=PREFIX  close() of a file whose path begins with
//                             PREFIX closes it, then reports EIO, as NFS
//                             and FUSE report a deferred write error;
//   TALVEN_FAIL_READ=PATH@N   read() of the file PATH fails with EIO once
//                             it reaches byte N; a PATH of "pipe:" is
//                             any pipe, N its bytes read so far;
//   TALVEN_NO_TMPFILE=1       openat() with O_TMPFILE fails with
//                             EOPNOTSUPP, as on a file system without
//                             unnamed files;
//   TALVEN_NO_EXCHANGE=1      renameat2() with RENAME_EXCHANGE or
//                             RENAME_NOREPLACE fails with EINVAL, as on a
//                             file system without them; =2 makes the
//                             second renameat() fail with EIO as well;
//   TALVEN_FAIL_SYNCFS=1      syncfs() fails with EIO, as where a page
//                             written back failed;
//   TALVEN_PEAK_FILE=PATH     the process's peak resident size in KiB is
//                             written to PATH as it exits (the variable is
//                             taken away at once: its children write none).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string PathOf(int Fd) {
  char Target[4096];
  std::string Link = "/proc/self/fd/" + std::to_string(Fd);
  ssize_t Length = readlink(Link.c_str(), Target, sizeof Target);
  return Length > 0 ? std::string(Target, static_cast<std::size_t>(Length)) : std::string();
}

template <typename Function>
Function Real(const char* Name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, Name));
}

}  // namespace

extern "C" int close(int Fd) {
  static auto RealClose = Real<int (*)(int)>("close");
  const char* Prefix = std::getenv("TALVEN_FAIL_CLOSE");
  bool Fail = Prefix && PathOf(Fd).starts_with(Prefix);
  int Result = RealClose(Fd);
  if (Fail && Result == 0) {
    errno = EIO;
    return -1;
  }
  return Result;
}

// Where the peak is to be written, taken from the environment as the
// program starts.
std::string& PeakFile() {
  static std::string Path;
  return Path;
}

__attribute__((constructor)) void TakePeakFile() {
  if (const char* Path = std::getenv("TALVEN_PEAK_FILE")) {
    PeakFile() = Path;
    unsetenv("TALVEN_PEAK_FILE");
  }
}

__attribute__((destructor)) void WritePeak() {
  if (PeakFile().empty()) return;
  struct rusage Usage;
  if (getrusage(RUSAGE_SELF, &Usage) != 0) return;
  std::string Text = std::to_string(Usage.ru_maxrss) + "\n";
  int Fd = open(PeakFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Fd < 0) return;
  if (write(Fd, Text.data(), Text.size()) < 0) Text.clear();
  close(Fd);
}

extern "C" ssize_t read(int Fd, void* Buffer, std::size_t Count) {
  static auto RealRead = Real<ssize_t (*)(int, void*, std::size_t)>("read");
  const char* Failing = std::getenv("TALVEN_FAIL_READ");  // PATH@OFFSET
  const char* At = Failing ? std::strrchr(Failing, '@') : nullptr;
  const std::string Path = At ? PathOf(Fd) : std::string();
  if (At && std::string_view(Failing, static_cast<std::size_t>(At - Failing)) == "pipe:" &&
      Path.starts_with("pipe:")) {
    static long long PipeBytes = 0;
    long long FailAt = std::strtoll(At + 1, nullptr, 10);
    if (PipeBytes >= FailAt) {
      errno = EIO;
      return -1;
    }
    Count = std::min(Count, static_cast<std::size_t>(FailAt - PipeBytes));
    ssize_t Got = RealRead(Fd, Buffer, Count);
    if (Got > 0) PipeBytes += Got;
    return Got;
  }
  if (At && Path == std::string(Failing, static_cast<std::size_t>(At - Failing))) {
    off_t FailAt = static_cast<off_t>(std::strtoll(At + 1, nullptr, 10));
    off_t Position = lseek(Fd, 0, SEEK_CUR);
    if (Position >= FailAt) {
      errno = EIO;
      return -1;
    }
    Count = std::min(Count, static_cast<std::size_t>(FailAt - Position));
  }
  return RealRead(Fd, Buffer, Count);
}

extern "C" int openat(int Dir, const char* Path, int Flags, ...) {
  static auto RealOpenat = Real<int (*)(int, const char*, int, ...)>("openat");
  mode_t Mode = 0;
  if ((Flags & O_CREAT) || (Flags & O_TMPFILE) == O_TMPFILE) {
    va_list Args;
    va_start(Args, Flags);
    Mode = static_cast<mode_t>(va_arg(Args, int));
    va_end(Args);
  }
  if ((Flags & O_TMPFILE) == O_TMPFILE && std::getenv("TALVEN_NO_TMPFILE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return RealOpenat(Dir, Path, Flags, Mode);
}

extern "C" int renameat2(int OldDir, const char* Old, int NewDir, const char* New,
                         unsigned int Flags) {
  static auto RealRenameat2 =
      Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (Flags != 0 && std::getenv("TALVEN_NO_EXCHANGE")) {
    errno = EINVAL;
    return -1;
  }
  return RealRenameat2(OldDir, Old, NewDir, New, Flags);
}

extern "C" int renameat(int OldDir, const char* Old, int NewDir, const char* New) {
  static auto RealRenameat = Real<int (*)(int, const char*, int, const char*)>("renameat");
  static int Calls = 0;
  const char* Mode = std::getenv("TALVEN_NO_EXCHANGE");
  if (Mode && std::strcmp(Mode, "2") == 0 && ++Calls == 2) {
    errno = EIO;
    return -1;
  }
  return RealRenameat(OldDir, Old, NewDir, New);
}

extern "C" int syncfs(int Fd) {
  static auto RealSyncfs = Real<int (*)(int)>("syncfs");
  if (std::getenv("TALVEN_FAIL_SYNCFS")) {
    errno = EIO;
    return -1;
  }
  return RealSyncfs(Fd);
}
