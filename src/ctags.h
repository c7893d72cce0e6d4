// What Universal Ctags finds in the listed sources: their definitions and
// declarations, for --declarations and --undocumented. ctags parses C;
// talven does not.
//
// ctags runs in processes of its own, in a process group and a folder of
// their own (childprocesses.h), which every ending of the run ends and
// removes, with a deadline that grows with the bytes listed: StartCtags
// asks its version while talven scans the sources, FinishCtags reads each
// file the scan read once for its macros (macros.h), then feeds the files
// to the processes through their standard input (its interactive mode),
// each as the scan read it with its blocks' text blanked (ctagsinput.h),
// spread over the processors as each takes them. No option file of the
// user's or the folder's is read (--options=NONE). Its output is read as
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
#include "macros.h"
#include "tagline.h"
#include "textio.h"

struct CtagsRun {
  std::string Purpose;  // the option that asked for it, for the messages
  std::string Program;  // ctags as found on PATH
  ChildGroup Group;     // the version check first, then the processes that tag
  std::string Failure;  // why it could not be started, said after the scan
  // The name each file is given to ctags by, as its output names it, and
  // the list indexes it stands for.
  std::unordered_map<std::string, std::vector<std::size_t>> Paths;
  // For each list index, why that file was not given to ctags; empty where
  // it was (or where it is no file at all, which the scan will say).
  std::vector<std::string> NotGiven;
  long long Seconds = 0;  // the deadline, from the start of the processes that tag
  struct timespec Deadline = {};
  MacroFacts Macros;  // what the sources' #define lines say
};

// For each list index, the lines of its file that ctags does not see.
using BlankLines = std::vector<std::vector<LineRange>>;

// What a run keeps of a tag: nothing, the tag (for a declaration), a line
// of what --undocumented warns of, or both.
enum class TagUse : unsigned char { kNone = 0, kDeclaration = 1, kUndocumented = 2, kBoth = 3 };
constexpr TagUse operator&(TagUse A, TagUse B) {
  return static_cast<TagUse>(static_cast<unsigned char>(A) & static_cast<unsigned char>(B));
}
constexpr TagUse operator|(TagUse A, TagUse B) {
  return static_cast<TagUse>(static_cast<unsigned char>(A) | static_cast<unsigned char>(B));
}
// Given a tag and the list index of the file it stands in, the first where
// the file is listed more than once.
using TagKeeper = std::function<TagUse(const SourceTag&, std::size_t)>;

// How far the scan got: Files names read, and in the last of them the
// blocks before line LastLine (a block error stopped it there; 0 for
// none). What it did not reach is not looked at.
struct ScanReach {
  std::size_t Files = 0;
  std::int64_t LastLine = 0;
};

// Gets ctags ready for the regular files among FileNames: found, its
// folder made, its version asked. Purpose is the option that asks for it.
// Ends the run where TALVEN_CTAGS_TIMEOUT is set to anything but a number
// of seconds.
void StartCtags(CtagsRun& Run, const std::vector<std::string>& FileNames, std::string_view Purpose);

// Runs ctags over the files the scan reached, Read[i] the file the scan
// read as FileNames[i], with the lines of Blank[i] blanked, and gives the
// tags of each that Keep takes for a declaration, in line order, Trim
// (where given) having had a look at each file's, with its list index,
// once ctags has read it all; and in Undocumented (where given), in line order, those it takes
// for --undocumented, at the file's first place in the list. None for a
// file ctags was not given, or the scan did not reach. Prints "TALVEN
// Warning: No declarations for file FILE: REASON." for each file reached
// that ctags was not given (a pipe, a device, one changed or gone since
// the scan). Ends the run with "TALVEN: Can't run ctags for PURPOSE
// (universal-ctags): REASON." where ctags is missing, is no Universal Ctags
// with JSON output and its interactive mode, fails, does not finish in
// time or writes what no Universal Ctags writes. Every process of ctags
// has ended when it returns, and its folder is gone.
std::vector<std::vector<SourceTag>> FinishCtags(
    CtagsRun& Run, const std::vector<std::string>& FileNames, const std::vector<FileIdentity>& Read,
    const BlankLines& Blank, const ScanReach& Reach, const TagKeeper& Keep,
    const std::function<void(std::vector<SourceTag>&, std::size_t)>& Trim = {},
    std::vector<UndocumentedTags>* Undocumented = nullptr);

// The deadline for ctags over Bytes of sources: 10 s and 1 s more for each
// 10 MB, or TALVEN_CTAGS_TIMEOUT's seconds where it is set (Setting).
// False where Setting is not a whole number of seconds from 1.
bool CtagsSeconds(const char* Setting, long long Bytes, long long& Seconds);

#endif  // TALVEN_CTAGS_H_
