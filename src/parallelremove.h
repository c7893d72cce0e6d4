// A folder of many files removed with a few threads unlinking at once.
//
// On ext4 most of an unlink's cost is freeing the inode, which happens
// after the folder's lock is released: threads unlinking in one folder
// overlap that part. What a signal handler must remove stays RemoveTree's.
#ifndef TALVEN_PARALLELREMOVE_H_
#define TALVEN_PARALLELREMOVE_H_

// Removes Name in Parent and all it holds, as RemoveTree does, folders down
// to MaxDepth levels below it; the files by up to Threads threads. The
// threads take no signal, so a handler runs on the caller's thread, and may
// remove what is left meanwhile.
void RemoveTreeInParallel(int Parent, const char* Name, int MaxDepth, int Threads);

#endif  // TALVEN_PARALLELREMOVE_H_
