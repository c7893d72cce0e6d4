// Writing a complete new file over an old one that must stay where it is:
// a report that cannot be renamed over, that has other names (hard links),
// or that the run may write but not replace.
//
// The old file changes only once the room for the new one is sure: the
// blocks are reserved first (fallocate), or where the file system cannot
// reserve them, what the file grows by is written first, past its old end.
// Either failing leaves it byte for byte as it was. Every signal that can
// be held waits until the copy, the cut to length and the sync are done.
// What no program can hold back, SIGKILL or a power cut during the copy,
// may leave the old file part old, part new.
#ifndef TALVEN_COPYOVER_H_
#define TALVEN_COPYOVER_H_

// Copies the whole of the file open on From over the file open on To, cuts
// To to From's size and syncs it. Returns 0, or the errno of what failed.
int CopyOver(int From, int To);

#endif  // TALVEN_COPYOVER_H_
