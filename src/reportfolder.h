// A report written as a folder of pages, replaced whole or not at all:
//
//   WriteReportFolder
//    ├─ refused: a folder that is an input or on the way to one, or that
//    │  holds anything its manifest does not list (an empty one is taken)
//    ├─ new folder beside the old one, ".talven-PID-N.tmp" ─► each page
//    │  written and synced, the manifest last, each folder synced
//    ├─ the old folder there: exchanged with the new one in one step
//    │  (RENAME_EXCHANGE) ─► the old one, now under the temporary name,
//    │  removed
//    │    └─ no exchange on this file system: the old one renamed aside
//    │       (".talven-PID-N.old") ─► the new one renamed in ─► the old
//    │       one removed; the new one failing to go in, the old one back
//    └─ none there: the new one renamed in
//
// Whatever ends the run before the new folder is in, a failed write, a
// full disk, a signal or a fatal stop, the old folder is where it was, as
// it was, and nothing is left beside it: the temporary folder is removed,
// and a folder renamed aside is renamed back (every signal is held for
// the moment a rename and the record of it take). Only SIGKILL or a power
// cut can leave the temporary folder behind.
#ifndef TALVEN_REPORTFOLDER_H_
#define TALVEN_REPORTFOLDER_H_

#include <string>
#include <vector>

#include "folderpages.h"
#include "reportfile.h"

// The file in the folder listing what talven wrote there, itself aside.
inline constexpr char kFolderManifest[] = ".talven-manifest";

// Whether Name asks for a folder: it ends in '/', or names one.
bool NamesAFolder(const char* Name);

// Whether the folder Name is one of the inputs.
bool FolderIsAnInput(const char* Name, const std::vector<InputFile>& Inputs);

enum class FolderOutcome { kWritten, kFailed, kCannotOpen, kIsAnInput, kForeign };

struct FolderResult {
  FolderOutcome Outcome = FolderOutcome::kFailed;
  int ErrorNumber = 0;  // kFailed: why
};

// Writes Pages as the folder Name, in place of any folder there, unless it
// is refused (kIsAnInput, kForeign, kCannotOpen: nothing touched).
FolderResult WriteReportFolder(const char* Name, const FolderPages& Pages,
                               const std::vector<InputFile>& Inputs);

#endif  // TALVEN_REPORTFOLDER_H_
