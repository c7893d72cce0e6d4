// What Universal Ctags finds in the listed sources: their definitions and
// declarations, for --declarations and --undocumented. ctags parses C;
// talven does not.
//
// ctags runs once for the whole list, in processes of its own spread over
// the processors, while talven scans the sources: StartCtags before the
// scan, FinishCtags after it. Each process reads its share of the names
// from a file and writes its tags (JSON, a tag a line) and its messages to
// files with no name, so that none waits on talven. It reads no option
// file of the user's or the folder's (--options=NONE), and every name
// reaches it as a path that cannot be read as an option.
#ifndef TALVEN_CTAGS_H_
#define TALVEN_CTAGS_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SourceTag {
  std::string Name;
  std::int64_t LineNumber = 0;
  // ctags's own word for it: "function", "prototype", "variable",
  // "externvar", "macro", "typedef", "struct", "union", "enum", "member"...
  std::string Kind;
  bool FileScope = false;  // static, or else seen only in its file
};

struct CtagsRun {
  std::string Purpose;  // the option that asked for it, for the message
  std::vector<pid_t> Processes;
  std::vector<int> Outputs;  // each process's tags
  std::vector<int> Errors;   // and its messages
  int SpawnError = 0;        // why a process could not be started
  // The list index of each path given to ctags, as its output names it.
  std::vector<std::pair<std::string, std::size_t>> Paths;
};

// Starts ctags over the regular files among FileNames (a pipe or a device
// cannot be read twice). Purpose is the option that asks for it.
void StartCtags(CtagsRun& Run, const std::vector<std::string>& FileNames, std::string_view Purpose);

// Waits for ctags and gives the tags of each of FileNames, in line order:
// none for a file ctags was not given. Ends the run with "TALVEN: Can't run
// ctags for PURPOSE (universal-ctags): REASON." where ctags is missing,
// is no Universal Ctags with JSON, fails, or cannot read a file.
std::vector<std::vector<SourceTag>> FinishCtags(CtagsRun& Run, std::size_t FileCount);

// One line of ctags's JSON output as a tag, and the path it names. False
// for a line that is no tag (a pseudo-tag, or no JSON object ctags would
// write).
bool ParseTagLine(std::string_view Line, SourceTag& Tag, std::string& Path);

// The path by which a listed name reaches ctags: as it is where it begins
// with '/', else after "./", so that ctags never takes it for an option.
std::string CtagsPath(const std::string& Name);

#endif  // TALVEN_CTAGS_H_
