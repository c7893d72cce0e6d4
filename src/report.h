// Report assembly: orders the glossary and composes the report, the table
// of contents first, then one section per kind.
#ifndef TALVEN_REPORT_H_
#define TALVEN_REPORT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "glossary.h"

// Writes the report for GlossaryArg to OutputFileName. Returns the exit
// status of the run: 0 when the report was written whole, 255 when writing
// or closing it failed, which leaves any previous report as it was. Ends
// the process when the file cannot be opened or is one of InputNames (the
// list file and the sources), so the report never overwrites an input.
int Terminate(const char* OutputFileName, GlossaryObject GlossaryArg,
              const std::vector<std::string>& InputNames);

// Centres Line in a field of Length columns by putting blanks ahead of it,
// the odd spare column falling to the right. A text of Length characters or
// more is left as it is. Returns Line.
std::string& CenterLine(std::string& Line, std::size_t Length);

// The last component of a DOS file name: what follows its last ':' or '\'.
std::string ShortFileName(const std::string& FileName);

#endif  // TALVEN_REPORT_H_
