#include "fileattributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "newfile.h"

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Copies the attributes worth keeping from the file at OldPath onto Fd.
// Returns whether the old file's ACL was among them.
bool CopyAttributes(const std::string& OldPath, int Fd) {
  bool CopiedAcl = false;
  ssize_t Size = llistxattr(OldPath.c_str(), nullptr, 0);
  if (Size <= 0) return false;
  std::string Names(static_cast<std::size_t>(Size), '\0');
  Size = llistxattr(OldPath.c_str(), Names.data(), Names.size());
  for (std::size_t At = 0; Size > 0 && At < static_cast<std::size_t>(Size);) {
    std::string Attribute(Names.c_str() + At);
    At += Attribute.size() + 1;
    if (!KeepsAttribute(Attribute)) continue;
    // An attribute may be empty: its presence is what it says.
    ssize_t Length = lgetxattr(OldPath.c_str(), Attribute.c_str(), nullptr, 0);
    if (Length < 0) continue;
    std::string Value(static_cast<std::size_t>(Length), '\0');
    Length = lgetxattr(OldPath.c_str(), Attribute.c_str(), Value.data(), Value.size());
    if (Length < 0) continue;
    if (fsetxattr(Fd, Attribute.c_str(), Value.data(), static_cast<std::size_t>(Length), 0) == 0 &&
        Attribute == kAccessAcl) {
      CopiedAcl = true;
    }
  }
  return CopiedAcl;
}

}  // namespace

bool KeepsAttribute(std::string_view Attribute) {
  return Attribute.starts_with("user.") || Attribute == kAccessAcl;
}

void KeepAttributes(int Fd, int Dir, const std::string& Name, const struct stat& Old) {
  // Where the run may not give it back (not root), the runner owns it, but
  // a group the runner is in stays.
  if (fchown(Fd, Old.st_uid, Old.st_gid) != 0 && fchown(Fd, static_cast<uid_t>(-1), Old.st_gid)) {
    errno = 0;
  }
  // After the owner: a change of owner clears the set-ID bits.
  fchmod(Fd, Old.st_mode & 07777);
  // A new file may inherit a folder's default ACL; the old report's, or none.
  if (!CopyAttributes(PathOf(Dir) + "/" + Name, Fd)) fremovexattr(Fd, kAccessAcl);
  errno = 0;
}
