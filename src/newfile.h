// The new report file while it is written, and the signals that could
// leave it behind.
//
// The states of a new file beside the report it replaces:
//
//   CreateUnnamed ──► unnamed ──LinkNamed──► named ──RenameUnfinished──► the report
//                        │                     ▲
//                        │ (no O_TMPFILE)      │
//                        └──── CreateNamed ────┘
//
// An unnamed file goes with its descriptor, whatever ends the run. A named
// one is recorded as unfinished from before it exists until the rename;
// every ending signal that can be caught, and every end of the run through
// EndProcess, removes it first (RemoveUnfinished): CreateNamed and
// LinkNamed arm that themselves, the caller need not. Only SIGKILL between
// LinkNamed and the rename, two system calls apart, can leave it.
//
// A report written over in place gets its text first in a scratch file
// that never has a name (CreateScratch): beside the report, else in
// $TMPDIR, else in memory.
#ifndef TALVEN_NEWFILE_H_
#define TALVEN_NEWFILE_H_

#include <sys/types.h>

#include <string>

// Every signal that would end the run removes the named new file first.
// Only signals at their default action: one the caller ignores (nohup) stays
// ignored, and a handler of someone else's (a sanitizer's) stays.
void CatchEndingSignals();

// Cleanup runs first in the handler of every ending signal: whatever else
// a run ended now must not leave behind (a helper's processes, a new
// report folder). It must be safe in a signal handler. Up to four at once,
// as AddExitCleanup takes them; Set leaves Cleanup alone (null for none).
void AddSignalCleanup(void (*Cleanup)());
void DropSignalCleanup(void (*Cleanup)());
void SetSignalCleanup(void (*Cleanup)());

// A file in Dir without a name, where the file system and /proc allow it;
// -1 with errno set where not.
int CreateUnnamed(int Dir, mode_t Mode);

// Creates a file of a name no other file has in Dir, recorded as
// unfinished, and its removal armed. Folder is Dir's name as the user gave it, for messages.
int CreateNamed(int Dir, const std::string& Folder, mode_t Mode);

// Gives the unnamed file open on Fd a name of its own in Dir, recorded as
// unfinished, and its removal armed.
bool LinkNamed(int Fd, int Dir, const std::string& Folder);

// The named new file takes the name FinalName in its folder, and is no
// longer unfinished. False, with errno set, where the rename fails.
bool RenameUnfinished(const std::string& FinalName);

// Removes the named new file, if there is one. Where it cannot be removed
// (an append-only or read-only folder), it is at least emptied, and a
// message names it.
void RemoveUnfinished();

// A file with no name to write a report into before it is copied over the
// old one: in the folder Dir (-1 for none), else in $TMPDIR (else /tmp),
// else in memory. -1 with errno set where none can be made.
int CreateScratch(int Dir);

// Holds back every signal that can be held, from now until ReleaseSignals:
// what must not stop half done (a copy over the old report) is done first,
// and a signal sent meanwhile is acted on then.
void HoldSignals();
void ReleaseSignals();

// The path by which the file open on Fd can be opened or linked again,
// even once it has no name.
std::string PathOf(int Fd);

#endif  // TALVEN_NEWFILE_H_
