// A folder's pages written by a few threads at once: on ext4 creating a
// file holds its folder's lock only for the name, so the rest of one
// page's creation and its writing overlap another's.
#ifndef TALVEN_PAGEWRITERS_H_
#define TALVEN_PAGEWRITERS_H_

#include <string_view>

#include "folderpages.h"

// Writes Bytes to the new file Path in Dir, with one open, write and close;
// 0 or errno. Nothing allocated, nothing said: a writer thread's part.
int WriteNewFile(int Dir, const char* Path, std::string_view Bytes);

// Writes every page into Dir, whose folders are made, by up to Threads
// threads (the caller's only waits): 0 or the errno of the first that
// failed, the rest then left unwritten; EINTR where StopPageWriters came
// first. The threads take no signal.
int WritePagesInParallel(int Dir, const FolderPages& Pages, int Threads);

// Stops the writers of WritePagesInParallel and waits for the pages they
// are writing: from then on nothing is made in the folder, which can be
// removed. Safe in a signal handler on the caller's thread; once called,
// no page is written for the rest of the run.
void StopPageWriters();

#endif  // TALVEN_PAGEWRITERS_H_
