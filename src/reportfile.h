// The report file: replaced whole or not at all, and never one of the
// inputs.
//
// A report that names a regular file, or nothing yet, is written to a new
// file beside the one it replaces and renamed over it only once it is
// complete, so a full disk, an interrupt or a lack of memory leaves the
// previous report as it was. Anything else (a device, a FIFO, a file in a
// folder the run may not create files in) is written in place.
#ifndef TALVEN_REPORTFILE_H_
#define TALVEN_REPORTFILE_H_

#include <string>
#include <vector>

#include "textio.h"

struct ReportFile {
  TextStream Stream;
  bool ToStandardOutput = false;  // the name is the file standard output writes to
  int Dir = -1;                   // replacing: the folder of the file replaced
  std::string FinalName;          // replacing: its name in Dir
  std::string NewName;            // replacing: the new file's name in Dir
};

enum class ReportOpening { kOpened, kCannotOpen, kIsAnInput };

// Opens the report named Name for writing into Report (a new one, or one
// CloseReport has closed), unless it is the same file as one of InputNames
// (then kIsAnInput, and nothing is touched).
ReportOpening OpenReport(ReportFile& Report, const char* Name,
                         const std::vector<std::string>& InputNames);

// The stream the report's text goes to.
TextStream& ReportStream(ReportFile& Report);

// Writes out what is buffered and closes the report. A new file then takes
// the place of the old one. Returns false, leaving the old report as it was
// and no new file behind, when any write or the close failed.
bool CloseReport(ReportFile& Report);

#endif  // TALVEN_REPORTFILE_H_
