/*
 * Reads the list line by line and keeps the names it finds, replacing whatever FileNames held
 * before.
 */
#include "listfile.h"

#include <cstring>

#include "message.h"
#include "textio.h"

std::size_t Initialize(const char* ListFileName, std::vector<std::string>& FileNames,
                       std::size_t MaxNames) {
  TextStream ListFile;
  if (std::strcmp(ListFileName, "-") == 0) {
    OpenStandardInput(ListFile, true);
  } else if (!OpenForReading(ListFile, ListFileName, true)) {
    CannotOpen(ListFileName);
  }
  FileNames.clear();
  std::string Line;
  while (ReadLine(ListFile, Line)) {
    if (Line.back() == '\n') Line.pop_back();
    Line.resize(std::strlen(Line.c_str()));  // a name ends at a NUL byte
    // Empty and one-character lines are no names; everything else is,
    // blanks included.
    if (Line.size() < 2) continue;
    // Tested before the name is added, so a list of exactly MaxNames names still passes and one
    // more ends the process.
    if (FileNames.size() == MaxNames) {
      CloseStream(ListFile);
      Fatal("TALVEN: Too many file names in %s; the limit is %zu.\n", ListFileName, kMaxFileNames);
    }
    FileNames.push_back(Line);
  }
  // A failed read ends the loop just as the end of the list does; only Failed tells them apart.
  if (ListFile.Failed) CannotRead(ListFileName, ListFile.ErrorNumber);
  CloseStream(ListFile);
  return FileNames.size();
}
