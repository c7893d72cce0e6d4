// The helper programs a run starts (Universal Ctags), in a process group
// and a private folder of their own, so that whatever ends the run ends
// them too and leaves none of their files behind.
//
// The states of a group:
//
//   MakeChildFolder ──► armed ──StartChild…──► running ──ReadChildren──► ended
//                         │                       │                        │
//                         └───────────────────────┴──── EndChildren ◄──────┘
//                                       (SIGTERM, a grace, SIGKILL, every
//                                        member reaped, the folder removed)
//
// From MakeChildFolder until EndChildren the group is armed: a fatal stop
// anywhere (EndProcess) and every ending signal that can be caught end it
// before the run ends. No child is reaped before the group's last SIGKILL:
// a child not yet reaped holds the group's number, which no other process
// can then take.
#ifndef TALVEN_CHILDPROCESSES_H_
#define TALVEN_CHILDPROCESSES_H_

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ChildGroup {
  std::string Folder;  // the private folder, each child's cwd and TMPDIR
  pid_t Group = 0;     // the process group, the first child's number
  std::vector<pid_t> Children;
  std::vector<int> Outputs;  // each child's standard output, -1 once at its end
  std::vector<int> Inputs;   // each child's standard input where talven writes it, else -1
  std::vector<bool> Exited;
  std::vector<int> Statuses;             // how each ended, as waitpid gives it, once Exited
  std::vector<std::string> Environment;  // the run's, TMPDIR the folder's
};

// The folder $TMPDIR names (an empty one is /tmp), for messages.
std::string TemporaryFolder();

// Removes Name in Parent and all it holds, through system calls alone, so
// that a signal handler can: folders within it down to MaxDepth levels
// below it (Depth is this one's, 0 at the top).
void RemoveTree(int Parent, const char* Name, int Depth, int MaxDepth);

// Makes the private folder in TemporaryFolder() and arms the group. False,
// with errno set, where it cannot be made.
bool MakeChildFolder(ChildGroup& Group);

// Starts Program with Arguments (its name first) in the group: in the
// folder, standard input /dev/null (or, where Fed, a pipe ReadChildren
// writes), standard output a pipe read by ReadChildren, standard error the
// folder's file ErrorsName. False, with errno set, where it cannot be
// started.
bool StartChild(ChildGroup& Group, const std::string& Program,
                const std::vector<std::string>& Arguments, const std::string& ErrorsName,
                bool Fed = false);

enum class ChildrenRead { kEnded, kTimedOut, kStopped, kReadError };

// What a fed child reads next: Feed(child, Bytes) sets Bytes to what it is
// to read next, or leaves them empty where nothing is left for it, and its
// input is then closed. False stops the reading (kStopped).
using ChildFeed = std::function<bool(std::size_t, std::string&)>;

// Hands each piece of each child's output, as it comes, to Take(child,
// bytes), and writes each fed child's input as it takes it, from Feed,
// until every child has ended and its output is at its end (kEnded),
// Deadline (CLOCK_MONOTONIC) passes (kTimedOut), Take or Feed returns
// false (kStopped) or a read fails (kReadError, its errno in Error). A
// child that stops reading its input before its end (a closed pipe) has
// it closed, and ends as it will. A descendant that holds an output open
// after every child has ended is ended.
ChildrenRead ReadChildren(ChildGroup& Group, const struct timespec& Deadline,
                          const std::function<bool(std::size_t, std::string_view)>& Take,
                          int& Error, const ChildFeed& Feed = {});

// Ends every process of the group: those still running get SIGTERM, then
// SIGKILL after a grace; every one is reaped and the folder removed. The
// group is disarmed. Safe to call again.
void EndChildren(ChildGroup& Group);

// The deadline Seconds from now.
struct timespec DeadlineIn(long long Seconds);

#endif  // TALVEN_CHILDPROCESSES_H_
