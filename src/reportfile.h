// The report file: replaced whole or not at all, and never one of the
// inputs. The road from opening it to closing it:
//
//   OpenReport
//    ├─ "-", or standard output's own file ─────────► standard output
//    │    (closed when the run began: the report fails, Bad file descriptor)
//    ├─ a regular file or none, its folder takes new files
//    │    new file beside it (newfile.h) ─► synced ─► renamed over the old one
//    │                                             └─► refused (another's file
//    │                                                 in a sticky folder, a
//    │                                                 mount point): copied over
//    ├─ a regular file that must stay where it is: more than one name, an
//    │  append-only folder, a folder the run may not make files in, an
//    │  open file reached through /proc
//    │    scratch file with no name ─► copied over the old one (copyover.h)
//    └─ a device, FIFO or socket ───────────────────► written in place
//
// Links are followed as the kernel follows them (reportpath.h). Whatever
// ends a run early, a failed write, no memory or a signal, the old report
// is as it was and no new file is left: an unnamed file goes with its
// descriptor, a named one is removed first (newfile.h), and a copy over the
// old report starts only when it can finish. Only SIGKILL or a power cut
// during a copy over the old report, or while writing in place, can leave a
// mix, and SIGKILL in the two system calls that name and rename a new file
// can leave it under its ".talven-" name.
#ifndef TALVEN_REPORTFILE_H_
#define TALVEN_REPORTFILE_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "textio.h"

// An input of the run, which the report must never be: its name, and for
// one the run has read, the file it read, which the checks take rather
// than look the name up again (it may lead elsewhere by then).
struct InputFile {
  InputFile(std::string Named) : Name(std::move(Named)) {}  // an input not read
  InputFile(std::string Named, FileIdentity ReadFile)
      : Name(std::move(Named)), Read(true), File(ReadFile) {}
  std::string Name;
  bool Read = false;
  FileIdentity File;
};

// The road above that OpenReport took, which CloseReport finishes.
enum class ReportRoad {
  kDirect,          // written in place: a device, FIFO or socket
  kStandardOutput,  // the name is the file standard output writes to
  kNewFile,         // a new file beside the old report, in Dir: renamed over it, else copied
  kCopyOver,        // a scratch file, copied over the old report open on Target
};

struct ReportFile {
  TextStream Stream;
  ReportRoad Road = ReportRoad::kDirect;
  int Dir = -1;           // replacing: the folder of the file replaced
  std::string Folder;     // replacing: that folder's name, for messages
  std::string FinalName;  // replacing: the report's name in Dir
  bool Exists = false;    // replacing: an old report is there
  bool Unnamed = false;   // replacing: the new file has no name yet
  int Target = -1;        // the old report, written over from the scratch file Stream writes
  int ErrorNumber = 0;    // why writing the report failed
  // The files the inputs are, found at the first check (a name not read
  // looked up once for the run): every later check compares with them.
  std::vector<FileIdentity> Inputs;
  bool InputsKnown = false;
};

enum class ReportOpening { kOpened, kCannotOpen, kIsAnInput };

// Whether the report named Name goes to standard output: "-", or a name of
// the file standard output writes to (/dev/stdout, or `> report`), which
// through a descriptor of its own would take the report over what standard
// output holds.
bool IsStandardOutput(const char* Name);

// Opens the report named Name for writing into Report (a new one, or one
// CloseReport has closed), unless it is the same file as one of Inputs
// (then kIsAnInput, and nothing is touched).
ReportOpening OpenReport(ReportFile& Report, const char* Name,
                         const std::vector<InputFile>& Inputs);

// The stream the report's text goes to.
TextStream& ReportStream(ReportFile& Report);

enum class ReportClosing { kClosed, kFailed, kIsAnInput };

// Writes out what is buffered and closes the report. A new file then takes
// the place of the old one. kFailed, with Report.ErrorNumber saying why,
// leaves the old report as it was and no new file behind. kIsAnInput: the
// name the report was to be copied over at the end now leads to an input,
// which stays as it was.
ReportClosing CloseReport(ReportFile& Report, const std::vector<InputFile>& Inputs);

#endif  // TALVEN_REPORTFILE_H_
