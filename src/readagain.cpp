#include "readagain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string NotRegular(mode_t Mode) {
  if (S_ISFIFO(Mode)) return "it is a pipe, which can be read only once";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

int OpenAsRead(const std::string& Name, const FileIdentity& Read, std::string& Why) {
  static const bool HaveProc = access("/proc/self/fd", X_OK) == 0;
  // Through a descriptor that only names the file, where /proc can open
  // it afterwards; else looked at first and opened as it is, without
  // waiting.
  struct stat Info;
  if (!HaveProc && stat(Name.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode)) {
    Why = NotRegular(Info.st_mode);
    return -1;
  }
  int Fd = open(Name.c_str(), (HaveProc ? O_PATH : O_RDONLY | O_NONBLOCK | O_NOCTTY) | O_CLOEXEC);
  if (Fd < 0 || fstat(Fd, &Info) != 0) {
    Why = std::string("it can no longer be opened: ") + std::strerror(errno);
    if (Fd >= 0) close(Fd);
    return -1;
  }
  const FileIdentity Now = IdentityOf(Info);
  if (!S_ISREG(Info.st_mode)) {
    // The one the scan read, or one made since in its place (which may
    // have its number).
    Why = Now == Read && Now.Type == Read.Type ? NotRegular(Info.st_mode)
                                               : "its name leads to another file than was read";
    close(Fd);
    return -1;
  }
  const bool Unchanged = Now.Size == Read.Size && Now.Changed == Read.Changed;
  if (!(Now == Read) || !Unchanged) {
    Why = Now == Read ? "it changed after it was read"
                      : "its name leads to another file than was read";
    close(Fd);
    return -1;
  }
  if (HaveProc) {
    const int Named = Fd;
    Fd = open(("/proc/self/fd/" + std::to_string(Named)).c_str(), O_RDONLY | O_CLOEXEC);
    close(Named);
    if (Fd < 0) {
      Why = std::string("it can no longer be opened: ") + std::strerror(errno);
      return -1;
    }
  }
  return Fd;
}
