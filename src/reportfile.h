// The report file: replaced whole or not at all, and never one of the
// inputs.
//
// A report that names a regular file, or nothing yet, is written to a new
// file beside the one it replaces, which reaches the disk and then takes the
// old one's place: a full disk, a signal or a lack of memory leaves the
// previous report as it was. Where the file system allows it the new file
// has no name until it is complete (O_TMPFILE), so not even SIGKILL leaves
// it behind. Anything else (a device, a FIFO, a file in a folder the run may
// not create files in, a file that cannot be renamed over) is written in
// place.
#ifndef TALVEN_REPORTFILE_H_
#define TALVEN_REPORTFILE_H_

#include <string>
#include <vector>

#include "textio.h"

struct ReportFile {
  TextStream Stream;
  bool ToStandardOutput = false;  // the name is the file standard output writes to
  int Dir = -1;                   // replacing: the folder of the file replaced
  std::string Folder;             // replacing: that folder's name, for messages
  std::string FinalName;          // replacing: the report's name in Dir
  bool Exists = false;            // replacing: an old report is there
  bool Unnamed = false;           // replacing: the new file has no name yet
  bool CopyOver = false;  // replacing: the folder allows no rename, the new file is copied over
  int ErrorNumber = 0;    // why writing the report failed
};

enum class ReportOpening { kOpened, kCannotOpen, kIsAnInput };

// Whether the report named Name goes to standard output: "-", or a name of
// the file standard output writes to (/dev/stdout, or `> report`), which
// through a descriptor of its own would take the report over what standard
// output holds.
bool IsStandardOutput(const char* Name);

// Opens the report named Name for writing into Report (a new one, or one
// CloseReport has closed), unless it is the same file as one of InputNames
// (then kIsAnInput, and nothing is touched).
ReportOpening OpenReport(ReportFile& Report, const char* Name,
                         const std::vector<std::string>& InputNames);

// The stream the report's text goes to.
TextStream& ReportStream(ReportFile& Report);

enum class ReportClosing { kClosed, kFailed, kIsAnInput };

// Writes out what is buffered and closes the report. A new file then takes
// the place of the old one. kFailed, with Report.ErrorNumber saying why,
// leaves the old report as it was and no new file behind. kIsAnInput: the
// report had to be written in place at the end, and its name now leads to
// an input, which stays as it was.
ReportClosing CloseReport(ReportFile& Report, const std::vector<std::string>& InputNames);

#endif  // TALVEN_REPORTFILE_H_
