// The comment-block scanner: finds the documentation blocks of the source
// files and makes one glossary entry of each.
#ifndef TALVEN_SCANNER_H_
#define TALVEN_SCANNER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "glossary.h"
#include "textio.h"

// Scans FileNames[0 .. FileCount-1] in order. A malformed block ends the
// scan of that file and of every later one; the entries found before it
// are returned. Ends the process when a source cannot be opened or the run
// finds more than MaxEntries blocks (--no-limits: as many as memory holds).
// Read, where given, receives the file each name led to when it was read,
// FileNames[i]'s as its i-th, for the names read.
GlossaryObject Process(std::size_t FileCount, const std::vector<std::string>& FileNames,
                       std::size_t MaxEntries = kMaxGlossaryEntries,
                       std::vector<FileIdentity>* Read = nullptr);

// How the scan of one source file ended.
enum class FileScanEnd {
  Done,
  BlockError,  // printed: the scan of the run ends with this file
  ReadFailed,  // nothing more could be read; the stream says why
};

// Scans the open File, named FileName, onto the end of Glossary and of this
// thread's text store, printing (or deferring) its messages as it meets
// them. Ends the process where the glossary would pass MaxEntries.
FileScanEnd ScanOpenFile(TextStream& File, const std::string& FileName,
                         std::vector<GlossaryEntry>& Glossary, std::size_t MaxEntries);

#endif  // TALVEN_SCANNER_H_
