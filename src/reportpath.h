// Where a report's name leads: symbolic links followed as the kernel
// follows them, and refused where it would refuse them.
#ifndef TALVEN_REPORTPATH_H_
#define TALVEN_REPORTPATH_H_

#include <sys/stat.h>

#include <string>

enum class NameLeads {
  kToPath,       // Path names the file, or where it is to be made
  kRefused,      // a link the kernel would refuse to follow
  kThroughProc,  // a link of /proc (/proc/self/fd/N, /dev/fd/N) to what has no
                 // name of its own: a pipe, socket, device or removed file,
                 // to be opened through the link itself
};

// The folder part of Path: "." for a bare name, "/" for one just under it.
std::string FolderOf(const std::string& Path);

// Whether the kernel would follow the link Link, described by Link, at
// Path: where links are protected (fs.protected_symlinks), a link in a
// sticky world-writable folder is followed only for its owner, or when the
// folder's owner owns it too.
bool MayFollow(const std::string& Path, const struct stat& Link);

// Follows the symbolic links from Path to the file they lead to, which may
// not exist yet, leaving its name in Path. A link of /proc is followed to
// the name its text gives only where that name still leads to the very
// file it stands for.
NameLeads FollowLinks(std::string& Path);

#endif  // TALVEN_REPORTPATH_H_
