// Preloaded into talven by the tests (LD_PRELOAD) to make the system fail
// it where no real fault can be made on demand:
//   TALVEN_FAIL_CLOSE=PREFIX  close() of a file whose path begins with
//                             PREFIX closes it, then reports EIO, as NFS
//                             and FUSE report a deferred write error;
//   TALVEN_FAIL_READ=PATH@N   read() of the file PATH fails with EIO once
//                             it reaches byte N;
//   TALVEN_NO_TMPFILE=1       openat() with O_TMPFILE fails with
//                             EOPNOTSUPP, as on a file system without
//                             unnamed files.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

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

extern "C" ssize_t read(int Fd, void* Buffer, std::size_t Count) {
  static auto RealRead = Real<ssize_t (*)(int, void*, std::size_t)>("read");
  const char* Failing = std::getenv("TALVEN_FAIL_READ");  // PATH@OFFSET
  const char* At = Failing ? std::strrchr(Failing, '@') : nullptr;
  if (At && PathOf(Fd) == std::string(Failing, static_cast<std::size_t>(At - Failing))) {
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
