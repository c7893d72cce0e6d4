// What a replaced report keeps of the file it replaces: owner, group,
// permission bits, POSIX access ACL and the user's own attributes.
#ifndef TALVEN_FILEATTRIBUTES_H_
#define TALVEN_FILEATTRIBUTES_H_

#include <sys/stat.h>

#include <string>
#include <string_view>

// Whether an extended attribute is one a replacing file takes over: the
// user's own (user.*) and the POSIX access ACL. Others are the system's
// (security.*) or need privileges a copy should not assume (trusted.*).
bool KeepsAttribute(std::string_view Attribute);

// The old report Name in Dir, described by Old, lends its owner, bits and
// attributes to the new file open on Fd. Best effort, as far as the run's
// rights and the file system go: the bits and owner always, the attributes
// where they can be read and set.
void KeepAttributes(int Fd, int Dir, const std::string& Name, const struct stat& Old);

#endif  // TALVEN_FILEATTRIBUTES_H_
