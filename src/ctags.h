// What Universal Ctags finds in the listed sources: their definitions and
// declarations, for --declarations and --undocumented. ctags parses C;
// talven does not.
//
// ctags runs once for the whole list, in processes of its own spread over
// the processors while talven scans the sources: StartCtags before the
// scan, FinishCtags after it. They run in a process group and a folder of
// their own (childprocesses.h), which every ending of the run ends and
// removes, with a deadline that grows with the bytes listed. Each reads
// its share of the names from a file in that folder and no option file
// (--options=NONE); each name reaches it as an absolute path that ctags
// takes as it is, or else as a link in the folder. Its output is read as
// it comes, and only the tags that can matter are kept.
#ifndef TALVEN_CTAGS_H_
#define TALVEN_CTAGS_H_

#include <time.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "childprocesses.h"
#include "tagline.h"

struct CtagsRun {
  std::string Purpose;  // the option that asked for it, for the messages
  std::string Program;  // ctags as found on PATH
  ChildGroup Group;     // the version check first, then the processes that tag
  std::string Failure;  // why it could not be started, said after the scan
  // Each path given to ctags, as its output names it, and the list
  // indexes it stands for.
  std::unordered_map<std::string, std::vector<std::size_t>> Paths;
  // For each list index, why that file was not given to ctags; empty where
  // it was (or where it is no file at all, which the scan will say).
  std::vector<std::string> NotGiven;
  std::vector<int> Held;  // descriptors ctags reads a file through
  long long Seconds = 0;  // the deadline, from the start
  struct timespec Deadline = {};
};

// How far the scan got: Files names read, and in the last of them the
// blocks before line LastLine (a block error stopped it there; 0 for
// none). What it did not reach is not looked at.
struct ScanReach {
  std::size_t Files = 0;
  std::int64_t LastLine = 0;
};

// Starts ctags over the regular files among FileNames. Purpose is the
// option that asks for it. Ends the run where TALVEN_CTAGS_TIMEOUT is set
// to anything but a number of seconds.
void StartCtags(CtagsRun& Run, const std::vector<std::string>& FileNames, std::string_view Purpose);

// Reads ctags's output and gives the tags of each of FileNames that Keep
// takes, in line order, Trim (where given) having had a look at each
// file's once ctags has read it all: none for a file ctags was not given, or the scan
// did not reach. Prints "TALVEN Warning: No declarations for file FILE:
// REASON." for each file reached that ctags was not given. Ends the run
// with "TALVEN: Can't run ctags for PURPOSE (universal-ctags): REASON."
// where ctags is missing, is no Universal Ctags with JSON output, fails,
// does not finish in time, cannot read a file or writes what no Universal
// Ctags writes. Every process of ctags has ended when it returns, and its
// folder is gone.
std::vector<std::vector<SourceTag>> FinishCtags(
    CtagsRun& Run, const std::vector<std::string>& FileNames, const ScanReach& Reach,
    const std::function<bool(const SourceTag&)>& Keep,
    const std::function<void(std::vector<SourceTag>&)>& Trim = {});

// Whether ctags takes Path as it is from its -L list: valid UTF-8, no
// control character, no blank at its end (ctags strips those).
bool CtagsTakesAsItIs(std::string_view Path);

// The deadline for ctags over Bytes of sources: 10 s and 1 s more for each
// 10 MB, or TALVEN_CTAGS_TIMEOUT's seconds where it is set (Setting).
// False where Setting is not a whole number of seconds from 1.
bool CtagsSeconds(const char* Setting, long long Bytes, long long& Seconds);

#endif  // TALVEN_CTAGS_H_
