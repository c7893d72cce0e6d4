#include "reportpath.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "textio.h"

namespace {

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

// A link of /proc stands for an open file, not for the text it shows.
bool InProc(const std::string& Path) {
  struct statfs Folder;
  return statfs(FolderOf(Path).c_str(), &Folder) == 0 &&
         static_cast<unsigned long>(Folder.f_type) == PROC_SUPER_MAGIC;
}

}  // namespace

std::string FolderOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
}

bool MayFollow(const std::string& Path, const struct stat& Link) {
  struct stat Folder;
  if (stat(FolderOf(Path).c_str(), &Folder) != 0) return false;
  if (!(Folder.st_mode & S_ISVTX) || !(Folder.st_mode & S_IWOTH)) return true;
  if (Link.st_uid == geteuid() || Link.st_uid == Folder.st_uid) return true;
  return !LinksProtected();
}

NameLeads FollowLinks(std::string& Path) {
  for (int Hops = 0; Hops < 40; ++Hops) {
    struct stat Info;
    if (lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) break;
    if (!MayFollow(Path, Info)) return NameLeads::kRefused;
    char Target[PATH_MAX];
    ssize_t Length = readlink(Path.c_str(), Target, sizeof Target);
    if (Length <= 0 || static_cast<std::size_t>(Length) == sizeof Target) break;
    std::string Link(Target, static_cast<std::size_t>(Length));
    if (InProc(Path)) {
      // "pipe:[4711]", "/dev/pts/3", "/home/x/r.rpt (deleted)", or a name
      // that another file has taken since: only the link leads there.
      struct stat Opened, Named;
      if (Link[0] != '/' || stat(Path.c_str(), &Opened) != 0 || stat(Link.c_str(), &Named) != 0 ||
          IdentityOf(Opened) != IdentityOf(Named) || !S_ISREG(Opened.st_mode)) {
        return NameLeads::kThroughProc;
      }
      Path = Link;
      continue;
    }
    std::size_t Slash = Path.rfind('/');
    Path = Link[0] == '/' || Slash == std::string::npos ? Link : Path.substr(0, Slash + 1) + Link;
  }
  return NameLeads::kToPath;
}
