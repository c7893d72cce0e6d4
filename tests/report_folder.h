// What the end-to-end runs on bad input and on the report file's road
// share: a folder with a source, its list and an old report, and runs as
// an ordinary user or under a limit.
#ifndef TALVEN_TESTS_REPORT_FOLDER_H_
#define TALVEN_TESTS_REPORT_FOLDER_H_

#include <sys/resource.h>

#include <string>

#include "test_util.h"

// The warning for the invalid header that opens a source of ManyBlocks in
// s.c, and the report a folder holds before its run.
inline const std::string kWarning =
    "TALVEN Warning: Ignoring invalid header at line 1 in file s.c:\r\n/*DATA */\r\r\n\r\n";
inline const std::string kOldReport = "previous report\r\n";

// As root every file can be read and written, so such runs drop to an
// ordinary user: nobody as root, else -1 (the user as it is).
int OrdinaryUser();

// A copy of the binary in Dir, where an ordinary user can reach it: the
// build folder may be closed to others.
std::string ReachableTalven(const TempDir& Dir);

// A source of Blocks blocks of Lines text lines each, after an invalid
// header.
std::string ManyBlocks(int Blocks, int Lines);

// A folder with the source, its list and a previous report, and the
// report that a run there writes.
struct ReportFolder {
  explicit ReportFolder(const std::string& Source);
  TempDir Dir;
  std::string Golden;
};

// The folder's run made ready for an ordinary user: a copy of the binary it
// can reach, and the sources and list it can read.
std::string ReachableRun(const ReportFolder& Folder);

// Sets the soft and the hard limit of Resource to Bytes: for a Setup, so
// that the child alone has it.
void LimitTo(int Resource, rlim_t Bytes);

#endif  // TALVEN_TESTS_REPORT_FOLDER_H_
